#include "platform/FileLinks.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/FileOpsSupport.h"
#include "platform/LinkLeftovers.h"
#include "platform/SysCalls.h"
#include "platform/SystemError.h"

namespace brindle {

using namespace fileops;

namespace {

constexpr const char* kChanged = "changed since the search";
constexpr const char* kMissing = "no longer there";
constexpr const char* kKeepChanged = "the copy to keep is missing or changed";
constexpr const char* kOtherFileSystem = "not on the same filesystem as the copy to keep";
constexpr const char* kOwnerOrMode = "its owner, group or mode differs from the copy to keep's";
constexpr const char* kLinkLimit =
    "the copy to keep has as many hard links as its filesystem allows";

TLinkOutcome Outcome(TLinkResult result, std::string reason) {
  TLinkOutcome outcome;
  outcome.Result = result;
  outcome.Reason = std::move(reason);
  return outcome;
}
TLinkOutcome Skip(std::string reason) {
  return Outcome(TLinkResult::lrSkipped, std::move(reason));
}
TLinkOutcome Fail(std::string reason) {
  return Outcome(TLinkResult::lrFailed, std::move(reason));
}

// Errors of a deduplication request that mean the filesystem cannot do it at all.
bool CannotShare(int error) {
  return error == EOPNOTSUPP || error == ENOTTY || error == EINVAL || error == ENOSYS;
}

TLinkOutcome ShareRefused(int error) {
  if (error == EXDEV) return Skip(kOtherFileSystem);
  if (CannotShare(error)) return Skip(Failure("the filesystem cannot share extents", error));
  return Fail(Failure("cannot share extents", error));
}

// Opens path for reading and confirms it is the file of identity; -1 with the skip in outcome.
TFileDescriptor OpenChecked(const std::string& path, const TFileIdentity& identity,
                            const char* changedReason, TLinkOutcome& outcome) {
  TFileDescriptor fd(
      Sys().OpenAt(AT_FDCWD, path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0));
  if (!fd.Valid()) {
    const int error = errno;
    if (error == ENOENT || error == ENOTDIR || error == ELOOP) {
      outcome = Skip(changedReason == kChanged && error != ELOOP ? kMissing : changedReason);
    } else {
      outcome = Fail(Failure("cannot open", error));
    }
    return fd;
  }
  struct stat info {};
  if (Sys().FStat(fd.Get(), &info) != 0) {
    outcome = Fail(Failure("cannot be checked", errno));
    fd.Reset();
  } else if (!MatchesIdentity(info, identity)) {
    outcome = Skip(changedReason);
    fd.Reset();
  }
  return fd;
}

// One deduplication request of length bytes at offset; the kernel's answer for the one
// destination: bytes shared (>= 0), or -1 with error set (EBADE: the bytes differ).
std::int64_t DedupePiece(int keepFd, int targetFd, std::int64_t offset, std::int64_t length,
                         int& error) {
  // The request and its one destination, laid out as the kernel reads them.
  alignas(file_dedupe_range) unsigned char
      storage[sizeof(file_dedupe_range) + sizeof(file_dedupe_range_info)] = {};
  auto* range = reinterpret_cast<file_dedupe_range*>(storage);
  auto* info = reinterpret_cast<file_dedupe_range_info*>(storage + sizeof(file_dedupe_range));
  range->src_offset = static_cast<__u64>(offset);
  range->src_length = static_cast<__u64>(length);
  range->dest_count = 1;
  info->dest_fd = targetFd;
  info->dest_offset = static_cast<__u64>(offset);
  if (Sys().DedupeRange(keepFd, range) != 0) {
    error = errno;
    return -1;
  }
  if (info->status == FILE_DEDUPE_RANGE_DIFFERS) {
    error = EBADE;
    return -1;
  }
  if (info->status < 0) {
    error = -info->status;
    return -1;
  }
  return static_cast<std::int64_t>(info->bytes_deduped);
}

// The folder and name of a path, with the folder opened; Fail in outcome when either fails.
struct TPlace {
  std::string Folder;
  std::string Name;
  TFileDescriptor FolderFd;
};
bool OpenPlace(const std::string& path, TPlace& place, TLinkOutcome& outcome) {
  if (!SplitPath(path, place.Folder, place.Name)) {
    outcome = Fail(Failure("not a file path", EINVAL));
    return false;
  }
  place.FolderFd = OpenFolder(place.Folder, true);
  if (!place.FolderFd.Valid()) {
    outcome = Fail(Failure("cannot open its folder", errno));
    return false;
  }
  return true;
}

bool SameInode(const struct stat& info, const TFileIdentity& identity) {
  return static_cast<std::uint64_t>(info.st_dev) == identity.Device &&
         static_cast<std::uint64_t>(info.st_ino) == identity.Inode;
}

// The hard-link checks that need both files' status: owner, group, mode, link limit.
TLinkOutcome CheckHardLinkPair(const TSeenFile& target, const TSeenFile& keep) {
  struct stat copy {};
  struct stat kept {};
  if (Sys().FStatAt(AT_FDCWD, target.Path.c_str(), &copy, AT_SYMLINK_NOFOLLOW) != 0 ||
      !MatchesIdentity(copy, target.Identity)) {
    return Skip(kChanged);
  }
  if (Sys().FStatAt(AT_FDCWD, keep.Path.c_str(), &kept, AT_SYMLINK_NOFOLLOW) != 0 ||
      !MatchesIdentity(kept, keep.Identity)) {
    return Skip(kKeepChanged);
  }
  if (copy.st_uid != kept.st_uid || copy.st_gid != kept.st_gid ||
      (copy.st_mode & 07777) != (kept.st_mode & 07777)) {
    return Skip(kOwnerOrMode);
  }
  if (copy.st_dev != kept.st_dev) return Skip(kOtherFileSystem);
  const long limit = pathconf(keep.Path.c_str(), _PC_LINK_MAX);
  if (limit > 0 && static_cast<long>(kept.st_nlink) >= limit) return Skip(kLinkLimit);
  return Outcome(TLinkResult::lrDone, {});
}

// The exchange of one hard link, on the copy's folder. Holds the names it uses.
class THardLinkExchange {
 public:
  THardLinkExchange(const TSeenFile& target, const TSeenFile& keep, TPlace& copy)
      : FTarget(target), FKeep(keep), FCopy(copy) {}
  TLinkOutcome Run();

 private:
  int Folder() const { return FCopy.FolderFd.Get(); }
  TLinkOutcome LinkKeep();
  std::string CheckExchanged();
  void RemoveOurLink();
  TLinkOutcome ExchangeBack(TLinkOutcome outcome);

  const TSeenFile& FTarget;
  const TSeenFile& FKeep;
  TPlace& FCopy;
  std::string FTemporary;
};

// Links the kept file under a fresh private name beside the copy and confirms what the new name
// holds is the kept file.
TLinkOutcome THardLinkExchange::LinkKeep() {
  TPlace keep;
  TLinkOutcome outcome;
  if (!OpenPlace(FKeep.Path, keep, outcome)) return outcome;
  const std::size_t limit = NameLimit(Folder());
  int error = EEXIST;
  for (unsigned attempt = 0; attempt < kMaxNameAttempts && error == EEXIST; ++attempt) {
    FTemporary = NextLinkTemporaryName(FCopy.Name, limit);
    error =
        Sys().LinkAt(keep.FolderFd.Get(), keep.Name.c_str(), Folder(), FTemporary.c_str(), 0) == 0
            ? 0
            : errno;
  }
  if (error != 0) {
    FTemporary.clear();
    switch (error) {
      case ENOENT:
        return Skip(kKeepChanged);
      case EXDEV:
        return Skip(kOtherFileSystem);
      case EMLINK:
        return Skip(kLinkLimit);
      case EPERM:
      case EOPNOTSUPP:
        return Skip(Failure("the filesystem does not allow this hard link", error));
      default:
        return Fail(Failure("cannot link the copy to keep", error));
    }
  }
  struct stat linked {};
  if (Sys().FStatAt(Folder(), FTemporary.c_str(), &linked, AT_SYMLINK_NOFOLLOW) != 0 ||
      !MatchesAfterOwnRename(linked, FKeep.Identity)) {
    // The kept file's name now holds another file: it was swapped after the check.
    RemoveOurLink();
    return Skip(kKeepChanged);
  }
  return Outcome(TLinkResult::lrDone, {});
}

// After the exchange: the private name must hold the very copy that was checked, the copy's
// name the kept file, and the two the same bytes. "" or the reason to undo.
std::string THardLinkExchange::CheckExchanged() {
  struct stat aside {};
  if (Sys().FStatAt(Folder(), FTemporary.c_str(), &aside, AT_SYMLINK_NOFOLLOW) != 0 ||
      !MatchesAfterOwnRename(aside, FTarget.Identity)) {
    return kChanged;
  }
  const TFileDescriptor copyFd(
      Sys().OpenAt(Folder(), FTemporary.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK, 0));
  const TFileDescriptor keepFd(
      Sys().OpenAt(Folder(), FCopy.Name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK, 0));
  if (!copyFd.Valid() || !keepFd.Valid()) return Failure("cannot be compared", errno);
  struct stat copy {};
  struct stat keep {};
  if (Sys().FStat(copyFd.Get(), &copy) != 0 || Sys().FStat(keepFd.Get(), &keep) != 0)
    return Failure("cannot be compared", errno);
  if (!SameInode(copy, FTarget.Identity) || copy.st_size != FTarget.Identity.Size) return kChanged;
  if (!SameInode(keep, FKeep.Identity) || keep.st_size != FKeep.Identity.Size) return kKeepChanged;
  // A rewrite with its modification time put back passes every check of the status above,
  // since the exchange itself moved the change time: only the bytes tell.
  const int same = CompareContents(copyFd.Get(), keepFd.Get(), FTarget.Identity.Size);
  if (same < 0) return Failure("cannot be compared", -same);
  return same == 1 ? std::string() : std::string(kChanged);
}

// Removes the private name, which holds a second name of the kept file; never the last name of
// anything.
void THardLinkExchange::RemoveOurLink() {
  struct stat info {};
  if (Sys().FStatAt(Folder(), FTemporary.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
      info.st_nlink >= 2 && Sys().UnlinkAt(Folder(), FTemporary.c_str(), 0) == 0) {
    FTemporary.clear();
  }
}

// Puts the copy back under its name and removes our link; when the exchange back fails, says
// where the copy is.
TLinkOutcome THardLinkExchange::ExchangeBack(TLinkOutcome outcome) {
  if (Sys().RenameAt2(Folder(), FTemporary.c_str(), Folder(), FCopy.Name.c_str(),
                      RENAME_EXCHANGE) != 0) {
    outcome.Result = TLinkResult::lrFailed;
    outcome.CopyLeftAt = JoinPath(FCopy.Folder, FTemporary);
    outcome.Reason +=
        "; " + Failure("cannot exchange back", errno) + "; the copy is now " + outcome.CopyLeftAt;
    return outcome;
  }
  RemoveOurLink();
  return outcome;
}

TLinkOutcome THardLinkExchange::Run() {
  if (TLinkOutcome linked = LinkKeep(); linked.Result != TLinkResult::lrDone) return linked;
  struct stat copy {};
  const bool found = Sys().FStatAt(Folder(), FCopy.Name.c_str(), &copy, AT_SYMLINK_NOFOLLOW) == 0;
  const bool gone = !found && errno == ENOENT;
  if (!found || !MatchesIdentity(copy, FTarget.Identity)) {
    RemoveOurLink();
    return Skip(gone ? kMissing : kChanged);
  }
  if (Sys().RenameAt2(Folder(), FTemporary.c_str(), Folder(), FCopy.Name.c_str(),
                      RENAME_EXCHANGE) != 0) {
    const int error = errno;
    RemoveOurLink();
    if (error == EINVAL || error == ENOSYS || error == EOPNOTSUPP)
      return Skip(Failure("the filesystem cannot exchange two names", error));
    return Fail(Failure("cannot exchange the names", error));
  }
  if (std::string reason = CheckExchanged(); !reason.empty()) {
    const bool changed = reason == kChanged || reason == kKeepChanged;
    return ExchangeBack(changed ? Skip(std::move(reason)) : Fail(std::move(reason)));
  }
  if (Sys().UnlinkAt(Folder(), FTemporary.c_str(), 0) != 0)
    return ExchangeBack(Fail(Failure("cannot remove the copy", errno)));
  FTemporary.clear();
  TLinkOutcome outcome = Outcome(TLinkResult::lrDone, {});
  struct stat kept {};
  if (Sys().FStatAt(Folder(), FCopy.Name.c_str(), &kept, AT_SYMLINK_NOFOLLOW) == 0 &&
      SameInode(kept, FKeep.Identity)) {
    outcome.KeepMoved = true;
    outcome.KeepNow = IdentityOf(kept);
  }
  return outcome;
}

}  // namespace

TLinkOutcome CheckLinkable(TLinkKind kind, const TSeenFile& target, const TSeenFile& keep) {
  const TCheckOutcome check = CheckBeforeAction(target, &keep);
  if (!check.Passed()) return Skip(check.Reason);
  switch (kind) {
    case TLinkKind::lkHardLink:
      return CheckHardLinkPair(target, keep);
    case TLinkKind::lkSharedExtents:
      break;
  }
  TLinkOutcome outcome;
  const TFileDescriptor keepFd = OpenChecked(keep.Path, keep.Identity, kKeepChanged, outcome);
  if (!keepFd.Valid()) return outcome;
  const TFileDescriptor targetFd = OpenChecked(target.Path, target.Identity, kChanged, outcome);
  if (!targetFd.Valid()) return outcome;
  int error = 0;
  if (DedupePiece(keepFd.Get(), targetFd.Get(), 0, 0, error) < 0) return ShareRefused(error);
  return Outcome(TLinkResult::lrDone, {});
}

TLinkOutcome ShareExtentsChecked(const TSeenFile& target, const TSeenFile& keep) {
  TLinkOutcome outcome;
  try {
    const TCheckOutcome check = CheckBeforeAction(target, &keep);
    if (!check.Passed()) return Skip(check.Reason);
    const TFileDescriptor keepFd = OpenChecked(keep.Path, keep.Identity, kKeepChanged, outcome);
    if (!keepFd.Valid()) return outcome;
    const TFileDescriptor targetFd = OpenChecked(target.Path, target.Identity, kChanged, outcome);
    if (!targetFd.Valid()) return outcome;
    const std::int64_t size = target.Identity.Size;
    int error = 0;
    // A request of length 0 tells whether the filesystem can share at all, before a piece.
    if (DedupePiece(keepFd.Get(), targetFd.Get(), 0, 0, error) < 0) return ShareRefused(error);
    std::int64_t offset = 0;
    while (offset < size) {
      const std::int64_t length = std::min(kSharePiece, size - offset);
      const std::int64_t shared = DedupePiece(keepFd.Get(), targetFd.Get(), offset, length, error);
      if (shared <= 0) {
        if (shared == 0) error = EIO;  // shared nothing and said nothing: do not spin
        outcome = error == EBADE ? Skip(kChanged)
                  : offset == 0  ? ShareRefused(error)
                                 : Fail(Failure("cannot share extents", error));
        outcome.Differs = error == EBADE;
        break;
      }
      offset += shared;
    }
    if (offset >= size) outcome = Outcome(TLinkResult::lrDone, {});
    outcome.SharedBytes = offset;
    if (offset > 0 && offset < size) {
      outcome.Result = TLinkResult::lrPartlyShared;
      outcome.Reason = "only the first " + std::to_string(offset) + " of " + std::to_string(size) +
                       " bytes were shared: " + outcome.Reason;
    }
    return outcome;
  } catch (const std::exception& error) {
    return Fail(error.what());
  }
}

TLinkOutcome HardLinkChecked(const TSeenFile& target, const TSeenFile& keep) {
  try {
    TLinkOutcome outcome = CheckLinkable(TLinkKind::lkHardLink, target, keep);
    if (outcome.Result != TLinkResult::lrDone) return outcome;
    TPlace copy;
    if (!OpenPlace(target.Path, copy, outcome)) return outcome;
    std::vector<std::string> kept;
    CleanLinkLeftovers(copy.FolderFd.Get(), copy.Folder, kept);
    THardLinkExchange exchange(target, keep, copy);
    outcome = exchange.Run();
    outcome.LeftoversKept = std::move(kept);
    return outcome;
  } catch (const std::exception& error) {
    return Fail(error.what());
  }
}

}  // namespace brindle
