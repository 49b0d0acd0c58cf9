/*
 * Tests the checked delete and move operations and the choice of numbered destination names. The
 * fixture takes a content inventory of the watched folders in Remember and, in TearDown, fails the
 * test if any content seen then is gone. Tests that lose a content on purpose erase it from
 * FBefore first. TFaultySysCalls fails the nth system call of a kind or runs a callback just
 * before it, and the tests use this to simulate other processes acting between the check and the
 * action. TCrossDeviceMove adds a second tree under /dev/shm so that moves must copy.
 */
#include "platform/FileOperations.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "support/FaultySysCalls.h"
#include "support/PlatformTree.h"
#include "support/TempTree.h"

namespace brindle {
namespace {

namespace fs = std::filesystem;
using test::SeenOf;
using test::TCall;
using test::TFaultySysCalls;

// Sets both access and modification time to whole seconds. An ASSERT here returns only from this
// helper, not from the calling test.
void SetModifiedSeconds(const std::string& path, time_t seconds) {
  const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

// Every test leaves the content of every file it started with somewhere in its trees.
class TFileOperations : public ::testing::Test {
 protected:
  // Call after writing the test's files and before the operation, so that the inventory holds what
  // must survive.
  void Remember(std::vector<std::string> folders) {
    FWatched = std::move(folders);
    FBefore = test::TakeInventory(FWatched);
  }
  void TearDown() override {
    // Tests that never call Remember skip the inventory check.
    if (FWatched.empty()) return;
    const auto lost = test::LostContents(FBefore, test::TakeInventory(FWatched));
    EXPECT_TRUE(lost.empty()) << "lost content, e.g. \"" << (lost.empty() ? "" : lost.front())
                              << "\"";
  }

  test::TTempTree FTree;
  std::vector<std::string> FWatched;
  test::TContentInventory FBefore;
};

TEST_F(TFileOperations, UniqueDestinationNames) {
  const std::string dest = FTree.MakeDir("dest");
  FTree.WriteFile("dest/a.txt", "1");
  FTree.WriteFile("dest/a_1.txt", "2");
  FTree.WriteFile("dest/README", "3");
  FTree.WriteFile("dest/x.tar.gz", "4");
  // A folder, not a file, that carries a file-like name.
  FTree.MakeDir("dest/folder.txt");
  struct TCase {
    std::string Source;
    std::string Folder;
    std::string Expected;
  };
  // Traced: a.txt and a_1.txt both exist, so the number goes on to 2. README has no extension, so
  // _1 goes at the end. For x.tar.gz only the last extension stays after the number.
  const TCase cases[] = {
      {"/src/a.txt", dest, dest + "/a_2.txt"},        // numbered from the source name, never a_1_1
      {"/src/a.txt", dest + "/", dest + "/a_2.txt"},  // a trailing "/" is not doubled
      {"/src/README", dest, dest + "/README_1"},
      {"/src/x.tar.gz", dest, dest + "/x.tar_1.gz"},
      {"/src/b.txt", dest, dest + "/b.txt"},
      {"/src/folder.txt", dest, dest + "/folder.txt"},  // a folder is not a collision
      {"relative.txt", dest, dest + "/relative.txt"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Source);
    // The name is taken from the source's last component and placed in Folder, whether Folder ends
    // with "/" or not.
    EXPECT_EQ(GetUniqueDestFileName(c.Source, c.Folder), c.Expected);
  }
}

TEST_F(TFileOperations, LongNamesAreShortenedWithoutSplittingCharacters) {
  const std::string dest = FTree.MakeDir("dest");
  // 84 three-byte characters: 252 bytes, plus ".txt" = 256 > 255; ASCII of 251 + ".txt" = 255.
  std::string wide;
  for (int i = 0; i < 84; ++i) wide += "\xE2\x82\xAC";  // the euro sign
  const std::string ascii(251, 'a');
  // Taking the ASCII name forces a number: 251 + "_1" + ".txt" would be 257 bytes, so two
  // characters are cut to give 249 + 2 + 4 = 255.
  FTree.WriteFile("dest/" + ascii + ".txt", "taken");

  const std::string asciiTarget = GetUniqueDestFileName("/src/" + ascii + ".txt", dest);
  EXPECT_EQ(asciiTarget, dest + "/" + std::string(249, 'a') + "_1.txt");

  // The wide name is over the limit even without a collision. Keeping 83 whole characters gives
  // 249 + 4 = 253 bytes, and 253 % 3 is 1.
  const std::string wideTarget = GetUniqueDestFileName("/src/" + wide + ".txt", dest);
  const std::string name = wideTarget.substr(dest.size() + 1);
  EXPECT_LE(name.size(), 255U);
  EXPECT_EQ(name.size() % 3, 1U) << "cut inside a character";  // whole characters + ".txt" = 3k + 4
  EXPECT_EQ(name.substr(name.size() - 4), ".txt");
}

TEST_F(TFileOperations, ChecksFindChangedMissingAndKeepCopies) {
  const std::string a = FTree.WriteFile("a.bin", "same content");
  const std::string b = FTree.WriteFile("b.bin", "same content");
  const TSeenFile target = SeenOf(a);
  const TSeenFile keep = SeenOf(b);
  // nullptr means there is no copy to keep, so only the target is checked.
  EXPECT_TRUE(CheckBeforeAction(target, &keep).Passed());
  EXPECT_TRUE(CheckBeforeAction(target, nullptr).Passed());
  // The test expects that a file given as its own copy to keep is refused with the keep reason.
  EXPECT_EQ(CheckBeforeAction(target, &target).Reason, "the copy to keep is missing or changed");

  // Changing a's modification time makes the identity in target stale.
  SetModifiedSeconds(a, 1000000);
  EXPECT_EQ(CheckBeforeAction(target, &keep).Reason, "changed since the search");
  // Fresh identity of a, so that only the change to b decides the next result.
  const TSeenFile touched = SeenOf(a);
  SetModifiedSeconds(b, 1000000);
  EXPECT_EQ(CheckBeforeAction(touched, &keep).Reason, "the copy to keep is missing or changed");
  fs::remove(b);
  // A kept copy that is gone gets the same result as one that changed.
  EXPECT_EQ(CheckBeforeAction(touched, &keep).Result, TCheckResult::crKeepChanged);
  fs::remove(a);
  EXPECT_EQ(CheckBeforeAction(touched, nullptr).Reason, "no longer there");

  // Same name, same size and time, but another file (replaced after the search).
  FTree.WriteFile("a.bin", "same content");
  SetModifiedSeconds(a, 1000000);
  TSeenFile replaced = SeenOf(a);
  // Same name, size and times but another inode: the inode alone must make the check fail.
  replaced.Identity.Inode += 1;
  EXPECT_EQ(CheckBeforeAction(replaced, nullptr).Result, TCheckResult::crChanged);
  // A symbolic link where the file was is not the file.
  fs::remove(a);
  // b was removed above, so the link dangles; the test expects crChanged for it.
  fs::create_symlink(b, a);
  EXPECT_EQ(CheckBeforeAction(touched, nullptr).Result, TCheckResult::crChanged);
}

TEST_F(TFileOperations, DeleteRemovesOnlyAnUnchangedFile) {
  const std::string keep = FTree.WriteFile("keep.bin", "content");
  const std::string copy = FTree.WriteFile("copy.bin", "content");
  const std::string changed = FTree.WriteFile("changed.bin", "content");
  const std::string other = FTree.WriteFile("other.bin", "other");
  const TSeenFile keepId = SeenOf(keep);
  const TSeenFile changedId = SeenOf(changed);
  Remember({FTree.Root()});

  // Appending changes the size and modification time, so the delete is skipped and the file stays.
  std::ofstream(changed, std::ios::app) << " and more";
  const TActionOutcome skipped = DeleteFileChecked(changedId, &keepId);
  EXPECT_FALSE(skipped.Done);
  EXPECT_EQ(skipped.Reason, "changed since the search");
  EXPECT_TRUE(test::PathExists(changed));

  const TActionOutcome done = DeleteFileChecked(SeenOf(copy), &keepId);
  EXPECT_TRUE(done.Done) << done.Reason;
  EXPECT_FALSE(test::PathExists(copy));

  // With no copy to keep there is nothing to compare, so even the group's last copy is removed.
  const TActionOutcome vanished = DeleteFileChecked(SeenOf(keep), nullptr);
  ASSERT_TRUE(vanished.Done);  // the group's last copy, asked for explicitly
  // "content" is now gone on purpose (changed.bin holds more), so TearDown must not expect it.
  FBefore.erase("content");
  // keepId still describes the file just removed.
  const TActionOutcome again = DeleteFileChecked(keepId, nullptr);
  EXPECT_EQ(again.Reason, "no longer there");
  EXPECT_TRUE(test::PathExists(other));
}

TEST_F(TFileOperations, DeleteReportsTheSystemError) {
  const std::string keep = FTree.WriteFile("keep.bin", "content");
  const std::string copy = FTree.WriteFile("copy.bin", "content");
  const TSeenFile keepId = SeenOf(keep);
  const TSeenFile copyId = SeenOf(copy);
  Remember({FTree.Root()});
  TFaultySysCalls faults;
  // The first unlinkat fails; the reason is "cannot delete: " followed by the system's text for
  // the error.
  faults.FailOn(TCall::UnlinkAt, 1, EACCES);
  const TActionOutcome outcome = DeleteFileChecked(copyId, &keepId);
  EXPECT_FALSE(outcome.Done);
  EXPECT_EQ(outcome.Reason, "cannot delete: Permission denied");
  EXPECT_TRUE(test::PathExists(copy));
}

TEST_F(TFileOperations, DeleteNoticesAFileReplacedJustBeforeTheUnlink) {
  const std::string copy = FTree.WriteFile("copy.bin", "content");
  const TSeenFile copyId = SeenOf(copy);
  TFaultySysCalls faults;
  // Call 1 is the check by path; call 2 the re-check through the folder descriptor.
  faults.Before(TCall::FStatAt, 2, [&] {
    fs::remove(copy);
    std::ofstream(copy) << "someone else's new file";
  });
  Remember({FTree.Root()});
  const TActionOutcome outcome = DeleteFileChecked(copyId, nullptr);
  EXPECT_FALSE(outcome.Done);
  EXPECT_EQ(outcome.Reason, "changed since the search");
  EXPECT_EQ(test::ReadFile(copy), "someone else's new file");
  // The test removed the original content itself, so TearDown must not count it as lost.
  FBefore.erase("content");
}

// Between the check and the removal someone renames another file onto the name. Whatever
// the moment, that file survives under the name or, when the name is taken again before it
// can go back, under the private name the reason gives.
TEST_F(TFileOperations, DeleteNeverRemovesAFileRenamedOntoTheName) {
  struct TCase {
    const char* Moment;
    TCall Call;  // the intruder arrives just before the first call of this kind
    bool NameTakenAgain;
    bool Done;
    const char* Reason;
  };
  // Per the table, renameat2 call 1 takes the file aside and call 2 puts it back. An intruder that
  // arrives only before the unlink finds the name free, and the delete still succeeds. One that
  // arrives before the rename aside is taken aside itself and then sent back. If a newcomer has
  // taken the name by then, it stays under the private name given at the end of the reason.
  const TCase cases[] = {
      {"before the unlink", TCall::UnlinkAt, false, true, ""},
      {"before the rename aside", TCall::RenameAt2, false, false, "changed since the search"},
      {"before the rename aside, name taken again", TCall::RenameAt2, true, false,
       "changed since the search; the file found under its name is now "},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Moment);
    test::TTempTree tree;
    const std::string keep = tree.WriteFile("keep.bin", "content");
    const std::string copy = tree.WriteFile("copy.bin", "content");
    const std::string intruder = tree.WriteFile("elsewhere/intruder.bin", "intruder");
    const test::TContentInventory before = test::TakeInventory({tree.Root()});
    const TSeenFile keepSeen = SeenOf(keep);
    const TSeenFile copySeen = SeenOf(copy);
    TFaultySysCalls faults;
    // An ASSERT inside this callback returns only from the callback.
    faults.Before(c.Call, 1, [&] { ASSERT_EQ(rename(intruder.c_str(), copy.c_str()), 0); });
    // Rename 2 would put the file taken aside back.
    if (c.NameTakenAgain)
      faults.Before(TCall::RenameAt2, 2, [&] { tree.WriteFile("copy.bin", "newcomer"); });

    const TActionOutcome outcome = DeleteFileChecked(copySeen, &keepSeen);
    EXPECT_EQ(outcome.Done, c.Done);
    // Only a prefix is compared, so the empty reason of the first row accepts any text.
    EXPECT_EQ(outcome.Reason.substr(0, std::string(c.Reason).size()), c.Reason) << outcome.Reason;
    EXPECT_EQ(test::ReadFile(copy), c.NameTakenAgain ? "newcomer" : "intruder");
    // The original copy's bytes may vanish under the intruder, but keep.bin holds the same bytes,
    // so no content is lost.
    EXPECT_TRUE(test::LostContents(before, test::TakeInventory({tree.Root()})).empty());
    const std::vector<std::string> names = test::ListFolder(tree.Root());
    if (c.NameTakenAgain) {
      // After the fixed prefix, the reason holds the private path of the intruder.
      const std::string aside = outcome.Reason.substr(std::string(c.Reason).size());
      // rfind with position 0 tests whether aside starts with the prefix.
      EXPECT_EQ(aside.rfind(tree.Root() + "/.brindle-delete-", 0), 0U) << aside;
      EXPECT_EQ(test::ReadFile(aside), "intruder");
      EXPECT_EQ(names.size(), 4U);  // the private name, copy.bin, elsewhere, keep.bin
    } else {
      EXPECT_EQ(names, (std::vector<std::string>{"copy.bin", "elsewhere", "keep.bin"}));
    }
  }
}

TEST_F(TFileOperations, ARewriteWithItsModificationTimePutBackIsAChange) {
  const std::string keep = FTree.WriteFile("keep.bin", "original");
  const std::string copy = FTree.WriteFile("copy.bin", "original");
  // A fixed modification time that can be put back exactly after each rewrite.
  SetModifiedSeconds(copy, 1000000);
  const TSeenFile keepSeen = SeenOf(keep);
  const TSeenFile copySeen = SeenOf(copy);
  Remember({FTree.Root()});
  // Same size, same modification time: only the change time tells. It moves with the kernel's
  // clock tick, so rewrite until it has moved.
  struct stat info {};
  // Up to 400 tries 5 ms apart, about two seconds, for the change time to move.
  for (int attempt = 0; attempt < 400; ++attempt) {
    FTree.WriteFile("copy.bin", "replaced");
    SetModifiedSeconds(copy, 1000000);
    ASSERT_EQ(stat(copy.c_str(), &info), 0);
    // The change time in nanoseconds, the same unit as ChangeNs.
    if (info.st_ctim.tv_sec * 1000000000LL + info.st_ctim.tv_nsec != copySeen.Identity.ChangeNs)
      break;
    usleep(5000);
  }
  TFileIdentity now;
  ASSERT_TRUE(QueryFileIdentity(copy, now));
  // These assertions confirm the setup: size and modification time match, and only the change time
  // differs.
  ASSERT_EQ(now.ModifiedNs, copySeen.Identity.ModifiedNs);
  ASSERT_EQ(now.Size, copySeen.Identity.Size);
  ASSERT_NE(now.ChangeNs, copySeen.Identity.ChangeNs);

  EXPECT_EQ(CheckBeforeAction(copySeen, &keepSeen).Result, TCheckResult::crChanged);
  EXPECT_EQ(DeleteFileChecked(copySeen, &keepSeen).Reason, "changed since the search");
  EXPECT_EQ(MoveFileChecked(copySeen, &keepSeen, FTree.MakeDir("dest")).Reason,
            "changed since the search");
  EXPECT_EQ(test::ReadFile(copy), "replaced");
  // The kept copy rewritten the same way is no copy to keep any more.
  EXPECT_EQ(CheckBeforeAction(keepSeen, &copySeen).Result, TCheckResult::crKeepChanged);
}

TEST_F(TFileOperations, AMoveFirstRemovesTemporariesOfProcessesThatAreGone) {
  // A child that exits at once and is reaped gives the pid of a process that no longer runs.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) _exit(0);
  ASSERT_EQ(waitpid(child, nullptr, 0), child);
  const std::string dead = ".brindle-move-" + std::to_string(child) + "-1.tmp";
  const std::string source = FTree.WriteFile("src/a.txt", "mine");
  const std::string dest = FTree.MakeDir("dest");
  FTree.WriteFile("dest/" + dead, "stale");
  // Process 1 is alive, so its temporary must stay.
  FTree.WriteFile("dest/.brindle-move-1-1.tmp", "running");  // process 1 runs as long as we do
  // An owner that is not a number does not match the private name pattern, so the file is left
  // alone.
  FTree.WriteFile("dest/.brindle-move-x-1.tmp", "not ours");
  Remember({FTree.Root()});
  // The stale temporary is expected to go, so TearDown must not miss it.
  FBefore.erase("stale");

  const TActionOutcome outcome = MoveFileChecked(SeenOf(source), nullptr, dest);
  ASSERT_TRUE(outcome.Done) << outcome.Reason;
  // The dead process's temporary is gone, the other two stay and the moved file arrives under its
  // own name.
  EXPECT_EQ(test::ListFolder(dest),
            (std::vector<std::string>{".brindle-move-1-1.tmp", ".brindle-move-x-1.tmp", "a.txt"}));
}

TEST_F(TFileOperations, MoveNamesCollisionsAndKeepsTheOthers) {
  const std::string keep = FTree.WriteFile("src/keep/a.txt", "A");
  const std::string first = FTree.WriteFile("src/one/a.txt", "A");
  const std::string second = FTree.WriteFile("src/two/a.txt", "A");
  const std::string dest = FTree.MakeDir("dest");
  FTree.WriteFile("dest/a.txt", "existing");
  Remember({FTree.Root()});
  const TSeenFile keepId = SeenOf(keep);

  const TActionOutcome one = MoveFileChecked(SeenOf(first), &keepId, dest);
  ASSERT_TRUE(one.Done) << one.Reason;
  // a.txt is taken, so the first move gets a_1.txt and the second, even with a trailing "/", gets
  // a_2.txt.
  EXPECT_EQ(one.NewPath, dest + "/a_1.txt");
  const TActionOutcome two = MoveFileChecked(SeenOf(second), &keepId, dest + "/");
  ASSERT_TRUE(two.Done) << two.Reason;
  EXPECT_EQ(two.NewPath, dest + "/a_2.txt");
  EXPECT_EQ(test::ReadFile(dest + "/a.txt"), "existing");
  EXPECT_FALSE(test::PathExists(first));
  EXPECT_EQ(test::ReadFile(dest + "/a_2.txt"), "A");
}

TEST_F(TFileOperations, MoveNeverReplacesAFileThatAppearsMeanwhile) {
  const std::string source = FTree.WriteFile("src/a.txt", "mine");
  const std::string dest = FTree.MakeDir("dest");
  const TSeenFile sourceId = SeenOf(source);
  TFaultySysCalls faults;
  // Creates dest/a.txt just before the first renameat2, after the name was chosen as free.
  faults.Before(TCall::RenameAt2, 1, [&] { std::ofstream(dest + "/a.txt") << "theirs"; });
  Remember({FTree.Root()});
  // Adds the content created during the move, so TearDown also requires it to survive.
  FBefore["theirs"] = 1;
  const TActionOutcome outcome = MoveFileChecked(sourceId, nullptr, dest);
  ASSERT_TRUE(outcome.Done) << outcome.Reason;
  EXPECT_EQ(outcome.NewPath, dest + "/a_1.txt");
  EXPECT_EQ(test::ReadFile(dest + "/a.txt"), "theirs");
  EXPECT_EQ(test::ReadFile(dest + "/a_1.txt"), "mine");
}

// GetUniqueDestFileName above returned a folder's name unchanged, but a move into that name takes
// the next number and leaves the folder empty.
TEST_F(TFileOperations, AFolderWithTheNameMakesTheMoveTakeTheNextNumber) {
  const std::string source = FTree.WriteFile("src/a.txt", "mine");
  const std::string dest = FTree.MakeDir("dest");
  FTree.MakeDir("dest/a.txt");
  Remember({FTree.Root()});
  const TActionOutcome outcome = MoveFileChecked(SeenOf(source), nullptr, dest);
  ASSERT_TRUE(outcome.Done) << outcome.Reason;
  EXPECT_EQ(outcome.NewPath, dest + "/a_1.txt");
  EXPECT_EQ(test::ReadFile(dest + "/a_1.txt"), "mine");
  EXPECT_TRUE(test::ListFolder(dest + "/a.txt").empty());
  EXPECT_FALSE(test::PathExists(source));
}

// Renaming a file onto another hard link of the same inode does nothing under POSIX, so the move
// must not count that as done.
TEST_F(TFileOperations, MoveBetweenHardLinksOfOneFileMovesNothingAway) {
  const std::string source = FTree.WriteFile("src/a.txt", "linked");
  const std::string dest = FTree.MakeDir("dest");
  ASSERT_EQ(link(source.c_str(), (dest + "/a.txt").c_str()), 0);
  Remember({FTree.Root()});
  const TActionOutcome outcome = MoveFileChecked(SeenOf(source), nullptr, dest);
  ASSERT_TRUE(outcome.Done) << outcome.Reason;
  EXPECT_EQ(outcome.NewPath, dest + "/a_1.txt");
  EXPECT_FALSE(test::PathExists(source));
  EXPECT_TRUE(test::PathExists(dest + "/a.txt"));
}

TEST_F(TFileOperations, MoveFallsBackWhereTheNoReplaceFlagOrHardLinksAreMissing) {
  const std::string dest = FTree.MakeDir("dest");
  FTree.WriteFile("dest/a.txt", "existing");
  for (const bool linksToo : {false, true}) {
    // First pass: renameat2 fails with EINVAL and the move falls back to link and unlink. Second
    // pass: linkat also fails with EPERM, and the move ends with a plain rename.
    SCOPED_TRACE(linksToo ? "placeholder" : "link and unlink");
    const std::string source =
        FTree.WriteFile(linksToo ? "src2/a.txt" : "src1/a.txt", linksToo ? "two" : "one");
    const TSeenFile sourceId = SeenOf(source);
    Remember({FTree.Root()});
    TFaultySysCalls faults;
    faults.FailOn(TCall::RenameAt2, 1, EINVAL, true);
    if (linksToo) faults.FailOn(TCall::LinkAt, 1, EPERM, true);
    const TActionOutcome outcome = MoveFileChecked(sourceId, nullptr, dest);
    ASSERT_TRUE(outcome.Done) << outcome.Reason;
    // a.txt exists, the first pass takes a_1.txt, and so the second pass gets a_2.txt.
    EXPECT_EQ(outcome.NewPath, dest + (linksToo ? "/a_2.txt" : "/a_1.txt"));
    EXPECT_EQ(test::ReadFile(outcome.NewPath), linksToo ? "two" : "one");
    EXPECT_EQ(test::ReadFile(dest + "/a.txt"), "existing");
    EXPECT_FALSE(test::PathExists(source));
    // Plain rename is used only when linking is refused too.
    EXPECT_EQ(faults.Count(TCall::RenameAt), linksToo ? 1 : 0);
  }
}

TEST_F(TFileOperations, MoveSkipsAChangedFileAndAChangedKeepCopy) {
  const std::string keep = FTree.WriteFile("src/keep.txt", "K");
  const std::string source = FTree.WriteFile("src/a.txt", "K");
  const std::string dest = FTree.MakeDir("dest");
  const TSeenFile keepId = SeenOf(keep);
  const TSeenFile sourceId = SeenOf(source);
  Remember({FTree.Root()});
  // Only the copy to keep changes first, and that is enough to stop the move.
  SetModifiedSeconds(keep, 1000);
  EXPECT_EQ(MoveFileChecked(sourceId, &keepId, dest).Reason,
            "the copy to keep is missing or changed");
  SetModifiedSeconds(source, 1000);
  EXPECT_EQ(MoveFileChecked(sourceId, nullptr, dest).Reason, "changed since the search");
  // Neither refused move may leave anything in the target folder.
  EXPECT_TRUE(test::ListFolder(dest).empty());
}

// Moves between /tmp and /dev/shm cross filesystems on most machines.
class TCrossDeviceMove : public TFileOperations {
 protected:
  void SetUp() override {
    // A missing /dev/shm, or one on the same device as /tmp, leaves no second filesystem to move
    // to.
    if (!fs::is_directory("/dev/shm") || test::SameDevice("/tmp", "/dev/shm")) {
      GTEST_SKIP() << "/tmp and /dev/shm are one filesystem here";
    }
    FOther = std::make_unique<test::TTempTree>("/dev/shm");
  }
  std::unique_ptr<test::TTempTree> FOther;
};

// Bytes computed from their index, so the same size always gives the same content.
std::string Pattern(std::size_t size) {
  std::string content(size, '\0');
  for (std::size_t i = 0; i < size; ++i) content[i] = static_cast<char>((i * 131 + i / 7) & 0xFF);
  return content;
}

TEST_F(TCrossDeviceMove, CopiesContentModeAndTimesThenRemovesTheOriginal) {
  // 3145728 + 17 = 3145745 bytes.
  const std::string content = Pattern(3 * 1024 * 1024 + 17);
  const std::string source = FTree.WriteFile("src/big.bin", content);
  ASSERT_EQ(chmod(source.c_str(), 0640), 0);
  SetModifiedSeconds(source, 1234567890);
  // Takes the name so the copy must be numbered big_1.bin.
  FOther->WriteFile("big.bin", "existing");
  Remember({FTree.Root(), FOther->Root()});

  const TActionOutcome outcome = MoveFileChecked(SeenOf(source), nullptr, FOther->Root());
  ASSERT_TRUE(outcome.Done) << outcome.Reason;
  EXPECT_EQ(outcome.NewPath, FOther->Root() + "/big_1.bin");
  EXPECT_FALSE(test::PathExists(source));
  EXPECT_EQ(test::ReadFile(outcome.NewPath), content);
  struct stat info {};
  ASSERT_EQ(stat(outcome.NewPath.c_str(), &info), 0);
  // Permission bits, including the special bits that 07777 masks, and the modification time must
  // be carried over to the copy.
  EXPECT_EQ(info.st_mode & 07777, 0640U);
  EXPECT_EQ(info.st_mtim.tv_sec, 1234567890);
  EXPECT_EQ(test::ListFolder(FOther->Root()), (std::vector<std::string>{"big.bin", "big_1.bin"}));
}

TEST_F(TCrossDeviceMove, AFailureHalfWayKeepsTheOriginalAndLeavesNoTemporaryFile) {
  const std::string content = Pattern(3 * 1024 * 1024);
  // The second of its kind for reads and writes is half-way through the data. The unnamed
  // copy is published by a link; a named temporary by the second rename (the first one is the
  // attempt that answers EXDEV).
  const std::pair<TCall, int> common[] = {{TCall::Write, 2},
                                          {TCall::Read, 2},
                                          {TCall::PRead, 2},
                                          {TCall::FSync, 1},
                                          {TCall::FUTimens, 1}};
  const std::string source = FTree.WriteFile("src/big.bin", content);
  const TSeenFile sourceId = SeenOf(source);
  Remember({FTree.Root(), FOther->Root()});
  // false takes the unnamed-file path; true refuses unnamed files so that the move uses a named
  // temporary.
  for (const bool named : {false, true}) {
    std::vector<std::pair<TCall, int>> steps(std::begin(common), std::end(common));
    // The step that publishes the copy: link 1 for the unnamed file, rename 2 for the named
    // temporary.
    steps.emplace_back(named ? TCall::RenameAt2 : TCall::LinkAt, named ? 2 : 1);
    for (const auto& [step, nth] : steps) {
      SCOPED_TRACE(std::string(named ? "named, " : "unnamed, ") +
                   std::to_string(static_cast<int>(step)));
      TFaultySysCalls faults;
      if (named) faults.RefuseUnnamedFiles(EOPNOTSUPP);
      // Each pass fails one step with EIO.
      faults.FailOn(step, nth, EIO);
      // Half-way, the copy shows in the folder only as a hidden named temporary, if at all.
      std::vector<std::string> halfWay;
      // A snapshot of the target folder just before the second write, half-way through the data.
      faults.Before(TCall::Write, 2, [&] { halfWay = test::ListFolder(FOther->Root()); });
      const TActionOutcome outcome = MoveFileChecked(sourceId, nullptr, FOther->Root());
      EXPECT_FALSE(outcome.Done);
      EXPECT_NE(outcome.Reason.find("Input/output error"), std::string::npos) << outcome.Reason;
      EXPECT_TRUE(outcome.NewPath.empty());
      EXPECT_EQ(test::ReadFile(source), content);
      // After the failure the target folder holds neither the copy nor a temporary.
      EXPECT_TRUE(test::ListFolder(FOther->Root()).empty());
      if (step != TCall::Write && step != TCall::Read) {  // those fail before write 2
        // An unnamed copy is not in the folder at all; a named one is the single entry, carrying
        // this process's pid.
        ASSERT_EQ(halfWay.size(), named ? 1U : 0U);
        const std::string prefix = ".brindle-move-" + std::to_string(getpid()) + "-";
        if (named) {
          EXPECT_EQ(halfWay.front().rfind(prefix, 0), 0U);
        }
      }
    }
  }
}

TEST_F(TCrossDeviceMove, AFileRenamedOntoTheOriginalsNameIsNotRemoved) {
  const std::string source = FTree.WriteFile("src/a.bin", "payload");
  const std::string intruder = FTree.WriteFile("elsewhere/intruder.bin", "intruder");
  Remember({FTree.Root(), FOther->Root()});
  const TSeenFile seen = SeenOf(source);
  TFaultySysCalls faults;
  // Rename 1 answers EXDEV; rename 2 takes the original aside for its removal.
  faults.Before(TCall::RenameAt2, 2,
                [&] { ASSERT_EQ(rename(intruder.c_str(), source.c_str()), 0); });
  // The copy is complete, so NewPath points to it even though the move as a whole is not done.
  const TActionOutcome outcome = MoveFileChecked(seen, nullptr, FOther->Root());
  EXPECT_FALSE(outcome.Done);
  EXPECT_EQ(outcome.Reason, "copied, original kept: changed since the search");
  EXPECT_EQ(test::ReadFile(outcome.NewPath), "payload");
  EXPECT_EQ(test::ReadFile(source), "intruder");
  // The original did not stay under a private name in its folder; the source folder shows only the
  // intruder's name.
  EXPECT_EQ(test::ListFolder(FTree.Path("src")), std::vector<std::string>{"a.bin"});
}

TEST_F(TCrossDeviceMove, WhenOnlyTheFinalRemovalFailsTheCopyIsReported) {
  const std::string source = FTree.WriteFile("src/a.bin", "payload");
  Remember({FTree.Root(), FOther->Root()});
  TFaultySysCalls faults;
  // Only the final removal of the original fails; every earlier step succeeds.
  faults.FailOn(TCall::UnlinkAt, 1, EACCES);
  const TActionOutcome outcome = MoveFileChecked(SeenOf(source), nullptr, FOther->Root());
  EXPECT_FALSE(outcome.Done);
  EXPECT_EQ(outcome.Reason, "copied, original kept: Permission denied");
  // Failing only at the end leaves the finished copy under the unnumbered name, and NewPath
  // reports it.
  EXPECT_EQ(outcome.NewPath, FOther->Root() + "/a.bin");
  EXPECT_EQ(test::ReadFile(outcome.NewPath), "payload");
  EXPECT_EQ(test::ReadFile(source), "payload");
}

TEST_F(TCrossDeviceMove, AnOriginalChangedDuringTheCopyStays) {
  const std::string source = FTree.WriteFile("src/a.bin", Pattern(100000));
  const TSeenFile sourceId = SeenOf(source);
  TFaultySysCalls faults;
  // The original grows before the first write, so the copy no longer matches what the search saw.
  faults.Before(TCall::Write, 1, [&] { std::ofstream(source, std::ios::app) << "grown"; });
  const TActionOutcome outcome = MoveFileChecked(sourceId, nullptr, FOther->Root());
  EXPECT_FALSE(outcome.Done);
  EXPECT_EQ(outcome.Reason, "changed since the search");
  // The copy is thrown away and nothing remains in the target folder.
  EXPECT_TRUE(test::ListFolder(FOther->Root()).empty());
  EXPECT_EQ(test::ReadFile(source), Pattern(100000) + "grown");
}

TEST_F(TFileOperations, AReadOnlyTargetKeepsTheOriginal) {
  test::TTinyTmpfs tiny("64k");
  // Mounting a tmpfs and making it read-only both need root, so the test is skipped without
  // either.
  if (!tiny.Mounted() || !tiny.MakeReadOnly())
    GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
  const std::string source = FTree.WriteFile("src/a.bin", "payload");
  Remember({FTree.Root()});
  const TActionOutcome outcome = MoveFileChecked(SeenOf(source), nullptr, tiny.Root());
  EXPECT_FALSE(outcome.Done);
  // The move fails at creating the copy, before any data is written.
  EXPECT_EQ(outcome.Reason, "cannot create a file in the target folder: Read-only file system");
  EXPECT_EQ(test::ReadFile(source), "payload");
  EXPECT_TRUE(test::ListFolder(tiny.Root()).empty());
}

TEST_F(TFileOperations, AFullTargetFilesystemKeepsTheOriginal) {
  test::TTinyTmpfs tiny("64k");
  if (!tiny.Mounted()) GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
  // 524288 bytes cannot fit into a 64k tmpfs.
  const std::string content = Pattern(512 * 1024);
  const std::string source = FTree.WriteFile("src/big.bin", content);
  const std::string small = FTree.WriteFile("src/small.bin", "fits");
  Remember({FTree.Root(), tiny.Root()});

  const TActionOutcome full = MoveFileChecked(SeenOf(source), nullptr, tiny.Root());
  EXPECT_FALSE(full.Done);
  EXPECT_EQ(full.Reason, "cannot write the copy: No space left on device");
  EXPECT_EQ(test::ReadFile(source), content);
  EXPECT_TRUE(test::ListFolder(tiny.Root()).empty());

  // A small file still fits after the failed move, so the failed attempt left nothing that fills
  // the tmpfs.
  const TActionOutcome fits = MoveFileChecked(SeenOf(small), nullptr, tiny.Root());
  ASSERT_TRUE(fits.Done) << fits.Reason;
  EXPECT_EQ(test::ReadFile(tiny.Root() + "/small.bin"), "fits");
  // The inventory is checked here because the tmpfs is unmounted before TearDown runs.
  const auto after = test::TakeInventory({FTree.Root(), tiny.Root()});
  EXPECT_TRUE(test::LostContents(FBefore, after).empty());
  FWatched.clear();  // the tmpfs goes before TearDown looks
}

}  // namespace
}  // namespace brindle
