/*
 * Tests TActionService running delete, trash and move actions over duplicate groups built from
 * real files in a temporary tree. A test writes files and records them with GroupOf, as a search
 * would: identity and size come from QueryFileIdentity at that moment. It may then spoil or edit
 * them before Run hands the groups to the service and collects each per-file outcome through the
 * callback. TActionServiceTest takes a content inventory of the watched folders in Watch and
 * checks, on demand and again at TearDown, that no content vanished. Syscall seams installed for a
 * scope inject races, I/O errors or cancellation, and TActionServiceMoveTest adds a second tree on
 * /dev/shm so moves cross filesystems.
 */
#include "search/ActionService.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include "platform/FileOperations.h"
#include "support/FaultySysCalls.h"
#include "support/PlatformTree.h"
#include "support/TempTree.h"
#include "support/TestEnvironment.h"

namespace brindle {
namespace {

namespace fs = std::filesystem;
using test::TCall;
using test::TFaultySysCalls;
using enum TActionResult;

// A file as the search would have recorded it.
PFileProperties Seen(const std::string& path) {
  // The identity recorded here is the baseline the service later checks the file against. A failed
  // query fails the test, naming the path, but the file is still returned.
  auto file = std::make_unique<TFileProperties>();
  file->FilePath = path;
  EXPECT_TRUE(QueryFileIdentity(path, file->FileIdentity)) << path;
  // The size is taken from the same identity, so the recorded size and identity always agree.
  file->FileSize = file->FileIdentity.Size;
  return file;
}

// The proven flag defaults to true. The ConsentsWiden cases show that false makes the service
// refuse the group unless the request carries an ActOnUnproven consent naming its key.
TDuplicateGroup GroupOf(const std::vector<std::string>& paths, bool proven = true) {
  TDuplicateGroup group;
  for (const std::string& path : paths) group.Files.push_back(Seen(path));
  group.ContentProven = proven;
  return group;
}

// Targets are indices into group.Files, and the group is held by pointer, so it must outlive the
// Run. For example, Input(thrice, {1, 2}, "bin", 2) acts on the second and third files under key
// ("bin", 2) and leaves index 0 as the copy to keep.
TActionGroup Input(const TDuplicateGroup& group, std::vector<std::size_t> targets,
                   std::string extension = "bin", std::int32_t number = 1) {
  return TActionGroup{TActionGroupKey{std::move(extension), number}, &group, std::move(targets)};
}

// Rewrites a file in place with content of the same size and puts its modification time back,
// as a tagger does. The kernel stamps change times from a clock that ticks every few
// milliseconds, so the rewrite first waits for a tick the search cannot have seen.
bool Later(const struct timespec& a, const struct timespec& b) {
  // Seconds are compared first and nanoseconds only when the seconds tie, so equal times are never
  // later.
  return a.tv_sec > b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec > b.tv_nsec);
}

// The probe loop runs until a freshly written file has a change time strictly past the target's.
// The rewrite after it therefore lands on a new tick, while size and modification time are put
// back to what the search saw.
void RewriteKeepingModificationTime(const std::string& path, const std::string& content) {
  struct stat before {};
  ASSERT_EQ(lstat(path.c_str(), &before), 0);
  const std::string probe = path + ".tick";
  struct stat now {};
  do {
    // Each pass rewrites the probe, which updates its change time, and then reads that time back.
    std::ofstream(probe) << "tick";
    ASSERT_EQ(lstat(probe.c_str(), &now), 0);
  } while (!Later(now.st_ctim, before.st_ctim));
  // The probe is removed so that only the test's own files remain in the tree.
  fs::remove(probe);
  std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
  // utimensat takes access time first and modification time second. Both are restored from the
  // earlier lstat, and AT_SYMLINK_NOFOLLOW applies the times to the path itself rather than to
  // anything it links to.
  const struct timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
  struct stat after {};
  ASSERT_EQ(lstat(path.c_str(), &after), 0);
  // These asserts guarantee that size and modification time match the record, so a later skip
  // cannot rest on them. Equality is tested as neither time being later than the other.
  ASSERT_EQ(after.st_size, before.st_size);
  ASSERT_FALSE(Later(after.st_mtim, before.st_mtim) || Later(before.st_mtim, after.st_mtim));
}

// A seam that moves another file onto a name at the moment an operation is about to remove or
// rename it: after every check has passed and before the removal. Ready() says when that moment
// has come (for a move across filesystems: once the copy is published).
class TIntruderSysCalls : public TSysCalls {
 public:
  // The constructor installs the seam and keeps the previous one, which the destructor puts back.
  // Copying is deleted because a copy would restore the previous seam twice.
  TIntruderSysCalls(std::string intruder, std::string victim, std::function<bool()> ready)
      : FIntruder(std::move(intruder)), FVictim(std::move(victim)), FReady(std::move(ready)) {
    FPrevious = InstallSysCalls(this);
  }
  ~TIntruderSysCalls() override { InstallSysCalls(FPrevious); }
  TIntruderSysCalls(const TIntruderSysCalls&) = delete;
  TIntruderSysCalls& operator=(const TIntruderSysCalls&) = delete;

  // Both overrides intrude before forwarding to the base call. The swap thus happens after the
  // service's checks and right before the name is removed or replaced.
  int UnlinkAt(int d, const char* p, int f) override {
    Intrude();
    return TSysCalls::UnlinkAt(d, p, f);
  }
  int RenameAt2(int a, const char* b, int c, const char* d, unsigned int f) override {
    Intrude();
    return TSysCalls::RenameAt2(a, b, c, d, f);
  }
  [[nodiscard]] bool Intruded() const { return FDone; }

 private:
  // The seam fires at most once: FDone is set before the rename. FReady is polled on each unlink
  // or rename until it first returns true.
  void Intrude() {
    if (FDone || !FReady()) return;
    FDone = true;
    fs::rename(FIntruder, FVictim);  // std::filesystem does not go through the seam
  }
  std::string FIntruder;
  std::string FVictim;
  std::function<bool()> FReady;
  bool FDone = false;
  TSysCalls* FPrevious = nullptr;
};

// Every test ends with the same check: every content that existed in the watched folders
// before the run still exists in them afterwards (in the tree, the trash or the target).
class TActionServiceTest : public ::testing::Test {
 protected:
  // Each call replaces both the watched folders and the baseline inventory. Content removed before
  // the call is therefore not counted as lost.
  void Watch(std::vector<std::string> folders) {
    FWatched = std::move(folders);
    FBefore = test::TakeInventory(FWatched);
  }
  // TearDown checks the last watched folders. When FWatched is empty, ExpectNothingLost returns
  // without checking.
  void TearDown() override { ExpectNothingLost(); }
  void ExpectNothingLost() {
    if (FWatched.empty()) return;
    const auto lost = test::LostContents(FBefore, test::TakeInventory(FWatched));
    // Only the first lost content is named in the failure message.
    EXPECT_TRUE(lost.empty()) << "lost content, e.g. \"" << (lost.empty() ? "" : lost.front())
                              << "\"";
  }

  // FOutcomes is cleared on each call, so Results and FOutcomes describe only this run. FOnOutcome
  // runs after the outcome is recorded, which lets a test react mid-run, for example by signalling
  // FCancel.
  TActionTally Run(const TActionRequest& request, const std::vector<TActionGroup>& groups) {
    FOutcomes.clear();
    TActionService service(request, FCancel, [this](const TActionFileOutcome& outcome) {
      FOutcomes.push_back(outcome);
      if (FOnOutcome) FOnOutcome(outcome);
    });
    service.Run(groups);
    return service.Tally();
  }
  // The results come back in the order the service reported the outcomes.
  [[nodiscard]] std::vector<TActionResult> Results() const {
    std::vector<TActionResult> results;
    for (const auto& outcome : FOutcomes) results.push_back(outcome.Result);
    return results;
  }

  test::TTempTree FTree;
  TCancellationToken FCancel;
  std::function<void(const TActionFileOutcome&)> FOnOutcome;
  std::vector<TActionFileOutcome> FOutcomes;
  std::vector<std::string> FWatched;
  test::TContentInventory FBefore;
};

// XDG_DATA_HOME is pointed at a folder inside the tree, so trashed files stay under the watched
// root and still count as kept. The variable is restored at the end, and an empty saved value is
// treated as unset.
TEST_F(TActionServiceTest, EachActionActsOnTheTargetsAndKeepsTheFirstFile) {
  const std::string data = FTree.MakeDir("data");
  const std::string target = FTree.MakeDir("moved");
  const std::string savedDataHome =
      std::getenv("XDG_DATA_HOME") != nullptr ? std::getenv("XDG_DATA_HOME") : "";
  ::setenv("XDG_DATA_HOME", data.c_str(), 1);
  const TDuplicateAction actions[] = {TDuplicateAction::daDelete, TDuplicateAction::daTrash,
                                      TDuplicateAction::daMove};
  for (const TDuplicateAction action : actions) {
    SCOPED_TRACE(static_cast<int>(action));
    const std::string folder = "run" + std::to_string(static_cast<int>(action));
    // Each iteration's contents include the folder name. The loss check for one action therefore
    // cannot be satisfied by copies left over from another.
    const std::string keep = FTree.WriteFile(folder + "/keep.bin", "twice " + folder);
    const std::string copy = FTree.WriteFile(folder + "/copy.bin", "twice " + folder);
    const std::string other = FTree.WriteFile(folder + "/other.bin", "thrice " + folder);
    const std::string other2 = FTree.WriteFile(folder + "/sub/other.bin", "thrice " + folder);
    const std::string other3 = FTree.WriteFile(folder + "/sub2/other.bin", "thrice " + folder);
    Watch({FTree.Root()});
    const TDuplicateGroup twice = GroupOf({keep, copy});
    const TDuplicateGroup thrice = GroupOf({other, other2, other3});
    TActionRequest request;
    request.Action = action;
    request.MoveTarget = target;
    // Target index 1 of the first group and indices 1 and 2 of the second give three outcomes in
    // all.
    const TActionTally tally = Run(request, {Input(twice, {1}), Input(thrice, {1, 2}, "bin", 2)});

    EXPECT_EQ(Results(), (std::vector{arDone, arDone, arDone}));
    EXPECT_EQ(tally.Done, 3);
    EXPECT_EQ(tally.NotActedOn(), 0);
    // One file of the first group and two of the second are acted on, so DoneBytes is one size of
    // the first plus twice a size of the second.
    EXPECT_EQ(tally.DoneBytes, twice.Files[1]->FileSize + 2 * thrice.Files[1]->FileSize);
    EXPECT_TRUE(test::PathExists(keep));
    EXPECT_TRUE(test::PathExists(other));
    for (const auto& outcome : FOutcomes) {
      EXPECT_FALSE(test::PathExists(outcome.Path)) << outcome.Path;
      // Only a delete leaves NewPath empty; trash and move report where the file went.
      EXPECT_EQ(outcome.NewPath.empty(), action == TDuplicateAction::daDelete) << outcome.NewPath;
      if (!outcome.NewPath.empty()) {
        EXPECT_TRUE(test::PathExists(outcome.NewPath)) << outcome.NewPath;
      }
    }
    // Checked inside the loop because the next iteration's Watch replaces the baseline.
    ExpectNothingLost();
  }
  if (savedDataHome.empty()) {
    ::unsetenv("XDG_DATA_HOME");
  } else {
    ::setenv("XDG_DATA_HOME", savedDataHome.c_str(), 1);
  }
}

// Each row runs one two-file group through the default action. The row sets whether the group is
// proven, whether both files are targets and which consents the request carries.
TEST_F(TActionServiceTest, ConsentsWidenWhatIsActedOnForTheGroupsTheyName) {
  struct TCase {
    const char* Name;
    bool Proven;
    bool EveryFile;  // every file of the group is a target
    bool ConsentUnproven;
    bool ConsentEmpty;
    bool ConsentForAnotherGroup;  // the consents name another group than this one
    TActionResult Expected;
  };
  const TCase cases[] = {
      {"proven", true, false, false, false, false, arDone},
      {"not proven", false, false, false, false, false, arNotProven},
      {"not proven, consent", false, false, true, false, false, arDone},
      {"not proven, consent for another group", false, false, true, true, true, arNotProven},
      {"not proven, only the emptying consent", false, false, false, true, false, arNotProven},
      {"emptied", true, true, false, false, false, arWouldEmptyGroup},
      {"emptied, consent", true, true, false, true, false, arDone},
      {"emptied, consent for another group", true, true, false, true, true, arWouldEmptyGroup},
      {"emptied, not proven, only the emptying consent", false, true, false, true, false,
       arNotProven},
      {"emptied, not proven, both consents", false, true, true, true, false, arDone},
  };
  int row = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string folder = "row" + std::to_string(++row);
    // A group that is not proven holds files of equal size and different bytes, as a search by
    // size gives.
    const std::string first = FTree.WriteFile(folder + "/first.bin", "content A");
    const std::string second =
        FTree.WriteFile(folder + "/second.bin", c.Proven ? "content A" : "content B");
    // When a consent lets the action through, content may legitimately disappear, so those rows
    // are not watched. In "not proven, consent", removing second.bin removes "content B", the only
    // copy of it.
    const bool mayLose = c.Expected == arDone && (c.ConsentUnproven || c.ConsentEmpty);
    if (!mayLose) Watch({FTree.Path(folder)});
    const TDuplicateGroup group = GroupOf({first, second}, c.Proven);
    // The group always runs as ("bin", 1) through Input's defaults. The consents name number 2
    // only when they are meant for another group.
    const TActionGroupKey named{"bin", c.ConsentForAnotherGroup ? 2 : 1};
    TActionRequest request;
    if (c.ConsentUnproven) request.ActOnUnproven.insert(named);
    if (c.ConsentEmpty) request.EmptyGroups.insert(named);
    const std::vector<std::size_t> targets =
        c.EveryFile ? std::vector<std::size_t>{0, 1} : std::vector<std::size_t>{1};
    const TActionTally tally = Run(request, {Input(group, targets)});

    // One outcome is reported per target, whatever the result, so the loop below sees every file.
    ASSERT_EQ(FOutcomes.size(), targets.size());
    for (const auto& outcome : FOutcomes) {
      EXPECT_EQ(outcome.Result, c.Expected) << outcome.Path << ": " << outcome.Reason;
      EXPECT_EQ(test::PathExists(outcome.Path), c.Expected != arDone) << outcome.Path;
      // A reason is given exactly when the file was not acted on.
      EXPECT_EQ(outcome.Reason.empty(), c.Expected == arDone) << outcome.Reason;
    }
    EXPECT_EQ(tally.NotActedOn() == 0, c.Expected == arDone);
    if (!c.EveryFile) {
      EXPECT_TRUE(test::PathExists(first));
    }
    ExpectNothingLost();
    // Clearing the list makes the next row's unwatched case, and TearDown, skip the check instead
    // of comparing against a stale baseline.
    FWatched.clear();
  }
}

// Masks that differ only in case put the same files into two groups.
TEST_F(TActionServiceTest, AFileMetAgainIsAlreadyDoneNotSkipped) {
  for (const bool dryRun : {false, true}) {
    SCOPED_TRACE(dryRun ? "dry run" : "real run");
    const std::string folder = dryRun ? "dry" : "real";
    const std::string a = FTree.WriteFile(folder + "/a.mp3", "song");
    const std::string b = FTree.WriteFile(folder + "/b.MP3", "song");
    const std::string c = FTree.WriteFile(folder + "/c.mp3", "song");
    Watch({FTree.Path(folder)});
    const TDuplicateGroup lower = GroupOf({a, b, c});
    const TDuplicateGroup upper = GroupOf({a, b, c});
    TActionRequest request;
    request.DryRun = dryRun;
    const TActionTally tally =
        Run(request, {Input(lower, {1, 2}, "mp3"), Input(upper, {1, 2}, "MP3")});

    // The second group meets the same two files again. They come back as arAlreadyDone with
    // Repeated set, count in AlreadyDone and not in NotActedOn, and this holds in a dry run too.
    EXPECT_EQ(Results(), (std::vector{arDone, arDone, arAlreadyDone, arAlreadyDone}));
    EXPECT_FALSE(FOutcomes[1].Repeated);
    EXPECT_TRUE(FOutcomes[3].Repeated);
    EXPECT_EQ(FOutcomes[3].Group.Extension, "MP3");
    EXPECT_EQ(tally.Done, 2);
    EXPECT_EQ(tally.AlreadyDone, 2);
    EXPECT_EQ(tally.NotActedOn(), 0);
    // b is removed only in the real run.
    EXPECT_EQ(test::PathExists(b), dryRun);
    ExpectNothingLost();
  }
}

TEST_F(TActionServiceTest, AFileSkippedOnceIsReportedAgainButCountedOnce) {
  const std::string a = FTree.WriteFile("a.mp3", "song");
  const std::string b = FTree.WriteFile("b.mp3", "song");
  Watch({FTree.Root()});
  const TDuplicateGroup lower = GroupOf({a, b});
  const TDuplicateGroup upper = GroupOf({a, b});
  // The append comes after the recording, so b no longer matches what the search saw and both
  // groups skip it.
  std::ofstream(b, std::ios::app) << " edited";
  const TActionTally tally = Run({}, {Input(lower, {1}, "mp3"), Input(upper, {1}, "MP3")});

  // The skipped file is reported in each group with the same reason, the second time marked
  // Repeated, but the Skipped tally counts it once.
  EXPECT_EQ(Results(), (std::vector{arSkipped, arSkipped}));
  EXPECT_EQ(FOutcomes[1].Reason, FOutcomes[0].Reason);
  EXPECT_TRUE(FOutcomes[1].Repeated);
  EXPECT_EQ(tally.Skipped, 1);
  EXPECT_EQ(test::ReadFile(b), "song edited");
}

// Two groups with the same files, each keeping the file the other removes: the second removal
// would lose the content, and a dry run must say so too.
TEST_F(TActionServiceTest, AFileThisRunRemovedIsNoCopyToKeep) {
  for (const bool dryRun : {false, true}) {
    SCOPED_TRACE(dryRun ? "dry run" : "real run");
    const std::string folder = dryRun ? "dry" : "real";
    const std::string a = FTree.WriteFile(folder + "/a.mp3", "only content");
    const std::string b = FTree.WriteFile(folder + "/b.mp3", "only content");
    Watch({FTree.Path(folder)});
    const TDuplicateGroup first = GroupOf({a, b});
    // The second group lists b first, so it would keep b, which the first group removed (or would
    // remove in a dry run), and act on a.
    const TDuplicateGroup second = GroupOf({b, a});
    TActionRequest request;
    request.DryRun = dryRun;
    const TActionTally tally = Run(request, {Input(first, {1}, "mp3"), Input(second, {1}, "MP3")});

    EXPECT_EQ(Results(), (std::vector{arDone, arSkipped}));
    EXPECT_EQ(FOutcomes[1].Reason, "the copy to keep is missing or changed");
    EXPECT_EQ(tally.Skipped, 1);
    // a survives as the last copy of the content.
    EXPECT_TRUE(test::PathExists(a));
    ExpectNothingLost();
  }
}

TEST_F(TActionServiceTest, ARewriteWithTheModificationTimePutBackIsNotTheFileTheSearchSaw) {
  const std::string keep = FTree.WriteFile("keep.mp3", "original tags");
  const std::string copy = FTree.WriteFile("copy.mp3", "original tags");
  const std::string keep2 = FTree.WriteFile("two/keep.mp3", "second tags");
  const std::string copy2 = FTree.WriteFile("two/copy.mp3", "second tags");
  Watch({FTree.Root()});
  const TDuplicateGroup edited = GroupOf({keep, copy});
  const TDuplicateGroup keptEdited = GroupOf({keep2, copy2});
  // The first group's target is rewritten, giving "changed since the search". The second group's
  // keeper is rewritten, so its target is skipped because no unchanged copy remains.
  RewriteKeepingModificationTime(copy, "retagged tags");
  RewriteKeepingModificationTime(keep2, "second tag!");
  const TActionTally tally = Run({}, {Input(edited, {1}), Input(keptEdited, {1}, "bin", 2)});

  EXPECT_EQ(Results(), (std::vector{arSkipped, arSkipped}));
  EXPECT_EQ(FOutcomes[0].Reason, "changed since the search");
  EXPECT_EQ(FOutcomes[1].Reason, "the copy to keep is missing or changed");
  EXPECT_EQ(tally.Skipped, 2);
  // The user's edits are untouched, and so is the last copy of the original content.
  EXPECT_EQ(test::ReadFile(copy), "retagged tags");
  EXPECT_EQ(test::ReadFile(keep2), "second tag!");
  EXPECT_EQ(test::ReadFile(copy2), "second tags");
}

TEST_F(TActionServiceTest, AKeptCopyChangedOrGoneStopsTheAction) {
  using TSpoil = std::function<void(const std::string& keep, const std::string& target)>;
  struct TCase {
    const char* Name;
    TSpoil Spoil;
    // With RecordAfter, the group is recorded after spoiling, so the hard-linked keep matches its
    // record exactly. It must still be refused as the same file as the target.
    bool RecordAfter;  // the search saw the files as the spoiling left them
    TActionResult Expected;
  };
  const TCase cases[] = {
      {"removed", [](const std::string& keep, const std::string&) { fs::remove(keep); }, false,
       arSkipped},
      {"grown",
       [](const std::string& keep, const std::string&) {
         std::ofstream(keep, std::ios::app) << "!";
       },
       false, arSkipped},
      {"a link to the target now",
       [](const std::string& keep, const std::string& target) {
         fs::remove(keep);
         fs::create_symlink(target, keep);
       },
       false, arSkipped},
      // Another name of the target is no copy: once the target goes, so does its content.
      {"the target under another name",
       [](const std::string& keep, const std::string& target) {
         fs::remove(keep);
         fs::create_hard_link(target, keep);
       },
       true, arSkipped},
      {"untouched", [](const std::string&, const std::string&) {}, false, arDone},
  };
  int row = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string folder = "row" + std::to_string(++row);
    const std::string keep = FTree.WriteFile(folder + "/keep.bin", "kept " + folder);
    const std::string target = FTree.WriteFile(folder + "/target.bin", "kept " + folder);
    Watch({FTree.Path(folder)});
    // std::optional lets the group be recorded either before or after the spoiling.
    std::optional<TDuplicateGroup> group;
    if (!c.RecordAfter) group = GroupOf({keep, target});
    c.Spoil(keep, target);
    if (c.RecordAfter) group = GroupOf({keep, target});
    // Only index 1, the target, is acted on; keep at index 0 is the copy that must survive.
    const TActionTally tally = Run({}, {Input(*group, {1})});

    EXPECT_EQ(Results(), std::vector{c.Expected});
    if (c.Expected == arSkipped) {
      EXPECT_EQ(FOutcomes[0].Reason, "the copy to keep is missing or changed");
      EXPECT_TRUE(test::PathExists(target));
      EXPECT_EQ(tally.Skipped, 1);
    }
    ExpectNothingLost();
  }
}

// The first recorded copy is gone, but the unchanged second one is enough to keep, so the target
// is removed.
TEST_F(TActionServiceTest, AnyUnchangedCopyIsEnoughToKeep) {
  const std::string gone = FTree.WriteFile("gone.bin", "content");
  const std::string kept = FTree.WriteFile("kept.bin", "content");
  const std::string target = FTree.WriteFile("target.bin", "content");
  const TDuplicateGroup group = GroupOf({gone, kept, target});
  fs::remove(gone);
  // Watch comes after the removal so that gone.bin is not counted as lost.
  Watch({FTree.Root()});
  EXPECT_EQ(Run({}, {Input(group, {2})}).Done, 1);
  EXPECT_TRUE(test::PathExists(kept));
}

TEST_F(TActionServiceTest, AFileRenamedOntoTheNameBeforeTheRemovalIsNotRemoved) {
  const std::string keep = FTree.WriteFile("keep.bin", "duplicate");
  const std::string target = FTree.WriteFile("target.bin", "duplicate");
  const std::string intruder = FTree.WriteFile("elsewhere/intruder.bin", "someone else's file");
  Watch({FTree.Root()});
  const TDuplicateGroup group = GroupOf({keep, target});
  // Ready is always true, so the intruder replaces the target at the first unlink or rename the
  // service issues. The loss check at TearDown confirms the intruder's content survives.
  TIntruderSysCalls seam(intruder, target, [] { return true; });
  const TActionTally tally = Run({}, {Input(group, {1})});

  EXPECT_TRUE(seam.Intruded());
  EXPECT_NE(FOutcomes.at(0).Result, arDone);
  EXPECT_EQ(tally.Done, 0);
  EXPECT_EQ(tally.NotActedOn(), 1);
  EXPECT_TRUE(test::PathExists(keep));
}

// Moves across filesystems: the tree lives under TMPDIR (or /tmp), the target on /dev/shm.
class TActionServiceMoveTest : public TActionServiceTest {
 protected:
  // Moves across filesystems cannot be tested when /dev/shm shares the tree's device, so the test
  // is skipped.
  void SetUp() override {
    if (test::SameDevice(FTree.Root(), "/dev/shm"))
      GTEST_SKIP() << "/dev/shm is on the same filesystem as the tree";
  }
  // The entries of the target folder (temporaries included).
  [[nodiscard]] std::vector<std::string> TargetEntries() const {
    return test::ListFolder(FTarget.Root());
  }

  // The second tree lives on /dev/shm and serves as the move target.
  test::TTempTree FTarget{"/dev/shm"};
};

TEST_F(TActionServiceMoveTest, AnInterruptedCopyLeavesNoPartialFileAndKeepsTheOriginal) {
  // 3 << 20 is 3 MiB of one repeated byte.
  const std::string big(3 << 20, 'x');
  const std::string keep = FTree.WriteFile("keep.bin", big);
  const std::string target = FTree.WriteFile("target.bin", big);
  Watch({FTree.Root(), FTarget.Root()});
  const TDuplicateGroup group = GroupOf({keep, target});
  TActionRequest request;
  request.Action = TDuplicateAction::daMove;
  request.MoveTarget = FTarget.Root();
  {
    // The fault seam lives only in this block, so the checks below run without injected faults.
    TFaultySysCalls faults;
    faults.FailOn(TCall::Write, 2, EIO);
    const TActionTally tally = Run(request, {Input(group, {1})});
    EXPECT_EQ(tally.Failed, 1);
  }
  EXPECT_EQ(Results(), std::vector{arFailed});
  EXPECT_NE(FOutcomes[0].Reason.find("Input/output error"), std::string::npos)
      << FOutcomes[0].Reason;
  EXPECT_TRUE(FOutcomes[0].NewPath.empty());
  EXPECT_TRUE(test::PathExists(target));
  // The target folder is empty, so neither a partial temporary nor a published copy was left
  // behind.
  EXPECT_TRUE(TargetEntries().empty());
}

TEST_F(TActionServiceMoveTest, CancelDuringACopyFinishesTheFileInHandAndStops) {
  const std::string big(3 << 20, 'y');
  const std::string keep = FTree.WriteFile("keep.bin", big);
  const std::string first = FTree.WriteFile("first.bin", big);
  const std::string second = FTree.WriteFile("second.bin", big);
  Watch({FTree.Root(), FTarget.Root()});
  const TDuplicateGroup group = GroupOf({keep, first, second});
  TActionRequest request;
  request.Action = TDuplicateAction::daMove;
  request.MoveTarget = FTarget.Root();
  TActionTally tally;
  {
    TFaultySysCalls faults;
    // Cancellation is signalled during the copy of the first target. That file still finishes as
    // arDone, and the second is reported arCancelled and left in place.
    faults.Before(TCall::Write, 2, [this] { FCancel.Signal(); });
    tally = Run(request, {Input(group, {1, 2})});
  }
  EXPECT_EQ(Results(), (std::vector{arDone, arCancelled}));
  EXPECT_TRUE(tally.Interrupted);
  EXPECT_EQ(tally.Cancelled, 1);
  EXPECT_EQ(test::ReadFile(FOutcomes[0].NewPath), big);
  EXPECT_FALSE(test::PathExists(first));
  EXPECT_TRUE(test::PathExists(second));
  // Only the finished copy is in the target folder, with no temporaries left.
  EXPECT_EQ(TargetEntries(), std::vector<std::string>{"first.bin"});
}

TEST_F(TActionServiceMoveTest, AFileRenamedOntoTheOriginalAfterTheCopyIsNotRemoved) {
  const std::string keep = FTree.WriteFile("keep.bin", "duplicate");
  const std::string target = FTree.WriteFile("target.bin", "duplicate");
  const std::string intruder = FTree.WriteFile("elsewhere/intruder.bin", "someone else's file");
  Watch({FTree.Root(), FTarget.Root()});
  const TDuplicateGroup group = GroupOf({keep, target});
  TActionRequest request;
  request.Action = TDuplicateAction::daMove;
  request.MoveTarget = FTarget.Root();
  // Ready once the copy stands under its final name in the target folder.
  const std::string published = FTarget.Path("target.bin");
  // The seam becomes ready only once the copy stands under its final name. The swap therefore
  // falls between publishing the copy and removing the original, and the original name then holds
  // other content.
  TIntruderSysCalls seam(intruder, target, [&] { return test::PathExists(published); });
  const TActionTally tally = Run(request, {Input(group, {1})});

  EXPECT_TRUE(seam.Intruded());
  EXPECT_NE(FOutcomes.at(0).Result, arDone);
  EXPECT_EQ(tally.Done, 0);
}

// A target folder on a tiny filesystem, full or read-only (root only).
TEST_F(TActionServiceTest, AFullOrReadOnlyTargetFailsAndKeepsEverything) {
  // A 1 MiB file cannot fit in a 256k tmpfs, which gives "No space left on device". A read-only
  // remount gives "Read-only file system". A skip inside the loop skips the whole test.
  for (const bool readOnly : {false, true}) {
    SCOPED_TRACE(readOnly ? "read-only" : "full");
    test::TTinyTmpfs tiny("256k");
    if (!tiny.Mounted()) GTEST_SKIP() << "mounting a tmpfs needs root and a usable mount";
    if (readOnly) {
      // The tmpfs is remounted read-only through a shell command, which needs the same root rights
      // as the mount.
      ASSERT_EQ(test::RunCommand("mount -o remount,ro " + tiny.Root()), 0);
    }
    const std::string folder = readOnly ? "ro" : "full";
    const std::string content(1 << 20, readOnly ? 'r' : 'f');
    const std::string keep = FTree.WriteFile(folder + "/keep.bin", content);
    const std::string target = FTree.WriteFile(folder + "/target.bin", content);
    Watch({FTree.Path(folder)});
    const TDuplicateGroup group = GroupOf({keep, target});
    TActionRequest request;
    request.Action = TDuplicateAction::daMove;
    request.MoveTarget = tiny.Root();
    const TActionTally tally = Run(request, {Input(group, {1})});

    EXPECT_EQ(Results(), std::vector{arFailed});
    const char* expected = readOnly ? "Read-only file system" : "No space left on device";
    EXPECT_NE(FOutcomes[0].Reason.find(expected), std::string::npos) << FOutcomes[0].Reason;
    EXPECT_EQ(tally.Failed, 1);
    EXPECT_EQ(test::ReadFile(target), content);
    // The tiny target holds nothing afterwards, so no partial copy was left on it.
    EXPECT_TRUE(test::ListFolder(tiny.Root()).empty());
    ExpectNothingLost();
  }
}

TEST_F(TActionServiceTest, CancelBetweenFilesLeavesTheRestUntouched) {
  const std::string keep = FTree.WriteFile("keep.bin", "content");
  const std::string one = FTree.WriteFile("one.bin", "content");
  const std::string two = FTree.WriteFile("two.bin", "content");
  const std::string other = FTree.WriteFile("other/a.bin", "other");
  const std::string other2 = FTree.WriteFile("other/b.bin", "other");
  Watch({FTree.Root()});
  const TDuplicateGroup group = GroupOf({keep, one, two});
  const TDuplicateGroup next = GroupOf({other, other2});
  // Cancellation is signalled after every outcome. After the first arDone, every remaining target
  // in this group and the next is reported arCancelled and left untouched, and NotActedOn excludes
  // them.
  FOnOutcome = [this](const TActionFileOutcome&) { FCancel.Signal(); };
  const TActionTally tally = Run({}, {Input(group, {1, 2}), Input(next, {1}, "bin", 2)});

  EXPECT_EQ(Results(), (std::vector{arDone, arCancelled, arCancelled}));
  EXPECT_TRUE(tally.Interrupted);
  EXPECT_EQ(tally.Done, 1);
  EXPECT_EQ(tally.Cancelled, 2);
  EXPECT_EQ(tally.NotActedOn(), 0);
  EXPECT_TRUE(test::PathExists(two));
  EXPECT_TRUE(test::PathExists(other2));
}

// A dry run must still check targets. A name taken in the move target gives a numbered NewPath, a
// changed file is skipped, and a missing target folder fails with ENOENT, while nothing on disk
// changes.
TEST_F(TActionServiceTest, ADryRunChecksAndChangesNothing) {
  const std::string keep = FTree.WriteFile("keep.bin", "content");
  const std::string copy = FTree.WriteFile("copy.bin", "content");
  const std::string changed = FTree.WriteFile("changed.bin", "content");
  const std::string target = FTree.MakeDir("target");
  FTree.WriteFile("target/copy.bin", "taken");
  const TDuplicateGroup group = GroupOf({keep, copy, changed});
  std::ofstream(changed, std::ios::app) << "!";
  const test::TContentInventory before = test::TakeInventory({FTree.Root()});
  // The listing catches new or removed names as well as content; target/copy.bin exists before
  // both snapshots.
  const auto listing = test::ListFolder(FTree.Root());

  TActionRequest request;
  request.Action = TDuplicateAction::daMove;
  request.MoveTarget = target;
  request.DryRun = true;
  TActionTally tally = Run(request, {Input(group, {1, 2})});
  EXPECT_EQ(Results(), (std::vector{arDone, arSkipped}));
  EXPECT_EQ(FOutcomes[0].NewPath, target + "/copy_1.bin");
  EXPECT_EQ(FOutcomes[1].Reason, "changed since the search");
  EXPECT_EQ(tally.Done, 1);

  // The same request is reused with a folder that does not exist, so only the target check can
  // fail it.
  request.MoveTarget = FTree.Path("no such folder");
  tally = Run(request, {Input(group, {1})});
  EXPECT_EQ(Results(), std::vector{arFailed});
  EXPECT_NE(FOutcomes[0].Reason.find("No such file or directory"), std::string::npos)
      << FOutcomes[0].Reason;

  // Both the contents and the names must be exactly as before either dry run.
  EXPECT_EQ(test::TakeInventory({FTree.Root()}), before);
  EXPECT_EQ(test::ListFolder(FTree.Root()), listing);
}

}  // namespace
}  // namespace brindle
