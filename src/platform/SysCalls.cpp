/*
 * Supplies the default TSysCalls, whose methods forward their arguments to the matching system
 * call, and keeps the process-wide choice of which TSysCalls object Sys() returns. gRealCalls is
 * the fallback and gInstalled holds an object a test installed, or nullptr. Sys() reads the
 * pointer on every call, so installing a new object affects the calls that start after it.
 * InstallSysCalls returns the object it replaced, so that object can be installed again later.
 */
#include "platform/SysCalls.h"

#include <linux/fs.h>
#include <stdio.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace brindle {
namespace {

// A static object that lives for the whole program, so the reference Sys() returns for it stays
// valid.
TSysCalls gRealCalls;
// nullptr means the real calls are in use. Only InstallSysCalls changes this pointer.
std::atomic<TSysCalls*> gInstalled{nullptr};

}  // namespace

int TSysCalls::OpenAt(int dirFd, const char* path, int flags, mode_t mode) {
  // O_CLOEXEC is added to every open, whatever flags the caller passed, so no descriptor opened
  // here stays open in a program started by exec.
  return ::openat(dirFd, path, flags | O_CLOEXEC, mode);
}
int TSysCalls::Close(int fd) { return ::close(fd); }
ssize_t TSysCalls::Read(int fd, void* buffer, std::size_t count) { return ::read(fd, buffer, count); }
ssize_t TSysCalls::PRead(int fd, void* buffer, std::size_t count, off_t offset) {
  return ::pread(fd, buffer, count, offset);
}
ssize_t TSysCalls::Write(int fd, const void* buffer, std::size_t count) {
  return ::write(fd, buffer, count);
}
int TSysCalls::FStat(int fd, struct stat* info) { return ::fstat(fd, info); }
int TSysCalls::FStatAt(int dirFd, const char* path, struct stat* info, int flags) {
  return ::fstatat(dirFd, path, info, flags);
}
int TSysCalls::UnlinkAt(int dirFd, const char* path, int flags) { return ::unlinkat(dirFd, path, flags); }
int TSysCalls::RenameAt(int oldDirFd, const char* oldPath, int newDirFd, const char* newPath) {
  return ::renameat(oldDirFd, oldPath, newDirFd, newPath);
}
int TSysCalls::RenameAt2(int oldDirFd, const char* oldPath, int newDirFd, const char* newPath,
                         unsigned int flags) {
  // Called through syscall() so that a C library without the wrapper still builds; a kernel
  // without the call answers ENOSYS, which the callers treat like an unsupported flag.
  return static_cast<int>(::syscall(SYS_renameat2, oldDirFd, oldPath, newDirFd, newPath, flags));
}
int TSysCalls::LinkAt(int oldDirFd, const char* oldPath, int newDirFd, const char* newPath, int flags) {
  return ::linkat(oldDirFd, oldPath, newDirFd, newPath, flags);
}
int TSysCalls::MkdirAt(int dirFd, const char* path, mode_t mode) { return ::mkdirat(dirFd, path, mode); }
int TSysCalls::FSync(int fd) { return ::fsync(fd); }
int TSysCalls::FChmod(int fd, mode_t mode) { return ::fchmod(fd, mode); }
int TSysCalls::FChown(int fd, uid_t owner, gid_t group) { return ::fchown(fd, owner, group); }
int TSysCalls::FUTimens(int fd, const struct timespec times[2]) { return ::futimens(fd, times); }
int TSysCalls::DedupeRange(int sourceFd, struct file_dedupe_range* range) {
  return ::ioctl(sourceFd, FIDEDUPERANGE, range);
}

TSysCalls& Sys() {
  // The acquire load pairs with the acq_rel exchange in InstallSysCalls, so a thread that sees a
  // newly installed object also sees it fully constructed.
  TSysCalls* installed = gInstalled.load(std::memory_order_acquire);
  return installed != nullptr ? *installed : gRealCalls;
}

TSysCalls* InstallSysCalls(TSysCalls* calls) {
  // Returning the previous pointer lets a test put back what was there before, which is nullptr
  // for the real calls.
  TSysCalls* previous = gInstalled.exchange(calls, std::memory_order_acq_rel);
  return previous;
}

}  // namespace brindle
