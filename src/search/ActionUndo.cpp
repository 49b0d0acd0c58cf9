// The undo half of the action service: puts back what a journaled run did, file by file, with
// the same checks as the actions themselves. The one thing an undo may not do is lose or
// replace a file: a place taken meanwhile, or a file changed since the action, is skipped
// and named, and the file stays where the action put it.
#include <utility>

#include "platform/FileRestore.h"
#include "search/ActionJournal.h"
#include "search/ActionService.h"

namespace brindle {
namespace {

constexpr const char* kCannotUndoDelete = "deleted completely; this cannot be undone";
constexpr const char* kHardLinkNotYet = "a hard link is not made a separate file again yet";

bool NeedsUndo(const TJournalEntry& entry) {
  return entry.State == TJournalState::jsDone && entry.UndoneBy == 0;
}

}  // namespace

void TActionService::Undo(const std::vector<TJournalEntry>& entries, TJournalAction undone) {
  // Shared extents changed neither a path nor a byte: there is nothing to put back.
  if (undone == TJournalAction::jaShareExtents || undone == TJournalAction::jaUndo) return;
  std::vector<TJournalEntry> intents;
  for (const TJournalEntry& entry : entries) {
    if (!NeedsUndo(entry) || undone == TJournalAction::jaDelete) continue;
    TJournalEntry intent;
    intent.UndoOf = entry.Id;
    intent.Path = entry.Path;
    intent.Target = entry.Target;
    intent.GroupExtension = entry.GroupExtension;
    intent.GroupNumber = entry.GroupNumber;
    intent.Before = entry.After;
    intents.push_back(std::move(intent));
  }
  if (FRequest.Journal != nullptr) FRequest.Journal->UndoIntents(intents);

  std::size_t next = 0;
  for (const TJournalEntry& entry : entries) {
    if (!NeedsUndo(entry)) continue;
    TJournalEntry* intent = nullptr;
    if (undone != TJournalAction::jaDelete && next < intents.size()) intent = &intents[next++];
    TDecision decision;
    if (FCancel.IsSignalled()) {
      FTally.Interrupted = true;
      decision = {TActionResult::arCancelled, "cancelled", {}};
    } else {
      decision = UndoOne(entry, undone);
    }
    Count(decision.Result, entry.Before.Size);
    if (intent != nullptr && FRequest.Journal != nullptr)
      FRequest.Journal->UndoOutcome(*intent, decision.Result == TActionResult::arDone,
                                    decision.Reason);
    if (!FOnOutcome) continue;
    TActionFileOutcome outcome;
    outcome.Group =
        TActionGroupKey{entry.GroupExtension, static_cast<std::int32_t>(entry.GroupNumber)};
    outcome.Path = entry.Path;
    outcome.Size = entry.Before.Size;
    outcome.Result = decision.Result;
    outcome.Reason = decision.Reason;
    outcome.NewPath = entry.Target;  // where it was taken back from (or still is)
    FOnOutcome(outcome);
  }
}

TActionService::TDecision TActionService::UndoOne(const TJournalEntry& entry,
                                                  TJournalAction undone) {
  const TSeenFile left{entry.Target, entry.After};
  TActionOutcome outcome;
  switch (undone) {
    case TJournalAction::jaDelete:
      return {TActionResult::arSkipped, kCannotUndoDelete, {}};
    case TJournalAction::jaHardLink:
      return {TActionResult::arSkipped, kHardLinkNotYet, {}};
    case TJournalAction::jaTrash:
      if (FRequest.DryRun) break;
      outcome = RestoreFromTrashChecked(left, entry.Path);
      break;
    case TJournalAction::jaMove:
      if (FRequest.DryRun) break;
      outcome = MoveBackChecked(left, entry.Path);
      break;
    case TJournalAction::jaShareExtents:
    case TJournalAction::jaUndo:
      return {TActionResult::arSkipped, "nothing to undo", {}};
  }
  if (FRequest.DryRun) return {TActionResult::arDone, {}, {}};
  if (outcome.Done) return {TActionResult::arDone, {}, std::move(outcome.NewPath)};
  // A check that said no is a skip; a system call that failed is a failure.
  const bool checkedOut =
      outcome.Reason.rfind(kPlaceTaken, 0) == 0 || outcome.Reason == kChangedSinceAction;
  return {checkedOut ? TActionResult::arSkipped : TActionResult::arFailed,
          std::move(outcome.Reason),
          {}};
}

}  // namespace brindle
