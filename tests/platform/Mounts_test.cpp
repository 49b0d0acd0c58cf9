/*
 * Checks the mount helpers against the live mount table of the machine running the tests.
 * ListVolumeRoots must give a sorted list without repeats, in which "/" appears once and no other
 * root is a pseudo, image or network filesystem, and GetNTFSDriveLetters must join those same
 * roots with semicolons. GetFileSystemName, FindMountOf and FindMountOfCanonical map a path to the
 * mount that holds it, and ProbeFileSystemType gives an empty name for anything that is not a
 * filesystem. The expectations rely on /proc being mounted.
 */
#include "platform/Mounts.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

namespace brindle {
namespace {

TEST(MountsTest, RootFilesystemIsListedOnceAndRootsAreSorted) {
  const std::vector<std::string> roots = ListVolumeRoots();
  EXPECT_EQ(std::count(roots.begin(), roots.end(), "/"), 1);
  EXPECT_TRUE(std::is_sorted(roots.begin(), roots.end()));
  // On a sorted list, adjacent_find finds any equal neighbours, so getting end() means each root
  // is listed once.
  EXPECT_EQ(std::adjacent_find(roots.begin(), roots.end()), roots.end());
  for (const std::string& root : roots) {
    SCOPED_TRACE(root);
    // A semicolon inside a root would make the joined list from GetNTFSDriveLetters ambiguous.
    EXPECT_EQ(root.find(';'), std::string::npos);
    const std::string type = GetFileSystemName(root);
    for (const char* excluded : {"proc", "sysfs", "tmpfs", "devtmpfs", "cgroup", "cgroup2",
                                 "squashfs", "iso9660", "udf", "nfs", "cifs"}) {
      // The root is exempt from the type check: "/" is listed whatever its type.
      if (root != "/") {
        EXPECT_NE(type, excluded);
      }
    }
  }
}

TEST(MountsTest, DriveLettersJoinTheRootsWithSemicolons) {
  std::string expected;
  for (const std::string& root : ListVolumeRoots()) {
    // With roots "/" and "/home" this builds "/;/home", and no roots give an empty string.
    expected += expected.empty() ? root : ";" + root;
  }
  EXPECT_EQ(GetNTFSDriveLetters(), expected);
}

TEST(MountsTest, FileSystemNameOfPseudoAndMissingPaths) {
  EXPECT_EQ(GetFileSystemName("/proc"), "proc");
  EXPECT_EQ(GetFileSystemName("/proc/self"), "proc");
  // A path that does not exist gives an empty name, not the type of the mount of its nearest
  // existing parent.
  EXPECT_EQ(GetFileSystemName("/no/such/folder/anywhere"), "");
  EXPECT_EQ(GetFileSystemName(""), "");
  EXPECT_FALSE(GetFileSystemName("/").empty());
}

TEST(MountsTest, FindMountOfAFolderGivesItsLongestMountPoint) {
  // /proc/self/fd lies under both "/" and "/proc", and the longer mount point wins.
  const std::optional<TMountEntry> proc = FindMountOf("/proc/self/fd");
  ASSERT_TRUE(proc.has_value());
  EXPECT_EQ(proc->MountPoint, "/proc");
  const std::optional<TMountEntry> top = FindMountOf("/");
  ASSERT_TRUE(top.has_value());
  EXPECT_EQ(top->MountPoint, "/");
  EXPECT_FALSE(FindMountOf("/no/such/folder").has_value());
  // An already canonical path is not resolved again, so it need not exist; a relative one
  // names no mount.
  const std::optional<TMountEntry> below = FindMountOfCanonical("/proc/no/such/entry");
  ASSERT_TRUE(below.has_value());
  EXPECT_EQ(below->MountPoint, "/proc");
  EXPECT_FALSE(FindMountOfCanonical("proc").has_value());
  EXPECT_FALSE(FindMountOfCanonical("").has_value());
}

TEST(MountsTest, ProbeOfSomethingThatIsNoFilesystem) {
  EXPECT_EQ(ProbeFileSystemType("/no/such/image"), "");
  EXPECT_EQ(ProbeFileSystemType("/proc/self/cmdline"), "");
}

}  // namespace
}  // namespace brindle
