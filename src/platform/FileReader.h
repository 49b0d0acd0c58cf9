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
  // RunGuarded, and check Unchanged after the last touch, not after View.
  [[nodiscard]] const char* View(std::int64_t offset, std::size_t length, std::size_t window);

 private:
  void Unmap();

  int FFd = -1;
  TFileIdentity FIdentity;
  char* FMap = nullptr;
  std::int64_t FMapOffset = 0;
  std::size_t FMapLength = 0;
};

// Runs body(context) and returns true, or returns false as soon as body touches a page of a
// view whose file has been shortened since (the kernel's SIGBUS, caught for this thread only;
// any other SIGBUS keeps its usual effect). body is cut short there, so it must hold nothing
// that needs a destructor or a lock: plain comparisons and sums over views.
[[nodiscard]] bool RunGuarded(void (*body)(void*), void* context);

}  // namespace brindle
