/*
 * Opens one SQLite file and wraps its statements. Open runs OpenAndUpgrade; when the result code
 * means damage, it closes the handle, moves the file and its WAL companions aside, and tries once
 * more on a fresh file. TStatement wraps one prepared statement and reports every failing step to
 * its owning TDatabase through NoteError. NoteError sets FDamaged on damage codes, and the
 * destructor then moves the file aside after closing it. DataFolder and CacheFolder turn the XDG
 * variables or HOME into the folder that callers pass to Open.
 */
#include "store/Database.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <utility>

namespace brindle {
namespace {

// How long a statement waits for another connection's lock before it fails as busy: 5 s.
constexpr int kBusyTimeoutMs = 5000;

bool IsDamage(int code) {
  // Extended result codes are switched on in OpenAndUpgrade, so only the low byte is the primary
  // code; a corruption subcode still counts as SQLITE_CORRUPT.
  const int primary = code & 0xff;
  return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

// mkdir -p with 0700 for the folders it creates.
void MakeFolders(const std::string& path) {
  // Starting the search at 1 skips the leading slash. For "/a/b/c.db" it creates "/a" and "/a/b",
  // never the file itself. Failures such as an existing folder are ignored, and existing folders
  // keep their mode.
  for (std::size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1))
    (void)::mkdir(path.substr(0, at).c_str(), 0700);
}

std::string Folder(const char* variable, const char* fallback) {
  const char* value = std::getenv(variable);
  // Only an absolute value is used. A relative or unset variable falls back to HOME plus the
  // fallback folder.
  if (value != nullptr && value[0] == '/') return std::string(value) + "/brindle";
  const char* home = std::getenv("HOME");
  // Empty when HOME is also unset or relative; Open turns that into the "no home folder" warning.
  if (home == nullptr || home[0] != '/') return {};
  return std::string(home) + "/" + fallback + "/brindle";
}

// The file and its WAL companions go aside together, under a name that says when.
std::string MoveAside(const std::string& path) {
  // "%Y%m%d-%H%M%S" gives 15 characters in local time, which fits in 32.
  char stamp[32];
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  const std::string aside = path + ".damaged-" + stamp;
  // Empty when the main file cannot be moved, which makes Open give up. The "-wal" and "-shm"
  // moves are best effort, since those files may not exist.
  if (std::rename(path.c_str(), aside.c_str()) != 0) return {};
  for (const char* suffix : {"-wal", "-shm"}) {
    (void)std::rename((path + suffix).c_str(), (aside + suffix).c_str());
  }
  return aside;
}

// Opens and brings the tables up to date; the SQLite code of the first failure, else SQLITE_OK.
int OpenAndUpgrade(const std::string& path, const TDatabase::TSchema& schema,
                   TSynchronous synchronous, sqlite3*& handle) {
  // Reset so that Open can tell afterwards whether SQLite produced a handle to read the error from
  // and close.
  handle = nullptr;
  // SQLITE_OPEN_NOFOLLOW refuses a path that is a symbolic link.
  int code =
      sqlite3_open_v2(path.c_str(), &handle,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW, nullptr);
  if (code != SQLITE_OK) return code;
  // Needed by IsDamage, which masks these extended codes down to the primary code.
  sqlite3_extended_result_codes(handle, 1);
  sqlite3_busy_timeout(handle, kBusyTimeoutMs);
  // Reading the schema is what finds a file that is not a database at all.
  code = sqlite3_exec(handle, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
  if (code != SQLITE_OK) return code;
  // WAL lets readers in other processes run while one writer commits.
  code = sqlite3_exec(handle, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
  if (code != SQLITE_OK) return code;
  // FULL syncs the WAL on every commit; NORMAL only at checkpoints.
  const char* sync =
      synchronous == TSynchronous::syFull ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=NORMAL";
  code = sqlite3_exec(handle, sync, nullptr, nullptr, nullptr);
  if (code != SQLITE_OK) return code;

  // One transaction reads the version and applies the missing steps, so that two instances
  // starting together upgrade once.
  code = sqlite3_exec(handle, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
  if (code != SQLITE_OK) return code;
  sqlite3_stmt* statement = nullptr;
  // user_version counts the schema steps already applied, and a new file reads 0.
  code = sqlite3_prepare_v2(handle, "PRAGMA user_version", -1, &statement, nullptr);
  std::int64_t version = 0;
  // When the row arrives, code is set back to OK. A failed prepare or step keeps its error, so the
  // upgrade loop is skipped and the transaction rolls back.
  if (code == SQLITE_OK && (code = sqlite3_step(statement)) == SQLITE_ROW) {
    version = sqlite3_column_int64(statement, 0);
    code = SQLITE_OK;
  }
  sqlite3_finalize(statement);
  // With 3 steps and version 1, steps 1 and 2 run and user_version becomes 2, then 3. A version of
  // 3 or more runs no step, and a negative one runs none either.
  for (std::size_t step = static_cast<std::size_t>(version);
       code == SQLITE_OK && version >= 0 && step < schema.size(); ++step) {
    code = sqlite3_exec(handle, schema[step], nullptr, nullptr, nullptr);
    if (code == SQLITE_OK) {
      // The bump runs inside the same transaction, so a failed step rolls back together with its
      // version.
      const std::string bump = "PRAGMA user_version=" + std::to_string(step + 1);
      code = sqlite3_exec(handle, bump.c_str(), nullptr, nullptr, nullptr);
    }
  }
  if (code != SQLITE_OK) {
    sqlite3_exec(handle, "ROLLBACK", nullptr, nullptr, nullptr);
    return code;
  }
  // COMMIT can still fail, for instance when busy, and that code is what the caller sees.
  return sqlite3_exec(handle, "COMMIT", nullptr, nullptr, nullptr);
}

}  // namespace

// DataFolder holds kept data; CacheFolder, below, holds data that can be rebuilt.
std::string DataFolder() {
  return Folder("XDG_DATA_HOME", ".local/share");
}

std::string CacheFolder() {
  return Folder("XDG_CACHE_HOME", ".cache");
}

std::unique_ptr<TDatabase> TDatabase::Open(const std::string& path, const TSchema& schema,
                                           TSynchronous synchronous, std::string& warning) {
  // Cleared so that the messages appended below start from nothing.
  warning.clear();
  if (path.empty()) {
    warning = "no home folder to keep it in";
    return nullptr;
  }
  MakeFolders(path);
  sqlite3* handle = nullptr;
  int code = OpenAndUpgrade(path, schema, synchronous, handle);
  // Only damage moves the file aside. Other failures, such as permissions, go straight to the
  // error below.
  if (IsDamage(code)) {
    // Closed first, so the file is no longer open when it is renamed.
    sqlite3_close_v2(handle);
    const std::string aside = MoveAside(path);
    if (aside.empty()) {
      warning = path + " is damaged and cannot be moved aside";
      return nullptr;
    }
    warning = path + " was damaged; it was moved to " + aside + " and a new one started";
    // One retry only. If the fresh file fails too, both messages end up in warning, joined by ";
    // ".
    code = OpenAndUpgrade(path, schema, synchronous, handle);
  }
  if (code != SQLITE_OK) {
    // sqlite3_errmsg gives the connection's own text; sqlite3_errstr serves when no handle was
    // made.
    const std::string reason = handle != nullptr ? sqlite3_errmsg(handle) : sqlite3_errstr(code);
    sqlite3_close_v2(handle);
    warning += (warning.empty() ? "" : "; ") + ("cannot open " + path + ": " + reason);
    return nullptr;
  }
  // The TDatabase now owns the handle and closes it in its destructor.
  return std::unique_ptr<TDatabase>(new TDatabase(handle, path));
}

TDatabase::~TDatabase() {
  // The file is closed before it can be moved aside.
  sqlite3_close_v2(FHandle);
  // A damaged file goes aside now, so that the next start begins with a sound one.
  if (FDamaged) (void)MoveAside(FPath);
}

// FDamaged is never cleared, so one damage report marks the file for good; FLastError keeps only
// the latest message.
void TDatabase::NoteError(int code) {
  if (IsDamage(code)) FDamaged = true;
  FLastError = sqlite3_errmsg(FHandle);
}

TStatement TDatabase::Prepare(const char* sql) {
  sqlite3_stmt* statement = nullptr;
  const int code = sqlite3_prepare_v2(FHandle, sql, -1, &statement, nullptr);
  if (code != SQLITE_OK) {
    NoteError(code);
    // A failed statement has no handle. Its binds do nothing and Step returns false, so callers
    // may chain without checking.
    TStatement failed;
    failed.FFailed = true;
    return failed;
  }
  return TStatement(statement, this);
}

bool TDatabase::Execute(const char* sql) {
  const int code = sqlite3_exec(FHandle, sql, nullptr, nullptr, nullptr);
  if (code != SQLITE_OK) NoteError(code);
  return code == SQLITE_OK;
}

// The source is left without a statement, so its destructor finalizes nothing.
TStatement::TStatement(TStatement&& other) noexcept
    : FStatement(std::exchange(other.FStatement, nullptr)),
      FOwner(other.FOwner),
      FFailed(other.FFailed) {}

TStatement& TStatement::operator=(TStatement&& other) noexcept {
  if (this != &other) {
    // The old statement is finalized before the new one is taken; finalizing null is a no-op.
    sqlite3_finalize(FStatement);
    FStatement = std::exchange(other.FStatement, nullptr);
    FOwner = other.FOwner;
    FFailed = other.FFailed;
  }
  return *this;
}

TStatement::~TStatement() {
  sqlite3_finalize(FStatement);
}

TStatement& TStatement::Bind(int index, std::int64_t value) {
  // The bind's own result code is not checked; a bad index shows up only when the statement runs.
  if (FStatement != nullptr) sqlite3_bind_int64(FStatement, index, value);
  return *this;
}

TStatement& TStatement::BindBytes(int index, std::string_view bytes) {
  if (FStatement != nullptr)
    sqlite3_bind_blob64(FStatement, index, bytes.data(), bytes.size(), SQLITE_TRANSIENT);
  return *this;
}

TStatement& TStatement::BindText(int index, std::string_view text) {
  if (FStatement != nullptr)
    sqlite3_bind_text64(FStatement, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  return *this;
}

TStatement& TStatement::BindNull(int index) {
  if (FStatement != nullptr) sqlite3_bind_null(FStatement, index);
  return *this;
}

bool TStatement::Step() {
  if (FStatement == nullptr) return false;
  const int code = sqlite3_step(FStatement);
  if (code == SQLITE_ROW) return true;
  // SQLITE_DONE is a normal end. Any other code marks the statement failed and goes to the owner,
  // which may mark the file damaged.
  if (code != SQLITE_DONE) {
    FFailed = true;
    FOwner->NoteError(code);
  }
  return false;
}

bool TStatement::Run() {
  (void)Step();
  // Reads FFailed before Reset clears it. After Run, Failed() is false again, and only the return
  // value keeps the outcome.
  const bool ok = !FFailed && FStatement != nullptr;
  // Clears the bindings too, so the statement can be bound afresh and run again, as AddIntents
  // does in its loop.
  Reset();
  return ok;
}

void TStatement::Reset() {
  if (FStatement == nullptr) return;
  sqlite3_reset(FStatement);
  sqlite3_clear_bindings(FStatement);
  FFailed = false;
}

// Column reads are valid only after Step returned true.
std::int64_t TStatement::Int(int column) const {
  return sqlite3_column_int64(FStatement, column);
}

std::string TStatement::Bytes(int column) const {
  const void* data = sqlite3_column_blob(FStatement, column);
  const int size = sqlite3_column_bytes(FStatement, column);
  // A NULL column and an empty blob both come back as an empty string.
  if (data == nullptr || size <= 0) return {};
  return std::string(static_cast<const char*>(data), static_cast<std::size_t>(size));
}

bool TStatement::IsNull(int column) const {
  return sqlite3_column_type(FStatement, column) == SQLITE_NULL;
}

}  // namespace brindle
