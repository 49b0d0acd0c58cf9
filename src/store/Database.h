#pragma once
// TDatabase: one SQLite file of the program (the journal or the checksum cache), opened in WAL
// mode with a busy timeout so that two running instances share it, its tables created or
// upgraded to the newest version. A file that is not a database, or a damaged one, is moved
// aside under a new name with a warning and a new file is started, so that a broken file never
// stops the program; the caller runs on without the database when even that fails.
//
// One owner, one thread at a time (SQLite's serialized mode is not relied on). Nothing throws
// but std::bad_alloc. Statements bind every value as a parameter: no SQL is built from data.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace brindle {

enum class TSynchronous : std::uint8_t {
  syFull,   // every commit reaches the disk before it returns (the user's data)
  syNormal  // a crash may lose the last commits, never damage the file (disposable data)
};

// A prepared statement. Parameters are numbered from 1, columns from 0.
class TStatement {
 public:
  TStatement() = default;
  TStatement(const TStatement&) = delete;
  TStatement& operator=(const TStatement&) = delete;
  TStatement(TStatement&& other) noexcept;
  TStatement& operator=(TStatement&& other) noexcept;
  ~TStatement();

  [[nodiscard]] bool Valid() const { return FStatement != nullptr; }
  TStatement& Bind(int index, std::int64_t value);
  TStatement& BindBytes(int index, std::string_view bytes);  // a BLOB: paths are bytes
  TStatement& BindText(int index, std::string_view text);
  TStatement& BindNull(int index);
  // Runs to the next row: true when there is one. False at the end or on an error (Failed()).
  [[nodiscard]] bool Step();
  // Runs a statement that returns no rows, then resets it; false on an error.
  [[nodiscard]] bool Run();
  void Reset();
  [[nodiscard]] bool Failed() const { return FFailed; }
  [[nodiscard]] std::int64_t Int(int column) const;
  [[nodiscard]] std::string Bytes(int column) const;
  [[nodiscard]] bool IsNull(int column) const;

 private:
  friend class TDatabase;
  TStatement(sqlite3_stmt* statement, class TDatabase* owner)
      : FStatement(statement), FOwner(owner) {}
  sqlite3_stmt* FStatement = nullptr;
  class TDatabase* FOwner = nullptr;
  bool FFailed = false;
};

class TDatabase {
 public:
  // The tables, as steps: step i brings a file of version i to version i + 1. A file of a
  // newer version than the steps know is used as it is when it has the tables we need.
  using TSchema = std::vector<const char*>;

  // Opens or creates path (its folder created 0700 when missing). Empty on failure, with the
  // reason in warning; warning also says when a damaged file was moved aside.
  [[nodiscard]] static std::unique_ptr<TDatabase> Open(const std::string& path,
                                                       const TSchema& schema,
                                                       TSynchronous synchronous,
                                                       std::string& warning);
  TDatabase(const TDatabase&) = delete;
  TDatabase& operator=(const TDatabase&) = delete;
  ~TDatabase();

  [[nodiscard]] TStatement Prepare(const char* sql);
  // A statement without parameters; false on an error.
  [[nodiscard]] bool Execute(const char* sql);
  [[nodiscard]] bool Begin() { return Execute("BEGIN IMMEDIATE"); }
  [[nodiscard]] bool Commit() { return Execute("COMMIT"); }
  void Rollback() { (void)Execute("ROLLBACK"); }

  // True once a statement reported the file damaged (or not a database): its contents can no
  // longer be trusted, and the next Open moves it aside.
  [[nodiscard]] bool Damaged() const { return FDamaged; }
  [[nodiscard]] const std::string& LastError() const { return FLastError; }
  [[nodiscard]] const std::string& Path() const { return FPath; }

 private:
  friend class TStatement;
  TDatabase(sqlite3* handle, std::string path) : FHandle(handle), FPath(std::move(path)) {}
  void NoteError(int code);

  sqlite3* FHandle = nullptr;
  std::string FPath;
  std::string FLastError;
  bool FDamaged = false;
};

// Where the program keeps its files: $XDG_DATA_HOME/brindle (default ~/.local/share/brindle)
// and $XDG_CACHE_HOME/brindle (default ~/.cache/brindle). "" when there is no home.
[[nodiscard]] std::string DataFolder();
[[nodiscard]] std::string CacheFolder();

}  // namespace brindle
