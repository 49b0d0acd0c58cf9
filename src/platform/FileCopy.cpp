#include "platform/FileCopy.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/FileOpsSupport.h"
#include "platform/SysCalls.h"
#include "platform/SystemError.h"

namespace brindle::fileops {
namespace {

constexpr std::size_t kChunk = 1 << 20;
constexpr const char* kChanged = "changed since the search";
constexpr const char* kKept = "copied, original kept";

TActionOutcome NotDone(std::string reason, std::string newPath = {}) {
  TActionOutcome outcome;
  outcome.Reason = std::move(reason);
  outcome.NewPath = std::move(newPath);
  return outcome;
}

// Reads up to size bytes at offset, retrying short reads; the count read or -1 (errno set).
ssize_t ReadFull(int fd, char* buffer, std::size_t size, off_t offset) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t got =
        Sys().PRead(fd, buffer + done, size - done, offset + static_cast<off_t>(done));
    if (got < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return static_cast<ssize_t>(done);
}

// The copy being made: an unnamed file (Name empty) that only becomes visible when it is
// linked under its final name, or, where the filesystem has no unnamed files, a hidden named
// temporary that a later move into the folder removes if we are interrupted.
struct TTemporary {
  TFileDescriptor Fd;
  std::string Name;
};

// Errors by which open(O_TMPFILE) says the filesystem or kernel has no unnamed files.
bool UnnamedUnsupported(int error) {
  return error == EOPNOTSUPP || error == EISDIR || error == EINVAL || error == ENOSYS;
}

std::string ProcFdPath(int fd) {
  return "/proc/self/fd/" + std::to_string(fd);
}

// An unnamed file can be published only with AT_EMPTY_PATH (which needs a capability) or
// through /proc; without either it is no use.
bool CanPublishUnnamed(int fd) {
  struct stat viaProc {};
  struct stat direct {};
  if (Sys().FStatAt(AT_FDCWD, ProcFdPath(fd).c_str(), &viaProc, 0) == 0 &&
      Sys().FStat(fd, &direct) == 0 && viaProc.st_dev == direct.st_dev &&
      viaProc.st_ino == direct.st_ino) {
    return true;
  }
  return geteuid() == 0;
}

// 0 or an errno value.
int CreateTemporary(int folderFd, TTemporary& temp) {
  const int unnamed = Sys().OpenAt(folderFd, ".", O_TMPFILE | O_RDWR, 0600);
  if (unnamed >= 0) {
    temp.Fd = TFileDescriptor(unnamed);
    if (CanPublishUnnamed(unnamed)) return 0;
    temp.Fd.Reset();
  } else if (!UnnamedUnsupported(errno)) {
    return errno;
  }
  for (int attempt = 0; attempt < 1000; ++attempt) {
    temp.Name = NextTemporaryName();
    const int fd =
        Sys().OpenAt(folderFd, temp.Name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
    if (fd >= 0) {
      temp.Fd = TFileDescriptor(fd);
      return 0;
    }
    if (errno != EEXIST) return errno;
  }
  return EEXIST;
}

// Gives the finished copy its final name without replacing anything: 0 or an errno value
// (EEXIST when the name is taken).
int Publish(int folderFd, TTemporary& temp, const std::string& finalName) {
  if (!temp.Name.empty()) {
    return RenameNoReplace(folderFd, temp.Name.c_str(), folderFd, finalName.c_str());
  }
  if (Sys().LinkAt(temp.Fd.Get(), "", folderFd, finalName.c_str(), AT_EMPTY_PATH) == 0) return 0;
  // Without the capability AT_EMPTY_PATH answers ENOENT; /proc then does the same job.
  if (errno != ENOENT && errno != EPERM && errno != EINVAL) return errno;
  if (Sys().LinkAt(AT_FDCWD, ProcFdPath(temp.Fd.Get()).c_str(), folderFd, finalName.c_str(),
                   AT_SYMLINK_FOLLOW) == 0) {
    return 0;
  }
  return errno;
}

// An unnamed copy vanishes with its descriptor; a named one is removed.
void Discard(int folderFd, TTemporary& temp) {
  temp.Fd.Reset();
  if (!temp.Name.empty()) (void)Sys().UnlinkAt(folderFd, temp.Name.c_str(), 0);
}

// Copies source into temp; "" or the reason it failed.
std::string CopyContents(int sourceFd, int tempFd, const TFileIdentity& identity) {
  std::vector<char> buffer(kChunk);
  std::int64_t copied = 0;
  for (;;) {
    const ssize_t got = Sys().Read(sourceFd, buffer.data(), buffer.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      return Failure("cannot read the original", errno);
    }
    if (got == 0) break;
    if (const int error = WriteAll(tempFd, buffer.data(), static_cast<std::size_t>(got));
        error != 0) {
      return Failure("cannot write the copy", error);
    }
    copied += got;
  }
  if (copied != identity.Size) return kChanged;
  return {};
}

// Byte-for-byte comparison of the copy with the original.
std::string VerifyCopy(int sourceFd, int tempFd, std::int64_t size) {
  std::vector<char> original(kChunk);
  std::vector<char> copy(kChunk);
  off_t offset = 0;
  for (;;) {
    const ssize_t a = ReadFull(sourceFd, original.data(), original.size(), offset);
    if (a < 0) return Failure("cannot read the original", errno);
    const ssize_t b = ReadFull(tempFd, copy.data(), copy.size(), offset);
    if (b < 0) return Failure("cannot read the copy back", errno);
    if (a != b || std::memcmp(original.data(), copy.data(), static_cast<std::size_t>(a)) != 0) {
      return "the copy differs from the original";
    }
    if (a == 0) break;
    offset += static_cast<off_t>(a);
  }
  if (offset != size) return kChanged;
  return {};
}

// Mode, owner and times of the original. A filesystem without Unix modes (vfat) refuses the
// mode with EPERM; that is no reason to give up the move.
std::string CopyAttributes(int tempFd, const struct stat& info) {
  if (Sys().FChmod(tempFd, info.st_mode & 07777) != 0 && errno != EPERM && errno != EOPNOTSUPP) {
    return Failure("cannot set the copy's mode", errno);
  }
  if (geteuid() == 0) (void)Sys().FChown(tempFd, info.st_uid, info.st_gid);
  const struct timespec times[2] = {info.st_atim, info.st_mtim};
  if (Sys().FUTimens(tempFd, times) != 0) return Failure("cannot set the copy's times", errno);
  return {};
}

// Everything up to a flushed, closed, verified temporary file; "" or the reason.
std::string PrepareCopy(const TCrossDeviceMove& move, int tempFd) {
  const TFileDescriptor sourceFd(Sys().OpenAt(move.SourceFolderFd, move.SourceName.c_str(),
                                              O_RDONLY | O_NOFOLLOW | O_NONBLOCK, 0));
  if (!sourceFd.Valid()) {
    const int error = errno;
    return error == ENOENT ? "no longer there" : Failure("cannot open the original", error);
  }
  struct stat before {};
  if (Sys().FStat(sourceFd.Get(), &before) != 0) return Failure("cannot open the original", errno);
  if (!MatchesIdentity(before, move.Source)) return kChanged;

  if (std::string reason = CopyContents(sourceFd.Get(), tempFd, move.Source); !reason.empty())
    return reason;
  if (std::string reason = VerifyCopy(sourceFd.Get(), tempFd, move.Source.Size); !reason.empty())
    return reason;
  struct stat after {};
  if (Sys().FStat(sourceFd.Get(), &after) != 0 || !MatchesIdentity(after, move.Source))
    return kChanged;
  if (std::string reason = CopyAttributes(tempFd, before); !reason.empty()) return reason;
  if (Sys().FSync(tempFd) != 0) return Failure("cannot flush the copy", errno);
  return {};
}

}  // namespace

TActionOutcome MoveAcrossFileSystems(const TCrossDeviceMove& move) {
  TTemporary temp;
  if (const int error = CreateTemporary(move.DestFolderFd, temp); error != 0) {
    return NotDone(Failure("cannot create a file in the target folder", error));
  }

  std::string reason = PrepareCopy(move, temp.Fd.Get());
  // A named temporary is closed before it is published, so that a close that reports a late
  // write error still counts; an unnamed one needs its descriptor to be published.
  if (reason.empty() && !temp.Name.empty() && temp.Fd.Reset() != 0) {
    reason = Failure("cannot write the copy", errno);
  }

  std::string finalName;
  if (reason.empty()) {
    const std::string& baseName = move.DestName.empty() ? move.SourceName : move.DestName;
    int error = EEXIST;
    for (unsigned n = move.FirstNumber; n < kMaxNameAttempts && error == EEXIST; ++n) {
      n = FirstFreeNumber(move.DestFolderFd, baseName, n, move.NameLimit);
      finalName = NumberedName(baseName, n, move.NameLimit);
      error = Publish(move.DestFolderFd, temp, finalName);
    }
    if (error != 0) reason = Failure("cannot move", error);
  }
  if (!reason.empty()) {
    Discard(move.DestFolderFd, temp);
    return NotDone(reason);
  }
  temp.Fd.Reset();

  // From here on the copy is in place under its final name; the original is removed only
  // when the folder entry is on disk and the original is still what we copied.
  const std::string newPath = JoinPath(move.DestFolder, finalName);
  const std::string kept = std::string(kKept) + ": ";
  if (Sys().FSync(move.DestFolderFd) != 0) {
    return NotDone(kept + Failure("cannot flush the target folder", errno), newPath);
  }
  const TRemovalOutcome removal = RemoveChecked(move.SourceFolderFd, move.SourceName, move.Source);
  const std::string left = LeftAsText(removal, move.SourceFolder);
  switch (removal.Result) {
    case TRemoval::rmRemoved:
      break;
    case TRemoval::rmMissing:
      return NotDone(kept + "no longer there", newPath);
    case TRemoval::rmChanged:
      return NotDone(kept + kChanged + left, newPath);
    case TRemoval::rmFailed:
      return NotDone(kept + SystemErrorText(removal.Error) + left, newPath);
  }
  TActionOutcome outcome;
  outcome.Done = true;
  outcome.NewPath = newPath;
  return outcome;
}

}  // namespace brindle::fileops
