// Reference folders and "in:" rules on real folders: a file is inside by where it lies on its
// filesystem, whatever path reached it.

#include "search/KeepPlanner.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/FileOperations.h"
#include "support/PlatformTree.h"
#include "support/TempTree.h"
#include "support/TestEnvironment.h"

namespace brindle {
namespace {

using enum TKeepMark;

// A fixture over a real temporary tree, so reference folders and in: rules are resolved against
// real files, links and mounts.
class KeepPlannerTest : public ::testing::Test {
 protected:
  // A group of files as the search would report them, at the given paths below the tree.
  TDuplicateGroup Group(const std::vector<std::string>& relatives) const {
    TDuplicateGroup group;
    for (const std::string& relative : relatives) {
      auto file = std::make_unique<TFileProperties>();
      file->FilePath = FTree.Path(relative);
      // The identity is read from the file itself, which lets the planner place the file whatever
      // path named it. The size is taken from that identity.
      EXPECT_TRUE(QueryFileIdentity(file->FilePath, file->FileIdentity)) << file->FilePath;
      file->FileSize = file->FileIdentity.Size;
      group.Files.push_back(std::move(file));
    }
    // Every fixture group is marked as proven equal in content.
    group.ContentProven = true;
    return group;
  }

  std::unique_ptr<TKeepPlanner> Planner(const std::vector<std::string>& chainTexts,
                                        const std::vector<std::string>& references) const {
    TKeepRuleChain chain;
    std::string error;
    EXPECT_TRUE(ParseKeepRuleChain(chainTexts, chain, error)) << error;
    std::vector<std::string> folders;
    for (const std::string& reference : references) folders.push_back(FTree.Path(reference));
    // Reference folders are given as tree-relative paths. Create returns null and fills error when
    // a folder or rule cannot be used.
    auto planner = TKeepPlanner::Create(chain, folders, error);
    EXPECT_NE(planner, nullptr) << error;
    return planner;
  }

  static std::vector<TKeepMark> Marks(TKeepPlanner& planner, const TDuplicateGroup& group) {
    std::vector<TKeepMark> marks;
    planner.PlanGroup(group, marks);
    return marks;
  }

  test::TTempTree FTree;
};

TEST_F(KeepPlannerTest, ReferenceFoldersAreFoundWhateverPathReachesThem) {
  FTree.WriteFile("master/2024/a.jpg", "same");
  FTree.WriteFile("master/2024/deeper/b.jpg", "same");
  FTree.WriteFile("downloads/a.jpg", "same");
  FTree.WriteFile("downloads/a (1).jpg", "same");
  FTree.WriteFile("master-old/a.jpg", "same");  // shares a prefix of text with master
  FTree.SymLink(FTree.Path("master"), "via-link");
  FTree.SymLink("master/2024", "year-link");
  // The search reports what it walked: a root may be a link's target by another name.
  const TDuplicateGroup group =
      Group({"downloads/a.jpg", "via-link/2024/a.jpg", "downloads/a (1).jpg", "master-old/a.jpg",
             "year-link/deeper/b.jpg"});
  // When a reference file is in the group, nothing is kmKept. Files inside a reference folder are
  // kmReference, and every other file is an extra copy, so the shortest-path chain picks nothing
  // here.
  const std::vector<TKeepMark> expected = {kmExtraCopy, kmReference, kmExtraCopy, kmExtraCopy,
                                           kmReference};
  const struct {
    const char* Name;
    std::vector<std::string> References;
  } cases[] = {
      {"the folder", {"master"}},
      {"with a trailing slash", {"master/"}},
      {"through a link", {"via-link"}},
      {"given twice", {"master", "via-link/"}},
      {"nested", {"master/2024/deeper", "master", "master/2024"}},
      {"a subfolder", {"year-link"}},
  };
  // Each case names master, or its 2024 subfolder (which still holds both inside files), by a
  // different route, and all must give the same marks. master-old is never inside, despite sharing
  // the leading text.
  for (const auto& [name, references] : cases) {
    SCOPED_TRACE(name);
    auto planner = Planner({"shortest-path"}, references);
    ASSERT_NE(planner, nullptr);
    EXPECT_EQ(Marks(*planner, group), expected);
    // File 1 is reached through via-link, and file 3 lies in master-old.
    EXPECT_TRUE(planner->IsInReferenceFolder(*group.Files[1]));
    EXPECT_FALSE(planner->IsInReferenceFolder(*group.Files[3]));
  }
}

TEST_F(KeepPlannerTest, GroupsWithoutAReferenceFileKeepTheChainsChoice) {
  FTree.WriteFile("master/x.bin", "x");
  FTree.WriteFile("one/a.bin", "same");
  FTree.WriteFile("two/longer/a.bin", "same");
  FTree.WriteFile("master/y1.bin", "y");
  FTree.WriteFile("master/sub/y2.bin", "y");
  auto planner = Planner({"longest-path"}, {"master"});
  ASSERT_NE(planner, nullptr);
  const TDuplicateGroup outside = Group({"one/a.bin", "two/longer/a.bin"});
  // No member is inside master, so the chain decides, and longest-path keeps two/longer/a.bin.
  EXPECT_EQ(Marks(*planner, outside), (std::vector<TKeepMark>{kmExtraCopy, kmKept}));
  // Every file inside: nothing to act on.
  const TDuplicateGroup inside = Group({"master/y1.bin", "master/sub/y2.bin"});
  EXPECT_EQ(Marks(*planner, inside), (std::vector<TKeepMark>{kmReference, kmReference}));

  // Over both groups there are 4 files, 2 of them reference files. The single extra copy is an
  // a.bin holding the 4-byte "same", giving 4 extra bytes in 1 group.
  TKeepTotals totals;
  std::vector<TKeepMark> marks;
  planner->PlanGroup(outside, marks);
  totals.Add(outside, marks);
  planner->PlanGroup(inside, marks);
  totals.Add(inside, marks);
  EXPECT_EQ(totals.Groups, 2);
  EXPECT_EQ(totals.Files, 4);
  EXPECT_EQ(totals.ExtraCopies, 1);
  EXPECT_EQ(totals.ExtraBytes, 4);
  EXPECT_EQ(totals.GroupsWithExtraCopies, 1);
  EXPECT_EQ(totals.ReferenceFiles, 2);
}

TEST_F(KeepPlannerTest, AFileMetUnderANameInsideCountsAsInside) {
  FTree.WriteFile("master/a.bin", "same");
  // work/a.bin is a second name for the file at master/a.bin, yet it lies in work.
  FTree.HardLink("master/a.bin", "work/a.bin");
  FTree.WriteFile("work/copy.bin", "same");
  // The search lists the file under the name it met first, the other name beside it.
  TDuplicateGroup linked = Group({"work/copy.bin", "work/a.bin"});
  auto planner = Planner({}, {"master"});
  ASSERT_NE(planner, nullptr);
  // Known only by its work path, the hard-linked file is not inside master. The empty chain
  // therefore keeps the first listed file and marks the other as extra.
  EXPECT_EQ(Marks(*planner, linked), (std::vector<TKeepMark>{kmKept, kmExtraCopy}));
  // Listing its other names puts the file inside through master/a.bin, even though one listed path
  // was never created. copy.bin then becomes the extra copy.
  linked.Files[1]->FileOtherPaths = {FTree.Path("elsewhere/x.bin"), FTree.Path("master/a.bin")};
  EXPECT_EQ(Marks(*planner, linked), (std::vector<TKeepMark>{kmExtraCopy, kmReference}));
  EXPECT_TRUE(planner->IsInReferenceFolder(*linked.Files[1]));

  // An "in:" rule means inside the same way.
  auto inRule = Planner({"in:" + FTree.Path("master")}, {});
  ASSERT_NE(inRule, nullptr);
  // in:master keeps the inside file rather than marking it as reference, and copy.bin is again
  // extra.
  EXPECT_EQ(Marks(*inRule, linked), (std::vector<TKeepMark>{kmExtraCopy, kmKept}));
}

TEST_F(KeepPlannerTest, InRulesNarrowByFolder) {
  FTree.WriteFile("photos/2024/a.jpg", "same");
  FTree.WriteFile("photos/2023/a.jpg", "same");
  FTree.WriteFile("inbox/a.jpg", "same");
  // photos/2022 exists but stays empty, so an in: rule on it is accepted and matches no member.
  FTree.MakeDir("photos/2022");
  FTree.SymLink("photos", "p");
  // The listing order is inbox first, then 2024, then 2023.
  const TDuplicateGroup group = Group({"inbox/a.jpg", "photos/2024/a.jpg", "photos/2023/a.jpg"});
  const struct {
    const char* Name;
    std::vector<std::string> Chain;
    std::vector<TKeepMark> Expected;
  } cases[] = {
      {"in, tie to the smaller path",
       {"in:" + FTree.Path("p/")},
       {kmExtraCopy, kmExtraCopy, kmKept}},
      {"in, then the first",
       {"in:" + FTree.Path("photos"), "first"},
       {kmExtraCopy, kmKept, kmExtraCopy}},
      {"in matching none, then longest",
       {"in:" + FTree.Path("photos/2022"), "longest-path"},
       {kmExtraCopy, kmExtraCopy, kmKept}},
      {"second in narrows the first",
       {"in:" + FTree.Path("photos"), "in:" + FTree.Path("photos/2024")},
       {kmExtraCopy, kmKept, kmExtraCopy}},
  };
  // Traces: in:p/ follows the link to photos and leaves 2024 and 2023, and their tie goes to the
  // byte-smaller path, photos/2023. With first, the earlier-listed 2024 wins. The empty 2022 rule
  // keeps all three; longest-path then ties the two equally long photos paths, and 2023 wins. In
  // the last case, photos/2024 narrows photos to one file.
  for (const auto& [name, chain, expected] : cases) {
    SCOPED_TRACE(name);
    auto planner = Planner(chain, {});
    ASSERT_NE(planner, nullptr);
    EXPECT_EQ(Marks(*planner, group), expected);
  }
}

TEST_F(KeepPlannerTest, BindMountOfASubfolderAsRootIsInside) {
  if (!test::CanMount()) GTEST_SKIP() << "bind mounts need root";
  FTree.WriteFile("master/2024/a.bin", "same");
  FTree.WriteFile("other/a.bin", "same");
  FTree.MakeDir("root");
  // master/2024 is mounted at root, so root/a.bin and master/2024/a.bin are in one directory
  // reached two ways.
  const test::TBindMount bind(FTree.Path("master/2024"), FTree.Path("root"));
  ASSERT_TRUE(bind.Mounted());
  // Searched through the bind mount, the file's path says nothing of master.
  const TDuplicateGroup group = Group({"other/a.bin", "root/a.bin"});
  auto planner = Planner({}, {"master"});
  ASSERT_NE(planner, nullptr);
  EXPECT_EQ(Marks(*planner, group), (std::vector<TKeepMark>{kmExtraCopy, kmReference}));
  auto inRule = Planner({"in:" + FTree.Path("master")}, {});
  EXPECT_EQ(Marks(*inRule, group), (std::vector<TKeepMark>{kmExtraCopy, kmKept}));
  // And the other way round: the reference folder named through the bind mount.
  auto throughMount = Planner({}, {"root"});
  FTree.WriteFile("master/2024/b.bin", "b");
  FTree.WriteFile("other/b.bin", "b");
  // Here the file is listed by its real path, while the reference folder was named through the
  // mount.
  EXPECT_EQ(Marks(*throughMount, Group({"other/b.bin", "master/2024/b.bin"})),
            (std::vector<TKeepMark>{kmExtraCopy, kmReference}));
}

TEST_F(KeepPlannerTest, FoldersThatCannotBeUsedAreRefused) {
  FTree.WriteFile("file.txt", "x");
  const struct {
    std::vector<std::string> Chain;
    std::vector<std::string> References;
    std::string Says;
  } cases[] = {
      {{},
       {FTree.Path("missing")},
       "reference folder " + FTree.Path("missing") + ": No such file or directory"},
      {{},
       {FTree.Path("file.txt")},
       "reference folder " + FTree.Path("file.txt") + ": not a folder"},
      {{}, {""}, "reference folder : No such file or directory"},
      {{"newest", "in:" + FTree.Path("missing")},
       {},
       "rule in:" + FTree.Path("missing") + ": No such file or directory"},
  };
  // Parsing accepts every chain, because folders are checked only when Create runs. The message
  // carries the system error text or "not a folder", and a rule's message begins with "rule in:".
  // An empty reference path is reported as missing.
  for (const auto& [chainTexts, references, says] : cases) {
    SCOPED_TRACE(says);
    TKeepRuleChain chain;
    std::string error;
    ASSERT_TRUE(ParseKeepRuleChain(chainTexts, chain, error));
    EXPECT_EQ(TKeepPlanner::Create(chain, references, error), nullptr);
    EXPECT_EQ(error, says);
  }
}

}  // namespace
}  // namespace brindle
