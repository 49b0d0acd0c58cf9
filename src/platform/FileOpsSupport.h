#pragma once
// Building blocks shared by the delete, trash and move operations: descriptors that close
// themselves, path splitting, the identity test, the "_N" names and a rename that never
// replaces. Internal to the platform layer; every system call goes through Sys().

#include <sys/stat.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/FileOperations.h"

namespace brindle::fileops {

// Owns one file descriptor and closes it through Sys() when it goes.
class TFileDescriptor {
 public:
  TFileDescriptor() = default;
  explicit TFileDescriptor(int fd) : FFd(fd) {}
  TFileDescriptor(const TFileDescriptor&) = delete;
  TFileDescriptor& operator=(const TFileDescriptor&) = delete;
  TFileDescriptor(TFileDescriptor&& other) noexcept : FFd(other.FFd) { other.FFd = -1; }
  TFileDescriptor& operator=(TFileDescriptor&& other) noexcept;
  ~TFileDescriptor() { Reset(); }

  [[nodiscard]] int Get() const { return FFd; }
  [[nodiscard]] bool Valid() const { return FFd >= 0; }
  // Closes now; returns close()'s result (0 when nothing was open).
  int Reset();

 private:
  int FFd = -1;
};

// "/a/b/c.txt" gives "/a/b" and "c.txt"; "/c" gives "/" and "c"; "c" gives "." and "c".
// False when the path has no file name (empty, or ending in "/", ".", "..").
[[nodiscard]] bool SplitPath(const std::string& path, std::string& folder, std::string& name);

// The system's text for an errno value.
[[nodiscard]] std::string ErrorText(int error);
// "what: the system's text".
[[nodiscard]] std::string Failure(std::string_view what, int error);

// A folder opened for *at() calls. noFollow refuses a symbolic link as the last component.
[[nodiscard]] TFileDescriptor OpenFolder(const std::string& folder, bool noFollow);

// True when info is a regular file with the identity's device, inode, size and mtime.
[[nodiscard]] bool MatchesIdentity(const struct stat& info, const TFileIdentity& identity);
[[nodiscard]] std::int64_t ModifiedNs(const struct stat& info);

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
[[nodiscard]] unsigned FirstFreeNumber(int folderFd, const std::string& name, unsigned from, std::size_t limit);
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
