// The rule chain on small groups held in memory: which file each chain keeps, and the text
// forms of the rules. Reference folders and "in:" rules on real folders: KeepPlanner_test.cpp.

#include "search/KeepRules.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "search/KeepPlanner.h"

namespace brindle {
namespace {

// One group member held in memory. The time is in seconds in the tables and is turned into
// nanoseconds before use.
struct TMemoryFile {
  std::string Path;
  std::int64_t ModifiedNs = 0;
};

// The path of the file the chain keeps, and checks on the way that exactly one is kept.
std::string KeptPath(const std::vector<std::string>& chainTexts,
                     const std::vector<TMemoryFile>& members) {
  TKeepRuleChain chain;
  std::string error;
  EXPECT_TRUE(ParseKeepRuleChain(chainTexts, chain, error)) << error;
  // There are no reference folders, so only the chain decides, and exactly one file should be
  // marked kmKept.
  std::unique_ptr<TKeepPlanner> planner = TKeepPlanner::Create(chain, {}, error);
  EXPECT_NE(planner, nullptr) << error;
  if (planner == nullptr) return {};
  TDuplicateGroup group;
  for (const TMemoryFile& member : members) {
    auto file = std::make_unique<TFileProperties>();
    file->FilePath = member.Path;
    // All members share size 10, so only path and time differ.
    file->FileSize = 10;
    file->FileIdentity.ModifiedNs = member.ModifiedNs;
    group.Files.push_back(std::move(file));
  }
  std::vector<TKeepMark> marks;
  planner->PlanGroup(group, marks);
  EXPECT_EQ(marks.size(), members.size());
  EXPECT_EQ(std::count(marks.begin(), marks.end(), TKeepMark::kmKept), 1);
  const auto kept = std::find(marks.begin(), marks.end(), TKeepMark::kmKept);
  // Returns an empty string when no file was kept, which then fails the comparison in the caller.
  return kept == marks.end() ? "" : members[static_cast<std::size_t>(kept - marks.begin())].Path;
}

TEST(KeepRulesTest, EachChainKeepsOneFileWhateverTheOrder) {
  // Times in seconds; the search lists the files in this order.
  const std::vector<TMemoryFile> photos = {
      {"/home/me/Downloads/IMG_1.jpg", 300},
      {"/data/photos/2024/IMG_1.jpg", 100},
      {"/data/b/IMG_1 (copy).jpg", 300},
      {"/x/IMG_1.JPG", 200},
  };
  // All times are equal, and the paths have equal length and depth, so only the path text can
  // break the tie, and /b/a.txt sorts first.
  const std::vector<TMemoryFile> sameTimes = {{"/z/a.txt", 5}, {"/b/a.txt", 5}, {"/y/a.txt", 5}};
  const struct {
    const char* Name;
    std::vector<std::string> Chain;
    const std::vector<TMemoryFile>& Files;
    std::string Kept;
  } cases[] = {
      {"no rule: the search's first", {}, photos, "/home/me/Downloads/IMG_1.jpg"},
      {"first", {"first"}, photos, "/home/me/Downloads/IMG_1.jpg"},
      {"newest, a tie: the smaller path", {"newest"}, photos, "/data/b/IMG_1 (copy).jpg"},
      {"oldest", {"oldest"}, photos, "/data/photos/2024/IMG_1.jpg"},
      {"newest, then the search's first",
       {"newest", "first"},
       photos,
       "/home/me/Downloads/IMG_1.jpg"},
      {"shortest-path", {"shortest-path"}, photos, "/x/IMG_1.JPG"},
      {"longest-path", {"longest-path"}, photos, "/home/me/Downloads/IMG_1.jpg"},
      {"shallowest", {"shallowest"}, photos, "/x/IMG_1.JPG"},
      {"deepest, a tie", {"deepest"}, photos, "/data/photos/2024/IMG_1.jpg"},
      {"name is case-sensitive", {"name:*.JPG"}, photos, "/x/IMG_1.JPG"},
      {"name with a bracket",
       {"name:IMG_[0-9].jpg", "newest"},
       photos,
       "/home/me/Downloads/IMG_1.jpg"},
      {"name matching none leaves all", {"name:*.png"}, photos, "/data/b/IMG_1 (copy).jpg"},
      {"name matching none, then a rule",
       {"name:*.png", "oldest"},
       photos,
       "/data/photos/2024/IMG_1.jpg"},
      {"name then shortest", {"name:*copy*", "shortest-path"}, photos, "/data/b/IMG_1 (copy).jpg"},
      {"name with a space and brackets",
       {"name:*([c]opy).jpg"},
       photos,
       "/data/b/IMG_1 (copy).jpg"},
      {"equal times: the smallest path", {"newest"}, sameTimes, "/b/a.txt"},
      {"equal times and lengths", {"oldest", "shortest-path", "shallowest"}, sameTimes, "/b/a.txt"},
      {"a rule after one file is left changes nothing",
       {"oldest", "longest-path"},
       photos,
       "/data/photos/2024/IMG_1.jpg"},
  };
  // Worked lengths: the Downloads path has 28 characters, photos/2024 has 27, the (copy) path 24
  // and /x 12. So /x is shortest and Downloads longest. Downloads and photos/2024 both have four
  // separators, a depth tie that /data wins over /home by byte order. newest ties Downloads and
  // (copy) at 300 s, and /data/b wins the same way.
  for (const auto& test : cases) {
    SCOPED_TRACE(test.Name);
    std::vector<TMemoryFile> files = test.Files;
    // Converts seconds to nanoseconds, the unit ModifiedNs holds.
    for (TMemoryFile& file : files) file.ModifiedNs *= 1000000000;
    EXPECT_EQ(KeptPath(test.Chain, files), test.Kept);
    // Without "first" the listing order never matters.
    if (std::find(test.Chain.begin(), test.Chain.end(), "first") != test.Chain.end() ||
        test.Chain.empty())
      continue;
    // Reversing and then rotating by one step give two more listings, and the kept path must not
    // move. Chains with first, and the empty chain (which keeps the first listed file), were
    // skipped above because listing order is what they use.
    std::reverse(files.begin(), files.end());
    EXPECT_EQ(KeptPath(test.Chain, files), test.Kept) << "reversed";
    std::rotate(files.begin(), files.begin() + 1, files.end());
    EXPECT_EQ(KeptPath(test.Chain, files), test.Kept) << "rotated";
  }
}

TEST(KeepRulesTest, TextsParseAndReadBack) {
  const struct {
    const char* Text;
    TKeepRuleKind Kind;
    const char* Argument;
  } good[] = {
      {"first", TKeepRuleKind::krFirst, ""},
      {"newest", TKeepRuleKind::krNewest, ""},
      {"oldest", TKeepRuleKind::krOldest, ""},
      {"shortest-path", TKeepRuleKind::krShortestPath, ""},
      {"longest-path", TKeepRuleKind::krLongestPath, ""},
      {"shallowest", TKeepRuleKind::krShallowest, ""},
      {"deepest", TKeepRuleKind::krDeepest, ""},
      {"name:*.jpg", TKeepRuleKind::krName, "*.jpg"},
      {"name:a:b", TKeepRuleKind::krName, "a:b"},
      {"name:[]x]*", TKeepRuleKind::krName, "[]x]*"},
      {"name:[!]x]", TKeepRuleKind::krName, "[!]x]"},
      {"name:[[:digit:]]*", TKeepRuleKind::krName, "[[:digit:]]*"},
      {"name:\\[literal", TKeepRuleKind::krName, "\\[literal"},
      {"name:[\\]]", TKeepRuleKind::krName, "[\\]]"},
      {"in:/data/photos/", TKeepRuleKind::krInFolder, "/data/photos/"},
      {"in:relative dir", TKeepRuleKind::krInFolder, "relative dir"},
  };
  // Each text must parse to its kind and argument and print back byte for byte. name: keeps
  // everything after the first colon, so a:b stays whole. A leading ], [!], a POSIX class and
  // backslash escapes all pass.
  for (const auto& [text, kind, argument] : good) {
    SCOPED_TRACE(text);
    TKeepRule rule;
    std::string error;
    ASSERT_TRUE(ParseKeepRule(text, rule, error)) << error;
    EXPECT_EQ(rule.Kind, kind);
    EXPECT_EQ(rule.Argument, argument);
    EXPECT_EQ(KeepRuleText(rule), text);
  }

  const struct {
    const char* Text;
    const char* Says;
  } bad[] = {
      {"", "unknown rule ''"},
      {"latest", "unknown rule 'latest' (rules: first, newest"},
      {"Newest", "unknown rule 'Newest'"},
      {"newest:x", "takes nothing after it"},
      {"first:", "takes nothing after it"},
      {"name", "needs a pattern"},
      {"name:", "needs a pattern"},
      {"in:", "needs a folder"},
      {"name:[abc", "unclosed '['"},
      {"name:*.[jJ][pP", "unclosed '['"},
      {"name:[]", "unclosed '['"},
      {"name:[[:alpha:]", "unclosed '['"},
      {"name:[[:alpha]", "unclosed '['"},
      {"name:x\\", "lone '\\'"},
  };
  // Errors are matched as substrings. name:[] counts as unclosed because a ] right after [ belongs
  // to the set.
  for (const auto& [text, says] : bad) {
    SCOPED_TRACE(text);
    // Preset to a different rule, so the check below can see that a failed parse leaves the rule
    // untouched.
    TKeepRule rule{TKeepRuleKind::krDeepest, "untouched"};
    std::string error;
    EXPECT_FALSE(ParseKeepRule(text, rule, error));
    EXPECT_NE(error.find(says), std::string::npos) << error;
    EXPECT_EQ(rule.Argument, "untouched");
  }

  TKeepRuleChain chain;
  std::string error;
  ASSERT_TRUE(ParseKeepRuleChain({"in:/a", "newest", "name:*.x"}, chain, error));
  EXPECT_EQ(KeepRuleChainTexts(chain), (std::vector<std::string>{"in:/a", "newest", "name:*.x"}));
  // A chain with a bad rule fails and names that rule, while the chain from the earlier successful
  // parse keeps its three rules.
  EXPECT_FALSE(ParseKeepRuleChain({"newest", "bogus"}, chain, error));
  EXPECT_NE(error.find("'bogus'"), std::string::npos);
  EXPECT_EQ(chain.Rules.size(), 3u);
}

}  // namespace
}  // namespace brindle
