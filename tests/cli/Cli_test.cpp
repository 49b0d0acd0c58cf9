// Tests of brindle-cli, called in-process through RunCli on temporary trees, so that they run
// under the sanitizers like the engine's own tests.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "cli/CliOutput.h"
#include "cli/CliRunner.h"
#include "cli/CliTestSupport.h"
#include "options/DuplicateRemoveOptions.h"

namespace {

namespace fs = std::filesystem;
using brindle::TSkipKind;
using brindle::TSkipTally;
using nlohmann::json;

using brindle::test::Joined;
using brindle::test::ReadAll;
using brindle::test::TMemoryStream;
using brindle::test::TRun;
using CliTest = brindle::test::TCliTest;

// Every case must end with status 2 and the program prefix on standard error, and none may change
// the tree.
TEST_F(CliTest, UsageErrorsExitWithTwoAndTouchNothing) {
  // Equal size, different bytes: only a content comparison tells them apart.
  Write("tree/a/one.bin", "12345");
  Write("tree/b/two.bin", "54321");
  // "=9223372036854775808" is 2^63 written in bytes and the K case is far beyond it; both must be
  // refused as too large. The empty list is a run with no arguments at all.
  const std::vector<std::vector<std::string>> cases{
      {"--bogus", "x"},
      {"--masks", "", Root()},
      {"--masks", "*.mp3;;*.wav", Root()},
      {"--masks", "mp3", Root()},
      {"--criteria", "colour", Root()},
      {"--criteria", "", Root()},
      {"--types", "pictures", Root()},
      {"--size", ">12X", Root()},
      {"--size", ">", Root()},
      {"--size", ">8589934592G", Root()},  // 2^63 bytes: one more than a signed 64-bit size
      {"--size", "=9223372036854775808", Root()},
      {"--size", "<99999999999999999999999K", Root()},
      {"--modified", "2024-13-01..", Root()},
      {"--json", "--json", Root()},
      {"--json=yes", Root()},
      {"--progress", "--no-progress", Root()},
      {"--delete", "--trash", Root()},
      {"--dry-run", Root()},
      {"--move-to", Root("nowhere"), Root()},
      {"--options", Root("missing.dat"), Root()},
      // Actions only on proven copies: name or size alone is refused, dry run included.
      {"--criteria", "size", "--masks", "*.bin", "--delete", Root()},
      {"--criteria", "name,size", "--masks", "*.bin", "--trash", Root()},
      {"--criteria=size", "--masks", "*.bin", "--move-to", Root("tree/a"), "--dry-run", Root()},
      {"--link", "soft", Root()},
      {"--link", "hard", "--delete", Root()},
      {"--criteria", "size", "--masks", "*.bin", "--link", "shared", Root()},
      {},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(Joined(args));
    const TRun run = Run(args);
    EXPECT_EQ(run.Status, 2);
    EXPECT_NE(run.Err.find("brindle-cli: "), std::string::npos);
  }
  // Unchanged contents show that no case, including the action cases, deleted or moved anything.
  EXPECT_EQ(ReadAll(Root("tree/a/one.bin")), "12345");
  EXPECT_EQ(ReadAll(Root("tree/b/two.bin")), "54321");
  // Refusing an action on size-only matches must tell the user what to add.
  const TRun refused = Run({"--criteria", "size", "--masks", "*.bin", "--delete", Root()});
  EXPECT_NE(refused.Err.find("add content to the criteria"), std::string::npos) << refused.Err;

  // --help is not an error: status 0, text on standard output, including the interrupt status and
  // the note on shared links.
  const TRun help = Run({"--help"});
  EXPECT_EQ(help.Status, 0);
  EXPECT_NE(help.Out.find("Usage: brindle-cli"), std::string::npos);
  EXPECT_NE(help.Out.find("130 interrupted"), std::string::npos);
  EXPECT_NE(help.Out.find("one owner, one mode and one set of times"), std::string::npos);
}

// Three runs share a private cache folder. The --no-cache run writes no database, the first cached
// run creates it, and the second reads it; all three must print the same groups.
TEST_F(CliTest, ASecondSearchThroughTheCacheFindsTheSameGroups) {
  const std::string folder = Tree.MakeDir("own-cache");
  // The variable is restored right after the runs, before any check, so a failed expectation
  // cannot leave it pointing into this test's folder.
  const std::string shared = std::getenv("XDG_CACHE_HOME");
  ::setenv("XDG_CACHE_HOME", folder.c_str(), 1);
  Write("tree/a.bin", std::string(20000, 'a'));
  Write("tree/b.bin", std::string(20000, 'a'));
  // c.bin matches a and b in size and differs only in its last byte, so only a full content
  // comparison can rule it out.
  Write("tree/c.bin", std::string(19999, 'a') + "c");
  TRun off = Run({"--masks", "*.bin", "--no-cache", Root()});
  EXPECT_FALSE(fs::exists(folder + "/brindle/cache.db"));
  TRun first = Run({"--masks", "*.bin", Root()});
  EXPECT_TRUE(fs::exists(folder + "/brindle/cache.db"));
  TRun second = Run({"--masks", "*.bin", Root()});
  ::setenv("XDG_CACHE_HOME", shared.c_str(), 1);
  EXPECT_EQ(off.Status, 0);
  EXPECT_EQ(first.Out, off.Out);
  EXPECT_EQ(second.Out, off.Out);
  EXPECT_NE(off.Out.find("a.bin"), std::string::npos) << off.Out;
  EXPECT_EQ(off.Out.find("c.bin"), std::string::npos) << off.Out;
}

TEST_F(CliTest, PrintsGroupsAsText) {
  Write("tree/a/song.mp3", "same bytes");
  Write("tree/b/copy.mp3", "same bytes");
  Write("tree/b/other.mp3", "different!");
  Write("tree/c/x.txt", "");
  const std::string odd = std::string("tree/b/caf") + '\xE9' + ".mp3";  // not UTF-8
  Write(odd, "same bytes");

  // Text output lists one path per line, and paths are printed as raw bytes even when they are not
  // UTF-8.
  const TRun text = Run({"--masks", "*.mp3;*.txt", Root()});
  ASSERT_EQ(text.Status, 0) << text.Err;
  EXPECT_NE(text.Out.find(Root("tree/a/song.mp3") + "\n"), std::string::npos);
  EXPECT_NE(text.Out.find(Root("tree/b/copy.mp3") + "\n"), std::string::npos);
  EXPECT_NE(text.Out.find(Root(odd) + "\n"), std::string::npos);  // bytes as they are
  // other.mp3 has the same 10-byte size as the group but different bytes, so it must not be
  // listed.
  EXPECT_EQ(text.Out.find("other.mp3"), std::string::npos);
}

// As main runs it: the process ends right after the search, with everything printed and
// flushed, and with the status RunCli would have returned.
TEST_F(CliTest, EndingTheProcessFlushesEverythingAndKeepsTheStatus) {
  // Each case runs in a forked child, because RunCli with true as its last argument may end the
  // process itself; the parent survives and reads the exit status.
  Write("tree/a/song.mp3", "same bytes");
  Write("tree/b/copy.mp3", "same bytes");
  const std::string outPath = Root("out.txt");
  const std::string errPath = Root("err.txt");
  for (const auto& [args, expected] : std::vector<std::pair<std::vector<std::string>, int>>{
           {{"--masks", "*.mp3", Root("tree")}, 0},
           {{"--masks", "*.mp3", Root("tree"), Root("missing")}, 0},
           {{"--masks", "*.mp3", Root("missing")}, 1}}) {
    SCOPED_TRACE(Joined(args));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      std::FILE* out = std::fopen(outPath.c_str(), "w");
      std::FILE* err = std::fopen(errPath.c_str(), "w");
      const int status = brindle::cli::RunCli(args, out, err, true);
      // Reached only where no search ran to its end.
      std::fclose(out);
      std::fclose(err);
      // A child that returns from RunCli exits 1 only when the status was 1, otherwise 99, so an
      // unexpected return can never pass as 0. The cases: one good root gives 0, a good root plus
      // a missing one still gives 0, and only a missing root gives 1.
      std::_Exit(status == 1 ? 1 : 99);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // WIFEXITED rules out a child killed by a signal before its exit status is read.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), expected);
    if (expected == 0) {
      // The paths in out.txt show that output was flushed before the process ended.
      const std::string out = ReadAll(outPath);
      EXPECT_NE(out.find(Root("tree/a/song.mp3") + "\n"), std::string::npos) << out;
      EXPECT_NE(out.find(Root("tree/b/copy.mp3") + "\n"), std::string::npos) << out;
    }
  }
  // err.txt is rewritten by each child, so this checks the last case, the missing root, whose
  // message must have reached the file.
  EXPECT_NE(ReadAll(errPath).find("brindle-cli: "), std::string::npos);
}

TEST_F(CliTest, JsonIsAcceptedByAStrictParserAndKeepsExactBytes) {
  const std::string latin1 = std::string("caf") + '\xE9' + ".mp3";           // not UTF-8
  const std::string utf8 = "caf\xC3\xA9 \"quoted\"\t.mp3";                   // valid, needs escapes
  const std::string surrogate = std::string("x") + "\xED\xA0\x80" + ".mp3";  // encoded surrogate
  Write("tree/a/song.mp3", "same bytes");
  Write("tree/b/" + latin1, "same bytes");
  Write("tree/b/" + utf8, "same bytes");
  Write("tree/b/" + surrogate, "same bytes");

  const TRun run = Run({"--json", "--masks", "*.mp3", Root(), Root("missing")});
  ASSERT_EQ(run.Status, 0) << run.Err;
  json document;
  // Parsing succeeds only if every string is valid UTF-8, which proves the raw names were made
  // readable.
  ASSERT_NO_THROW(document = json::parse(run.Out)) << run.Out;  // rejects bad UTF-8, lone \udcXX
  ASSERT_EQ(document["groups"].size(), 1u);
  const json& group = document["groups"][0];
  EXPECT_EQ(group["extension"], "mp3");
  EXPECT_EQ(group["content_proven"], true);
  // exact path -> readable form, and whether the exact bytes came in "path_bytes"
  std::map<std::string, std::pair<std::string, bool>> seen;
  for (const json& file : group["files"]) {
    EXPECT_EQ(file["size"], 10);
    const std::string readable = file["path"].get<std::string>();
    std::string exact = readable;
    if (file.contains("path_bytes")) {
      const std::string hex = file["path_bytes"].get<std::string>();
      exact.clear();
      // path_bytes holds the exact bytes in hex, two digits per byte, decoded here back into the
      // real path.
      for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        exact += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    }
    seen[exact] = {readable, file.contains("path_bytes")};
  }
  const std::string base = Root("tree/b/");
  const std::string replacement = "\xEF\xBF\xBD";
  // Valid UTF-8, even with quotes and a tab, comes through in path alone. Invalid bytes become
  // U+FFFD in path, and the exact bytes come in path_bytes. The encoded surrogate's three bytes
  // give three replacement characters.
  const std::map<std::string, std::pair<std::string, bool>> expected{
      {Root("tree/a/song.mp3"), {Root("tree/a/song.mp3"), false}},
      {base + utf8, {base + utf8, false}},
      {base + latin1, {base + "caf" + replacement + ".mp3", true}},
      {base + surrogate, {base + "x" + replacement + replacement + replacement + ".mp3", true}},
  };
  EXPECT_EQ(seen, expected);

  const json& summary = document["summary"];
  EXPECT_EQ(summary["groups"], 1);
  // Four identical files in one group: one kept, three extra copies.
  EXPECT_EQ(summary["extra_copies"], 3);
  // The missing root is reported both as a plain path list and with the system's reason. The
  // status stays 0 because the other root was searched.
  EXPECT_EQ(summary["skipped_roots"], json::array({Root("missing")}));
  ASSERT_EQ(summary["skipped"]["roots"].size(), 1u);
  EXPECT_EQ(summary["skipped"]["roots"][0]["path"], Root("missing"));
  EXPECT_EQ(summary["skipped"]["roots"][0]["reason"], "No such file or directory");
  EXPECT_NE(run.Err.find("passed over 1 root"), std::string::npos) << run.Err;
}

TEST(CliOutputTest, SkipSummaryCountsEveryKindAndListsExamples) {
  TSkipTally skips;
  skips.Add(TSkipKind::skRoot, "/gone", "No such file or directory");
  // Twenty-five folders, five more than the examples kept, so the list must be cut short.
  for (int i = 0; i < 25; ++i)
    skips.Add(TSkipKind::skFolder, "/t/locked" + std::to_string(i), "Permission denied");
  // AddCount records a count without paths, so damaged records appear only in a "not listed" line.
  skips.AddCount(TSkipKind::skDamagedRecord, 3);
  skips.Add(TSkipKind::skVanished, std::string("/t/v") + '\xFF', "no longer there");
  skips.Add(TSkipKind::skChanged, "/t/c", "changed while compared");
  skips.Add(TSkipKind::skUnreadable, "/t/u", "Input/output error");

  TMemoryStream err;
  brindle::cli::PrintSkipsText(err.Get(), skips);
  const std::string text = err.Text();
  EXPECT_NE(text.find("passed over 1 root, 25 folders, 3 damaged file records, 1 file that "
                      "vanished, 1 file that changed while compared, 1 unreadable file:"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("  root /gone: No such file or directory\n"), std::string::npos);
  EXPECT_NE(text.find("  folder /t/locked0: Permission denied\n"), std::string::npos);
  // 25 folders − 20 examples = 5 not listed.
  EXPECT_NE(text.find("  and 5 folders not listed\n"), std::string::npos);
  EXPECT_NE(text.find("  and 3 damaged file records not listed\n"), std::string::npos);
  EXPECT_NE(text.find("  unreadable /t/u: Input/output error\n"), std::string::npos);

  TMemoryStream out;
  brindle::cli::TSearchSummary summary;
  summary.Skips = skips;
  // The JSON summary carries the same tally, even with no groups.
  brindle::cli::PrintGroupsJson(out.Get(), {}, summary);
  const json skipped = json::parse(out.Text())["summary"]["skipped"];
  EXPECT_EQ(skipped["roots"][0]["reason"], "No such file or directory");
  EXPECT_EQ(skipped["folders"], 25);
  EXPECT_EQ(skipped["damaged_records"], 3);
  EXPECT_EQ(skipped["vanished"], 1);
  EXPECT_EQ(skipped["changed"], 1);
  EXPECT_EQ(skipped["unreadable"], 1);
  // Twenty folders kept as examples, and one of each other kind that has a path.
  ASSERT_EQ(skipped["examples"].size(), 23u);
  // Roots are listed apart under "roots", so the examples are the folders at 0 to 19, then the
  // vanished, changed and unreadable files in the order they were added.
  const json& vanished = skipped["examples"][20];
  EXPECT_EQ(vanished["kind"], "vanished");
  // The byte 0xFF is not UTF-8: path shows a replacement character, and path_bytes holds the exact
  // bytes as hex.
  EXPECT_EQ(vanished["path"], "/t/v\xEF\xBF\xBD");
  EXPECT_EQ(vanished["path_bytes"], "2f742f76ff");

  // Nothing passed over: no text at all.
  TMemoryStream quiet;
  // An empty tally prints nothing, not even a heading.
  brindle::cli::PrintSkipsText(quiet.Get(), TSkipTally());
  EXPECT_EQ(quiet.Text(), "");
}

TEST_F(CliTest, RootsThatCannotBeSearchedAreReported) {
  Write("tree/a.dat", "12345");
  Write("tree/inner/b.dat", "12345");
  Write("file.dat", "x");
  // Only bad roots: exit 1.
  TRun run = Run({"--masks", "*.dat", Root("missing"), Root("file.dat")});
  EXPECT_EQ(run.Status, 1);
  EXPECT_NE(run.Err.find("cannot search " + Root("file.dat") + ": not a folder"), std::string::npos)
      << run.Err;
  // A bad root next to good ones, a root twice, a root inside another: each file once.
  run = Run({"--masks", "*.dat", Root(), Root("missing"), Root(), Root("tree/inner")});
  EXPECT_EQ(run.Status, 0) << run.Err;
  const std::string first = Root("tree/a.dat") + "\n";
  const std::string second = Root("tree/inner/b.dat") + "\n";
  // The order of the two files is not fixed, so either order passes.
  EXPECT_TRUE(run.Out == first + second || run.Out == second + first) << run.Out;
  EXPECT_NE(run.Err.find("given twice"), std::string::npos);
  EXPECT_NE(run.Err.find("lies inside"), std::string::npos);
  EXPECT_NE(run.Err.find("  root " + Root("missing") + ": No such file or directory"),
            std::string::npos);
}

TEST_F(CliTest, DeleteKeepsTheFirstFileOfEachGroup) {
  Write("tree/1/a.bin", "payload");
  Write("tree/2/a.bin", "payload");
  Write("tree/3/a.bin", "payload");
  TRun run = Run({"--masks", "*.bin", "--delete", "--dry-run", Root()});
  ASSERT_EQ(run.Status, 0) << run.Err;
  EXPECT_NE(run.Err.find("would delete"), std::string::npos);
  EXPECT_TRUE(fs::exists(Root("tree/2/a.bin")));
  EXPECT_TRUE(fs::exists(Root("tree/3/a.bin")));

  run = Run({"--masks", "*.bin", "--delete", Root()});
  ASSERT_EQ(run.Status, 0) << run.Err;
  int left = 0;
  // Each exists() counts as 0 or 1; deletion must leave exactly one of the three copies.
  for (const char* dir : {"1", "2", "3"}) left += fs::exists(Root("tree/") + dir + "/a.bin");
  EXPECT_EQ(left, 1);
}

// Links keep every path; with --json each file acted on carries its result and reason. The
// temporary folder's filesystem decides whether extents can be shared there: either way the
// answer is per file, and a skip gives status 1.
TEST_F(CliTest, LinksKeepEveryPathAndJsonCarriesEachFilesResult) {
  Write("tree/1/a.bin", "payload");
  Write("tree/2/a.bin", "payload");
  Write("tree/3/a.bin", "payload");
  // The link count tells whether the copies have become one file.
  const auto links = [&](const char* folder) {
    return fs::hard_link_count(Root("tree/") + folder + "/a.bin");
  };
  TRun run = Run({"--masks", "*.bin", "--link", "hard", "--dry-run", Root()});
  ASSERT_EQ(run.Status, 0) << run.Err;
  EXPECT_NE(run.Err.find("would hard-link"), std::string::npos) << run.Err;
  // A dry run must not change any link count.
  EXPECT_EQ(links("1"), 1u);

  // The status is not asserted first, because whether extents can be shared depends on the
  // filesystem; the loop ties it to each file's result.
  run = Run({"--masks", "*.bin", "--link", "shared", "--json", Root()});
  json parsed = json::parse(run.Out);
  const json& files = parsed["groups"][0]["files"];
  ASSERT_EQ(files.size(), 3u);
  EXPECT_FALSE(files[0].contains("result"));  // the file kept is not acted on
  for (std::size_t i = 1; i < 3; ++i) {
    const std::string result = files[i]["result"];
    EXPECT_TRUE(result == "done" || result == "skipped") << result;
    // Status 0 when done and 1 when skipped, checked for each file, so both files must come out
    // the same way for this to hold.
    EXPECT_EQ(run.Status, result == "done" ? 0 : 1);
    if (result == "skipped") {
      EXPECT_NE(std::string(files[i]["reason"]).find("cannot share extents"), std::string::npos);
    }
  }

  // Shared extents leave separate files, so hard-linking still acts here and must bring all three
  // names to a link count of 3.
  run = Run({"--masks", "*.bin", "--link", "hard", "--json", Root()});
  ASSERT_EQ(run.Status, 0) << run.Err;
  parsed = json::parse(run.Out);
  for (std::size_t i = 1; i < 3; ++i) EXPECT_EQ(parsed["groups"][0]["files"][i]["result"], "done");
  // Two of the three are linked; the kept file is not acted on and is not counted.
  EXPECT_NE(run.Err.find("2 file(s) hard-linked, 0 skipped"), std::string::npos) << run.Err;
  for (const char* folder : {"1", "2", "3"}) {
    EXPECT_EQ(ReadAll(Root("tree/") + folder + "/a.bin"), "payload");
    EXPECT_EQ(links(folder), 3u);
  }
}

TEST_F(CliTest, MoveToGivesCollidingNamesANumber) {
  Write("tree/x/a.bin", "payload");
  Write("tree/y/a.bin", "payload");
  Write("tree/z/a.bin", "payload");
  Write("dest/a.bin", "already here");
  // The three copies keep one file and move two. dest/a.bin already exists, so the moved files are
  // numbered _1 and _2, and the existing file is not overwritten.
  const TRun run = Run({"--masks", "*.bin", "--move-to", Root("dest"), Root()});
  ASSERT_EQ(run.Status, 0) << run.Err;
  EXPECT_EQ(ReadAll(Root("dest/a.bin")), "already here");
  EXPECT_EQ(ReadAll(Root("dest/a_1.bin")), "payload");
  EXPECT_EQ(ReadAll(Root("dest/a_2.bin")), "payload");
}

// Standard error of the Ctrl-C test: the first report of a deleted file presses Ctrl-C, on the
// very thread that acts, so the signal lands while the batch is in the middle of its work.
ssize_t InterruptOnFirstDelete(void* seen, const char* data, std::size_t size) {
  // The check for "deleted " happens before appending, so SIGINT is raised only by the write that
  // first brings that word in. Returning size reports the whole write as taken.
  auto& text = *static_cast<std::string*>(seen);
  const bool before = text.find("deleted ") != std::string::npos;
  text.append(data, size);
  if (!before && text.find("deleted ") != std::string::npos) std::raise(SIGINT);
  return static_cast<ssize_t>(size);
}

TEST_F(CliTest, CtrlCDuringActionsFinishesTheFileInHandAndStops) {
  constexpr int kCopies = 6;
  // Six equal copies: one is kept, and five would be deleted without the interrupt.
  for (int i = 0; i < kCopies; ++i) Write("tree/" + std::to_string(i) + "/a.bin", "payload");
  std::string errText;
  // Only a write function is given; the stream needs no read, seek or close of its own.
  std::FILE* err = fopencookie(&errText, "w", {nullptr, InterruptOnFirstDelete, nullptr, nullptr});
  ASSERT_NE(err, nullptr);
  // Unbuffered, so each report reaches the write function at once and the signal lands right after
  // the first deletion, not at a later flush.
  std::setvbuf(err, nullptr, _IONBF, 0);
  const TRun run = RunWithErr({"--masks", "*.bin", "--delete", Root()}, err);
  std::fclose(err);
  // 130 is the interrupted status; only the file in hand was deleted, leaving kCopies − 1 files.
  EXPECT_EQ(run.Status, 130) << errText;
  int left = 0;
  for (int i = 0; i < kCopies; ++i)
    left += fs::exists(Root("tree/" + std::to_string(i) + "/a.bin"));
  EXPECT_EQ(left, kCopies - 1) << errText;
  EXPECT_NE(errText.find("interrupted"), std::string::npos) << errText;
  // The handler is gone again: SIGINT is back to what the test program had.
  struct sigaction current {};
  // With a null new action, sigaction only reads the current handler.
  sigaction(SIGINT, nullptr, &current);
  EXPECT_EQ(current.sa_handler, SIG_DFL);
}

TEST_F(CliTest, CriteriaAndFiltersReachTheSearch) {
  Write("tree/p/same.txt", "one");
  Write("tree/q/same.txt", "two, longer");
  Write("tree/r/big1.log", std::string(3000, 'a'));
  Write("tree/r/big2.log", std::string(3000, 'a'));
  Write("tree/r/small1.log", "aa");
  Write("tree/r/small2.log", "aa");
  // By name alone the two same.txt files match, although their content and size differ.
  TRun run = Run({"--criteria", "name", "--masks", "*.txt", Root()});
  ASSERT_EQ(run.Status, 0) << run.Err;
  EXPECT_NE(run.Out.find("same.txt"), std::string::npos);
  // By content they differ, so nothing is printed.
  run = Run({"--criteria", "content", "--masks", "*.txt", Root()});
  EXPECT_EQ(run.Out, "");
  // The 3000-byte logs are above the 2K limit and the 2-byte logs below it, so only the big pair
  // is listed.
  run = Run({"--masks", "*.log", "--size", ">2K", Root()});
  ASSERT_EQ(run.Status, 0) << run.Err;
  EXPECT_NE(run.Out.find("big1.log"), std::string::npos);
  EXPECT_EQ(run.Out.find("small1.log"), std::string::npos);
  // The largest limit that fits matches nothing here (it used to wrap around and match all).
  run = Run({"--masks", "*.log", "--size=>8589934591G", Root()});
  ASSERT_EQ(run.Status, 0) << run.Err;
  EXPECT_EQ(run.Out, "");
}

TEST_F(CliTest, OptionsFileChoosesWhatTheCommandLineLeavesOpen) {
  Write("tree/p/same.mp3", "one");
  Write("tree/q/same.mp3", "two, longer");
  Write("tree/p/same.txt", "one");
  Write("tree/q/same.txt", "two, longer");
  // The saved file chooses *.mp3 through the music type and turns on same-name search.
  brindle::TDuplicateRemoveOptions options;
  options.EnableMusicType = true;
  options.AvailableMusicTypes = "*.mp3";
  options.EnableSameFilenameSearch = true;
  options.SaveToPath(Root("options.dat"));

  // With only the file, the mp3 files match by name despite their different content, and the txt
  // files are outside the masks.
  TRun run = Run({"--options", Root("options.dat"), Root()});
  ASSERT_EQ(run.Status, 0) << run.Err;
  EXPECT_NE(run.Out.find(Root("tree/p/same.mp3") + "\n"), std::string::npos) << run.Out;
  EXPECT_EQ(run.Out.find("same.txt"), std::string::npos) << run.Out;
  // --masks on the command line takes the place of the file's types, so only the txt pair is
  // listed.
  run = Run({"--options", Root("options.dat"), "--masks", "*.txt", Root()});
  ASSERT_EQ(run.Status, 0) << run.Err;
  EXPECT_NE(run.Out.find(Root("tree/q/same.txt") + "\n"), std::string::npos) << run.Out;
  EXPECT_EQ(run.Out.find("same.mp3"), std::string::npos) << run.Out;
  // --criteria content takes the place of the file's name search, and the contents differ, so
  // nothing is printed.
  run = Run({"--options", Root("options.dat"), "--criteria", "content", Root()});
  ASSERT_EQ(run.Status, 0) << run.Err;
  EXPECT_EQ(run.Out, "");
  // The file's criteria hold no content comparison: no action.
  run = Run({"--options", Root("options.dat"), "--delete", Root()});
  // Status 2 and the file still in place: the action was refused before anything was deleted.
  EXPECT_EQ(run.Status, 2);
  EXPECT_TRUE(fs::exists(Root("tree/q/same.mp3")));
}

// A damaged options file is refused, whatever else is asked: no search on defaults, no action,
// and nothing written beside it (the wizard's ".bad" copy is the wizard's own).
TEST_F(CliTest, DamagedOptionsFileIsRefusedAndNothingIsWritten) {
  // Both mp3 files are identical, so any search on defaults would print a group; empty output
  // shows none ran.
  Write("tree/p/same.mp3", "one");
  Write("tree/q/same.mp3", "one");
  const std::string damaged = "BRDLOPTS but not really an options file";
  const fs::path options = Write("settings/options.dat", damaged);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--options", options.string(), Root("tree")},
        std::vector<std::string>{"--options", options.string(), "--criteria", "content", "--delete",
                                 Root("tree")}}) {
    SCOPED_TRACE(Joined(args));
    const TRun run = Run(args);
    EXPECT_EQ(run.Status, 2);
    EXPECT_EQ(run.Out, "");
    EXPECT_NE(run.Err.find("brindle-cli: "), std::string::npos) << run.Err;
    // The message names the damaged file so the user can find it.
    EXPECT_NE(run.Err.find(options.string()), std::string::npos) << run.Err;
  }
  EXPECT_EQ(ReadAll(options), damaged);
  std::vector<std::string> beside;
  for (const auto& entry : fs::directory_iterator(options.parent_path()))
    beside.push_back(entry.path().filename().string());
  // The folder still holds only the options file: no backup copy and no rewritten file.
  EXPECT_EQ(beside, std::vector<std::string>{"options.dat"});
  EXPECT_EQ(ReadAll(Root("tree/p/same.mp3")), "one");
  EXPECT_EQ(ReadAll(Root("tree/q/same.mp3")), "one");
}

}  // namespace
