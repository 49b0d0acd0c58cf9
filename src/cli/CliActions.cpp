/*
 * Turns the command line's action into a request for the engine's TActionService, runs it group by
 * group, and reports each file's outcome as a line on err. ActOnGroups opens the journal only
 * outside a dry run and wraps it in a TActionJournal, which the request uses. It hands the service
 * one TActionGroup per result group, whose targets are the files the plan does not keep. The
 * service's callback prints through PrintOutcome and, through the shared current pointer, files
 * each outcome under its group in results. ActionSummaryLine then turns the returned tally into
 * one closing line, using the same verbs.
 */
#include "cli/CliActions.h"

#include <memory>
#include <utility>

#include "cli/CliJournal.h"
#include "search/ActionJournal.h"

namespace brindle::cli {
namespace {

// The per-file lines and the summary line share this verb. caNone matches no case, so it falls
// through to the empty string after the switch.
const char* Verb(TCliAction action, bool dryRun) {
  switch (action) {
    case TCliAction::caDelete:
      return dryRun ? "would delete" : "deleted";
    case TCliAction::caTrash:
      return dryRun ? "would trash" : "trashed";
    case TCliAction::caMove:
      return dryRun ? "would move" : "moved";
    case TCliAction::caShareExtents:
      return dryRun ? "would share" : "shared";
    case TCliAction::caHardLink:
      return dryRun ? "would hard-link" : "hard-linked";
    case TCliAction::caNone:
      break;
  }
  return "";
}

// caNone has no service action of its own, so, like caDelete, it falls through to daDelete.
TDuplicateAction ServiceAction(TCliAction action) {
  switch (action) {
    case TCliAction::caTrash:
      return TDuplicateAction::daTrash;
    case TCliAction::caMove:
      return TDuplicateAction::daMove;
    case TCliAction::caShareExtents:
      return TDuplicateAction::daShareExtents;
    case TCliAction::caHardLink:
      return TDuplicateAction::daHardLink;
    case TCliAction::caDelete:
    case TCliAction::caNone:
      break;
  }
  return TDuplicateAction::daDelete;
}

// Mirrors ServiceAction for the journal's record of the run; caNone again folds into jaDelete.
TJournalAction JournalAction(TCliAction action) {
  switch (action) {
    case TCliAction::caTrash:
      return TJournalAction::jaTrash;
    case TCliAction::caMove:
      return TJournalAction::jaMove;
    case TCliAction::caShareExtents:
      return TJournalAction::jaShareExtents;
    case TCliAction::caHardLink:
      return TJournalAction::jaHardLink;
    case TCliAction::caDelete:
    case TCliAction::caNone:
      break;
  }
  return TJournalAction::jaDelete;
}

// Prints one line for each kept leftover, then at most one status line. A repeated outcome still
// prints its leftovers and any arDone or arAlreadyDone line, but never a skip, failure or
// partial-share line.
void PrintOutcome(const TCliArguments& arguments, const TActionFileOutcome& outcome,
                  std::FILE* err) {
  const char* path = outcome.Path.c_str();
  for (const std::string& leftover : outcome.LeftoversKept) {
    std::fprintf(err, "kept %s: left by an interrupted link, not proven redundant\n",
                 leftover.c_str());
  }
  // A first-time partial share is reported in place of its Result, whatever that Result is.
  if (outcome.PartlyDone && !outcome.Repeated) {
    std::fprintf(err, "partly shared %s: %s\n", path, outcome.Reason.c_str());
    return;
  }
  switch (outcome.Result) {
    case TActionResult::arDone:
      // An outcome that carries a NewPath prints as "A -> B"; without one, only the path is shown.
      if (outcome.NewPath.empty()) {
        std::fprintf(err, "%s %s\n", Verb(arguments.Action, arguments.DryRun), path);
      } else {
        std::fprintf(err, "%s %s -> %s\n", Verb(arguments.Action, arguments.DryRun), path,
                     outcome.NewPath.c_str());
      }
      return;
    case TActionResult::arAlreadyDone:
      std::fprintf(err, "already done %s\n", path);
      return;
    case TActionResult::arSkipped:
    case TActionResult::arNotProven:
    case TActionResult::arWouldEmptyGroup:
    case TActionResult::arInReferenceFolder:
      // A file met again was reported the first time.
      if (!outcome.Repeated) std::fprintf(err, "skipped %s: %s\n", path, outcome.Reason.c_str());
      return;
    case TActionResult::arFailed:
      if (outcome.Repeated) return;
      // A failure that carries a NewPath also names where the copy is.
      if (outcome.NewPath.empty()) {
        std::fprintf(err, "failed %s: %s\n", path, outcome.Reason.c_str());
      } else {
        std::fprintf(err, "failed %s: %s (the copy is %s)\n", path, outcome.Reason.c_str(),
                     outcome.NewPath.c_str());
      }
      return;
    // Cancelled files print nothing; only the tally counts them.
    case TActionResult::arCancelled:
      return;
  }
}

}  // namespace

// One request and one service cover all the groups, so they share one journal run and one tally.
TActionTally ActOnGroups(const TCliArguments& arguments, const std::vector<TResultGroup>& groups,
                         std::shared_ptr<const TFolderSet> references,
                         const TCancellationToken& cancel, std::FILE* err,
                         TFileActionResults* results) {
  TActionRequest request;
  request.Action = ServiceAction(arguments.Action);
  request.MoveTarget = arguments.MoveTarget;
  request.DryRun = arguments.DryRun;
  request.ReferenceFolders = std::move(references);
  // A dry run changes nothing and is not recorded.
  std::unique_ptr<TJournal> journal;
  if (!arguments.DryRun) journal = OpenJournal(err);
  TActionJournal record(journal.get(), JournalAction(arguments.Action), arguments.MoveTarget);
  // The journal record is attached only for a real run. If it cannot be written, a warning is
  // printed up front and the run still goes on.
  if (!arguments.DryRun) {
    request.Journal = &record;
    if (!record.Recorded())
      std::fprintf(err, "brindle-cli: the journal cannot be written: this run cannot be undone\n");
  }
  // The callback reads current by reference, so it must point at a group's Files before Run is
  // called on that group. The results key pairs it with the file's index inside that group.
  const TDuplicateGroup* current = nullptr;
  TActionService service(std::move(request), cancel, [&](const TActionFileOutcome& outcome) {
    PrintOutcome(arguments, outcome, err);
    // Outcomes come while Run handles their group.
    if (results != nullptr) (*results)[{current, outcome.FileIndex}] = outcome;
  });
  for (const TResultGroup& group : groups) {
    // A group with no file list has nothing to act on.
    if (group.Files == nullptr) continue;
    TActionGroup input;
    input.Key = TActionGroupKey{group.Extension, group.Number};
    input.Group = group.Files;
    current = group.Files;
    for (std::size_t i = 0; i < group.Files->Files.size(); ++i) {
      if (!IsKept(group, i)) input.Targets.push_back(i);
    }
    // A group whose files are all kept is never passed to the service.
    if (!input.Targets.empty()) service.Run(input);
  }
  // Checked once all groups are done: a run that was given an id but whose recording did not hold
  // up gets a second warning that it cannot be undone.
  if (!arguments.DryRun && record.RunId() != 0 && !record.Recorded())
    std::fprintf(
        err, "brindle-cli: the journal could not be written during the run: it cannot be undone\n");
  return service.Tally();
}

// Example: a delete with Done 3, Skipped 1, the other counters zero and no interruption gives "3
// file(s) deleted, 1 skipped". The four refusal counters are summed into the one skipped figure.
// Each optional part is added only when it is nonzero, and the cancelled count only when the run
// was interrupted.
std::string ActionSummaryLine(const TCliArguments& arguments, const TActionTally& tally) {
  std::string line = std::to_string(tally.Done) + " file(s) " +
                     Verb(arguments.Action, arguments.DryRun) + ", " +
                     std::to_string(tally.Skipped + tally.NotProven + tally.WouldEmptyGroup +
                                    tally.InReferenceFolder) +
                     " skipped";
  if (tally.AlreadyDone > 0) line += ", " + std::to_string(tally.AlreadyDone) + " already done";
  if (tally.Failed > 0) line += ", " + std::to_string(tally.Failed) + " failed";
  if (tally.PartlyDone > 0) line += ", " + std::to_string(tally.PartlyDone) + " partly shared";
  if (tally.Interrupted)
    line += ", " + std::to_string(tally.Cancelled) + " not handled (interrupted)";
  return line;
}

}  // namespace brindle::cli
