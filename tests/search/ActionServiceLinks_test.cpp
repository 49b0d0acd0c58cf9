// The link actions of the action service, and the plan a caller asks about first.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <memory>

#include "platform/FileLinks.h"
#include "platform/FileOperations.h"
#include "search/ActionService.h"
#include "search/LinkPlan.h"
#include "support/FaultySysCalls.h"
#include "support/LoopFileSystem.h"
#include "support/PlatformTree.h"
#include "support/RandomBytes.h"
#include "support/TempTree.h"

namespace brindle {
namespace {

using enum TActionResult;

// The identity taken here is what the service later compares the file with before it acts on it.
PFileProperties Seen(const std::string& path) {
  auto file = std::make_unique<TFileProperties>();
  file->FilePath = path;
  EXPECT_TRUE(QueryFileIdentity(path, file->FileIdentity)) << path;
  file->FileSize = file->FileIdentity.Size;
  return file;
}

// proven sets whether the group's content is treated as proven equal.
TDuplicateGroup GroupOf(const std::vector<std::string>& paths, bool proven = true) {
  TDuplicateGroup group;
  for (const std::string& path : paths) group.Files.push_back(Seen(path));
  group.ContentProven = proven;
  return group;
}

// lstat gives a link's own inode, so a symbolic link is not mistaken for the file it points to.
std::uint64_t InodeOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
  return info.st_ino;
}

struct TRunResult {
  TActionTally Tally;
  std::vector<TActionFileOutcome> Outcomes;
};

// Runs one group through a new service, collecting each file's outcome through the callback and
// the tally at the end.
TRunResult RunLinks(TActionRequest request, const TDuplicateGroup& group,
                    std::vector<std::size_t> targets) {
  TCancellationToken cancel;
  TRunResult result;
  TActionService service(std::move(request), cancel, [&](const TActionFileOutcome& outcome) {
    result.Outcomes.push_back(outcome);
  });
  // Every group here is keyed "bin", 1, whatever group is passed in.
  service.Run(TActionGroup{TActionGroupKey{"bin", 1}, &group, std::move(targets)});
  result.Tally = service.Tally();
  return result;
}

// One loop-mounted btrfs is made on first use and shared by every test in the program that asks
// for it.
test::TLoopFileSystem& Btrfs() {
  static test::TLoopFileSystem fileSystem("btrfs", 256);
  return fileSystem;
}

TEST(TActionServiceLinks, EveryCopyOfAGroupIsHardLinkedToTheKeptFile) {
  test::TTempTree tree;
  std::vector<std::string> paths;
  for (const char* name : {"keep.bin", "a/copy.bin", "b/copy.bin", "c/copy.bin"})
    paths.push_back(tree.WriteFile(name, "four times the same"));
  const TDuplicateGroup group = GroupOf(paths);
  TActionRequest request;
  request.Action = TDuplicateAction::daHardLink;

  // A dry run counts each copy as done without touching any file, as the differing inodes show.
  request.DryRun = true;
  TRunResult run = RunLinks(request, group, {1, 2, 3});
  EXPECT_EQ(run.Tally.Done, 3);
  EXPECT_NE(InodeOf(paths[1]), InodeOf(paths[0]));

  // Each link moves the kept file's change time; the run follows it, so all three are linked.
  request.DryRun = false;
  run = RunLinks(request, group, {1, 2, 3});
  EXPECT_EQ(run.Tally.Done, 3);
  EXPECT_EQ(run.Tally.NotActedOn(), 0);
  // Three copies of 19 bytes each give 3 × 19 = 57 bytes done.
  EXPECT_EQ(run.Tally.DoneBytes, 3 * group.Files[1]->FileSize);
  for (const std::string& path : paths) {
    EXPECT_EQ(InodeOf(path), InodeOf(paths[0])) << path;
    EXPECT_EQ(test::ReadFile(path), "four times the same");
  }
}

TEST(TActionServiceLinks, AKeptFileInAReferenceFolderIsNeverHardLinkedTo) {
  test::TTempTree tree;
  const std::string keep = tree.WriteFile("reference/keep.bin", "same");
  const std::string copy = tree.WriteFile("work/copy.bin", "same");
  const TDuplicateGroup group = GroupOf({keep, copy});
  TActionRequest request;
  request.Action = TDuplicateAction::daHardLink;
  // The keep file lies in a reference folder, so the copy is skipped rather than made into a link
  // to it.
  auto references = std::make_shared<TFolderSet>();
  TFolderPlaces places;
  std::string error;
  ASSERT_TRUE(references->Add(tree.Path("reference"), places, error)) << error;
  request.ReferenceFolders = references;
  const TRunResult run = RunLinks(request, group, {1});
  ASSERT_EQ(run.Outcomes.size(), 1u);
  EXPECT_EQ(run.Outcomes[0].Result, arSkipped);
  EXPECT_NE(run.Outcomes[0].Reason.find("reference folder"), std::string::npos);
  EXPECT_NE(InodeOf(copy), InodeOf(keep));
  // The plan agrees with the run and counts the target as left out.
  EXPECT_EQ(PlanLinks(request, {TActionGroup{{"bin", 1}, &group, {1}}}).LeftOut, 1);
}

TEST(TActionServiceLinks, SharedExtentsAreDoneSkippedOrPartlyDonePerFile) {
  test::TLoopFileSystem& btrfs = Btrfs();
  if (!btrfs.Ready()) GTEST_SKIP() << btrfs.SkipReason();
  test::TTempTree tree(btrfs.Root());
  const std::string small = test::RandomBytes(300000, 3);
  // This is larger than kSharePiece by 5000 bytes, so the copy is shared in more than one piece.
  const std::string large = test::RandomBytes(kSharePiece + 5000, 4);
  const std::string keep = tree.WriteFile("keep.bin", small);
  const std::string copy = tree.WriteFile("copy.bin", small);
  const std::string bigKeep = tree.WriteFile("big/keep.bin", large);
  const std::string bigCopy = tree.WriteFile("big/copy.bin", large);
  const TDuplicateGroup group = GroupOf({keep, copy});
  const TDuplicateGroup big = GroupOf({bigKeep, bigCopy});
  TActionRequest request;
  request.Action = TDuplicateAction::daShareExtents;

  request.DryRun = true;
  TRunResult run = RunLinks(request, group, {1});
  EXPECT_EQ(run.Tally.Done, 1);
  // A dry run leaves the copy's extents unshared.
  EXPECT_FALSE(test::AllExtentsShared(copy));

  request.DryRun = false;
  run = RunLinks(request, group, {1});
  EXPECT_EQ(run.Tally.Done, 1);
  EXPECT_TRUE(test::AllExtentsShared(copy));
  EXPECT_EQ(test::ReadFile(copy), small);

  // The second piece of the copy changes (its times put back) after the first was shared.
  {
    test::TFaultySysCalls faults;
    // Just before a later dedupe call, one byte past the first piece is overwritten and the access
    // and modification times are put back, so size and modification time look unchanged.
    faults.Before(test::TCall::DedupeRange, 3, [&] {
      struct stat before {};
      ASSERT_EQ(lstat(bigCopy.c_str(), &before), 0);
      std::fstream file(bigCopy, std::ios::in | std::ios::out | std::ios::binary);
      file.seekp(static_cast<std::streamoff>(kSharePiece) + 10);
      file.put('!');
      file.close();
      const struct timespec times[2] = {before.st_atim, before.st_mtim};
      ASSERT_EQ(utimensat(AT_FDCWD, bigCopy.c_str(), times, 0), 0);
    });
    run = RunLinks(request, big, {1});
  }
  ASSERT_EQ(run.Outcomes.size(), 1u);
  // After one piece was shared and the next refused, the outcome is failed but marked partly done.
  EXPECT_EQ(run.Outcomes[0].Result, arFailed);
  EXPECT_TRUE(run.Outcomes[0].PartlyDone);
  // The tally counts it under PartlyDone and not Failed, yet it is still among the files not acted
  // on.
  EXPECT_EQ(run.Tally.PartlyDone, 1);
  EXPECT_EQ(run.Tally.Failed, 0);
  EXPECT_EQ(run.Tally.NotActedOn(), 1);
  // The keep file's content is untouched by the failure.
  EXPECT_TRUE(test::ReadFile(bigKeep) == large);

  // Where extents cannot be shared, the same request is a skip with that reason.
  test::TTempTree plain;
  const TDuplicateGroup elsewhere =
      GroupOf({plain.WriteFile("keep.bin", "plain"), plain.WriteFile("copy.bin", "plain")});
  run = RunLinks(request, elsewhere, {1});
  ASSERT_EQ(run.Outcomes.size(), 1u);
  // Where the temporary folder's filesystem can share extents, the result is not checked; only a
  // skip must carry this reason.
  if (run.Outcomes[0].Result == arSkipped) {
    EXPECT_NE(run.Outcomes[0].Reason.find("cannot share extents"), std::string::npos);
  }
}

TEST(TLinkPlan, PairsEachTargetWithTheFileItWouldBeLinkedTo) {
  test::TTempTree tree;
  const std::string a = tree.WriteFile("a.bin", "12345");
  const std::string b = tree.WriteFile("b.bin", "12345");
  const std::string c = tree.WriteFile("c.bin", "12345");
  // b-link.bin is another name for b.bin's inode.
  const std::string bLink = tree.HardLink("b.bin", "b-link.bin");
  const TDuplicateGroup proven = GroupOf({a, b, c});
  const TDuplicateGroup unproven = GroupOf({a, b}, false);
  const TDuplicateGroup linked = GroupOf({bLink, b, a});  // b-link is b under another name
  struct TCase {
    const char* Name;
    std::vector<TActionGroup> Groups;
    std::vector<std::pair<std::size_t, std::size_t>> Links;  // target, keep
    std::int64_t LeftOut;
  };
  // When the first file is a target, the first file that is not a target (index 1) is kept; the
  // repeated 2 is planned once, and 9, outside the group, is neither planned nor counted as left
  // out.
  const TCase cases[] = {
      {"two copies of the first", {{{"bin", 1}, &proven, {1, 2}}}, {{1, 0}, {2, 0}}, 0},
      {"the first is a target", {{{"bin", 1}, &proven, {0, 2, 2, 9}}}, {{0, 1}, {2, 1}}, 0},
      {"nothing kept", {{{"bin", 1}, &proven, {0, 1, 2}}}, {}, 3},
      {"not proven", {{{"bin", 2}, &unproven, {1}}}, {}, 1},
      {"another name of the target", {{{"bin", 3}, &linked, {1}}}, {{1, 2}}, 0},
  };
  TActionRequest request;
  request.Action = TDuplicateAction::daHardLink;
  for (const TCase& row : cases) {
    SCOPED_TRACE(row.Name);
    const TLinkPlan plan = PlanLinks(request, row.Groups);
    std::vector<std::pair<std::size_t, std::size_t>> links;
    for (const TLinkPlanEntry& entry : plan.Links) links.emplace_back(entry.Target, entry.Keep);
    EXPECT_EQ(links, row.Links);
    EXPECT_EQ(plan.LeftOut, row.LeftOut);
    // Each planned link saves one file's five bytes.
    EXPECT_EQ(plan.Bytes, 5 * static_cast<std::int64_t>(row.Links.size()));
    // Groups counts only the groups that get at least one link.
    EXPECT_EQ(plan.Groups, row.Links.empty() ? 0 : 1);
  }
  // ActOnUnproven allows the unproven group keyed "bin", 2 to be linked after all.
  request.ActOnUnproven.insert({"bin", 2});
  EXPECT_EQ(PlanLinks(request, {{{"bin", 2}, &unproven, {1}}}).Links.size(), 1u);
}

}  // namespace
}  // namespace brindle
