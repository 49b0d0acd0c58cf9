/*
 * Records one run of the action service in a TJournal. The constructor begins the run when a
 * journal is given, and a nonzero FRun marks it as begun. Intents writes a batch and keeps each
 * entry in FOpen by group pointer and file index; Outcome completes the matching entry, records it
 * and drops it. After the first failed write, FFailed turns every later call into a no-op. The
 * destructor still ends any run that was begun. The undo methods record the caller's entries
 * directly, without FOpen.
 */
#include "search/ActionJournal.h"

#include <filesystem>
#include <system_error>

#include "platform/FileOperations.h"
#include "platform/FileRestore.h"
#include "search/ActionService.h"

namespace brindle {
namespace {

// The journal outlives the working folder of the run: a relative path would name another
// place for the next start.
std::string Absolute(const std::string& path) {
  // An empty path (no move target) and an absolute path are returned unchanged. If absolute()
  // fails, the relative path is kept.
  if (path.empty() || path[0] == '/') return path;
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  return error ? path : absolute.string();
}

}  // namespace

TActionJournal::TActionJournal(TJournal* journal, TJournalAction action,
                               const std::string& moveTarget, std::int64_t undoOf)
    : FJournal(journal), FAction(action) {
  // Without a journal, FRun stays 0 and every method returns at once.
  if (FJournal != nullptr) FRun = FJournal->BeginRun(action, Absolute(moveTarget), undoOf);
}

TActionJournal::~TActionJournal() {
  // The run is ended even after a failed write, as long as it was begun.
  if (FRun != 0) FJournal->EndRun(FRun);
}

void TActionJournal::Intents(const TActionGroup& group, const std::vector<std::size_t>& targets) {
  if (FRun == 0 || FFailed || targets.empty()) return;
  std::vector<TJournalEntry> entries;
  entries.reserve(targets.size());
  for (const std::size_t index : targets) {
    const TFileProperties& file = *group.Group->Files[index];
    TJournalEntry entry;
    entry.Path = file.FilePath;
    entry.GroupExtension = group.Key.Extension;
    entry.GroupNumber = group.Key.Number;
    // Before holds the identity the search saw; After is filled in once the file is done.
    entry.Before = file.FileIdentity;
    if (FAction == TJournalAction::jaHardLink) {
      // A hard link gives the name the kept file's owner, mode and times; its undo needs
      // the copy's own.
      TFileOwnership ownership;
      // If the query fails, the ownership fields keep their defaults and the entry is still
      // written.
      if (QueryFileOwnership(file.FilePath, ownership)) {
        entry.Owner = ownership.Owner;
        entry.OwnerGroup = ownership.Group;
        entry.Mode = ownership.Mode;
        entry.AccessNs = ownership.AccessNs;
      }
    }
    entries.push_back(std::move(entry));
  }
  // Entries are stored in FOpen only after the whole batch was accepted. A failed batch leaves
  // nothing open, so later outcomes for it are ignored.
  if (!FJournal->AddIntents(FRun, entries)) {
    Fail();
    return;
  }
  for (std::size_t i = 0; i < targets.size(); ++i)
    FOpen[{group.Group, targets[i]}] = std::move(entries[i]);
}

void TActionJournal::Outcome(const TActionGroup& group, std::size_t index, TActionResult result,
                             const std::string& newPath, const std::string& reason) {
  if (FRun == 0 || FFailed) return;
  const auto open = FOpen.find({group.Group, index});
  // An outcome with no open intent is ignored, for example a repeated report for a file that is
  // already closed.
  if (open == FOpen.end()) return;
  TJournalEntry& entry = open->second;
  // Every result other than arDone, including arAlreadyDone and arCancelled, is stored as
  // jsNotDone.
  entry.State = result == TActionResult::arDone ? TJournalState::jsDone : TJournalState::jsNotDone;
  entry.Reason = reason;
  if (entry.State == TJournalState::jsDone) {
    entry.Target = Absolute(newPath);
    // Trash and move move the change time; a hard link makes the name the kept file.
    const std::string& now = newPath.empty() ? entry.Path : newPath;
    if (FAction != TJournalAction::jaDelete) (void)QueryFileIdentity(now, entry.After);
  } else if (result == TActionResult::arAlreadyDone) {
    entry.Reason = "the same file was handled earlier in this run";
  }
  if (!FJournal->RecordOutcome(entry)) Fail();
  // The entry is erased even when recording fails, so a second outcome for the same file is
  // ignored.
  FOpen.erase(open);
}

void TActionJournal::UndoIntents(std::vector<TJournalEntry>& entries) {
  if (FRun == 0 || FFailed || entries.empty()) return;
  if (!FJournal->AddIntents(FRun, entries)) Fail();
}

void TActionJournal::UndoOutcome(TJournalEntry& entry, bool done, const std::string& reason) {
  // An entry whose Id is still 0 is not recorded.
  if (FRun == 0 || FFailed || entry.Id == 0) return;
  entry.State = done ? TJournalState::jsDone : TJournalState::jsNotDone;
  entry.Reason = reason;
  // After is read at entry.Path, the place the undo put the file back.
  if (done) (void)QueryFileIdentity(entry.Path, entry.After);
  if (!FJournal->RecordOutcome(entry)) Fail();
}

}  // namespace brindle
