/*
 * Checks that TFolderPlaces turns any spelling of a folder's path into one TFileSystemPlace, a
 * filesystem device number plus a path within that filesystem, whether the spelling has trailing
 * or doubled slashes, dot segments, symbolic links or a path relative to the working folder. A
 * lookup that fails returns null and reports its errno, and CanonicalOf gives an empty string for
 * the same paths. IsPlaceWithin needs the same filesystem and a path that continues after a "/".
 * Places are built from a mount table, read by default or passed in, so a mount's root field
 * begins each place below it. Tests that mount need root and skip without it.
 */
#include "platform/FolderPlace.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>

#include "support/PlatformTree.h"
#include "support/TempTree.h"
#include "support/TestEnvironment.h"

namespace brindle {
namespace {

TEST(FolderPlaceTest, EveryPathToAFolderGivesOnePlace) {
  test::TTempTree tree;
  tree.MakeDir("data/photos/2024");
  tree.SymLink("data/photos", "shortcut");
  tree.SymLink("shortcut/2024", "year");  // a link through a link
  TFolderPlaces places;
  const TFileSystemPlace* photos = places.FolderPlace(tree.Path("data/photos"));
  ASSERT_NE(photos, nullptr);
  // The place's path ends with the folder's own name, not with a slash.
  EXPECT_EQ(photos->Path.back(), 's');
  const TFileSystemPlace* year = places.FolderPlace(tree.Path("data/photos/2024"));
  ASSERT_NE(year, nullptr);
  EXPECT_EQ(year->Path, photos->Path + "/2024");

  // Makes "data" the working folder so the relative cases "photos" and "./photos/2024" name
  // folders in the tree.
  ASSERT_EQ(chdir(tree.Path("data").c_str()), 0);
  const struct {
    std::string Path;
    const TFileSystemPlace* Expected;
  } cases[] = {
      {tree.Path("data/photos/"), photos},
      {tree.Path("data//photos"), photos},
      {tree.Path("data/./photos"), photos},
      {tree.Path("data/photos/2024/.."), photos},
      {tree.Path("shortcut"), photos},
      {tree.Path("shortcut/"), photos},
      {tree.Path("shortcut/2024"), year},
      {tree.Path("year"), year},
      {"photos", photos},
      {"./photos/2024", year},
  };
  for (const auto& [path, expected] : cases) {
    SCOPED_TRACE(path);
    const TFileSystemPlace* place = places.FolderPlace(path);
    ASSERT_NE(place, nullptr);
    // Places are compared by value, so a lookup need not return the same object as the first one.
    EXPECT_EQ(*place, *expected);
  }
  // Moves the working folder out of the tree again, so the checks below use absolute paths only.
  ASSERT_EQ(chdir("/"), 0);
  EXPECT_EQ(places.CanonicalOf(tree.Path("shortcut/")),
            places.CanonicalOf(tree.Path("data/photos")));
  EXPECT_TRUE(IsPlaceWithin(*year, *photos));
  EXPECT_TRUE(IsPlaceWithin(*photos, *photos));
  EXPECT_FALSE(IsPlaceWithin(*photos, *year));
  // "photos" does not hold "photos2": the path continues after a "/" only.
  tree.MakeDir("data/photos2");
  // "/…/photos2" starts with the text of "/…/photos", so only the slash rule keeps it out.
  EXPECT_FALSE(IsPlaceWithin(*places.FolderPlace(tree.Path("data/photos2")), *photos));
}

TEST(FolderPlaceTest, WhatIsNoFolderHasNoPlace) {
  test::TTempTree tree;
  tree.WriteFile("file.txt", "x");
  tree.SymLink("file.txt", "to-file");
  tree.SymLink("missing", "dangling");
  // Two links that name each other make resolution fail with ELOOP.
  tree.SymLink("loop-b", "loop-a");
  tree.SymLink("loop-a", "loop-b");
  TFolderPlaces places;
  const struct {
    const char* Relative;
    int Error;
  } cases[] = {
      {"missing", ENOENT},     {"missing/deeper", ENOENT}, {"file.txt", ENOTDIR},
      {"to-file", ENOTDIR},    {"dangling", ENOENT},       {"loop-a", ELOOP},
      {"file.txt/x", ENOTDIR},
  };
  for (const auto& [relative, expected] : cases) {
    SCOPED_TRACE(relative);
    int error = 0;
    EXPECT_EQ(places.FolderPlace(tree.Path(relative), error), nullptr);
    EXPECT_EQ(error, expected);
    EXPECT_EQ(places.CanonicalOf(tree.Path(relative)), "");
  }
  // An empty path has no place either.
  EXPECT_EQ(places.FolderPlace(""), nullptr);
}

TEST(FolderPlaceTest, FolderOfAPath) {
  EXPECT_EQ(FolderOfPath("/a/b/c.txt"), "/a/b");
  EXPECT_EQ(FolderOfPath("/c.txt"), "/");
  EXPECT_EQ(FolderOfPath("c.txt"), ".");
  EXPECT_EQ(FolderOfPath("a/c.txt"), "a");
}

// The place is the mount table's root field followed by the path below the mount point: a
// filesystem that shows one of its folders at the mount point (a btrfs subvolume, a bind
// mount) places the folders below it under that folder.
TEST(FolderPlaceTest, PlaceStartsWithTheMountsRootField) {
  test::TTempTree tree;
  tree.MakeDir("a/b");
  const std::optional<TMountEntry> holder = FindMountOf(tree.Path("a/b"));
  ASSERT_TRUE(holder.has_value());
  std::vector<TMountEntry> mounts = ReadMountTable();
  for (TMountEntry& mount : mounts) {
    // Only the mount that holds the folder gets the new root field, so the place must begin with
    // it.
    if (mount.MountId == holder->MountId) mount.FileSystemRoot = "/@subvolume";
  }
  TFolderPlaces places(mounts);
  const std::string canonical = CanonicalPath(tree.Path("a/b"));
  const std::string below =
      holder->MountPoint == "/" ? canonical : canonical.substr(holder->MountPoint.size());
  const TFileSystemPlace* place = places.FolderPlace(tree.Path("a/b"));
  ASSERT_NE(place, nullptr);
  EXPECT_EQ(place->FileSystem, holder->DeviceNumber);
  EXPECT_EQ(place->Path, "/@subvolume" + below);
}

TEST(FolderPlaceTest, BindMountOfASubfolderIsThatSubfolder) {
  if (!test::CanMount()) GTEST_SKIP() << "bind mounts need root";
  test::TTempTree tree;
  tree.MakeDir("data/photos/2024/summer");
  tree.MakeDir("view");
  // The bind mount shows "2024" at "view", so the mount's root field makes both paths one place.
  const test::TBindMount bind(tree.Path("data/photos/2024"), tree.Path("view"));
  ASSERT_TRUE(bind.Mounted());
  TFolderPlaces places;
  const TFileSystemPlace* view = places.FolderPlace(tree.Path("view"));
  const TFileSystemPlace* year = places.FolderPlace(tree.Path("data/photos/2024"));
  ASSERT_NE(view, nullptr);
  ASSERT_NE(year, nullptr);
  EXPECT_EQ(*view, *year);
  const TFileSystemPlace* summer = places.FolderPlace(tree.Path("view/summer"));
  ASSERT_NE(summer, nullptr);
  EXPECT_EQ(*summer, *places.FolderPlace(tree.Path("data/photos/2024/summer")));
  EXPECT_TRUE(IsPlaceWithin(*summer, *places.FolderPlace(tree.Path("data/photos"))));
}

TEST(FolderPlaceTest, AnotherFilesystemMountedBelowIsNotWithin) {
  if (!test::CanMount()) GTEST_SKIP() << "mounting a tmpfs needs root";
  test::TTempTree tree;
  tree.MakeDir("data/photos");
  const test::TTinyTmpfs tmpfs("64k");
  ASSERT_TRUE(tmpfs.Mounted());
  ASSERT_EQ(mkdir((tmpfs.Root() + "/inner").c_str(), 0755), 0);
  TFolderPlaces places;
  const TFileSystemPlace* top = places.FolderPlace(tmpfs.Root());
  const TFileSystemPlace* inner = places.FolderPlace(tmpfs.Root() + "/inner");
  ASSERT_NE(top, nullptr);
  ASSERT_NE(inner, nullptr);
  // The top of the new filesystem is "/" within it, not a path below the tree.
  EXPECT_EQ(top->Path, "/");
  EXPECT_EQ(inner->Path, "/inner");
  // The inner folder's path "/inner" begins with "/", so only its different filesystem keeps it
  // outside.
  EXPECT_FALSE(IsPlaceWithin(*inner, *places.FolderPlace("/")));
  EXPECT_TRUE(IsPlaceWithin(*inner, *top));
}

}  // namespace
}  // namespace brindle
