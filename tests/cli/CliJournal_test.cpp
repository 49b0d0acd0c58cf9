// brindle-cli --history and --undo: what they print and their exit statuses.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "cli/CliRunner.h"
#include "support/TempTree.h"

namespace {

namespace fs = std::filesystem;

// Status starts at -1, so a run that never sets it cannot pass for success (0) or for a usage
// error (2).
struct TRun {
  int Status = -1;
  std::string Out;
};

// Runs the CLI in-process. Standard output goes into memory and standard error is thrown away, so
// only what is printed to out can be checked.
TRun Cli(const std::vector<std::string>& args) {
  char* buffer = nullptr;
  std::size_t size = 0;
  std::FILE* out = open_memstream(&buffer, &size);
  std::FILE* err = std::fopen("/dev/null", "w");
  TRun run;
  run.Status = brindle::cli::RunCli(args, out, err);
  // open_memstream sets buffer and size only on flush or close, so the stream must be closed
  // before they are read. The buffer then belongs to the caller, hence the free.
  std::fclose(out);
  std::fclose(err);
  run.Out.assign(buffer, size);
  std::free(buffer);
  return run;
}

TEST(CliJournalTest, HistoryAndUndoSayWhatHappenedWithTheirStatuses) {
  brindle::test::TTempTree tree;
  ::setenv("XDG_DATA_HOME", tree.MakeDir("data").c_str(), 1);
  ::setenv("XDG_CACHE_HOME", tree.MakeDir("cache").c_str(), 1);
  tree.WriteFile("files/a.bin", "twins");
  tree.WriteFile("files/b.bin", "twins");
  const std::string moved = tree.MakeDir("moved");
  // The move becomes journal entry 1. The dry-run delete that follows must add no entry, which the
  // check for a line starting "2  " confirms.
  ASSERT_EQ(Cli({"--move-to", moved, tree.Path("files")}).Status, 0);
  EXPECT_EQ(Cli({"--delete", "--dry-run", tree.Path("files")}).Status, 0);  // not journaled

  const TRun history = Cli({"--history"});
  EXPECT_EQ(history.Status, 0);
  EXPECT_NE(history.Out.find("1  "), std::string::npos) << history.Out;
  EXPECT_NE(history.Out.find("  move  1 file(s)  5 bytes"), std::string::npos) << history.Out;
  EXPECT_EQ(history.Out.find("\n2  "), std::string::npos) << history.Out;

  struct TRow {
    std::vector<std::string> Args;
    int Status;
    const char* Says;
  };
  // The rows run in order and depend on each other. The usage errors come first and change
  // nothing. The first "undo last" restores the move and is itself journaled as entry 2, which is
  // why a second "undo last" finds nothing and "--undo 2" is refused with status 1.
  const TRow rows[] = {
      {{"--undo", "99"}, 2, ""},
      {{"--undo", "x1"}, 2, ""},
      {{"--undo", "last", tree.Path("files")}, 2, ""},
      {{"--history", "--undo", "last"}, 2, ""},
      {{"--undo", "last"}, 0, "1 file(s) restored"},
      {{"--undo", "last"}, 0, "nothing to undo"},
      {{"--undo", "2"}, 1, "cannot itself be undone"},
      {{"--history"}, 0, "move  1 file(s)  5 bytes  undone"},
  };
  for (const TRow& row : rows) {
    std::string shown;
    for (const std::string& arg : row.Args) shown += arg + " ";
    SCOPED_TRACE(shown);
    const TRun run = Cli(row.Args);
    EXPECT_EQ(run.Status, row.Status);
    EXPECT_NE(run.Out.find(row.Says), std::string::npos) << run.Out;
  }
  // After the undo, both files are back under files and the move's destination is empty again.
  EXPECT_TRUE(fs::exists(tree.Path("files/a.bin")));
  EXPECT_TRUE(fs::exists(tree.Path("files/b.bin")));
  EXPECT_TRUE(fs::is_empty(moved));
  ::unsetenv("XDG_DATA_HOME");
  ::unsetenv("XDG_CACHE_HOME");
}

}  // namespace
