#pragma once
// TFileReader: reads a regular file's bytes for checksums and content comparison, and nothing
// else. A path that is (or has become) a symbolic link, FIFO, socket, device or folder is
// refused at Open, so a reader can never hang on a FIFO. One reader per thread; many readers
// may run at once.

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/FileIdentity.h"
#include "platform/FolderCache.h"

namespace brindle {

// A stretch of address space that views of many files are placed in one after another, so
// that they all go at once: every unmapping costs the other cores of the process a flush of
// their address translations, and so does every view unmapped alone. One thread; views placed
// here stay valid until Reset.
class TViewArena {
 public:
  explicit TViewArena(std::size_t size) : FSize(size) {}
  ~TViewArena();
  TViewArena(const TViewArena&) = delete;
  TViewArena& operator=(const TViewArena&) = delete;

  // Maps length bytes of fd from offset (a multiple of the page size) at the next free place;
  // nullptr when there is no room left or the mapping fails (after a failure, always).
  [[nodiscard]] char* Place(int fd, std::int64_t offset, std::size_t length);
  // Ends every view placed so far, at once.
  void Reset();
  [[nodiscard]] std::size_t Size() const { return FSize; }
  [[nodiscard]] std::size_t Used() const { return FUsed; }
  // Changes at every Reset: a view placed in an earlier generation is gone.
  [[nodiscard]] std::uint64_t Generation() const { return FGeneration; }

  // The largest piece the page cache keeps a file in, aligned in the file as in memory.
  static constexpr std::size_t kAlignment = std::size_t{2} << 20;

 private:

  void Abandon(std::size_t offset, std::size_t length);

  std::size_t FSize;
  char* FReserved = nullptr;  // reserved on first use, kAlignment more than FSize
  char* FBase = nullptr;      // the first aligned address in it
  std::size_t FUsed = 0;
  std::uint64_t FGeneration = 0;
  // After a failed mapping: the part of the reservation (from FBase) that may no longer be
  // ours. While FHoleLength is 0, all of it is.
  std::size_t FHole = 0;
  std::size_t FHoleLength = 0;
};

class TFileReader {
 public:
  TFileReader() = default;
  ~TFileReader();
  TFileReader(TFileReader&& other) noexcept;
  TFileReader& operator=(TFileReader&& other) noexcept;
  TFileReader(const TFileReader&) = delete;
  TFileReader& operator=(const TFileReader&) = delete;

  // Opens path read-only without following a final symbolic link and without blocking;
  // false (and closed) unless it is a regular file. Announces sequential access.
  // folders, when given, is where the path is looked up from (see TFolderCache).
  [[nodiscard]] bool Open(const std::string& path, TFolderCache* folders = nullptr);
  [[nodiscard]] bool IsOpen() const { return FFd >= 0; }
  void Close();

  // The identity seen at Open.
  [[nodiscard]] const TFileIdentity& Identity() const { return FIdentity; }
  // True when the open file still has the identity it had at Open (size and times unchanged).
  [[nodiscard]] bool Unchanged() const;

  // Reads exactly length bytes at offset; false on an error or when the file ends early.
  [[nodiscard]] bool ReadAt(std::int64_t offset, void* buffer, std::size_t length);
  // Reads the next bytes in order: the count read, 0 at the end, -1 on an error.
  [[nodiscard]] std::int64_t Read(void* buffer, std::size_t length);

  // The length bytes at offset as they stand in the page cache, without a copy: a view into a
  // mapping of about window bytes from offset on, valid until the next View, Close or the
  // reader's end. nullptr when the range lies beyond the size seen at Open or cannot be
  // mapped (errno tells why). A view is read lazily: the bytes are those of the moment they
  // are touched, and a file shortened meanwhile faults instead. So touch views only inside
  // RunGuarded, and check Unchanged after the last touch, not after View. With arena, the
  // mapping is placed there when it has room (and then also ends at the arena's Reset).
  [[nodiscard]] const char* View(std::int64_t offset, std::size_t length, std::size_t window,
                                 TViewArena* arena = nullptr);
  // Whether View would give the length bytes at offset from the mapping it has now.
  [[nodiscard]] bool Covers(std::int64_t offset, std::size_t length) const;

 private:
  void Unmap();

  int FFd = -1;
  TFileIdentity FIdentity;
  char* FMap = nullptr;
  std::int64_t FMapOffset = 0;
  std::size_t FMapLength = 0;
  TViewArena* FMapArena = nullptr;  // the arena FMap lies in, or nullptr for a mapping of its own
  std::uint64_t FMapGeneration = 0;
};

// Runs body(context) and returns true, or returns false as soon as body touches a page of a
// view whose file has been shortened since (the kernel's SIGBUS, caught for this thread only;
// any other SIGBUS keeps its usual effect). body is cut short there, so it must hold nothing
// that needs a destructor or a lock: plain comparisons and sums over views.
[[nodiscard]] bool RunGuarded(void (*body)(void*), void* context);

}  // namespace brindle
