/*
 * Gives file-operation tests small looks at files and folders, an inventory of file contents, and
 * two mount objects that undo their mounts in their destructors. TTinyTmpfs and TBindMount call
 * mount(2) directly and try only when the effective user is root; otherwise Mounted() is false and
 * the test can skip. TakeInventory and LostContents work as a pair: an inventory taken before an
 * operation is compared with one taken after it.
 */
#include "support/PlatformTree.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace brindle::test {

namespace fs = std::filesystem;

std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  // A file that cannot be opened gives an empty string, because the stream buffer yields nothing.
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

bool PathExists(const std::string& path) {
  struct stat info {};
  // lstat does not follow links, so a dangling symlink still counts as existing.
  return lstat(path.c_str(), &info) == 0;
}

bool SameDevice(const std::string& a, const std::string& b) {
  struct stat x {};
  struct stat y {};
  // stat follows links on both paths, and st_dev identifies the filesystem each result lies on.
  return stat(a.c_str(), &x) == 0 && stat(b.c_str(), &y) == 0 && x.st_dev == y.st_dev;
}

TSeenFile SeenOf(const std::string& path) {
  TSeenFile seen{path, {}};
  // EXPECT_TRUE records the failure but does not stop, so the returned entry then carries a
  // default identity.
  EXPECT_TRUE(QueryFileIdentity(path, seen.Identity)) << path;
  return seen;
}

std::vector<std::string> ListFolder(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code error;
  // With the error_code constructor an unreadable folder gives an end iterator and so an empty
  // list.
  for (const auto& entry : fs::directory_iterator(folder, error))
    names.push_back(entry.path().filename().string());
  // Sorting makes the result independent of the order the directory returns.
  std::sort(names.begin(), names.end());
  return names;
}

TContentInventory TakeInventory(const std::vector<std::string>& folders) {
  TContentInventory inventory;
  for (const std::string& folder : folders) {
    std::error_code error;
    // The whole content is the key, so two files holding "a" give {"a": 2}; an error ends the walk
    // of that folder and keeps what was counted.
    for (auto it = fs::recursive_directory_iterator(folder, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
      // is_regular_file follows links, so symlinks are excluded explicitly to count each stored
      // content only through real files.
      if (it->is_regular_file() && !it->is_symlink()) ++inventory[ReadFile(it->path().string())];
    }
  }
  return inventory;
}

std::vector<std::string> LostContents(const TContentInventory& before,
                                      const TContentInventory& after) {
  std::vector<std::string> lost;
  for (const auto& [content, count] : before) {
    // Only presence is compared, not counts: before {"a": 2} and after {"a": 1} lose nothing; at
    // most 40 bytes of each lost content are kept for a readable message.
    if (after.find(content) == after.end()) lost.push_back(content.substr(0, 40));
  }
  return lost;
}

TTinyTmpfs::TTinyTmpfs(const std::string& size) {
  char pattern[] = "/tmp/brindle-tinyfs-XXXXXX";
  // When mkdtemp fails FRoot stays empty, so the destructor has nothing to remove.
  if (mkdtemp(pattern) == nullptr) return;
  FRoot = pattern;
  const std::string options = "size=" + size;
  // A non-root process still gets the folder but no mount; the destructor removes the folder.
  FMounted =
      geteuid() == 0 && mount("brindle-tiny", FRoot.c_str(), "tmpfs", 0, options.c_str()) == 0;
}

bool TTinyTmpfs::MakeReadOnly() {
  // With MS_REMOUNT the source and type are ignored and only the flags of the existing mount
  // change.
  return FMounted && mount(nullptr, FRoot.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}

TTinyTmpfs::~TTinyTmpfs() {
  // MNT_DETACH detaches even while files are open; rmdir then removes the folder, now an empty
  // mount point again.
  if (FMounted) umount2(FRoot.c_str(), MNT_DETACH);
  if (!FRoot.empty()) rmdir(FRoot.c_str());
}

TBindMount::TBindMount(const std::string& folder, const std::string& mountPoint)
    : FMountPoint(mountPoint) {
  // MS_BIND makes folder's contents visible at mountPoint; neither folder is created or removed
  // here.
  FMounted =
      geteuid() == 0 && mount(folder.c_str(), mountPoint.c_str(), nullptr, MS_BIND, nullptr) == 0;
}

TBindMount::~TBindMount() {
  if (FMounted) umount2(FMountPoint.c_str(), MNT_DETACH);
}

}  // namespace brindle::test
