#include "platform/FileOpsSupport.h"

#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/SysCalls.h"
#include "platform/SystemError.h"

namespace brindle::fileops {

bool SplitPath(const std::string& path, std::string& folder, std::string& name) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    folder = ".";
    name = path;
  } else {
    folder = slash == 0 ? std::string("/") : path.substr(0, slash);
    name = path.substr(slash + 1);
  }
  return !name.empty() && name != "." && name != "..";
}

std::string Failure(std::string_view what, int error) {
  std::string text(what);
  text += ": ";
  text += SystemErrorText(error);
  return text;
}

TFileDescriptor OpenFolder(const std::string& folder, bool noFollow) {
  const int flags = O_RDONLY | O_DIRECTORY | (noFollow ? O_NOFOLLOW : 0);
  return TFileDescriptor(Sys().OpenAt(AT_FDCWD, folder.c_str(), flags, 0));
}

namespace {

std::int64_t Nanoseconds(const struct timespec& time) {
  return static_cast<std::int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
}

}  // namespace

TFileIdentity IdentityOf(const struct stat& info) {
  TFileIdentity identity;
  identity.Device = static_cast<std::uint64_t>(info.st_dev);
  identity.Inode = static_cast<std::uint64_t>(info.st_ino);
  identity.Size = static_cast<std::int64_t>(info.st_size);
  identity.ModifiedNs = Nanoseconds(info.st_mtim);
  identity.ChangeNs = Nanoseconds(info.st_ctim);
  return identity;
}

bool MatchesIdentity(const struct stat& info, const TFileIdentity& identity) {
  return S_ISREG(info.st_mode) && IdentityOf(info) == identity;
}

std::size_t NameLimit(int folderFd) {
  const long limit = fpathconf(folderFd, _PC_NAME_MAX);
  return limit > 0 ? static_cast<std::size_t>(limit) : 255;
}

namespace {

bool IsContinuationByte(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Drops count bytes or a little more from the end of text so that no UTF-8 character is cut.
void CutEnd(std::string& text, std::size_t count) {
  std::size_t end = text.size() > count ? text.size() - count : 0;
  while (end > 0 && end < text.size() && IsContinuationByte(text[end])) --end;
  text.resize(end);
}

}  // namespace

std::string NumberedName(const std::string& name, unsigned n, std::size_t limit) {
  const std::size_t dot = name.rfind('.');
  std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
  std::string extension = dot == std::string::npos ? std::string() : name.substr(dot);
  const std::string number = n == 0 ? std::string() : "_" + std::to_string(n);
  std::size_t total = stem.size() + number.size() + extension.size();
  if (total > limit) {
    const std::size_t excess = total - limit;
    if (excess <= stem.size()) {
      CutEnd(stem, excess);
    } else {
      const std::size_t rest = excess - stem.size();
      stem.clear();
      CutEnd(extension, rest);
    }
  }
  return stem + number + extension;
}

namespace {

// Errors that mean "this filesystem cannot do that", not "this particular call failed".
bool IsUnsupported(int error) {
  return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}
bool LinksUnsupported(int error) {
  return error == EPERM || error == EOPNOTSUPP || error == ENOSYS || error == EMLINK;
}

bool SameEntry(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Last resort where neither the no-replace flag nor hard links exist (vfat, exfat, some FUSE
// filesystems): take the name with an exclusive create, then rename over our own empty file.
int RenameOverPlaceholder(int srcDir, const char* srcName, int dstDir, const char* dstName) {
  const int fd = Sys().OpenAt(dstDir, dstName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
  if (fd < 0) return errno;
  struct stat placeholder {};
  const int statResult = Sys().FStat(fd, &placeholder);
  const int statError = errno;
  Sys().Close(fd);
  if (statResult != 0) {
    Sys().UnlinkAt(dstDir, dstName, 0);
    return statError;
  }
  // Only ever replace the file we created just now.
  struct stat current {};
  if (Sys().FStatAt(dstDir, dstName, &current, AT_SYMLINK_NOFOLLOW) != 0 ||
      !SameEntry(current, placeholder) || current.st_size != 0) {
    return EEXIST;
  }
  if (Sys().RenameAt(srcDir, srcName, dstDir, dstName) != 0) {
    const int error = errno;
    if (Sys().FStatAt(dstDir, dstName, &current, AT_SYMLINK_NOFOLLOW) == 0 &&
        SameEntry(current, placeholder)) {
      Sys().UnlinkAt(dstDir, dstName, 0);
    }
    return error;
  }
  return 0;
}

}  // namespace

int RenameNoReplace(int srcDir, const char* srcName, int dstDir, const char* dstName) {
  if (Sys().RenameAt2(srcDir, srcName, dstDir, dstName, RENAME_NOREPLACE) == 0) return 0;
  int error = errno;
  if (!IsUnsupported(error)) return error;

  if (Sys().LinkAt(srcDir, srcName, dstDir, dstName, 0) == 0) {
    if (Sys().UnlinkAt(srcDir, srcName, 0) == 0) return 0;
    error = errno;
    // Leave things as they were: one name, the original one.
    Sys().UnlinkAt(dstDir, dstName, 0);
    return error;
  }
  error = errno;
  if (!LinksUnsupported(error)) return error;
  return RenameOverPlaceholder(srcDir, srcName, dstDir, dstName);
}

unsigned FirstFreeNumber(int folderFd, const std::string& name, unsigned from, std::size_t limit) {
  unsigned n = from;
  for (; n < kMaxNameAttempts; ++n) {
    struct stat info {};
    const std::string candidate = NumberedName(name, n, limit);
    if (Sys().FStatAt(folderFd, candidate.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
        S_ISDIR(info.st_mode))
      break;
  }
  return n;
}

bool IsFolderAt(int folderFd, const std::string& name) {
  struct stat info {};
  return Sys().FStatAt(folderFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
         S_ISDIR(info.st_mode);
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  if (!folder.empty() && folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

int WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = Sys().Write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (written == 0) return ENOSPC;  // a device that takes nothing more
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return 0;
}

}  // namespace brindle::fileops
