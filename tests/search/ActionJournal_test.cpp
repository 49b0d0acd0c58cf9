// The journal of the action service: what is recorded for a run, undo, and the faults table:
// a kill at each step of a run, then what the next start settles, what the history says and
// what undo brings back; two instances at once.
#include "search/ActionJournal.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string_view>

#include "platform/FileOperations.h"
#include "platform/SysCalls.h"
#include "search/ActionService.h"
#include "search/JournalRecovery.h"
#include "support/TempTree.h"

namespace brindle {
namespace {

namespace fs = std::filesystem;
using enum TJournalState;

PFileProperties Seen(const std::string& path) {
  auto file = std::make_unique<TFileProperties>();
  file->FilePath = path;
  // The identity stored here is what later steps compare the file with, so a group has to be seen
  // after its files are written.
  EXPECT_TRUE(QueryFileIdentity(path, file->FileIdentity)) << path;
  file->FileSize = file->FileIdentity.Size;
  return file;
}

// A tree of one group (keep + two copies), a home trash and a journal folder inside it.
class ActionJournalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* saved = std::getenv("XDG_DATA_HOME");
    FSavedDataHome = saved != nullptr ? saved : "";
    ::setenv("XDG_DATA_HOME", FTree.MakeDir("data").c_str(), 1);
    FKeep = FTree.WriteFile("a/keep.txt", "same bytes");
    FCopies = {FTree.WriteFile("b/one.txt", "same bytes"),
               FTree.WriteFile("b/two.txt", "same bytes")};
    for (const std::string& path : {FKeep, FCopies[0], FCopies[1]})
      FGroup.Files.push_back(Seen(path));
    // All three files hold the same bytes, so the group is marked as having proven content.
    FGroup.ContentProven = true;
  }
  void TearDown() override {
    if (FSavedDataHome.empty()) {
      ::unsetenv("XDG_DATA_HOME");
    } else {
      ::setenv("XDG_DATA_HOME", FSavedDataHome.c_str(), 1);
    }
  }

  std::unique_ptr<TJournal> OpenJournal() {
    std::string warning;
    // Open gives null and fills warning when the journal folder cannot be opened.
    auto journal = TJournal::Open(FTree.Path("journal"), warning);
    EXPECT_TRUE(journal) << warning;
    return journal;
  }

  // Trashes both copies through the action service, journaled.
  void TrashCopies(TJournal& journal) {
    // The record ties the run to this journal, and the service writes its intents and outcomes
    // through request.Journal.
    TActionJournal record(&journal, TJournalAction::jaTrash, {});
    TActionRequest request;
    request.Action = TDuplicateAction::daTrash;
    request.Journal = &record;
    TActionService service(std::move(request), FCancel, {});
    // Index 0, the keep file, stays; indexes 1 and 2, the two copies, are trashed.
    service.Run(TActionGroup{{"txt", 1}, &FGroup, {1, 2}});
  }

  TActionTally Undo(TJournal& journal, std::int64_t run) {
    // FindRun gives the run's action, which tells Undo how to reverse each entry.
    const auto found = journal.FindRun(run);
    EXPECT_TRUE(found);
    // The undo is journaled as a run of its own that refers to the run it undoes.
    TActionJournal record(&journal, TJournalAction::jaUndo, {}, run);
    TActionRequest request;
    request.Journal = &record;
    TActionService service(std::move(request), FCancel, {});
    service.Undo(journal.Entries(run), found->Action);
    return service.Tally();
  }

  test::TTempTree FTree;
  std::string FSavedDataHome;
  std::string FKeep;
  std::vector<std::string> FCopies;
  TDuplicateGroup FGroup;
  TCancellationToken FCancel;
};

TEST_F(ActionJournalTest, TrashIsRecordedAndUndoneOnce) {
  auto journal = OpenJournal();
  TrashCopies(*journal);
  // A value of 0 means there is no run left to undo.
  const std::int64_t run = journal->LastUndoableRun();
  ASSERT_NE(run, 0);
  for (const TJournalEntry& entry : journal->Entries(run)) {
    SCOPED_TRACE(entry.Path);
    EXPECT_EQ(entry.State, jsDone);
    EXPECT_FALSE(fs::exists(entry.Path));
    TFileIdentity now;
    ASSERT_TRUE(QueryFileIdentity(entry.Target, now));
    EXPECT_EQ(now, entry.After);  // the identity after the trash, change time included
  }
  const TActionTally tally = Undo(*journal, run);
  EXPECT_EQ(tally.Done, 2);
  for (const std::string& copy : FCopies) EXPECT_TRUE(fs::exists(copy)) << copy;
  // Undone counts the entries brought back, one for each copy.
  EXPECT_EQ(journal->FindRun(run)->Undone, 2);
  EXPECT_EQ(journal->LastUndoableRun(), 0);  // an undo is not undoable, and run is wholly undone
  // Undo also removes the info entries of the files it restores.
  EXPECT_TRUE(fs::is_empty(FTree.Path("data/Trash/info")));
}

TEST_F(ActionJournalTest, UndoNeverReplacesAndSkipsAChangedFile) {
  auto journal = OpenJournal();
  TrashCopies(*journal);
  const std::int64_t run = journal->LastUndoableRun();
  const auto entries = journal->Entries(run);
  // A new file now stands where the first copy was, and the second copy's trashed file is edited;
  // undo must neither overwrite the first nor restore the second.
  FTree.WriteFile("b/one.txt", "a new file in the old place");
  FTree.WriteFile("data/Trash/files/" + fs::path(entries[1].Target).filename().string(), "edited");
  const TActionTally tally = Undo(*journal, run);
  EXPECT_EQ(tally.Done, 0);
  EXPECT_EQ(tally.Skipped, 2);
  std::ifstream placed(FCopies[0]);
  std::string text((std::istreambuf_iterator<char>(placed)), {});
  EXPECT_EQ(text, "a new file in the old place");
  // The first copy stays in the trash and is not lost.
  EXPECT_TRUE(fs::exists(entries[0].Target));  // still in the trash, not lost
  // Since nothing was undone, the run is still the last one that can be undone.
  EXPECT_EQ(journal->LastUndoableRun(), run);
}

// Runs body in a child process that dies (SIGKILL) where body says; the parent waits.
void InChild(const std::function<void()>& body) {
  // The child works on its own copy of the fixture's state, so the parent learns what happened
  // only from the journal and files on disk.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // If body returns without being killed, _exit ends the child without running the parent's test
    // teardown a second time.
    body();
    ::_exit(0);
  }
  int status = 0;
  // The exit status is not checked, because both a killed child and one that exits normally are
  // expected.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
}

// Kills the process at a chosen system call of the action.
class TKillingSysCalls : public TSysCalls {
 public:
  // The object is installed when it is made, so the action's system calls in this process pass
  // through it.
  explicit TKillingSysCalls(std::function<bool(std::string_view call, std::string_view path)> when)
      : FWhen(std::move(when)) {
    (void)InstallSysCalls(this);
  }
  int FStatAt(int d, const char* p, struct stat* s, int f) override {
    // The kill comes before the stat, so the file is still in its place.
    if (FWhen("fstatat", p)) ::kill(::getpid(), SIGKILL);
    return TSysCalls::FStatAt(d, p, s, f);
  }
  int RenameAt2(int a, const char* b, int c, const char* d, unsigned int f) override {
    const int result = TSysCalls::RenameAt2(a, b, c, d, f);
    // The kill comes only after a rename has succeeded, so the file is already in the trash while
    // its outcome is not yet recorded.
    if (result == 0 && FWhen("renamed", d)) ::kill(::getpid(), SIGKILL);
    return result;
  }

 private:
  std::function<bool(std::string_view, std::string_view)> FWhen;
};

TEST_F(ActionJournalTest, KillAtEachStepThenTheNextStartTellsWhatHappened) {
  struct TRow {
    const char* Step;
    bool KillBeforeIntents;
    const char* Call;  // the kill comes at this system call of the action
    // The number of files the next start should find trashed, which is also how many undo must
    // bring back.
    std::int64_t TrashedFiles;
    std::vector<TJournalState> States;
  };
  // With "fstatat" the kill comes before any copy is touched. With "renamed" it comes after the
  // first rename, so one copy is in the trash and the second was never started.
  const TRow rows[] = {
      {"before the intents", true, "", 0, {}},
      {"between intents and action", false, "fstatat", 0, {jsNotDone, jsNotDone}},
      {"between action and outcome", false, "renamed", 1, {jsDone, jsNotDone}},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Step);
    // Each row uses its own journal folder, so its runs do not mix with another row's.
    const std::string folder = FTree.MakeDir(std::string("journal-") + row.Call);
    InChild([&] {
      std::string warning;
      auto journal = TJournal::Open(folder, warning);
      if (row.KillBeforeIntents) {
        // The run is begun and the process is killed before any intent is written.
        TActionJournal record(journal.get(), TJournalAction::jaTrash, {});
        ::kill(::getpid(), SIGKILL);
      }
      const TKillingSysCalls killer(
          [&](std::string_view call, std::string_view) { return call == row.Call; });
      TActionJournal record(journal.get(), TJournalAction::jaTrash, {});
      TActionRequest request;
      request.Action = TDuplicateAction::daTrash;
      request.Journal = &record;
      TActionService service(std::move(request), FCancel, {});
      service.Run(TActionGroup{{"txt", 1}, &FGroup, {1, 2}});
    });
    std::string warning;
    auto journal = TJournal::Open(folder, warning);
    ASSERT_TRUE(journal);
    (void)CompleteDeadRuns(*journal);
    const auto runs = journal->Runs();
    // Even the run killed before its intents is listed, with no entries.
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].Files, row.TrashedFiles);
    // Open is 0 because no entry of the run is left unsettled.
    EXPECT_EQ(runs[0].Open, 0);
    std::vector<TJournalState> states;
    for (const TJournalEntry& entry : journal->Entries(runs[0].Id)) states.push_back(entry.State);
    EXPECT_EQ(states, row.States);
    EXPECT_EQ(Undo(*journal, runs[0].Id).Done, row.TrashedFiles);
    for (const std::string& copy : FCopies) EXPECT_TRUE(fs::exists(copy)) << copy;
    // The copies are back with new change times: the group is seen afresh for the next row.
    FGroup.Files.clear();
    for (const std::string& path : {FKeep, FCopies[0], FCopies[1]})
      FGroup.Files.push_back(Seen(path));
  }
}

TEST_F(ActionJournalTest, ARunStillAliveIsNeverTaken) {
  // One pipe lets the child report that its intent is written, and the other keeps it waiting
  // until the parent has finished looking.
  int toParent[2];
  int toChild[2];
  ASSERT_EQ(::pipe(toParent), 0);
  ASSERT_EQ(::pipe(toChild), 0);
  const std::string folder = FTree.MakeDir("journal");
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::string warning;
    auto journal = TJournal::Open(folder, warning);
    // The run has one intent, which stays open for as long as the child lives.
    const std::int64_t run = journal->BeginRun(TJournalAction::jaTrash, {});
    std::vector<TJournalEntry> intents(1);
    intents[0].Path = FCopies[0];
    const bool added = journal->AddIntents(run, intents);
    char byte = added ? 1 : 0;
    (void)!::write(toParent[1], &byte, 1);
    (void)!::read(toChild[0], &byte, 1);  // alive until the parent has looked
    ::_exit(0);
  }
  char byte = 0;
  ASSERT_EQ(::read(toParent[0], &byte, 1), 1);
  ASSERT_EQ(byte, 1);
  {
    auto other = OpenJournal();  // a second instance at the same time
    // The child's run has an open intent, but its process is alive, so the run is not treated as
    // dead.
    EXPECT_TRUE(other->DeadRunsWithOpenIntents().empty());
    EXPECT_EQ(CompleteDeadRuns(*other), 0);
    // A second instance can still begin a run of its own while the other instance's run is open.
    EXPECT_NE(other->BeginRun(TJournalAction::jaMove, "/x"), 0);
  }
  (void)!::write(toChild[1], &byte, 1);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  auto journal = OpenJournal();
  // Once the child has exited, its run with an open intent counts as dead.
  EXPECT_EQ(journal->DeadRunsWithOpenIntents().size(), 1u);
  // CompleteDeadRuns gives the number of runs it settled: 0 while the child lived, 1 here.
  EXPECT_EQ(CompleteDeadRuns(*journal), 1);
  for (int fd : {toParent[0], toParent[1], toChild[0], toChild[1]}) ::close(fd);
}

}  // namespace
}  // namespace brindle
