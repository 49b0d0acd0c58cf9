// The action service's own refusal of files in reference folders: whatever the caller chose as
// targets, and whatever path names the file.

#include <gtest/gtest.h>

#include "platform/FileOperations.h"
#include "search/ActionService.h"
#include "support/PlatformTree.h"
#include "support/TempTree.h"
#include "support/TestEnvironment.h"

namespace brindle {
namespace {

using enum TActionResult;

TDuplicateGroup GroupOf(const std::vector<std::string>& paths) {
  TDuplicateGroup group;
  for (const std::string& path : paths) {
    auto file = std::make_unique<TFileProperties>();
    file->FilePath = path;
    EXPECT_TRUE(QueryFileIdentity(path, file->FileIdentity)) << path;
    file->FileSize = file->FileIdentity.Size;
    group.Files.push_back(std::move(file));
  }
  group.ContentProven = true;
  return group;
}

std::shared_ptr<const TFolderSet> References(const std::vector<std::string>& folders) {
  auto set = std::make_shared<TFolderSet>();
  TFolderPlaces places;
  std::string error;
  for (const std::string& folder : folders) EXPECT_TRUE(set->Add(folder, places, error)) << error;
  return set;
}

struct TRun {
  std::vector<TActionResult> Results;
  std::vector<std::string> Reasons;
  TActionTally Tally;
};

// Every file of the group is a target, with the consent to empty it: only the reference
// folder stands between the files inside and the action.
TRun DeleteAll(const TDuplicateGroup& group, std::shared_ptr<const TFolderSet> references,
               bool dryRun) {
  TActionRequest request;
  request.Action = TDuplicateAction::daDelete;
  request.DryRun = dryRun;
  request.ReferenceFolders = std::move(references);
  const TActionGroupKey key{"bin", 1};
  request.EmptyGroups.insert(key);
  TCancellationToken cancel;
  TRun run;
  TActionService service(request, cancel, [&](const TActionFileOutcome& outcome) {
    run.Results.push_back(outcome.Result);
    run.Reasons.push_back(outcome.Reason);
  });
  std::vector<std::size_t> targets(group.Files.size());
  for (std::size_t i = 0; i < targets.size(); ++i) targets[i] = i;
  service.Run(TActionGroup{key, &group, targets});
  run.Tally = service.Tally();
  return run;
}

TEST(ActionServiceReferencesTest, AFileInAReferenceFolderIsRefusedEvenWhenAskedFor) {
  test::TTempTree tree;
  tree.WriteFile("master/a.bin", "same");
  tree.SymLink(tree.Path("master"), "link");
  tree.WriteFile("work/b.bin", "same");
  tree.WriteFile("work/c.bin", "same");
  tree.HardLink("master/a.bin", "work/hard.bin");
  for (const bool dryRun : {true, false}) {
    SCOPED_TRACE(dryRun ? "dry run" : "real run");
    // The file inside reached through a link; and a file the search met under two names, the
    // one inside second.
    TDuplicateGroup group = GroupOf({tree.Path("link/a.bin"), tree.Path("work/b.bin"),
                                     tree.Path("work/hard.bin"), tree.Path("work/c.bin")});
    group.Files[2]->FileOtherPaths = {tree.Path("master/a.bin")};
    const TRun run = DeleteAll(group, References({tree.Path("master/")}), dryRun);
    EXPECT_EQ(run.Results, (std::vector{arInReferenceFolder, arDone, arInReferenceFolder, arDone}));
    EXPECT_EQ(run.Reasons[0], "in a reference folder");
    EXPECT_EQ(run.Tally.InReferenceFolder, 2);
    EXPECT_EQ(run.Tally.NotActedOn(), 2);
    EXPECT_TRUE(test::PathExists(tree.Path("master/a.bin")));
    EXPECT_TRUE(test::PathExists(tree.Path("work/hard.bin")));
    EXPECT_EQ(test::PathExists(tree.Path("work/b.bin")), dryRun);
  }
  // Without reference folders the same request empties the group (the name outside goes; the
  // file keeps its name inside).
  tree.WriteFile("work/b.bin", "same");
  const TDuplicateGroup group = GroupOf({tree.Path("work/b.bin"), tree.Path("work/hard.bin")});
  EXPECT_EQ(DeleteAll(group, nullptr, false).Results, (std::vector{arDone, arDone}));
  EXPECT_EQ(test::ReadFile(tree.Path("master/a.bin")), "same");
}

TEST(ActionServiceReferencesTest, ABindMountOfAReferenceSubfolderIsStillInside) {
  if (!test::CanMount()) GTEST_SKIP() << "bind mounts need root";
  test::TTempTree tree;
  tree.WriteFile("master/photos/a.bin", "same");
  tree.WriteFile("work/b.bin", "same");
  tree.MakeDir("view");
  const test::TBindMount bind(tree.Path("master/photos"), tree.Path("view"));
  ASSERT_TRUE(bind.Mounted());
  const TDuplicateGroup group = GroupOf({tree.Path("view/a.bin"), tree.Path("work/b.bin")});
  const TRun run = DeleteAll(group, References({tree.Path("master")}), false);
  EXPECT_EQ(run.Results, (std::vector{arInReferenceFolder, arDone}));
  EXPECT_TRUE(test::PathExists(tree.Path("master/photos/a.bin")));
}

}  // namespace
}  // namespace brindle
