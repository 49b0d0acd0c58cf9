#include "platform/FileOpsSupport.h"

#include <dirent.h>
#include <signal.h>
#include <stdio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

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
    // Only the old name of the very file just linked goes; if another file was put under
    // that name meanwhile, ours is already where it should be and theirs stays.
    struct stat source {};
    struct stat target {};
    const bool sourceThere = Sys().FStatAt(srcDir, srcName, &source, AT_SYMLINK_NOFOLLOW) == 0;
    if (!sourceThere && errno == ENOENT) return 0;
    if (sourceThere && Sys().FStatAt(dstDir, dstName, &target, AT_SYMLINK_NOFOLLOW) == 0 &&
        !SameEntry(source, target)) {
      return 0;
    }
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

bool MatchesAfterOwnRename(const struct stat& info, const TFileIdentity& identity) {
  const TFileIdentity now = IdentityOf(info);
  return S_ISREG(info.st_mode) && now.Device == identity.Device && now.Inode == identity.Inode &&
         now.Size == identity.Size && now.ModifiedNs == identity.ModifiedNs &&
         now.ChangeNs >= identity.ChangeNs;
}

namespace {

std::atomic<unsigned> gNameCounter{0};

constexpr std::string_view kTemporaryPrefix = ".brindle-move-";
constexpr std::string_view kTemporarySuffix = ".tmp";

TRemovalOutcome Removal(TRemoval result, int error = 0) {
  TRemovalOutcome outcome;
  outcome.Result = result;
  outcome.Error = error;
  return outcome;
}

// Puts the file taken aside back under its name, never over a file that took the name.
void PutBack(int folderFd, const std::string& aside, const std::string& name,
             TRemovalOutcome& outcome) {
  if (RenameNoReplace(folderFd, aside.c_str(), folderFd, name.c_str()) != 0) outcome.LeftAs = aside;
}

}  // namespace

TRemovalOutcome RemoveChecked(int folderFd, const std::string& name,
                              const TFileIdentity& identity) {
  struct stat info {};
  if (Sys().FStatAt(folderFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    const int error = errno;
    if (error == ENOENT || error == ENOTDIR) return Removal(TRemoval::rmMissing);
    return Removal(TRemoval::rmFailed, error);
  }
  if (!MatchesIdentity(info, identity)) return Removal(TRemoval::rmChanged);

  // A private name of our own: nobody else renames onto it, so what is checked under it below
  // is what the unlink removes, whatever happens to the original name meanwhile.
  std::string aside;
  int error = EEXIST;
  for (unsigned attempt = 0; attempt < kMaxNameAttempts && error == EEXIST; ++attempt) {
    aside = ".brindle-delete-" + std::to_string(getpid()) + "-" + std::to_string(gNameCounter++);
    error = RenameNoReplace(folderFd, name.c_str(), folderFd, aside.c_str());
  }
  if (error == ENOENT) return Removal(TRemoval::rmMissing);
  if (error != 0) return Removal(TRemoval::rmFailed, error);

  if (Sys().FStatAt(folderFd, aside.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    // Gone from under our private name: nothing of ours is left to remove or put back.
    error = errno;
    return error == ENOENT ? Removal(TRemoval::rmMissing) : Removal(TRemoval::rmFailed, error);
  }
  if (!MatchesAfterOwnRename(info, identity)) {
    TRemovalOutcome outcome = Removal(TRemoval::rmChanged);
    PutBack(folderFd, aside, name, outcome);
    return outcome;
  }
  if (Sys().UnlinkAt(folderFd, aside.c_str(), 0) != 0) {
    TRemovalOutcome outcome = Removal(TRemoval::rmFailed, errno);
    PutBack(folderFd, aside, name, outcome);
    return outcome;
  }
  return Removal(TRemoval::rmRemoved);
}

std::string LeftAsText(const TRemovalOutcome& outcome, const std::string& folder) {
  if (outcome.LeftAs.empty()) return {};
  const char* who = outcome.Result == TRemoval::rmChanged
                        ? "; the file found under its name is now "
                        : "; the file is now ";
  return who + JoinPath(folder, outcome.LeftAs);
}

std::string NextTemporaryName() {
  std::string name(kTemporaryPrefix);
  name += std::to_string(getpid());
  name += '-';
  name += std::to_string(gNameCounter++);
  name += kTemporarySuffix;
  return name;
}

namespace {

// The process id in a named temporary's name; 0 when name is not one of ours.
pid_t TemporaryOwner(std::string_view name) {
  if (name.size() <= kTemporaryPrefix.size() + kTemporarySuffix.size() ||
      name.substr(0, kTemporaryPrefix.size()) != kTemporaryPrefix ||
      name.substr(name.size() - kTemporarySuffix.size()) != kTemporarySuffix) {
    return 0;
  }
  name = name.substr(kTemporaryPrefix.size(),
                     name.size() - kTemporaryPrefix.size() - kTemporarySuffix.size());
  const std::size_t dash = name.find('-');
  if (dash == 0 || dash == std::string_view::npos || dash + 1 == name.size()) return 0;
  long long pid = 0;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if (i == dash) continue;
    if (c < '0' || c > '9') return 0;
    if (i < dash) {
      pid = pid * 10 + (c - '0');
      if (pid > INT_MAX) return 0;
    }
  }
  return static_cast<pid_t>(pid);
}

// Folders (device, inode) already looked through in this run.
std::mutex gCleanedMutex;
std::set<std::pair<std::uint64_t, std::uint64_t>> gCleanedFolders;

bool FirstVisit(int folderFd) {
  struct stat info {};
  if (Sys().FStat(folderFd, &info) != 0) return false;
  const std::lock_guard lock(gCleanedMutex);
  return gCleanedFolders
      .emplace(static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino))
      .second;
}

}  // namespace

void RemoveStaleTemporaries(int folderFd) {
  if (!FirstVisit(folderFd)) return;
  const int listFd = Sys().OpenAt(folderFd, ".", O_RDONLY | O_DIRECTORY, 0);
  if (listFd < 0) return;
  DIR* folder = fdopendir(listFd);
  if (folder == nullptr) {
    Sys().Close(listFd);
    return;
  }
  std::vector<std::string> stale;
  while (const dirent* entry = readdir(folder)) {
    const pid_t owner = TemporaryOwner(entry->d_name);
    // A process that still runs may be writing it; only a gone process's file is left over.
    if (owner > 0 && owner != getpid() && kill(owner, 0) != 0 && errno == ESRCH) {
      stale.emplace_back(entry->d_name);
    }
  }
  closedir(folder);
  for (const std::string& name : stale) {
    struct stat info {};
    if (Sys().FStatAt(folderFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(info.st_mode)) {
      (void)Sys().UnlinkAt(folderFd, name.c_str(), 0);
    }
  }
}

}  // namespace brindle::fileops
