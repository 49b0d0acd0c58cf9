#pragma once
// Building blocks shared by the delete, trash and move operations: path splitting, the identity
// test, the "_N" names and a rename that never replaces. Internal to the platform layer; every
// system call goes through Sys().

#include <sys/stat.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/FileDescriptor.h"
#include "platform/FileIdentity.h"

namespace brindle::fileops {

// "/a/b/c.txt" gives "/a/b" and "c.txt"; "/c" gives "/" and "c"; "c" gives "." and "c".
// False when the path has no file name (empty, or ending in "/", ".", "..").
[[nodiscard]] bool SplitPath(const std::string& path, std::string& folder, std::string& name);

// "what: the system's text".
[[nodiscard]] std::string Failure(std::string_view what, int error);

// A folder opened for *at() calls. noFollow refuses a symbolic link as the last component.
[[nodiscard]] TFileDescriptor OpenFolder(const std::string& folder, bool noFollow);

// The identity that info describes.
[[nodiscard]] TFileIdentity IdentityOf(const struct stat& info);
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
[[nodiscard]] bool IsFolderAt(int folderFd, const std::string& name);
[[nodiscard]] std::string JoinPath(const std::string& folder, const std::string& name);

// Moves srcDir/srcName to dstDir/dstName without ever replacing an existing entry:
// renameat2(RENAME_NOREPLACE); where the filesystem lacks that, linkat + unlinkat; where it
// lacks hard links too, an O_EXCL placeholder that the rename then replaces. Returns 0 or an
// errno value (EEXIST when the name is taken, EXDEV across filesystems).
[[nodiscard]] int RenameNoReplace(int srcDir, const char* srcName, int dstDir, const char* dstName);

// write() until all of data is written; 0 or an errno value (ENOSPC, EIO...).
[[nodiscard]] int WriteAll(int fd, const char* data, std::size_t size);

}  // namespace brindle::fileops
