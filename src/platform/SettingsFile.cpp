/*
 * Reads and replaces settings files through Sys(). ReadSettingsFile opens without following links
 * and bounds the size before reading. ReplaceSettingsFile writes a hidden temporary in the
 * target's folder, flushes it and renames it over the target. CreateSettingsFolder makes each
 * missing folder of a path. Failures fill a TSettingsFileFailure with a phrase and an errno value,
 * 0 when no system error applies, and return false.
 */
#include "platform/SettingsFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>

#include "platform/FileDescriptor.h"
#include "platform/SysCalls.h"
#include "platform/SystemError.h"

namespace brindle {
namespace {

// Returns false so that callers can write return Fail(...).
bool Fail(TSettingsFileFailure& failure, const char* what, int error) {
  failure.What = what;
  failure.Error = error;
  return false;
}

std::string TemporaryName(const std::string& base) {
  // One generator per thread, seeded once from random_device mixed with the pid; for base "config"
  // a name is ".config.tmp-" followed by 16 hex digits, hidden by its leading dot.
  static thread_local std::mt19937_64 generator{std::random_device{}() ^
                                                static_cast<std::uint64_t>(::getpid())};
  char suffix[24];
  std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(generator()));
  return "." + base + ".tmp-" + suffix;
}

}  // namespace

std::string TSettingsFileFailure::Text() const {
  return Error == 0 ? What : What + ": " + SystemErrorText(Error);
}

bool SettingsPathExists(const std::string& path) {
  struct stat info {};
  return !path.empty() && Sys().FStatAt(AT_FDCWD, path.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
}

bool ReadSettingsFile(const std::string& path, std::size_t maxSize,
                      std::vector<std::uint8_t>& bytes, TSettingsFileFailure& failure) {
  // O_NONBLOCK: opening a FIFO for reading must not wait for a writer; it is refused below.
  TFileDescriptor fd(
      Sys().OpenAt(AT_FDCWD, path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0));
  if (!fd.Valid()) {
    const int error = errno;
    // O_NOFOLLOW makes open fail with ELOOP when the last component is a symbolic link.
    if (error == ELOOP) return Fail(failure, "is a symbolic link, which is not followed", 0);
    return Fail(failure, "cannot open", error);
  }
  struct stat status {};
  if (Sys().FStat(fd.Get(), &status) != 0) return Fail(failure, "cannot examine", errno);
  if (!S_ISREG(status.st_mode)) return Fail(failure, "is not a regular file", 0);
  // Checked before allocating, so maxSize bounds the buffer; a file that grows meanwhile is read
  // only up to the size seen here.
  if (status.st_size < 0 || static_cast<std::uint64_t>(status.st_size) > maxSize) {
    return Fail(failure, "is too large", 0);
  }
  std::vector<std::uint8_t> content(static_cast<std::size_t>(status.st_size));
  std::size_t done = 0;
  while (done < content.size()) {
    const ssize_t got = Sys().Read(fd.Get(), content.data() + done, content.size() - done);
    if (got < 0) {
      if (errno == EINTR) continue;
      return Fail(failure, "cannot read", errno);
    }
    if (got == 0) break;  // shrank meanwhile: the caller's parser sees the shorter content
    done += static_cast<std::size_t>(got);
  }
  content.resize(done);
  bytes = std::move(content);
  return true;
}

bool ReplaceSettingsFile(const std::string& path, std::span<const std::uint8_t> bytes,
                         TSettingsFileFailure& failure) {
  const auto slash = path.rfind('/');
  // "settings" gives folder "." and base "settings"; "/a" gives "/" and "a"; "/a/b/c" gives "/a/b"
  // and "c"; a path ending in '/' has an empty base and is refused.
  const std::string folder = slash == std::string::npos ? "."
                             : slash == 0               ? "/"
                                                        : path.substr(0, slash);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  if (base.empty() || base == "." || base == "..") return Fail(failure, "is not a file name", 0);

  TFileDescriptor folderFd(
      Sys().OpenAt(AT_FDCWD, folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0));
  if (!folderFd.Valid()) return Fail(failure, "cannot open the folder", errno);

  // The temporary file lives in the target's folder, so the final rename never crosses a
  // filesystem and either leaves the old file or puts the complete new one in its place.
  std::string temporary;
  TFileDescriptor fd;
  // O_EXCL turns a name clash into EEXIST, which tries a new name, up to 100 times; any other
  // error ends at once.
  for (int attempt = 0; attempt < 100 && !fd.Valid(); ++attempt) {
    temporary = TemporaryName(base);
    fd = TFileDescriptor(Sys().OpenAt(folderFd.Get(), temporary.c_str(),
                                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd.Valid() && errno != EEXIST)
      return Fail(failure, "cannot create a temporary file", errno);
  }
  if (!fd.Valid()) return Fail(failure, "cannot create a temporary file", EEXIST);

  // Closes and unlinks the temporary before reporting, so a failed write leaves no stray file;
  // used only while the temporary still exists.
  auto fail = [&](const char* what, int error) {
    fd.Reset();
    Sys().UnlinkAt(folderFd.Get(), temporary.c_str(), 0);
    return Fail(failure, what, error);
  };

  // A settings file that already exists keeps its permissions.
  struct stat old {};
  // Only a regular file, not a link, lends its mode; a failed chmod leaves the temporary at 0600.
  if (Sys().FStatAt(folderFd.Get(), base.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 &&
      S_ISREG(old.st_mode)) {
    (void)Sys().FChmod(fd.Get(), old.st_mode & 07777);
  }

  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t wrote = Sys().Write(fd.Get(), bytes.data() + done, bytes.size() - done);
    if (wrote < 0) {
      if (errno == EINTR) continue;
      return fail("cannot write", errno);
    }
    // A write of zero bytes would never advance done, so it is reported as a full device.
    if (wrote == 0) return fail("cannot write", ENOSPC);
    done += static_cast<std::size_t>(wrote);
  }
  // The data is flushed before the rename, so the target name never shows contents not yet on
  // disk; close can also report a deferred write error.
  if (Sys().FSync(fd.Get()) != 0) return fail("cannot flush", errno);
  if (fd.Reset() != 0) return fail("cannot close", errno);
  if (Sys().RenameAt(folderFd.Get(), temporary.c_str(), folderFd.Get(), base.c_str()) != 0) {
    return fail("cannot replace", errno);
  }
  // The new file is in place; flushing the folder makes the rename itself durable. Some
  // filesystems cannot flush a folder (EINVAL), which is no failure of ours.
  if (Sys().FSync(folderFd.Get()) != 0 && errno != EINVAL) {
    // Fail, not fail: after the rename the temporary name no longer exists and the new file stays
    // in place.
    return Fail(failure, "cannot flush the folder", errno);
  }
  return true;
}

bool CreateSettingsFolder(const std::string& folder, TSettingsFileFailure& failure) {
  if (folder.empty()) return Fail(failure, "has no folder to live in", 0);
  // Creates each prefix ending before a '/', then the whole path: "/home/u/app" tries "/home",
  // "/home/u", then "/home/u/app".
  for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
    const std::string part = folder.substr(0, slash);
    if (!part.empty() && Sys().MkdirAt(AT_FDCWD, part.c_str(), 0700) != 0 && errno != EEXIST) {
      // A parent we may not create can still exist; only the end result counts.
      if (slash == std::string::npos) return Fail(failure, "cannot create the folder", errno);
    }
    if (slash == std::string::npos) break;
  }
  struct stat info {};
  if (Sys().FStatAt(AT_FDCWD, folder.c_str(), &info, 0) != 0) {
    return Fail(failure, "cannot create the folder", errno);
  }
  if (!S_ISDIR(info.st_mode)) return Fail(failure, "cannot create the folder", ENOTDIR);
  return true;
}

}  // namespace brindle
