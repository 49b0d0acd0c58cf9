#pragma once
// The only ways the program changes the file system on the user's behalf: delete, trash or
// move one duplicate file. Each operation first checks that the file is still the one the
// search saw, and that the group's copy to keep is still there unchanged; a file that fails a
// check is skipped with the reason, never touched. Nothing here ever replaces an existing file,
// and a move across filesystems removes the original only after the copy is complete, flushed
// and verified.
//
// Identity means the full TFileIdentity: device, inode, size, modification and change time.
//
// Paths are byte strings. All functions may run on any thread (one worker at a time per
// file); they report failures in their result, with the system's error text, and never throw,
// so that a batch can skip a file and go on. Every system call goes through Sys()
// (SysCalls.h) so that tests can make any step fail or do something in between.

#include <cstdint>
#include <string>

#include "platform/FileIdentity.h"

namespace brindle {

// A file as the search saw it: its path and its identity at that time.
struct TSeenFile {
  std::string Path;
  TFileIdentity Identity;
};

// Reads the identity of path without following a symbolic link. False (identity untouched)
// when path does not exist or is not a regular file.
[[nodiscard]] bool QueryFileIdentity(const std::string& path, TFileIdentity& identity);

enum class TCheckResult : std::uint8_t {
  crUnchanged,    // safe to act on
  crChanged,      // "changed since the search"
  crMissing,      // "no longer there"
  crKeepChanged,  // "the copy to keep is missing or changed"
  crUnreadable    // the file cannot be examined (the reason carries the system's text)
};

struct TCheckOutcome {
  TCheckResult Result = TCheckResult::crUnchanged;
  std::string Reason;  // empty when unchanged
  [[nodiscard]] bool Passed() const { return Result == TCheckResult::crUnchanged; }
};

// The checks made before every destructive step, without acting (a dry run uses this):
// target is still the regular file the search saw (device, inode, size, mtime and ctime, not
// following links), and keep, when given, still exists unchanged and is not target's own path.
[[nodiscard]] TCheckOutcome CheckBeforeAction(const TSeenFile& target, const TSeenFile* keep);

struct TActionOutcome {
  bool Done = false;
  std::string Reason;   // why not done: a check's reason, or "what failed: system error text"
  std::string NewPath;  // where the file is now (move, trash); also set for "copied, original kept"
};

// Removes the file after the checks, so that the check and the removal see one file: it is
// renamed to a private name in its own folder (never replacing), that renamed file is checked
// again and only then unlinked through the folder's descriptor. A file put under the name
// meanwhile is never removed. If the second check fails the file goes back under its name
// without replacing; if that name was taken meanwhile, Reason ends with where it is now
// ("; the file found under its name is now <path>").
[[nodiscard]] TActionOutcome DeleteFileChecked(const TSeenFile& target, const TSeenFile* keep);

// Moves the file into the freedesktop.org trash of the mount that holds it (the home trash for
// files on the home data folder's mount, else that mount's $topdir/.Trash/$uid or
// $topdir/.Trash-$uid; a bind mount is a mount of its own), writing its .trashinfo first.
// Refuses when that mount has no usable trash; never copies.
[[nodiscard]] TActionOutcome TrashFileChecked(const TSeenFile& target, const TSeenFile* keep);

// Moves the file into destFolder under GetUniqueDestFileName's name, never replacing anything
// (a name taken meanwhile gives the next number). First removes from destFolder the named
// temporaries that an interrupted move of a process no longer running left there.
// Across filesystems: copy into an unnamed file in destFolder (a hidden named temporary where
// the filesystem has none), verify, publish without replacing, then remove the original the
// way DeleteFileChecked does; on failure no copy is left and the original stays. When only that
// last removal fails or finds the original changed, Done is false, NewPath names the copy and
// Reason begins with "copied, original kept".
// A folder in the way under the chosen name makes the move take the next number, like a file.
[[nodiscard]] TActionOutcome MoveFileChecked(const TSeenFile& target, const TSeenFile* keep,
                                             const std::string& destFolder);

// The target path of a move: destFolder (a "/" added when missing) plus the source's file
// name; while something that is not a folder exists there, the name with "_N" inserted before
// its extension, N = 1, 2, ... (a.txt -> a_1.txt, a_2.txt; README -> README_1; x.tar.gz ->
// x.tar_1.gz). A name too long for the folder's filesystem is shortened before the "_N" and
// extension, never inside a UTF-8 character.
[[nodiscard]] std::string GetUniqueDestFileName(const std::string& sourcePath,
                                                const std::string& destFolder);

}  // namespace brindle
