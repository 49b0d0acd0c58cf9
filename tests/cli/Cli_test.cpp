// End-to-end tests of brindle-cli: the built program is run on temporary trees.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/TempTree.h"

namespace {

namespace fs = std::filesystem;

struct TRun {
  int Status = -1;
  std::string Out;
  std::string Err;
};

std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class CliTest : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directories(Top / "out"); }

  fs::path Write(const fs::path& relative, const std::string& content) {
    return Tree.WriteFile(relative.string(), content);
  }

  TRun Run(const std::vector<std::string>& args) {
    std::string command = Quote(BRINDLE_CLI_PATH);
    for (const auto& arg : args) command += " " + Quote(arg);
    command += " >" + Quote((Top / "out/stdout").string()) + " 2>" +
               Quote((Top / "out/stderr").string()) + " </dev/null";
    TRun run;
    const int status = std::system(command.c_str());
    run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.Out = ReadAll(Top / "out/stdout");
    run.Err = ReadAll(Top / "out/stderr");
    return run;
  }

  std::string Root(const std::string& relative = "tree") { return (Top / relative).string(); }

  brindle::test::TTempTree Tree;
  const fs::path Top = Tree.Root();
};

TEST_F(CliTest, UsageErrorsExitWithTwo) {
  const std::vector<std::vector<std::string>> cases{
      {"--bogus", "x"},
      {"--masks", "", Root()},
      {"--masks", "*.mp3;;*.wav", Root()},
      {"--masks", "mp3", Root()},
      {"--criteria", "colour", Root()},
      {"--criteria", "", Root()},
      {"--types", "pictures", Root()},
      {"--size", ">12X", Root()},
      {"--modified", "2024-13-01..", Root()},
      {"--delete", "--trash", Root()},
      {"--dry-run", Root()},
      {"--move-to", Root("nowhere"), Root()},
      {"--options", (Top / "missing.dat").string(), Root()},
      {},
  };
  for (const auto& args : cases) {
    std::string joined;
    for (const auto& arg : args) joined += arg + " ";
    SCOPED_TRACE(joined);
    const TRun run = Run(args);
    EXPECT_EQ(run.Status, 2);
    EXPECT_NE(run.Err.find("brindle-cli: "), std::string::npos);
  }
  const TRun help = Run({"--help"});
  EXPECT_EQ(help.Status, 0);
  EXPECT_NE(help.Out.find("Usage: brindle-cli"), std::string::npos);
}

TEST_F(CliTest, PrintsGroupsAsTextAndJson) {
  Write("tree/a/song.mp3", "same bytes");
  Write("tree/b/copy.mp3", "same bytes");
  Write("tree/b/other.mp3", "different!");
  Write("tree/c/x.txt", "");
  const std::string odd = std::string("tree/b/caf") + '\xE9' + ".mp3";  // not UTF-8
  Write(odd, "same bytes");

  const TRun text = Run({"--masks", "*.mp3;*.txt", Root()});
  ASSERT_EQ(text.Status, 0) << text.Err;
  EXPECT_NE(text.Out.find((Top / "tree/a/song.mp3").string() + "\n"), std::string::npos);
  EXPECT_NE(text.Out.find((Top / "tree/b/copy.mp3").string() + "\n"), std::string::npos);
  EXPECT_NE(text.Out.find((Top / odd).string() + "\n"), std::string::npos);
  EXPECT_EQ(text.Out.find("other.mp3"), std::string::npos);

  const TRun json = Run({"--json", "--masks", "*.mp3", Root()});
  ASSERT_EQ(json.Status, 0) << json.Err;
  EXPECT_NE(json.Out.find("\"extension\": \"mp3\""), std::string::npos);
  EXPECT_NE(json.Out.find("caf\\udce9.mp3"), std::string::npos);
  EXPECT_NE(json.Out.find("\"size\": 10"), std::string::npos);
  EXPECT_NE(json.Out.find("\"groups\": 1"), std::string::npos);
  EXPECT_NE(json.Out.find("\"extra_copies\": 2"), std::string::npos);
}

TEST_F(CliTest, RootsThatCannotBeSearchedAreReported) {
  Write("tree/a.dat", "12345");
  Write("tree/inner/b.dat", "12345");
  Write("file.dat", "x");
  // Only bad roots: exit 1.
  TRun run = Run({"--masks", "*.dat", Root("missing"), (Top / "file.dat").string()});
  EXPECT_EQ(run.Status, 1);
  EXPECT_NE(run.Err.find("cannot search"), std::string::npos);
  // A bad root next to good ones, a root twice, a root inside another: each file once.
  run = Run({"--masks", "*.dat", Root(), Root("missing"), Root(), Root("tree/inner")});
  EXPECT_EQ(run.Status, 0) << run.Err;
  const std::string first = (Top / "tree/a.dat").string() + "\n";
  const std::string second = (Top / "tree/inner/b.dat").string() + "\n";
  EXPECT_TRUE(run.Out == first + second || run.Out == second + first) << run.Out;
  EXPECT_NE(run.Err.find("given twice"), std::string::npos);
  EXPECT_NE(run.Err.find("lies inside"), std::string::npos);
}

TEST_F(CliTest, DeleteKeepsTheFirstFileOfEachGroup) {
  Write("tree/1/a.bin", "payload");
  Write("tree/2/a.bin", "payload");
  Write("tree/3/a.bin", "payload");
  TRun run = Run({"--masks", "*.bin", "--delete", "--dry-run", Root()});
  ASSERT_EQ(run.Status, 0) << run.Err;
  EXPECT_NE(run.Err.find("would delete"), std::string::npos);
  EXPECT_TRUE(fs::exists(Top / "tree/2/a.bin"));
  EXPECT_TRUE(fs::exists(Top / "tree/3/a.bin"));

  run = Run({"--masks", "*.bin", "--delete", Root()});
  ASSERT_EQ(run.Status, 0) << run.Err;
  int left = 0;
  for (const char* dir : {"1", "2", "3"}) left += fs::exists(Top / "tree" / dir / "a.bin");
  EXPECT_EQ(left, 1);
}

TEST_F(CliTest, MoveToGivesCollidingNamesANumber) {
  Write("tree/x/a.bin", "payload");
  Write("tree/y/a.bin", "payload");
  Write("tree/z/a.bin", "payload");
  Write("dest/a.bin", "already here");
  const TRun run = Run({"--masks", "*.bin", "--move-to", (Top / "dest").string(), Root()});
  ASSERT_EQ(run.Status, 0) << run.Err;
  EXPECT_EQ(ReadAll(Top / "dest/a.bin"), "already here");
  EXPECT_EQ(ReadAll(Top / "dest/a_1.bin"), "payload");
  EXPECT_EQ(ReadAll(Top / "dest/a_2.bin"), "payload");
}

TEST_F(CliTest, CriteriaAndFiltersReachTheSearch) {
  Write("tree/p/same.txt", "one");
  Write("tree/q/same.txt", "two, longer");
  Write("tree/r/big1.log", std::string(3000, 'a'));
  Write("tree/r/big2.log", std::string(3000, 'a'));
  Write("tree/r/small1.log", "aa");
  Write("tree/r/small2.log", "aa");
  TRun run = Run({"--criteria", "name", "--masks", "*.txt", Root()});
  ASSERT_EQ(run.Status, 0) << run.Err;
  EXPECT_NE(run.Out.find("same.txt"), std::string::npos);
  run = Run({"--criteria", "content", "--masks", "*.txt", Root()});
  EXPECT_EQ(run.Out, "");
  run = Run({"--masks", "*.log", "--size", ">2K", Root()});
  ASSERT_EQ(run.Status, 0) << run.Err;
  EXPECT_NE(run.Out.find("big1.log"), std::string::npos);
  EXPECT_EQ(run.Out.find("small1.log"), std::string::npos);
}

}  // namespace
