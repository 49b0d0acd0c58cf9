#include "platform/FolderCache.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/TempTree.h"

namespace brindle {
namespace {

using test::TTempTree;

ino_t InodeAt(int folder, const char* name) {
  struct stat info {};
  return ::fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) == 0 ? info.st_ino : 0;
}

// Whatever order the paths come in, and however the anchor narrows on the way, each lookup
// through the cache finds the file the full path names, and a missing one stays missing.
TEST(FolderCacheTest, LookupsFindWhatTheFullPathNames) {
  TTempTree tree;
  TTempTree other;
  const std::vector<std::string> paths = {
      tree.WriteFile("a/b/one", "1"),   tree.WriteFile("a/b/two", "2"),
      tree.WriteFile("a/c/three", "3"), tree.WriteFile("d/four", "4"),
      tree.WriteFile("a/b/five", "5"),  tree.Path("a/b/missing"),
      tree.Path("gone/six"),            other.WriteFile("seven", "7"),
      tree.WriteFile("a/eight", "8"),   tree.Path("a/b/one"),
  };
  TFolderCache cache;
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    const ino_t expected = InodeAt(AT_FDCWD, path.c_str());
    const char* name = nullptr;
    const int folder = cache.FolderOf(path, name);
    if (folder == -1) {
      EXPECT_EQ(expected, 0u);  // its folder does not exist
    } else {
      EXPECT_EQ(InodeAt(folder, name), expected);
    }
    const char* rest = nullptr;
    const int place = cache.PlaceOf(path, rest);
    EXPECT_EQ(InodeAt(place, rest), expected);
    EXPECT_EQ(std::string(path).substr(path.size() - std::string(rest).size()), rest);
  }
}

TEST(FolderCacheTest, PathsWithoutAFolderAreLookedUpWhereTheyAre) {
  TFolderCache cache;
  const std::string plain = "plain";
  const std::string etc = "/etc";
  const char* name = nullptr;
  EXPECT_EQ(cache.FolderOf(plain, name), AT_FDCWD);
  EXPECT_STREQ(name, "plain");
  EXPECT_EQ(cache.PlaceOf(plain, name), AT_FDCWD);
  EXPECT_STREQ(name, "plain");
  // A name right below the top: its folder is "/".
  const int top = cache.FolderOf(etc, name);
  EXPECT_STREQ(name, "etc");
  EXPECT_EQ(InodeAt(top, name), InodeAt(AT_FDCWD, "/etc"));
}

}  // namespace
}  // namespace brindle
