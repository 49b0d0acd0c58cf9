/*
 * Tests moving files to the trash in the layout XDG desktops use. EncodeTrashPath and
 * TrashInfoText build the .trashinfo text, and TrashFileChecked writes that entry into info/
 * before moving the file into files/. The fixture points XDG_DATA_HOME at a folder inside a
 * temporary tree, so the home trash is made there, and it restores the old value afterwards. When
 * a test fills FBefore, TearDown checks that no file content in the tree was lost. Derived
 * fixtures mount a small tmpfs or a bind mount, skipping without root, to test the trash at the
 * top of another mount.
 */
#include "platform/Trash.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/FileOperations.h"
#include "support/FaultySysCalls.h"
#include "support/PlatformTree.h"
#include "support/TempTree.h"

namespace brindle {
namespace {

namespace fs = std::filesystem;
using test::SeenOf;
using test::TCall;

// A home trash inside the test's own tree, through XDG_DATA_HOME.
class TTrashTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // If the variable is unset, FOldDataHome stays empty, and TearDown takes that to mean it
    // should unset the variable again; an old value that was set but empty is therefore unset too.
    if (const char* old = std::getenv("XDG_DATA_HOME")) FOldDataHome = old;
    FDataHome = FTree.Path("home/.local/share");  // created by the trash itself
    setenv("XDG_DATA_HOME", FDataHome.c_str(), 1);
  }
  void TearDown() override {
    if (FOldDataHome.empty()) {
      unsetenv("XDG_DATA_HOME");
    } else {
      setenv("XDG_DATA_HOME", FOldDataHome.c_str(), 1);
    }
    // A test that removes content on purpose clears FBefore, which skips this check.
    if (!FBefore.empty()) {
      // The home trash lies inside the tree, so a file moved there still counts as present; only
      // content gone from the whole tree is reported.
      const auto lost = test::LostContents(FBefore, test::TakeInventory({FTree.Root()}));
      EXPECT_TRUE(lost.empty()) << "lost content";
    }
  }

  test::TTempTree FTree;
  test::TContentInventory FBefore;
  std::string FDataHome;
  std::string FOldDataHome;
};

TEST(TrashInfo, PathsArePercentEncodedBytes) {
  EXPECT_EQ(EncodeTrashPath("/home/ann/My File.txt"), "/home/ann/My%20File.txt");
  // Letters, digits, the characters - _ . ~ and the slashes are kept as they are.
  EXPECT_EQ(EncodeTrashPath("/a/b-c_d.e~f"), "/a/b-c_d.e~f");
  // Percent, semicolon, newline and every byte above 127 are each written as % and two uppercase
  // hex digits, one byte at a time, so a multi-byte character becomes several escapes.
  EXPECT_EQ(EncodeTrashPath("/x/%;\xC3\xA9\xFF\n"), "/x/%25%3B%C3%A9%FF%0A");
  EXPECT_EQ(TrashInfoText("/a%20b", "2024-05-06T07:08:09"),
            "[Trash Info]\nPath=/a%20b\nDeletionDate=2024-05-06T07:08:09\n");
}

TEST_F(TTrashTest, TrashesIntoTheHomeTrashWithItsInfoFile) {
  const std::string keep = FTree.WriteFile("docs/keep.txt", "content");
  const std::string copy = FTree.WriteFile("docs/My copy.txt", "content");
  FBefore = test::TakeInventory({FTree.Root()});
  // With the kept file's identity passed in, TrashFileChecked first checks that the file to keep
  // is still as it was seen before it trashes the copy.
  const TSeenFile keepId = SeenOf(keep);

  const TActionOutcome outcome = TrashFileChecked(SeenOf(copy), &keepId);
  ASSERT_TRUE(outcome.Done) << outcome.Reason;
  const std::string trash = FDataHome + "/Trash";
  EXPECT_EQ(outcome.NewPath, trash + "/files/My copy.txt");
  EXPECT_FALSE(test::PathExists(copy));
  EXPECT_EQ(test::ReadFile(outcome.NewPath), "content");

  const std::string info = test::ReadFile(trash + "/info/My copy.txt.trashinfo");
  // The info path is built from the canonical folder, so any link in the temporary tree's path is
  // resolved before it is encoded.
  const std::string realDocs = fs::canonical(FTree.Path("docs")).string();
  const std::string head =
      "[Trash Info]\nPath=" + EncodeTrashPath(realDocs) + "/My%20copy.txt\nDeletionDate=";
  ASSERT_EQ(info.substr(0, head.size()), head) << info;
  const std::string date = info.substr(head.size());
  ASSERT_EQ(date.size(), 20U) << info;  // YYYY-MM-DDThh:mm:ss and the line's end
  for (std::size_t i = 0; i < 19; ++i) {
    // A '9' here stands for any digit, and the other characters are the fixed separators of
    // YYYY-MM-DDThh:mm:ss.
    const char expected = i == 4 || i == 7 ? '-' : i == 10 ? 'T' : i == 13 || i == 16 ? ':' : '9';
    EXPECT_TRUE(expected == '9' ? std::isdigit(static_cast<unsigned char>(date[i])) != 0
                                : date[i] == expected)
        << date;
  }
  EXPECT_EQ(date.back(), '\n');
  struct stat mode {};
  ASSERT_EQ(stat(trash.c_str(), &mode), 0);
  // The trash folder made for the home is private to its owner.
  EXPECT_EQ(mode.st_mode & 0777, 0700U);
}

TEST_F(TTrashTest, ASecondFileOfTheSameNameGetsItsOwnEntry) {
  const std::string first = FTree.WriteFile("one/a.txt", "first");
  const std::string second = FTree.WriteFile("two/a.txt", "second");
  FBefore = test::TakeInventory({FTree.Root()});
  ASSERT_TRUE(TrashFileChecked(SeenOf(first), nullptr).Done);
  const TActionOutcome outcome = TrashFileChecked(SeenOf(second), nullptr);
  ASSERT_TRUE(outcome.Done) << outcome.Reason;
  // The name clash is solved by adding _1 before the extension, and the info file takes that same
  // new name.
  EXPECT_EQ(outcome.NewPath, FDataHome + "/Trash/files/a_1.txt");
  EXPECT_EQ(test::ListFolder(FDataHome + "/Trash/info"),
            (std::vector<std::string>{"a.txt.trashinfo", "a_1.txt.trashinfo"}));
  EXPECT_EQ(test::ReadFile(FDataHome + "/Trash/files/a.txt"), "first");
}

TEST_F(TTrashTest, SkipsChangedFilesAndKeepsTheirPlace) {
  const std::string keep = FTree.WriteFile("keep.txt", "same");
  const std::string copy = FTree.WriteFile("copy.txt", "same");
  const TSeenFile keepId = SeenOf(keep);
  const TSeenFile copyId = SeenOf(copy);
  FBefore = test::TakeInventory({FTree.Root()});
  fs::remove(keep);
  // keep is removed after both files were seen, so the check on the file to keep fails and the
  // copy must stay in place.
  EXPECT_EQ(TrashFileChecked(copyId, &keepId).Reason, "the copy to keep is missing or changed");
  EXPECT_TRUE(test::PathExists(copy));
  // The inventory check is cleared because keep was removed on purpose and would otherwise be
  // reported as lost.
  FBefore.clear();
}

TEST_F(TTrashTest, AFailedRenameRemovesTheInfoFile) {
  const std::string copy = FTree.WriteFile("copy.txt", "data");
  FBefore = test::TakeInventory({FTree.Root()});
  test::TFaultySysCalls faults;
  // The first renameat2 fails with EIO after the info entry was written, so that entry has to be
  // removed again.
  faults.FailOn(TCall::RenameAt2, 1, EIO);
  const TActionOutcome outcome = TrashFileChecked(SeenOf(copy), nullptr);
  EXPECT_FALSE(outcome.Done);
  EXPECT_EQ(outcome.Reason, "cannot move to the trash: Input/output error");
  EXPECT_TRUE(test::PathExists(copy));
  EXPECT_TRUE(test::ListFolder(FDataHome + "/Trash/info").empty());
}

TEST_F(TTrashTest, AFailedInfoWriteLeavesTheFileAlone) {
  const std::string copy = FTree.WriteFile("copy.txt", "data");
  FBefore = test::TakeInventory({FTree.Root()});
  test::TFaultySysCalls faults;
  // The first write fails with ENOSPC; because renameat2 is never called, the entry is written
  // before any move is tried.
  faults.FailOn(TCall::Write, 1, ENOSPC);
  const TActionOutcome outcome = TrashFileChecked(SeenOf(copy), nullptr);
  EXPECT_EQ(outcome.Reason, "cannot write the trash entry: No space left on device");
  EXPECT_TRUE(test::PathExists(copy));
  EXPECT_TRUE(test::ListFolder(FDataHome + "/Trash/info").empty());
  EXPECT_EQ(faults.Count(TCall::RenameAt2), 0);
}

// Files on another filesystem than the home folder: the trash at the top of that filesystem.
class TTopTrashTest : public TTrashTest {
 protected:
  void SetUp() override {
    TTrashTest::SetUp();
    if (!FTiny.Mounted()) GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
  }
  void TearDown() override {
    FBefore.clear();  // the tmpfs is checked inside each test
    TTrashTest::TearDown();
  }
  // A one-megabyte tmpfs, which is another filesystem than the one holding the home trash.
  test::TTinyTmpfs FTiny{"1m"};
  std::string Uid() const { return std::to_string(geteuid()); }
};

TEST_F(TTopTrashTest, UsesTopTrashDollarUidWithRelativePaths) {
  fs::create_directories(FTiny.Root() + "/music");
  const std::string file = FTiny.Root() + "/music/song.mp3";
  { std::ofstream(file) << "la la"; }
  const TActionOutcome outcome = TrashFileChecked(SeenOf(file), nullptr);
  ASSERT_TRUE(outcome.Done) << outcome.Reason;
  const std::string trash = FTiny.Root() + "/.Trash-" + Uid();
  EXPECT_EQ(outcome.NewPath, trash + "/files/song.mp3");
  EXPECT_EQ(test::ReadFile(outcome.NewPath), "la la");
  // In a trash at the top of a mount, Path is relative to that top, so it reads music/song.mp3 and
  // not an absolute path.
  EXPECT_NE(test::ReadFile(trash + "/info/song.mp3.trashinfo").find("\nPath=music/song.mp3\n"),
            std::string::npos);
  struct stat info {};
  // lstat is used so that the mode checked belongs to the folder itself and not to the target of a
  // link put in its place.
  ASSERT_EQ(lstat(trash.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700U);
}

TEST_F(TTopTrashTest, UsesTheSharedTrashOnlyWithTheStickyBit) {
  const std::string shared = FTiny.Root() + "/.Trash";
  fs::create_directories(shared);
  // Without the sticky bit, .Trash is passed over for .Trash-<uid>; with it, a folder named by the
  // uid inside .Trash is used.
  for (const bool sticky : {false, true}) {
    SCOPED_TRACE(sticky ? "sticky" : "not sticky");
    ASSERT_EQ(chmod(shared.c_str(), sticky ? 01777 : 0777), 0);
    const std::string file = FTiny.Root() + (sticky ? "/b.txt" : "/a.txt");
    { std::ofstream(file) << "x"; }
    const TActionOutcome outcome = TrashFileChecked(SeenOf(file), nullptr);
    ASSERT_TRUE(outcome.Done) << outcome.Reason;
    const std::string folder = sticky ? shared + "/" + Uid() : FTiny.Root() + "/.Trash-" + Uid();
    EXPECT_EQ(outcome.NewPath, folder + (sticky ? "/files/b.txt" : "/files/a.txt"));
  }
}

TEST_F(TTopTrashTest, RefusesWhenTheFilesystemHasNoUsableTrash) {
  const std::string file = FTiny.Root() + "/a.txt";
  { std::ofstream(file) << "x"; }
  // Something that is not our folder where our trash would go, and no shared trash.
  fs::create_symlink("/tmp", FTiny.Root() + "/.Trash-" + Uid());
  // A link standing where .Trash-<uid> would be is refused rather than followed, and the file
  // keeps its content and place.
  const TActionOutcome outcome = TrashFileChecked(SeenOf(file), nullptr);
  EXPECT_FALSE(outcome.Done);
  EXPECT_EQ(outcome.Reason, "cannot trash: no usable trash on its filesystem");
  EXPECT_EQ(test::ReadFile(file), "x");
}

// A bind mount is a mount of its own even on the home filesystem: a rename from it into the
// home trash would cross mounts, so its files go to the trash at its own top.
TEST_F(TTrashTest, AFileUnderABindMountGoesToThatMountsTrash) {
  const std::string file = FTree.WriteFile("data/music/song.mp3", "la la");
  const std::string mountPoint = FTree.MakeDir("bind");
  // The bind mount shows data again at bind; Mounted is false when the mount could not be made.
  test::TBindMount bind(FTree.Path("data"), mountPoint);
  if (!bind.Mounted()) GTEST_SKIP() << "cannot bind-mount here (needs root)";
  FBefore = test::TakeInventory({FTree.Root()});
  // The canonical mount point is the top of the bind mount, which is where its trash is expected.
  const std::string top = fs::canonical(mountPoint).string();
  const TActionOutcome outcome = TrashFileChecked(SeenOf(mountPoint + "/music/song.mp3"), nullptr);
  ASSERT_TRUE(outcome.Done) << outcome.Reason;
  const std::string trash = top + "/.Trash-" + std::to_string(geteuid());
  EXPECT_EQ(outcome.NewPath, trash + "/files/song.mp3");
  EXPECT_EQ(test::ReadFile(outcome.NewPath), "la la");
  EXPECT_NE(test::ReadFile(trash + "/info/song.mp3.trashinfo").find("\nPath=music/song.mp3\n"),
            std::string::npos);
  // The file is gone from data as well, since the bind mount and data show the same folder.
  EXPECT_FALSE(test::PathExists(file));
  EXPECT_FALSE(test::PathExists(FDataHome + "/Trash/files/song.mp3"));
}

}  // namespace
}  // namespace brindle
