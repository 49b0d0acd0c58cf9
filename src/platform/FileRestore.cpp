/*
 * Puts a trashed or moved file back at its former path, never replacing whatever is there now.
 * Both public operations run inside Guarded and use OpenEnds to split and open both paths and
 * check the file's identity. Each then calls RenameNoReplace. The trash restore afterwards deletes
 * the matching .trashinfo, while the move-back falls back to MoveAcrossFileSystems when the rename
 * reports EXDEV. QueryFileOwnership is a separate read of owner, group, mode and access time.
 */
#include "platform/FileRestore.h"

#include <cerrno>

#include "platform/FileCopy.h"
#include "platform/FileOpsSupport.h"
#include "platform/SysCalls.h"

namespace brindle {

using namespace fileops;

namespace {

TActionOutcome NotDone(std::string reason) {
  TActionOutcome outcome;
  outcome.Reason = std::move(reason);
  return outcome;
}

// The folders and names of both ends, opened and checked; Reason set when they are not usable.
struct TEnds {
  std::string FromFolder, FromName, ToFolder, ToName;
  TFileDescriptor FromFd, ToFd;
  std::string Reason;
};

TEnds OpenEnds(const TSeenFile& file, const std::string& originalPath) {
  TEnds ends;
  if (!SplitPath(file.Path, ends.FromFolder, ends.FromName) ||
      !SplitPath(originalPath, ends.ToFolder, ends.ToName)) {
    ends.Reason = Failure("not a file path", EINVAL);
    return ends;
  }
  // The source folder is opened with noFollow, so a symbolic link as its last component is
  // refused. A failure here or at the identity check is reported as kChangedSinceAction rather
  // than as a system error, since the file the action left is no longer where it was.
  ends.FromFd = OpenFolder(ends.FromFolder, true);
  if (!ends.FromFd.Valid()) {
    ends.Reason = kChangedSinceAction;
    return ends;
  }
  struct stat info {};
  if (Sys().FStatAt(ends.FromFd.Get(), ends.FromName.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
      !MatchesIdentity(info, file.Identity)) {
    ends.Reason = kChangedSinceAction;
    return ends;
  }
  // Unlike the source, the destination folder may be reached through a final symbolic link.
  ends.ToFd = OpenFolder(ends.ToFolder, false);
  if (!ends.ToFd.Valid()) ends.Reason = Failure("cannot open its former folder", errno);
  return ends;
}

TActionOutcome Done(const std::string& path) {
  TActionOutcome outcome;
  outcome.Done = true;
  outcome.NewPath = path;
  return outcome;
}

}  // namespace

TActionOutcome RestoreFromTrashChecked(const TSeenFile& trashed, const std::string& originalPath) {
  return Guarded([&] {
    TEnds ends = OpenEnds(trashed, originalPath);
    if (!ends.Reason.empty()) return NotDone(ends.Reason);
    const int error = RenameNoReplace(ends.FromFd.Get(), ends.FromName.c_str(), ends.ToFd.Get(),
                                      ends.ToName.c_str());
    if (error == EEXIST) return NotDone(std::string(kPlaceTaken) + ": " + originalPath);
    if (error != 0) return NotDone(Failure("cannot put it back", error));
    // files/NAME pairs with info/NAME.trashinfo in the folder beside it. Without its info
    // file a trash entry is an orphan that trash tools clean up; the file itself is back.
    std::string trashFolder;
    std::string filesName;
    // Example: "/t/files/a.txt" gives FromFolder "/t/files", which splits into "/t" and "files",
    // so "/t/info/a.txt.trashinfo" is unlinked. Its result is ignored because the file is already
    // back.
    if (SplitPath(ends.FromFolder, trashFolder, filesName) && filesName == "files") {
      const std::string info =
          JoinPath(JoinPath(trashFolder, "info"), ends.FromName) + ".trashinfo";
      (void)Sys().UnlinkAt(AT_FDCWD, info.c_str(), 0);
    }
    return Done(originalPath);
  });
}

TActionOutcome MoveBackChecked(const TSeenFile& moved, const std::string& originalPath) {
  return Guarded([&] {
    TEnds ends = OpenEnds(moved, originalPath);
    if (!ends.Reason.empty()) return NotDone(ends.Reason);
    const int error = RenameNoReplace(ends.FromFd.Get(), ends.FromName.c_str(), ends.ToFd.Get(),
                                      ends.ToName.c_str());
    if (error == 0) return Done(originalPath);
    if (error == EEXIST) return NotDone(std::string(kPlaceTaken) + ": " + originalPath);
    if (error != EXDEV) return NotDone(Failure("cannot move it back", error));
    // Another filesystem: the move's own verified copy. Its naming never replaces; a place
    // taken before the copy starts is a skip, one taken during it gives the copy another name.
    struct stat info {};
    // Checking the destination before copying makes a place that is already taken a plain skip.
    // Otherwise the copy's naming would quietly choose another name.
    if (Sys().FStatAt(ends.ToFd.Get(), ends.ToName.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0)
      return NotDone(std::string(kPlaceTaken) + ": " + originalPath);
    const TCrossDeviceMove move{ends.FromFd.Get(),
                                ends.FromFolder,
                                ends.FromName,
                                moved.Identity,
                                ends.ToFd.Get(),
                                ends.ToFolder,
                                0,
                                NameLimit(ends.ToFd.Get()),
                                ends.ToName};
    return MoveAcrossFileSystems(move);
  });
}

bool QueryFileOwnership(const std::string& path, TFileOwnership& ownership) {
  struct stat info {};
  if (Sys().FStatAt(AT_FDCWD, path.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return false;
  ownership.Owner = info.st_uid;
  ownership.Group = info.st_gid;
  // The mask 07777 keeps the permission, setuid, setgid and sticky bits and drops the file type
  // bits.
  ownership.Mode = info.st_mode & 07777;
  // Example: tv_sec 2 and tv_nsec 5 give 2000000005.
  ownership.AccessNs =
      static_cast<std::int64_t>(info.st_atim.tv_sec) * 1'000'000'000 + info.st_atim.tv_nsec;
  return true;
}

}  // namespace brindle
