#pragma once
// TJournal: the record of every run of the action service, in the user's data folder
// (journal.db, committed with synchronous=FULL). A run has an id, the process id and boot id of
// the process that ran it, and a lock (platform/RunLock.h) held while it runs. Before any file
// of a batch is touched, the batch's intents are committed; after each file, its outcome. A
// run whose lock is free and whose process is gone while intents lack an outcome died in the
// middle; the action service completes it from the files' real state at the next start.
//
// One owner, one thread; the file is shared with other instances (WAL, busy timeout). Every
// write reports false when it did not reach the file; the caller then says the run cannot be
// undone and goes on. Nothing throws but std::bad_alloc.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/FileIdentity.h"
#include "platform/RunLock.h"
#include "store/Database.h"

namespace brindle {

enum class TJournalAction : std::uint8_t {
  jaDelete,
  jaTrash,
  jaMove,
  jaShareExtents,
  jaHardLink,
  jaUndo  // puts back what another run did
};

enum class TJournalState : std::uint8_t {
  jsIntent,   // about to be handled; no outcome recorded
  jsDone,     // done (Target and After say where the file is and what it is now)
  jsNotDone,  // checked or tried and left as it was; Reason says why
  jsLost      // found neither where it was nor where the action puts it, after a crash
};

struct TJournalEntry {
  std::int64_t Id = 0;
  std::int64_t Run = 0;
  std::string Path;  // the file's path before the action (bytes)
  std::string GroupExtension;
  std::int64_t GroupNumber = 0;
  TFileIdentity Before;  // as the search saw it; Size is the file's size
  std::string KeepPath;  // the kept file the action checked (a hard link's other name)
  // The file's owner, group, mode and access time before the action: a hard link's undo makes
  // a separate file with them again.
  std::int64_t Owner = -1;
  std::int64_t OwnerGroup = -1;
  std::int64_t Mode = 0;
  std::int64_t AccessNs = 0;
  TJournalState State = TJournalState::jsIntent;
  std::string Target;   // where it went (trash, move), or where an undo took it from
  TFileIdentity After;  // the identity under Target (or Path) right after the action
  std::string Reason;
  std::int64_t UndoneBy = 0;  // the undo run that put it back
  std::int64_t UndoOf = 0;    // in an undo run: the entry it puts back
};

struct TJournalRun {
  std::int64_t Id = 0;
  std::int64_t StartedNs = 0;   // Unix epoch
  std::int64_t FinishedNs = 0;  // 0: still running, or died
  std::int64_t Pid = 0;
  std::string BootId;
  TJournalAction Action = TJournalAction::jaDelete;
  std::int64_t UndoOf = 0;  // an undo run: the run it undid
  std::string MoveTarget;
  std::int64_t Files = 0;   // entries done
  std::int64_t Bytes = 0;   // their sizes
  std::int64_t Undone = 0;  // of those, put back by an undo
  std::int64_t Open = 0;    // intents without an outcome
};

inline constexpr std::int64_t kJournalKeepDays = 180;

class TJournal {
 public:
  // Opens (creates) folder/journal.db and its lock file, and drops runs older than
  // kJournalKeepDays. Empty when it cannot be opened; warning says why (and also when a
  // damaged file was moved aside).
  [[nodiscard]] static std::unique_ptr<TJournal> Open(const std::string& folder,
                                                      std::string& warning);

  // Starts a run of this process and takes its lock; 0 when it cannot be written.
  [[nodiscard]] std::int64_t BeginRun(TJournalAction action, const std::string& moveTarget,
                                      std::int64_t undoOf = 0);
  // Commits the intents of one batch in one transaction and gives each its Id.
  [[nodiscard]] bool AddIntents(std::int64_t run, std::vector<TJournalEntry>& entries);
  // Commits one entry's outcome (State, Target, After, Reason); for an undo entry that put a
  // file back, also marks the entry it undid.
  [[nodiscard]] bool RecordOutcome(const TJournalEntry& entry);
  // Marks the run finished and releases its lock.
  void EndRun(std::int64_t run);

  [[nodiscard]] std::vector<TJournalRun> Runs();  // newest first
  [[nodiscard]] std::optional<TJournalRun> FindRun(std::int64_t id);
  [[nodiscard]] std::vector<TJournalEntry> Entries(std::int64_t run);
  // The newest run that is not an undo, did something and is not wholly undone; 0 when none.
  [[nodiscard]] std::int64_t LastUndoableRun();
  // The runs that died with intents left open: lock free, and pid gone or another boot.
  [[nodiscard]] std::vector<TJournalRun> DeadRunsWithOpenIntents();
  // Drops runs that started before cutoffNs (Unix epoch), with their entries.
  [[nodiscard]] bool DropRunsBefore(std::int64_t cutoffNs);

  [[nodiscard]] const std::string& LastError() const { return FDatabase->LastError(); }

 private:
  TJournal(std::unique_ptr<TDatabase> database, std::string lockFile)
      : FDatabase(std::move(database)), FLockFile(std::move(lockFile)) {}
  [[nodiscard]] bool IsAlive(const TJournalRun& run) const;

  std::unique_ptr<TDatabase> FDatabase;
  std::string FLockFile;
  std::string FBootId;
  std::map<std::int64_t, TRunLock> FLocks;
};

// Now, nanoseconds since the Unix epoch.
[[nodiscard]] std::int64_t NowNs();

}  // namespace brindle
