#include "platform/FileCopy.h"

#include <unistd.h>

#include <atomic>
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

std::atomic<unsigned> gTempCounter{0};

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

// A hidden, uniquely named file in the target folder that only we know about.
TFileDescriptor CreateTemporary(int folderFd, std::string& name, int& error) {
  for (int attempt = 0; attempt < 1000; ++attempt) {
    name =
        ".brindle-move-" + std::to_string(getpid()) + "-" + std::to_string(gTempCounter++) + ".tmp";
    const int fd =
        Sys().OpenAt(folderFd, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
    if (fd >= 0) return TFileDescriptor(fd);
    error = errno;
    if (error != EEXIST) return {};
  }
  return {};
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
  std::string tempName;
  int error = 0;
  TFileDescriptor tempFd = CreateTemporary(move.DestFolderFd, tempName, error);
  if (!tempFd.Valid()) return NotDone(Failure("cannot create a file in the target folder", error));

  std::string reason = PrepareCopy(move, tempFd.Get());
  if (reason.empty() && tempFd.Reset() != 0) reason = Failure("cannot write the copy", errno);

  std::string finalName;
  if (reason.empty()) {
    for (unsigned n = move.FirstNumber; n < kMaxNameAttempts; ++n) {
      n = FirstFreeNumber(move.DestFolderFd, move.SourceName, n, move.NameLimit);
      finalName = NumberedName(move.SourceName, n, move.NameLimit);
      error = RenameNoReplace(move.DestFolderFd, tempName.c_str(), move.DestFolderFd,
                              finalName.c_str());
      if (error == 0) break;
      if (error != EEXIST || IsFolderAt(move.DestFolderFd, finalName)) {
        reason = Failure("cannot move", error == EEXIST ? EISDIR : error);
        break;
      }
    }
    if (reason.empty() && error != 0) reason = Failure("cannot move", error);
  }
  if (!reason.empty()) {
    tempFd.Reset();
    Sys().UnlinkAt(move.DestFolderFd, tempName.c_str(), 0);
    return NotDone(reason);
  }

  // From here on the copy is in place under its final name; the original is removed only
  // when the folder entry is on disk and the original is still what we copied.
  const std::string newPath = JoinPath(move.DestFolder, finalName);
  if (Sys().FSync(move.DestFolderFd) != 0) {
    return NotDone(std::string(kKept) + ": " + Failure("cannot flush the target folder", errno),
                   newPath);
  }
  struct stat info {};
  if (Sys().FStatAt(move.SourceFolderFd, move.SourceName.c_str(), &info, AT_SYMLINK_NOFOLLOW) !=
          0 ||
      !MatchesIdentity(info, move.Source)) {
    return NotDone(std::string(kKept) + ": " + kChanged, newPath);
  }
  if (Sys().UnlinkAt(move.SourceFolderFd, move.SourceName.c_str(), 0) != 0) {
    return NotDone(std::string(kKept) + ": " + SystemErrorText(errno), newPath);
  }
  TActionOutcome outcome;
  outcome.Done = true;
  outcome.NewPath = newPath;
  return outcome;
}

}  // namespace brindle::fileops
