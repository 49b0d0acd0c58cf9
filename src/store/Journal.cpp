/*
 * Keeps the journal of file operations in journal.db under the data folder, as runs and entries.
 * Callers must follow the order BeginRun, AddIntents, RecordOutcome per entry, then EndRun.
 * BeginRun commits the run row only once a run lock for its id is held, and FLocks keeps that lock
 * until EndRun. AddIntents stores every planned action with state 0 before anything happens, and
 * RecordOutcome overwrites the state and the identity found afterwards. DeadRunsWithOpenIntents
 * uses IsAlive to find runs that still have state 0 entries and whose process no longer runs.
 */
#include "store/Journal.h"

#include <chrono>

namespace brindle {
namespace {

// A single step, so a new file goes from version 0 to 1. Paths are BLOBs, because they are bytes.
const TDatabase::TSchema kSchema = {
    "CREATE TABLE runs("
    " id INTEGER PRIMARY KEY, started INTEGER NOT NULL, finished INTEGER,"
    " pid INTEGER NOT NULL, boot_id TEXT NOT NULL, action INTEGER NOT NULL,"
    " undo_of INTEGER NOT NULL DEFAULT 0, move_target BLOB);"
    "CREATE TABLE entries("
    " id INTEGER PRIMARY KEY, run INTEGER NOT NULL, path BLOB NOT NULL,"
    " group_ext BLOB, group_number INTEGER, dev INTEGER, ino INTEGER, size INTEGER,"
    " mtime INTEGER, ctime INTEGER, keep_path BLOB, owner INTEGER, owner_group INTEGER,"
    " mode INTEGER, atime INTEGER, state INTEGER NOT NULL, target BLOB, after_dev INTEGER,"
    " after_ino INTEGER, after_size INTEGER, after_mtime INTEGER, after_ctime INTEGER,"
    " reason TEXT, undone_by INTEGER NOT NULL DEFAULT 0, undo_of INTEGER NOT NULL DEFAULT 0);"
    "CREATE INDEX entries_by_run ON entries(run);"};

// Columns 0 to 11 must stay in the order ReadRun reads them. An unfinished run reads finished as
// 0. Entries of state 1 give the file count, the bytes and how many were undone; entries of state
// 0 give the open count.
constexpr const char* kRunColumns =
    "SELECT r.id, r.started, coalesce(r.finished, 0), r.pid, r.boot_id, r.action, r.undo_of,"
    " r.move_target,"
    " (SELECT count(*) FROM entries e WHERE e.run = r.id AND e.state = 1),"
    " (SELECT coalesce(sum(e.size), 0) FROM entries e WHERE e.run = r.id AND e.state = 1),"
    " (SELECT count(*) FROM entries e WHERE e.run = r.id AND e.state = 1 AND e.undone_by <> 0),"
    " (SELECT count(*) FROM entries e WHERE e.run = r.id AND e.state = 0)"
    " FROM runs r";

// Depends on the column order of kRunColumns.
TJournalRun ReadRun(const TStatement& row) {
  TJournalRun run;
  run.Id = row.Int(0);
  run.StartedNs = row.Int(1);
  run.FinishedNs = row.Int(2);
  run.Pid = row.Int(3);
  run.BootId = row.Bytes(4);
  run.Action = static_cast<TJournalAction>(row.Int(5));
  run.UndoOf = row.Int(6);
  run.MoveTarget = row.Bytes(7);
  run.Files = row.Int(8);
  run.Bytes = row.Int(9);
  run.Undone = row.Int(10);
  run.Open = row.Int(11);
  return run;
}

// Reinterprets the bits, because SQLite integers are signed; ReadIdentity casts back. For example,
// 2^63 is stored as -2^63 and read back as 2^63.
std::int64_t Unsigned(std::uint64_t value) {
  return static_cast<std::int64_t>(value);
}

// Binds five parameters in a row: device, inode, size, mtime, ctime. AddIntents starts at 5 for
// the before columns, RecordOutcome at 3 for the after columns.
void BindIdentity(TStatement& statement, int first, const TFileIdentity& identity) {
  statement.Bind(first, Unsigned(identity.Device))
      .Bind(first + 1, Unsigned(identity.Inode))
      .Bind(first + 2, identity.Size)
      .Bind(first + 3, identity.ModifiedNs)
      .Bind(first + 4, identity.ChangeNs);
}

// A NULL column reads as 0, as do the after columns of an entry whose outcome was never recorded.
TFileIdentity ReadIdentity(const TStatement& row, int first) {
  TFileIdentity identity;
  identity.Device = static_cast<std::uint64_t>(row.Int(first));
  identity.Inode = static_cast<std::uint64_t>(row.Int(first + 1));
  identity.Size = row.Int(first + 2);
  identity.ModifiedNs = row.Int(first + 3);
  identity.ChangeNs = row.Int(first + 4);
  return identity;
}

}  // namespace

// Wall-clock nanoseconds since the epoch, used for started, finished and the pruning cutoff.
std::int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::unique_ptr<TJournal> TJournal::Open(const std::string& folder, std::string& warning) {
  if (folder.empty()) {
    warning = "no home folder to keep the journal in";
    return nullptr;
  }
  // Full sync, because this is the user's record of what happened to their files.
  auto database = TDatabase::Open(folder + "/journal.db", kSchema, TSynchronous::syFull, warning);
  if (!database) return nullptr;
  std::unique_ptr<TJournal> journal(new TJournal(std::move(database), folder + "/journal.lock"));
  journal->FBootId = BootId();
  // 86,400 s × 10^9 ns. Runs that started before now minus kJournalKeepDays days are pruned; if
  // pruning fails, the journal still opens.
  constexpr std::int64_t kDayNs = 86'400'000'000'000;
  (void)journal->DropRunsBefore(NowNs() - kJournalKeepDays * kDayNs);
  return journal;
}

std::int64_t TJournal::BeginRun(TJournalAction action, const std::string& moveTarget,
                                std::int64_t undoOf) {
  // Prepared before the transaction; Begin opens it, and Run executes it inside it.
  TStatement insert = FDatabase->Prepare(
      "INSERT INTO runs(started, pid, boot_id, action, undo_of, move_target) "
      "VALUES(?, ?, ?, ?, ?, ?)");
  insert.Bind(1, NowNs())
      .Bind(2, OwnProcessId())
      .BindText(3, FBootId)
      .Bind(4, static_cast<std::int64_t>(action))
      .Bind(5, undoOf)
      .BindBytes(6, moveTarget);
  // The lock is taken before the row is visible to anyone, so that no other instance can
  // see the run without its lock and take it for dead: the id is reserved in a transaction.
  if (!FDatabase->Begin()) return 0;
  // 0 means no run was started.
  if (!insert.Run()) {
    FDatabase->Rollback();
    return 0;
  }
  // Reads the id on the same connection, inside the transaction, so it is this insert's row.
  TStatement last = FDatabase->Prepare("SELECT last_insert_rowid()");
  const std::int64_t id = last.Step() ? last.Int(0) : 0;
  // If the id is missing, no lock is held, or the commit fails, the rollback removes the row and 0
  // is returned.
  TRunLock lock(FLockFile, id);
  if (id == 0 || !lock.Valid() || !FDatabase->Commit()) {
    FDatabase->Rollback();
    return 0;
  }
  // Kept until EndRun erases it; IsAlive looks here first.
  FLocks.emplace(id, std::move(lock));
  return id;
}

// Writes all entries in one transaction, so either every intent is recorded or none. Each entry
// gets its Run and new Id written back into the caller's vector.
bool TJournal::AddIntents(std::int64_t run, std::vector<TJournalEntry>& entries) {
  if (!FDatabase->Begin()) return false;
  TStatement insert = FDatabase->Prepare(
      "INSERT INTO entries(run, path, group_ext, group_number, dev, ino, size, mtime, ctime,"
      " keep_path, owner, owner_group, mode, atime, state, target, undo_of)"
      " VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, ?, ?)");
  // The state is written as the literal 0 in the SQL, marking the entry as an intent.
  for (TJournalEntry& entry : entries) {
    entry.Run = run;
    insert.Bind(1, run).BindBytes(2, entry.Path).BindBytes(3, entry.GroupExtension);
    insert.Bind(4, entry.GroupNumber);
    BindIdentity(insert, 5, entry.Before);
    insert.BindBytes(10, entry.KeepPath).Bind(11, entry.Owner).Bind(12, entry.OwnerGroup);
    insert.Bind(13, entry.Mode).Bind(14, entry.AccessNs).BindBytes(15, entry.Target);
    insert.Bind(16, entry.UndoOf);
    if (!insert.Run()) {
      FDatabase->Rollback();
      return false;
    }
    // Prepared again for each entry, inside the open transaction.
    TStatement last = FDatabase->Prepare("SELECT last_insert_rowid()");
    entry.Id = last.Step() ? last.Int(0) : 0;
  }
  if (FDatabase->Commit()) return true;
  FDatabase->Rollback();
  return false;
}

// The outcome and the undo mark go in one transaction, so they are stored together or not at all.
bool TJournal::RecordOutcome(const TJournalEntry& entry) {
  if (!FDatabase->Begin()) return false;
  TStatement update = FDatabase->Prepare(
      "UPDATE entries SET state = ?, target = ?, after_dev = ?, after_ino = ?, after_size = ?,"
      " after_mtime = ?, after_ctime = ?, reason = ? WHERE id = ?");
  update.Bind(1, static_cast<std::int64_t>(entry.State)).BindBytes(2, entry.Target);
  BindIdentity(update, 3, entry.After);
  update.BindText(8, entry.Reason).Bind(9, entry.Id);
  bool ok = update.Run();
  // When a finished entry undoes an earlier one, that entry's undone_by is set to this run's id;
  // kRunColumns counts these rows as undone.
  if (ok && entry.UndoOf != 0 && entry.State == TJournalState::jsDone) {
    TStatement mark = FDatabase->Prepare("UPDATE entries SET undone_by = ? WHERE id = ?");
    ok = mark.Bind(1, entry.Run).Bind(2, entry.UndoOf).Run();
  }
  if (ok && FDatabase->Commit()) return true;
  FDatabase->Rollback();
  return false;
}

// Runs outside a transaction, and a failure is ignored. The run's lock leaves FLocks either way.
void TJournal::EndRun(std::int64_t run) {
  TStatement update = FDatabase->Prepare("UPDATE runs SET finished = ? WHERE id = ?");
  (void)update.Bind(1, NowNs()).Bind(2, run).Run();
  FLocks.erase(run);
}

// Newest first, by id.
std::vector<TJournalRun> TJournal::Runs() {
  std::vector<TJournalRun> runs;
  TStatement query = FDatabase->Prepare((std::string(kRunColumns) + " ORDER BY r.id DESC").c_str());
  while (query.Step()) runs.push_back(ReadRun(query));
  return runs;
}

std::optional<TJournalRun> TJournal::FindRun(std::int64_t id) {
  TStatement query = FDatabase->Prepare((std::string(kRunColumns) + " WHERE r.id = ?").c_str());
  query.Bind(1, id);
  if (!query.Step()) return std::nullopt;
  return ReadRun(query);
}

std::vector<TJournalEntry> TJournal::Entries(std::int64_t run) {
  std::vector<TJournalEntry> entries;
  TStatement query = FDatabase->Prepare(
      "SELECT id, run, path, group_ext, group_number, dev, ino, size, mtime, ctime, keep_path,"
      " owner, owner_group, mode, atime, state, target, after_dev, after_ino, after_size,"
      " after_mtime, after_ctime, coalesce(reason, ''), undone_by, undo_of"
      " FROM entries WHERE run = ? ORDER BY id");
  query.Bind(1, run);
  while (query.Step()) {
    TJournalEntry entry;
    entry.Id = query.Int(0);
    entry.Run = query.Int(1);
    entry.Path = query.Bytes(2);
    entry.GroupExtension = query.Bytes(3);
    entry.GroupNumber = query.Int(4);
    entry.Before = ReadIdentity(query, 5);
    entry.KeepPath = query.Bytes(10);
    entry.Owner = query.Int(11);
    entry.OwnerGroup = query.Int(12);
    entry.Mode = query.Int(13);
    entry.AccessNs = query.Int(14);
    entry.State = static_cast<TJournalState>(query.Int(15));
    entry.Target = query.Bytes(16);
    entry.After = ReadIdentity(query, 17);
    // The reason is read through Bytes; the SQL turns NULL into ''.
    entry.Reason = query.Bytes(22);
    entry.UndoneBy = query.Int(23);
    entry.UndoOf = query.Int(24);
    entries.push_back(std::move(entry));
  }
  return entries;
}

// Runs() is newest first, so this is the newest run that is not an undo and still has entries of
// state 1 not yet undone. With 3 files and 3 undone it is skipped; with 2 undone it is returned.
std::int64_t TJournal::LastUndoableRun() {
  for (const TJournalRun& run : Runs()) {
    if (run.Action != TJournalAction::jaUndo && run.Files > 0 && run.Undone < run.Files)
      return run.Id;
  }
  return 0;
}

// The tests, in order: a lock held here, then the run lock of the lock file, then the pid.
bool TJournal::IsAlive(const TJournalRun& run) const {
  if (FLocks.count(run.Id) != 0) return true;
  if (IsRunLockHeld(FLockFile, run.Id)) return true;
  // The pid is checked only when the boot id matches, because a pid from another boot says
  // nothing. Such a run counts as dead unless its lock is held.
  return run.BootId == FBootId && ProcessExists(run.Pid);
}

// Oldest first, by id, among runs that still have entries of state 0.
std::vector<TJournalRun> TJournal::DeadRunsWithOpenIntents() {
  std::vector<TJournalRun> dead;
  TStatement query = FDatabase->Prepare(
      (std::string(kRunColumns) +
       " WHERE EXISTS (SELECT 1 FROM entries e WHERE e.run = r.id AND e.state = 0) ORDER BY r.id")
          .c_str());
  while (query.Step()) {
    TJournalRun run = ReadRun(query);
    if (!IsAlive(run)) dead.push_back(std::move(run));
  }
  return dead;
}

// Entries and runs share one cutoff and one transaction.
bool TJournal::DropRunsBefore(std::int64_t cutoffNs) {
  if (!FDatabase->Begin()) return false;
  TStatement entries = FDatabase->Prepare(
      "DELETE FROM entries WHERE run IN (SELECT id FROM runs WHERE started < ?)");
  TStatement runs = FDatabase->Prepare("DELETE FROM runs WHERE started < ?");
  // Entries are deleted before their runs, so no entry is left behind by a run that is gone.
  if (entries.Bind(1, cutoffNs).Run() && runs.Bind(1, cutoffNs).Run() && FDatabase->Commit())
    return true;
  FDatabase->Rollback();
  return false;
}

}  // namespace brindle
