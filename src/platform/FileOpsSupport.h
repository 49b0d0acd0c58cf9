#pragma once
// Building blocks shared by the delete, trash and move operations: path splitting, the identity
// test, the "_N" names and a rename that never replaces. Internal to the platform layer; every
// system call goes through Sys().

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

#include "platform/FileDescriptor.h"
#include "platform/FileIdentity.h"
#include "platform/FileOperations.h"

namespace brindle::fileops {

// Runs one operation so that nothing escapes it: an exception (a failed allocation) becomes a
// result that was not done, with the exception's text as its reason.
template <typename TOperation>
[[nodiscard]] TActionOutcome Guarded(TOperation operation) noexcept {
  try {
    return operation();
  } catch (const std::exception& error) {
    TActionOutcome outcome;
    outcome.Reason = error.what();
    return outcome;
  } catch (...) {
    TActionOutcome outcome;
    outcome.Reason = "failed";
    return outcome;
  }
}

// "/a/b/c.txt" gives "/a/b" and "c.txt"; "/c" gives "/" and "c"; "c" gives "." and "c".
// False when the path has no file name (empty, or ending in "/", ".", "..").
[[nodiscard]] bool SplitPath(const std::string& path, std::string& folder, std::string& name);

// "what: the system's text".
[[nodiscard]] std::string Failure(std::string_view what, int error);

// A folder opened for *at() calls. noFollow refuses a symbolic link as the last component.
[[nodiscard]] TFileDescriptor OpenFolder(const std::string& folder, bool noFollow);

// True when info is a regular file with exactly that identity (device, inode, size, mtime, ctime).
[[nodiscard]] bool MatchesIdentity(const struct stat& info, const TFileIdentity& identity);

// Longest file name the folder accepts (pathconf), 255 when unknown.
[[nodiscard]] std::size_t NameLimit(int folderFd);

// Candidate number n of a name: n == 0 is the name itself, else "_n" inserted before the
// extension (a.txt -> a_1.txt, README -> README_1, x.tar.gz -> x.tar_1.gz). The result is
// cut to at most limit bytes, from the end of the part before the extension first, never
// inside a UTF-8 character.
[[nodiscard]] std::string NumberedName(const std::string& name, unsigned n, std::size_t limit);

// Enough for any real folder; only a folder that keeps filling up under us gets this far.
constexpr unsigned kMaxNameAttempts = 100000;

// The first n >= from whose NumberedName is free in the folder or taken by a folder (which
// does not count as a collision).
[[nodiscard]] unsigned FirstFreeNumber(int folderFd, const std::string& name, unsigned from,
                                       std::size_t limit);
[[nodiscard]] std::string JoinPath(const std::string& folder, const std::string& name);

// Moves srcDir/srcName to dstDir/dstName without ever replacing an existing entry:
// renameat2(RENAME_NOREPLACE); where the filesystem lacks that, linkat + unlinkat; where it
// lacks hard links too, an O_EXCL placeholder that the rename then replaces. Returns 0 or an
// errno value (EEXIST when the name is taken, EXDEV across filesystems).
[[nodiscard]] int RenameNoReplace(int srcDir, const char* srcName, int dstDir, const char* dstName);

// write() until all of data is written; 0 or an errno value (ENOSPC, EIO...).
[[nodiscard]] int WriteAll(int fd, const char* data, std::size_t size);

// True when info is still the file of identity after our own rename of it: device, inode,
// size and mtime equal, and a change time no earlier (a rename moves the change time forward
// on most filesystems).
[[nodiscard]] bool MatchesAfterOwnRename(const struct stat& info, const TFileIdentity& identity);

// How RemoveChecked ended.
enum class TRemoval : std::uint8_t {
  rmRemoved,  // the file is gone
  rmMissing,  // nothing was under the name
  rmChanged,  // another file or a changed one was under the name; nothing removed
  rmFailed    // a system call failed (Error); nothing removed
};

struct TRemovalOutcome {
  TRemoval Result = TRemoval::rmFailed;
  int Error = 0;  // rmFailed: the errno value
  // Set when the file taken aside under a private name could not go back under its own name
  // (the name was taken meanwhile): the private name it now has in the same folder.
  std::string LeftAs;
};

// Removes folderFd/name only when it is the file of identity, so that the check and the
// removal see one file: it is checked (full identity), renamed to a private name in the same
// folder without replacing, the renamed file checked again, and only that name unlinked. A
// file renamed onto the name meanwhile is never removed. When the second check or the unlink
// fails, the file goes back under its name without replacing; LeftAs says where it is when
// that name has been taken meanwhile.
[[nodiscard]] TRemovalOutcome RemoveChecked(int folderFd, const std::string& name,
                                            const TFileIdentity& identity);

// "" or, when the outcome left a file under a private name, "; <who> is now <folder/name>".
[[nodiscard]] std::string LeftAsText(const TRemovalOutcome& outcome, const std::string& folder);

// The name of our next named temporary: ".brindle-move-<pid>-<n>.tmp".
[[nodiscard]] std::string NextTemporaryName();

// Removes from the folder the named temporaries (".brindle-move-<pid>-<n>.tmp", regular files)
// whose process no longer runs, left by an interrupted move. Best effort, silent; each folder
// is looked through once per run.
void RemoveStaleTemporaries(int folderFd);

}  // namespace brindle::fileops
