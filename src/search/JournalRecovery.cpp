/*
 * Settles the journal entries that runs which ended unfinished left as intents. CompleteDeadRuns
 * walks each such run, hands every entry still in the intent state, with its run, to SettleIntent,
 * records the result and then ends the run. SettleIntent first checks whether the file at its path
 * still has its identity from before; if so, the action never happened. Otherwise it looks for
 * proof that depends on the run's action: the file in its mount's trash, the file in the move
 * folder, the name linked to the kept file's inode, or the undone file back at its place. Delete
 * and share-extents have no such proof, so they always end lost.
 */
#include "search/JournalRecovery.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "platform/FileOperations.h"
#include "platform/Trash.h"

namespace brindle {
namespace {

namespace fs = std::filesystem;

constexpr const char* kNotHandled = "not handled: the run ended first";
constexpr const char* kLost = "no longer at its place, and not found where the action puts it";

// For example, "/a/b" gives "/a", while "/a" and a path with no slash both give "/".
std::string ParentOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos || slash == 0 ? std::string("/") : path.substr(0, slash);
}

// A file with the same device and inode but another size or mtime does not count as the same file.
bool SameFile(const TFileIdentity& now, const TFileIdentity& before) {
  return now.Device == before.Device && now.Inode == before.Inode && now.Size == before.Size &&
         now.ModifiedNs == before.ModifiedNs;
}

// The file under NAME in a trash whose info file names path; the trash of path's mount only.
// A trash rename keeps device and inode, so those with size and mtime prove it is the file.
bool FindInTrash(const TJournalEntry& intent, TJournalEntry& settled) {
  TTrashLocation trash;
  std::string reason;
  if (!FindTrashFor(ParentOf(intent.Path), trash, reason)) return false;
  std::string relative = intent.Path;
  // With PathBase "/mnt/d", the path "/mnt/d/x/y" becomes "x/y". The info line may hold either the
  // relative or the absolute form, so both are tried.
  if (!trash.PathBase.empty() && relative.rfind(trash.PathBase + "/", 0) == 0)
    relative = relative.substr(trash.PathBase.size() + 1);
  const std::string wanted = "Path=" + EncodeTrashPath(relative);
  const std::string wantedAbsolute = "Path=" + EncodeTrashPath(intent.Path);
  std::error_code error;
  for (const auto& item : fs::directory_iterator(trash.Folder + "/info", error)) {
    const std::string infoName = item.path().filename().string();
    constexpr std::string_view kSuffix = ".trashinfo";
    if (infoName.size() <= kSuffix.size()) continue;
    std::ifstream info(item.path());
    std::string line;
    bool matches = false;
    while (std::getline(info, line)) matches = matches || line == wanted || line == wantedAbsolute;
    if (!matches) continue;
    // The last ten characters are the suffix length, so they are cut from the info name to get the
    // file's name under files/.
    const std::string file =
        trash.Folder + "/files/" + infoName.substr(0, infoName.size() - kSuffix.size());
    TFileIdentity now;
    // If the info file matches but the identity does not, the search goes on, so a later entry for
    // the same path can still be the one.
    if (QueryFileIdentity(file, now) && SameFile(now, intent.Before)) {
      settled.Target = file;
      settled.After = now;
      return true;
    }
  }
  return false;
}

// The moved file in the target folder (same filesystem: same device and inode).
bool FindMoved(const TJournalEntry& intent, const std::string& folder, TJournalEntry& settled) {
  std::error_code error;
  for (const auto& item : fs::directory_iterator(folder, error)) {
    TFileIdentity now;
    if (QueryFileIdentity(item.path().string(), now) && SameFile(now, intent.Before)) {
      settled.Target = item.path().string();
      settled.After = now;
      return true;
    }
  }
  return false;
}

}  // namespace

TJournalEntry SettleIntent(const TJournalEntry& intent, const TJournalRun& run) {
  TJournalEntry settled = intent;
  TFileIdentity here;
  const bool present = QueryFileIdentity(intent.Path, here);
  // The file is unchanged at its place, so it is reported as not done rather than lost.
  if (present && here == intent.Before) {
    settled.State = TJournalState::jsNotDone;
    settled.Reason = kNotHandled;
    return settled;
  }
  bool found = false;
  switch (run.Action) {
    case TJournalAction::jaTrash:
      // Trash and move can only be done when nothing is left at the old path.
      found = !present && FindInTrash(intent, settled);
      break;
    case TJournalAction::jaMove:
      found = !present && FindMoved(intent, run.MoveTarget, settled);
      break;
    case TJournalAction::jaHardLink: {
      // Done when the name is now the kept file's inode.
      TFileIdentity kept;
      found = present && !intent.KeepPath.empty() && QueryFileIdentity(intent.KeepPath, kept) &&
              kept.Device == here.Device && kept.Inode == here.Inode;
      if (found) settled.After = here;
      break;
    }
    case TJournalAction::jaUndo:
      // Put back: the file the undo took is at its place again.
      found = present && here.Device == intent.Before.Device && here.Inode == intent.Before.Inode &&
              here.Size == intent.Before.Size;
      if (found) settled.After = here;
      break;
    case TJournalAction::jaDelete:
    case TJournalAction::jaShareExtents:
      break;
  }
  settled.State = found ? TJournalState::jsDone : TJournalState::jsLost;
  settled.Reason = found ? std::string() : std::string(kLost);
  // The state stays lost; only the reason changes, because a file is still at its place.
  if (!found && present) settled.Reason = "changed at its place; the run ended during the action";
  return settled;
}

std::int64_t CompleteDeadRuns(TJournal& journal) {
  std::int64_t settledCount = 0;
  for (const TJournalRun& run : journal.DeadRunsWithOpenIntents()) {
    for (const TJournalEntry& entry : journal.Entries(run.Id)) {
      if (entry.State != TJournalState::jsIntent) continue;
      // Only the outcomes that RecordOutcome accepts are counted, but the run is ended either way.
      if (journal.RecordOutcome(SettleIntent(entry, run))) ++settledCount;
    }
    journal.EndRun(run.Id);
  }
  return settledCount;
}

}  // namespace brindle
