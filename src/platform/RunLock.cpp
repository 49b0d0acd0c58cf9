/*
 * Implements the run lock as an open-file-description lock on one byte per run, beside the boot id
 * and process checks.
 */
#include "platform/RunLock.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <utility>

namespace brindle {
namespace {

struct flock ByteAt(std::int64_t run, short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = static_cast<off_t>(run);
  lock.l_len = 1;
  return lock;
}

}  // namespace

TRunLock::TRunLock(const std::string& lockFile, std::int64_t run) {
  TFileDescriptor file(::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!file.Valid() || run < 0) return;
  struct flock lock = ByteAt(run, F_WRLCK);
  // F_OFD_SETLK does not wait: a byte held through another open of the file fails at once, FFile
  // stays empty and Valid() is false.
  if (::fcntl(file.Get(), F_OFD_SETLK, &lock) != 0) return;
  FFile = std::move(file);
}

bool IsRunLockHeld(const std::string& lockFile, std::int64_t run) {
  const TFileDescriptor file(::open(lockFile.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW));
  // A missing lock file means no run holds anything; any other open failure counts as held.
  if (!file.Valid()) return errno != ENOENT;
  struct flock lock = ByteAt(run, F_WRLCK);
  if (::fcntl(file.Get(), F_OFD_GETLK, &lock) != 0) return true;
  // GETLK rewrites l_type to F_UNLCK only when nothing would conflict with a write lock on that
  // byte.
  return lock.l_type != F_UNLCK;
}

std::string BootId() {
  std::FILE* file = std::fopen("/proc/sys/kernel/random/boot_id", "re");
  if (file == nullptr) return {};
  char text[64] = {};
  const bool read = std::fgets(text, sizeof text, file) != nullptr;
  std::fclose(file);
  if (!read) return {};
  std::string id(text);
  while (!id.empty() && (id.back() == '\n' || id.back() == ' ')) id.pop_back();
  return id;
}

bool ProcessExists(std::int64_t pid) {
  if (pid <= 0) return false;
  // Signal 0 only checks existence; EPERM means the process exists but belongs to another user.
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

std::int64_t OwnProcessId() {
  return ::getpid();
}

}  // namespace brindle
