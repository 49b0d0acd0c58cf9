/*
 * Finds and removes the temporary names that a link exchange leaves in a folder when its process
 * dies before finishing. NextLinkTemporaryName builds each name from the process id, a per-process
 * counter and, when it fits, the copy's name, and ParseLinkTemporary reads those parts back.
 * CleanLinkLeftovers looks through each folder at most once per process. It removes a leftover
 * only when its owner no longer runs and its data is provably kept elsewhere, either through
 * another hard link or as an equal copy under the recorded copy name; every other leftover is
 * reported in kept.
 */
#include "platform/LinkLeftovers.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>
#include <set>
#include <utility>

#include "platform/FileDescriptor.h"
#include "platform/FileOpsSupport.h"
#include "platform/SysCalls.h"

namespace brindle::fileops {
namespace {

constexpr std::string_view kPrefix = ".brindle-link-";
constexpr std::size_t kCompareChunk = std::size_t{1} << 20;

// Unique within this process; the process id in each name keeps names from different processes
// apart.
std::atomic<unsigned> gLinkCounter{0};

// Folders (device, inode) already looked through in this run.
std::mutex gVisitedMutex;
std::set<std::pair<std::uint64_t, std::uint64_t>> gVisitedFolders;

// True only the first time a folder's (device, inode) is seen, so bind mounts or links reaching
// one folder are cleaned once; a failed fstat returns false, which skips the folder.
bool FirstLinkVisit(int folderFd) {
  struct stat info {};
  if (Sys().FStat(folderFd, &info) != 0) return false;
  const std::lock_guard lock(gVisitedMutex);
  return gVisitedFolders
      .emplace(static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino))
      .second;
}

// Reads up to size bytes at offset, short only at the end of the file.
ssize_t ReadAt(int fd, char* buffer, std::size_t size, off_t offset) {
  std::size_t got = 0;
  while (got < size) {
    const ssize_t n = Sys().PRead(fd, buffer + got, size - got, offset + static_cast<off_t>(got));
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return static_cast<ssize_t>(got);
}

// Signal 0 only tests existence; any error other than ESRCH (such as EPERM for another user's
// process) counts as still running, and this process always counts as running.
bool Running(pid_t owner) {
  return owner == getpid() || kill(owner, 0) == 0 || errno != ESRCH;
}

// True when the leftover's bytes equal those of the regular file now under copyName.
bool EqualsFileUnderCopyName(int folderFd, const std::string& leftover,
                             const std::string& copyName) {
  // O_NOFOLLOW keeps a link under either name from being followed, and O_NONBLOCK keeps a FIFO
  // from blocking the open; the S_ISREG check below then rejects both.
  const TFileDescriptor leftoverFd(
      Sys().OpenAt(folderFd, leftover.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK, 0));
  const TFileDescriptor copyFd(
      Sys().OpenAt(folderFd, copyName.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK, 0));
  if (!leftoverFd.Valid() || !copyFd.Valid()) return false;
  struct stat a {};
  struct stat b {};
  if (Sys().FStat(leftoverFd.Get(), &a) != 0 || Sys().FStat(copyFd.Get(), &b) != 0) return false;
  if (!S_ISREG(a.st_mode) || !S_ISREG(b.st_mode) || a.st_size != b.st_size) return false;
  return CompareContents(leftoverFd.Get(), copyFd.Get(), a.st_size) == 1;
}

}  // namespace

// With pid 1234, counter 7 and copyName "a.txt", this gives ".brindle-link-1234-7-a.txt" (26
// bytes) when limit allows it, else ".brindle-link-1234-7".
std::string NextLinkTemporaryName(const std::string& copyName, std::size_t limit) {
  std::string name(kPrefix);
  name += std::to_string(getpid());
  name += '-';
  name += std::to_string(gLinkCounter++);
  if (name.size() + 1 + copyName.size() <= limit) {
    name += '-';
    name += copyName;
  }
  return name;
}

std::optional<TLinkTemporary> ParseLinkTemporary(std::string_view name) {
  if (name.substr(0, kPrefix.size()) != kPrefix) return std::nullopt;
  name.remove_prefix(kPrefix.size());
  // <pid>-<n>[-<copy's name>]
  long long pid = 0;
  std::size_t at = 0;
  for (; at < name.size() && name[at] >= '0' && name[at] <= '9'; ++at) {
    pid = pid * 10 + (name[at] - '0');
    if (pid > INT_MAX) return std::nullopt;
  }
  // Rejects a missing or zero pid and a pid with nothing after it.
  if (at == 0 || pid == 0 || at == name.size() || name[at] != '-') return std::nullopt;
  const std::size_t numberStart = ++at;
  while (at < name.size() && name[at] >= '0' && name[at] <= '9') ++at;
  if (at == numberStart) return std::nullopt;
  TLinkTemporary parsed;
  parsed.Owner = static_cast<pid_t>(pid);
  if (at == name.size()) return parsed;
  if (name[at] != '-' || at + 1 == name.size()) return std::nullopt;
  parsed.CopyName = std::string(name.substr(at + 1));
  // A copy name of "." or ".." would name the folder itself or its parent.
  if (parsed.CopyName == "." || parsed.CopyName == "..") return std::nullopt;
  return parsed;
}

int CompareContents(int firstFd, int secondFd, std::int64_t size) {
  // No larger than the file (and one byte more, to see a file that grew): small files are the
  // common case, and zeroing a whole chunk for each would cost more than reading them.
  const std::size_t chunk =
      std::min(kCompareChunk, static_cast<std::size_t>(std::max<std::int64_t>(size, 0)) + 1);
  std::string first(chunk, '\0');
  std::string second(chunk, '\0');
  off_t offset = 0;
  for (;;) {
    const ssize_t a = ReadAt(firstFd, first.data(), first.size(), offset);
    if (a < 0) return -errno;
    const ssize_t b = ReadAt(secondFd, second.data(), second.size(), offset);
    if (b < 0) return -errno;
    if (a != b || std::memcmp(first.data(), second.data(), static_cast<std::size_t>(a)) != 0)
      return 0;
    if (a == 0) break;
    offset += static_cast<off_t>(a);
  }
  // Equal bytes count only when exactly size were read; for size 100, a file that has grown yields
  // 101 bytes in its first chunk, so offset ends at 101 and the result is 0.
  return offset == size ? 1 : 0;
}

void CleanLinkLeftovers(int folderFd, const std::string& folder, std::vector<std::string>& kept) {
  if (!FirstLinkVisit(folderFd)) return;
  // A separate descriptor, because closedir closes the one that fdopendir was given, while
  // folderFd stays with the caller.
  const int listFd = Sys().OpenAt(folderFd, ".", O_RDONLY | O_DIRECTORY, 0);
  if (listFd < 0) return;
  DIR* listing = fdopendir(listFd);
  if (listing == nullptr) {
    Sys().Close(listFd);
    return;
  }
  std::vector<std::pair<std::string, TLinkTemporary>> found;
  while (const dirent* entry = readdir(listing)) {
    auto parsed = ParseLinkTemporary(entry->d_name);
    // A process that still runs may be in the middle of its exchange.
    if (parsed && !Running(parsed->Owner)) found.emplace_back(entry->d_name, std::move(*parsed));
  }
  closedir(listing);

  // The listing is read to its end before anything is removed. A name that is no longer a regular
  // file is skipped without being reported.
  for (const auto& [name, leftover] : found) {
    struct stat info {};
    if (Sys().FStatAt(folderFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(info.st_mode)) {
      continue;
    }
    // Without the copy's name nothing can be proven about it.
    const bool redundant =
        !leftover.CopyName.empty() &&
        (info.st_nlink >= 2 || EqualsFileUnderCopyName(folderFd, name, leftover.CopyName));
    // A leftover that cannot be proven redundant, or whose unlink fails, is reported by its full
    // path.
    if (redundant && Sys().UnlinkAt(folderFd, name.c_str(), 0) == 0) continue;
    kept.push_back(JoinPath(folder, name));
  }
}

}  // namespace brindle::fileops
