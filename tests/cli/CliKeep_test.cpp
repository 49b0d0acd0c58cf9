// brindle-cli's --keep and --reference: which files the plan keeps, what JSON and the closing
// line say of it, and that actions touch only the files not kept.

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "cli/CliTestSupport.h"
#include "support/PlatformTree.h"
#include "support/TestEnvironment.h"

namespace {

namespace fs = std::filesystem;
using brindle::test::Joined;
using brindle::test::ReadAll;
using brindle::test::TRun;
using nlohmann::json;

// Adds to the shared fixture two readers of a run's output: the keep flag of each listed file, and
// the closing summary line of standard error.
class CliKeepTest : public brindle::test::TCliTest {
 protected:
  // Path -> "keep" of every file of the JSON output.
  static std::map<std::string, bool> KeepOfEachFile(const TRun& run) {
    // Keying by path makes the comparison independent of the order in which the search lists
    // files. A path listed twice would keep only its last flag.
    std::map<std::string, bool> keep;
    const json document = json::parse(run.Out);
    for (const json& group : document["groups"]) {
      for (const json& file : group["files"]) keep[file["path"]] = file["keep"];
    }
    return keep;
  }

  // Trace for "a\nb\n": end is 3, rfind from 2 finds the newline at 1, and substr(2, 1) gives "b".
  // Without any newline, start is npos and start + 1 wraps to 0, so the whole text is returned;
  // empty text gives "".
  static std::string LastLine(const std::string& text) {
    const std::size_t end = text.size() - (text.ends_with('\n') ? 1 : 0);
    const std::size_t start = text.rfind('\n', end == 0 ? 0 : end - 1);
    return text.substr(start == std::string::npos ? 0 : start + 1, end - (start + 1));
  }
};

// Three files with the same 7 bytes and different modification times, so "newest" has exactly one
// answer.
TEST_F(CliKeepTest, TheRuleChainChoosesTheFileKeptAndOnlyTheOthersAreActedOn) {
  Write("tree/old/a.bin", "payload");
  Write("tree/new/a.bin", "payload");
  Write("tree/mid/a.bin", "payload");
  Tree.SetTimes("tree/old/a.bin", 1577836800, 1577836800);  // 2020
  Tree.SetTimes("tree/new/a.bin", 1704067200, 1704067200);  // 2024
  Tree.SetTimes("tree/mid/a.bin", 1640995200, 1640995200);  // 2022

  // Without --keep: the search's first file, whichever that is.
  TRun run = Run({"--json", "--masks", "*.bin", Root()});
  ASSERT_EQ(run.Status, 0) << run.Err;
  const json plain = json::parse(run.Out);
  ASSERT_EQ(plain["groups"].size(), 1u);
  // With no rule, only the first file of the group is kept, whatever its path.
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(plain["groups"][0]["files"][i]["keep"], i == 0);

  run = Run({"--json", "--masks", "*.bin", "--keep", "newest", Root()});
  ASSERT_EQ(run.Status, 0) << run.Err;
  EXPECT_EQ(KeepOfEachFile(run), (std::map<std::string, bool>{{Root("tree/new/a.bin"), true},
                                                              {Root("tree/mid/a.bin"), false},
                                                              {Root("tree/old/a.bin"), false}}));
  const json summary = json::parse(run.Out)["summary"];
  // Two copies beyond the kept one: 2 × 7 bytes = 14.
  EXPECT_EQ(summary["extra_copies"], 2);
  EXPECT_EQ(summary["extra_bytes"], 14);

  // A chain, in order: the folder first, then the time.
  run = Run(
      {"--json", "--masks", "*.bin", "--keep", "in:" + Root("tree/old"), "--keep=newest", Root()});
  ASSERT_EQ(run.Status, 0) << run.Err;
  // The in: rule comes first in the chain and picks the oldest file, so "newest" after it never
  // gets to decide.
  EXPECT_TRUE(KeepOfEachFile(run)[Root("tree/old/a.bin")]);

  // The dry run names on standard error the two files it would delete and ends with the same
  // summary line that the real run prints.
  run = Run({"--masks", "*.bin", "--keep", "newest", "--delete", "--dry-run", Root()});
  ASSERT_EQ(run.Status, 0) << run.Err;
  EXPECT_NE(run.Err.find("would delete " + Root("tree/old/a.bin")), std::string::npos) << run.Err;
  EXPECT_NE(run.Err.find("would delete " + Root("tree/mid/a.bin")), std::string::npos);
  EXPECT_EQ(run.Err.find("would delete " + Root("tree/new/a.bin")), std::string::npos);
  EXPECT_EQ(LastLine(run.Err), "1 groups, 2 extra copies, 14 bytes in extra copies");

  // Without --dry-run the same plan deletes exactly the two files the dry run named, and only
  // those.
  run = Run({"--masks", "*.bin", "--keep", "newest", "--delete", Root()});
  ASSERT_EQ(run.Status, 0) << run.Err;
  EXPECT_TRUE(fs::exists(Root("tree/new/a.bin")));
  EXPECT_FALSE(fs::exists(Root("tree/old/a.bin")));
  EXPECT_FALSE(fs::exists(Root("tree/mid/a.bin")));
  EXPECT_EQ(LastLine(run.Err), "1 groups, 2 extra copies, 14 bytes in extra copies");

  // Nothing left to find: the closing line still comes.
  run = Run({"--masks", "*.bin", Root()});
  // The deletion left no duplicates, so standard error holds nothing but the summary line, all
  // counts zero.
  EXPECT_EQ(run.Err, "0 groups, 0 extra copies, 0 bytes in extra copies\n");
}

// master is not a root, yet its files are searched and are always kept, even when a group holds
// two of them; only downloads can lose files.
TEST_F(CliKeepTest, AReferenceFolderOutsideTheRootsIsSearchedAndOnlyKept) {
  Write("master/photo.jpg", "photo");
  Write("master/in-master-twice.jpg", "twice");
  Write("master/sub/in-master-twice.jpg", "twice");
  Write("downloads/photo.jpg", "photo");
  Write("downloads/photo (1).jpg", "photo");
  Write("downloads/x.jpg", "other");
  Write("downloads/y.jpg", "other");
  // The link lets the reference folder be named through a symbolic link, with a trailing slash,
  // and repeated along with its own subfolder; each way must yield the same plan.
  Tree.SymLink(Root("master"), "link");
  const std::map<std::string, bool> expected = {
      {Root("master/photo.jpg"), true},
      {Root("master/in-master-twice.jpg"), true},
      {Root("master/sub/in-master-twice.jpg"), true},
      {Root("downloads/photo.jpg"), false},
      {Root("downloads/photo (1).jpg"), false},
      {Root("downloads/x.jpg"), true},  // shortest-path, then the smaller path
      {Root("downloads/y.jpg"), false},
  };
  for (const auto& references :
       std::vector<std::vector<std::string>>{{"--reference", Root("master")},
                                             {"--reference", Root("link") + "/"},
                                             {"--reference", Root("link"), "--reference",
                                              Root("master/sub"), "--reference", Root("master")}}) {
    SCOPED_TRACE(Joined(references));
    std::vector<std::string> args = {"--json", "--masks", "*.jpg", "--keep", "shortest-path"};
    args.insert(args.end(), references.begin(), references.end());
    args.push_back(Root("downloads"));
    const TRun run = Run(args);
    ASSERT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(KeepOfEachFile(run), expected);
    const json summary = json::parse(run.Out)["summary"];
    // Three groups: the photo (one master copy, two in downloads), the file twice inside master
    // (both kept, no extra), and x/y. The 3 extra copies are the two downloaded photos and y.
    EXPECT_EQ(summary["groups"], 3);
    EXPECT_EQ(summary["extra_copies"], 3);
  }

  const TRun run = Run({"--masks", "*.jpg", "--reference", Root("master"), "--trash", "--dry-run",
                        Root("downloads")});
  ASSERT_EQ(run.Status, 0) << run.Err;
  // Nothing under master is ever offered to the trash.
  EXPECT_EQ(run.Err.find("would trash " + Root("master")), std::string::npos) << run.Err;
  const TRun deleted =
      Run({"--masks", "*.jpg", "--reference", Root("master"), "--delete", Root("downloads")});
  ASSERT_EQ(deleted.Status, 0) << deleted.Err;
  // Three extra copies of 5 bytes each give 15 bytes.
  EXPECT_EQ(LastLine(deleted.Err), "3 groups, 3 extra copies, 15 bytes in extra copies");
  EXPECT_FALSE(fs::exists(Root("downloads/photo.jpg")));
  EXPECT_FALSE(fs::exists(Root("downloads/photo (1).jpg")));
  // The sum of two bools counts survivors: exactly one of x and y is left.
  EXPECT_EQ(fs::exists(Root("downloads/x.jpg")) + fs::exists(Root("downloads/y.jpg")), 1);
  for (const char* inside :
       {"master/photo.jpg", "master/in-master-twice.jpg", "master/sub/in-master-twice.jpg"})
    EXPECT_TRUE(fs::exists(Root(inside))) << inside;
}

TEST_F(CliKeepTest, AHardLinkOfAReferenceFileStaysKept) {
  Write("master/a.bin", "payload");
  // downloads/a.bin and master/a.bin are one file under two names, so reference status has to
  // follow the file and not the path the search used.
  Tree.HardLink("master/a.bin", "downloads/a.bin");
  Write("downloads/copy.bin", "payload");
  // The search meets downloads/a.bin first and master/a.bin as its other name; the chain alone
  // would keep the copy.
  const std::vector<std::string> args = {
      "--masks", "*.bin", "--keep", "name:copy*", "--reference", Root("master"), Root("downloads")};
  std::vector<std::string> asJson = args;
  asJson.insert(asJson.begin(), "--json");
  const TRun listed = Run(asJson);
  ASSERT_EQ(listed.Status, 0) << listed.Err;
  // The hard link is kept because it is a reference file. That overrides name:copy*, which on its
  // own would keep copy.bin.
  EXPECT_EQ(KeepOfEachFile(listed),
            (std::map<std::string, bool>{{Root("downloads/a.bin"), true},
                                         {Root("downloads/copy.bin"), false}}));
  std::vector<std::string> remove = args;
  remove.insert(remove.begin(), "--delete");
  const TRun run = Run(remove);
  ASSERT_EQ(run.Status, 0) << run.Err;
  // The delete spares the linked name, which also leaves master/a.bin intact, and removes only the
  // real copy.
  EXPECT_TRUE(fs::exists(Root("downloads/a.bin")));
  EXPECT_FALSE(fs::exists(Root("downloads/copy.bin")));
}

TEST_F(CliKeepTest, AReferenceSubfolderMountedAsARootStaysKept) {
  if (!brindle::test::CanMount()) GTEST_SKIP() << "bind mounts need root";
  Write("master/2024/a.bin", "payload");
  Write("workspace/a.bin", "payload");
  Tree.MakeDir("view");
  const brindle::test::TBindMount bind(Root("master/2024"), Root("view"));
  ASSERT_TRUE(bind.Mounted());
  // The root through the mount comes first, so the search lists the file under that name
  // only; the chain alone would keep the longer path in workspace.
  const TRun run = Run({"--masks", "*.bin", "--keep", "longest-path", "--reference", Root("master"),
                        "--delete", Root("view"), Root("workspace")});
  ASSERT_EQ(run.Status, 0) << run.Err;
  // Reached only as view/a.bin, the file under master/2024 still counts as a reference and
  // survives, although longest-path would favour the workspace copy.
  EXPECT_TRUE(fs::exists(Root("master/2024/a.bin")));
  EXPECT_FALSE(fs::exists(Root("workspace/a.bin")));
}

// Each bad rule or reference folder must be refused before any search, even with --delete in the
// arguments.
TEST_F(CliKeepTest, BadRulesAndFoldersAreUsageErrorsAndTouchNothing) {
  Write("tree/a/one.bin", "same");
  Write("tree/b/two.bin", "same");
  Write("file.txt", "x");
  const std::vector<std::vector<std::string>> cases{
      {"--keep", "latest"},
      {"--keep", "name:[ab"},
      {"--keep", "name:"},
      {"--keep", "newest:now"},
      {"--keep"},
      {"--keep", "in:" + Root("missing")},
      {"--keep", "newest", "--keep", "in:" + Root("file.txt")},
      {"--reference", Root("missing")},
      {"--reference", Root("file.txt")},
      {"--reference", ""},
      {"--reference"},
  };
  for (const auto& options : cases) {
    SCOPED_TRACE(Joined(options));
    std::vector<std::string> args = {"--masks", "*.bin", "--delete"};
    args.insert(args.end(), options.begin(), options.end());
    // A lone option gets no root, so it is the last argument and must be refused for lacking its
    // value.
    if (options.size() > 1) args.push_back(Root());
    const TRun run = Run(args);
    EXPECT_EQ(run.Status, 2);
    // rfind at position 0 matches only a prefix, so the message must begin with the program name.
    EXPECT_EQ(run.Err.rfind("brindle-cli: ", 0), 0u) << run.Err;
    EXPECT_EQ(run.Out, "");
  }
  // Both files hold the same bytes, so any case that got past the checks with --delete would have
  // removed one.
  EXPECT_EQ(ReadAll(Root("tree/a/one.bin")), "same");
  EXPECT_EQ(ReadAll(Root("tree/b/two.bin")), "same");
  // The messages name the unknown rule and carry the system's reason for a folder that does not
  // exist.
  EXPECT_NE(Run({"--keep", "latest", Root()}).Err.find("unknown rule 'latest'"), std::string::npos);
  EXPECT_NE(Run({"--reference", Root("missing"), Root()}).Err.find("No such file or directory"),
            std::string::npos);
}

}  // namespace
