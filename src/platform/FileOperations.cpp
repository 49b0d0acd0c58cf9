/*
 * Carries out the checked delete and move of one file, and looks up identities and free
 * destination names. Each action first runs CheckBeforeAction, which compares the target, and the
 * copy to keep when given, with the identities the search recorded. It then works through folder
 * descriptors, so later steps address the folder that was opened. Deletion leaves the second check
 * and the unlink to RemoveChecked. A move tries numbered names with a no-replace rename and passes
 * an EXDEV answer to MoveAcrossFileSystems. Both public actions run inside Guarded.
 */
#include "platform/FileOperations.h"

#include <cerrno>

#include "platform/FileCopy.h"
#include "platform/FileOpsSupport.h"
#include "platform/SysCalls.h"

namespace brindle {

using namespace fileops;

namespace {

constexpr const char* kChanged = "changed since the search";
constexpr const char* kMissing = "no longer there";
constexpr const char* kKeepChanged = "the copy to keep is missing or changed";

TCheckOutcome Outcome(TCheckResult result, std::string reason) {
  TCheckOutcome outcome;
  outcome.Result = result;
  outcome.Reason = std::move(reason);
  return outcome;
}

// The identity test on an entry reached through dirFd (or a path with AT_FDCWD).
TCheckOutcome CheckEntry(int dirFd, const char* path, const TFileIdentity& identity) {
  struct stat info {};
  // A symbolic link is examined itself, not its target, so MatchesIdentity rejects it because it
  // is not a regular file.
  if (Sys().FStatAt(dirFd, path, &info, AT_SYMLINK_NOFOLLOW) != 0) {
    const int error = errno;
    // ENOTDIR means a folder on the path is no longer a folder, so the file is reported missing
    // rather than unreadable.
    if (error == ENOENT || error == ENOTDIR) return Outcome(TCheckResult::crMissing, kMissing);
    return Outcome(TCheckResult::crUnreadable, Failure("cannot be checked", error));
  }
  // A default outcome is crUnchanged with an empty reason, which Passed accepts.
  if (!MatchesIdentity(info, identity)) return Outcome(TCheckResult::crChanged, kChanged);
  return {};
}

TActionOutcome NotDone(std::string reason) {
  TActionOutcome outcome;
  outcome.Reason = std::move(reason);
  return outcome;
}

// The move itself; MoveFileChecked guards it.
TActionOutcome MoveChecked(const TSeenFile& target, const TSeenFile* keep,
                           const std::string& destFolder) {
  const TCheckOutcome check = CheckBeforeAction(target, keep);
  if (!check.Passed()) return NotDone(check.Reason);
  std::string folder;
  std::string name;
  if (!SplitPath(target.Path, folder, name)) return NotDone(Failure("not a file path", EINVAL));
  const TFileDescriptor destFd = OpenFolder(destFolder, false);
  if (!destFd.Valid()) return NotDone(Failure("cannot open the target folder", errno));
  // The source folder is opened with O_NOFOLLOW, so a folder replaced by a link is refused; the
  // destination folder may be reached through a link.
  const TFileDescriptor sourceFd = OpenFolder(folder, true);
  if (!sourceFd.Valid()) return NotDone(Failure("cannot open its folder", errno));
  // Copies left by an interrupted earlier move would otherwise stay hidden there for good.
  RemoveStaleTemporaries(destFd.Get());

  // FirstFreeNumber skips names already taken, starting at n. With a.txt and a_1.txt present and
  // a_2.txt free, n becomes 2 and the candidate is a_2.txt.
  const std::size_t limit = NameLimit(destFd.Get());
  unsigned n = 0;
  while (n < kMaxNameAttempts) {
    n = FirstFreeNumber(destFd.Get(), name, n, limit);
    const std::string candidate = NumberedName(name, n, limit);
    // The check is repeated through the source folder's descriptor before every attempt, so a file
    // put under the name after the first check is not moved.
    const TCheckOutcome recheck = CheckEntry(sourceFd.Get(), name.c_str(), target.Identity);
    if (!recheck.Passed()) return NotDone(recheck.Reason);
    const int error =
        RenameNoReplace(sourceFd.Get(), name.c_str(), destFd.Get(), candidate.c_str());
    if (error == 0) {
      TActionOutcome outcome;
      outcome.Done = true;
      outcome.NewPath = JoinPath(destFolder, candidate);
      return outcome;
    }
    // The folder descriptors, the number reached and the name limit are handed on, so the move
    // across filesystems keeps numbering from the same place.
    if (error == EXDEV) {
      const TCrossDeviceMove move{
          sourceFd.Get(), folder, name, target.Identity, destFd.Get(), destFolder, n, limit, {}};
      return MoveAcrossFileSystems(move);
    }
    if (error != EEXIST) return NotDone(Failure("cannot move", error));
    // Taken meanwhile, or a folder of that name is in the way (the naming rule does not count
    // folders): either way the next number.
    ++n;
  }
  // Every number up to kMaxNameAttempts was taken, so this is reported as the error for an
  // existing name.
  return NotDone(Failure("cannot move", EEXIST));
}

}  // namespace

bool QueryFileIdentity(const std::string& path, TFileIdentity& identity) {
  struct stat info {};
  // A folder, a link or anything else that is not a regular file returns false and leaves identity
  // as it was.
  if (Sys().FStatAt(AT_FDCWD, path.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
      !S_ISREG(info.st_mode)) {
    return false;
  }
  identity = IdentityOf(info);
  return true;
}

TCheckOutcome CheckBeforeAction(const TSeenFile& target, const TSeenFile* keep) {
  // Acting on the copy to keep itself would leave the group without one.
  if (keep != nullptr && keep->Path == target.Path)
    return Outcome(TCheckResult::crKeepChanged, kKeepChanged);
  TCheckOutcome outcome = CheckEntry(AT_FDCWD, target.Path.c_str(), target.Identity);
  if (!outcome.Passed()) return outcome;
  // Any failed check of the copy to keep, including one that cannot be read, becomes
  // crKeepChanged.
  if (keep != nullptr && !CheckEntry(AT_FDCWD, keep->Path.c_str(), keep->Identity).Passed()) {
    return Outcome(TCheckResult::crKeepChanged, kKeepChanged);
  }
  return outcome;
}

TActionOutcome DeleteFileChecked(const TSeenFile& target, const TSeenFile* keep) {
  return Guarded([&] {
    const TCheckOutcome check = CheckBeforeAction(target, keep);
    if (!check.Passed()) return NotDone(check.Reason);
    std::string folder;
    std::string name;
    if (!SplitPath(target.Path, folder, name)) return NotDone(Failure("not a file path", EINVAL));
    const TFileDescriptor folderFd = OpenFolder(folder, true);
    if (!folderFd.Valid()) return NotDone(Failure("cannot open its folder", errno));
    const TRemovalOutcome removal = RemoveChecked(folderFd.Get(), name, target.Identity);
    // Computed before the switch; it is empty unless the file could not go back under its own
    // name.
    const std::string left = LeftAsText(removal, folder);
    switch (removal.Result) {
      case TRemoval::rmRemoved:
        break;
      case TRemoval::rmMissing:
        return NotDone(kMissing);
      case TRemoval::rmChanged:
        return NotDone(std::string(kChanged) + left);
      case TRemoval::rmFailed:
        return NotDone(Failure("cannot delete", removal.Error) + left);
    }
    TActionOutcome outcome;
    outcome.Done = true;
    return outcome;
  });
}

std::string GetUniqueDestFileName(const std::string& sourcePath, const std::string& destFolder) {
  const std::size_t slash = sourcePath.rfind('/');
  const std::string name = slash == std::string::npos ? sourcePath : sourcePath.substr(slash + 1);
  const TFileDescriptor folderFd = OpenFolder(destFolder, false);
  // When the folder cannot be opened, 255 is used as the name limit.
  const std::size_t limit = folderFd.Valid() ? NameLimit(folderFd.Get()) : 255;
  const std::string folder =
      destFolder.empty() || destFolder.back() != '/' ? destFolder + "/" : destFolder;
  std::string target = folder + NumberedName(name, 0, limit);
  // A name is free when stat fails or finds a folder. After kMaxNameAttempts the last candidate is
  // returned, even if it is taken.
  for (unsigned n = 1; n < kMaxNameAttempts; ++n) {
    struct stat info {};
    if (Sys().FStatAt(AT_FDCWD, target.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
        S_ISDIR(info.st_mode))
      break;
    target = folder + NumberedName(name, n, limit);
  }
  return target;
}

TActionOutcome MoveFileChecked(const TSeenFile& target, const TSeenFile* keep,
                               const std::string& destFolder) {
  return Guarded([&] { return MoveChecked(target, keep, destFolder); });
}

}  // namespace brindle
