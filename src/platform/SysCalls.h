#pragma once
// The seam between the file operations and the kernel: every system call that deletes,
// trashes, moves or links a file goes through the TSysCalls object installed here, so that a test
// can fail the Nth call with a chosen errno, or do something in between (create a file just
// before a rename), without broken disks.
//
// The default object calls the system directly. Installing another object is meant for tests:
// install before starting work and remove after it has finished (the pointer itself is atomic,
// but an object must outlive every operation that may still use it).

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>

#include <cstddef>

struct file_dedupe_range;

namespace brindle {

class TSysCalls {
 public:
  virtual ~TSysCalls() = default;

  // Each returns what the system call returns and leaves errno as it sets it.
  virtual int OpenAt(int dirFd, const char* path, int flags, mode_t mode);
  virtual int Close(int fd);
  virtual ssize_t Read(int fd, void* buffer, std::size_t count);
  virtual ssize_t PRead(int fd, void* buffer, std::size_t count, off_t offset);
  virtual ssize_t Write(int fd, const void* buffer, std::size_t count);
  virtual int FStat(int fd, struct stat* info);
  virtual int FStatAt(int dirFd, const char* path, struct stat* info, int flags);
  virtual int UnlinkAt(int dirFd, const char* path, int flags);
  virtual int RenameAt(int oldDirFd, const char* oldPath, int newDirFd, const char* newPath);
  virtual int RenameAt2(int oldDirFd, const char* oldPath, int newDirFd, const char* newPath,
                        unsigned int flags);
  virtual int LinkAt(int oldDirFd, const char* oldPath, int newDirFd, const char* newPath,
                     int flags);
  virtual int MkdirAt(int dirFd, const char* path, mode_t mode);
  virtual int FSync(int fd);
  virtual int FChmod(int fd, mode_t mode);
  virtual int FChown(int fd, uid_t owner, gid_t group);
  virtual int FUTimens(int fd, const struct timespec times[2]);
  // ioctl(sourceFd, FIDEDUPERANGE, range): the kernel compares and shares extents.
  virtual int DedupeRange(int sourceFd, struct file_dedupe_range* range);
};

// The object in use (the real one unless a test installed another).
[[nodiscard]] TSysCalls& Sys();

// Installs calls (nullptr: the real ones again); returns the previous object.
TSysCalls* InstallSysCalls(TSysCalls* calls);

}  // namespace brindle
