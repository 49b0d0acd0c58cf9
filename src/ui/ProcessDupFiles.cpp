/*
 * Takes the shared parameter record out of the task, turns its process mode into one action
 * request, and feeds each snapshot group to a single action service, whose per-file outcomes are
 * mapped back to the rows that showed the files. With Reprove set, each group is first proven
 * again and cut down to the files that still match. Checked files that drop out are reported as
 * skipped. The journal record lives in an inner scope, so it closes before onEnd is called. A
 * std::exception from any group stops the loop and becomes the failure text.
 */
#include "ui/ProcessDupFiles.h"

#include <any>
#include <exception>
#include <filesystem>
#include <memory>
#include <system_error>
#include <utility>

#include "search/ActionJournal.h"
#include "search/ResultsProof.h"
#include "ui/RunJournal.h"

namespace brindle {
namespace {

// The error_code overload makes a missing or unreadable path give false instead of throwing.
bool IsFolder(const std::string& path) {
  std::error_code error;
  return !path.empty() && std::filesystem::is_directory(path, error);
}

// Skips one file of an opened result that cannot be acted on, naming it.
void LeaveOut(const TCheckedGroup& group, std::size_t index, const std::string& why,
              const TOutcomeReceiver& onOutcome) {
  // index must be valid in both group.Group.Files and group.Rows.
  TActionFileOutcome outcome;
  outcome.Group = group.Key;
  outcome.FileIndex = index;
  outcome.Path = group.Group.Files[index]->FilePath;
  outcome.Size = group.Group.Files[index]->FileSize;
  outcome.Result = TActionResult::arSkipped;
  outcome.Reason = outcome.Path + ": " + why;
  onOutcome(outcome, group.Rows[index]);
}

// An opened result's group as far as it still holds: the files whose identity and bytes were
// proven again, with their targets and rows; every checked file left out is reported.
TCheckedGroup ReproveCheckedGroup(const TCheckedGroup& group, TTask& task,
                                  const TOutcomeReceiver& onOutcome) {
  // The reference is the first file that is not a target, or 0 when every file is one: targets {0,
  // 1} of three files give reference 2.
  std::vector<bool> isTarget(group.Group.Files.size(), false);
  for (const std::size_t target : group.Targets) isTarget[target] = true;
  std::size_t reference = 0;
  while (reference < isTarget.size() && isTarget[reference]) ++reference;
  if (reference == isTarget.size()) reference = 0;
  const TGroupProof proof = ReproveGroup(group.Group, reference, task.CancellationToken());
  // Only checked files are reported; a left-out file that was not checked just drops out of the
  // group.
  for (const TLeftOutFile& left : proof.LeftOut) {
    if (isTarget[left.Index]) LeaveOut(group, left.Index, left.Reason, onOutcome);
  }
  TCheckedGroup proven;
  proven.Key = group.Key;
  // Fewer than two proven files leave nothing to compare against, so the returned group stays
  // empty and each proven target is reported instead.
  proven.Group.ContentProven = proof.Proven.size() >= 2;
  for (const std::size_t index : proof.Proven) {
    if (!proven.Group.ContentProven) {
      if (isTarget[index]) {
        LeaveOut(group, index, "no other copy holds the same bytes now", onOutcome);
      }
      continue;
    }
    // Target indices are renumbered into the new group: with proven {0, 2, 3} and target 2, the
    // new target is 1, the size before the push.
    if (isTarget[index]) proven.Targets.push_back(proven.Group.Files.size());
    proven.Group.Files.push_back(std::make_unique<TFileProperties>(*group.Group.Files[index]));
    proven.Rows.push_back(group.Rows[index]);
  }
  return proven;
}

}  // namespace

// The parameter is moved out of the task at once, so the record goes with this run whichever
// way it ends.
void ProcessDupFiles(TTask& task, const TOutcomeReceiver& onOutcome, const TEndReceiver& onEnd) {
  // A missing or mistyped parameter returns without calling onEnd.
  std::any* parameter = task.Param(kOperatorParamName);
  if (parameter == nullptr) return;
  auto* holder = std::any_cast<std::shared_ptr<TProcDupFilesParams>>(parameter);
  if (holder == nullptr || *holder == nullptr) return;
  // Moving empties the task's holder, so the task no longer shares the record.
  const std::shared_ptr<TProcDupFilesParams> params = std::move(*holder);

  TActionRequest request;
  switch (params->ProcessMode) {
    case TProcessMode::pmMovetoFolder:
      // A move whose target is not a folder ends with folderMissing set and an empty tally.
      if (!IsFolder(params->DestFolder)) {
        onEnd({}, true, {}, false);
        return;
      }
      request.Action = TDuplicateAction::daMove;
      request.MoveTarget = params->DestFolder;
      break;
    case TProcessMode::pmDelete:
      request.Action =
          params->isDelToRecycleBin ? TDuplicateAction::daTrash : TDuplicateAction::daDelete;
      break;
    // Any LinkAction other than daHardLink becomes daShareExtents.
    case TProcessMode::pmReplaceWithLinks:
      request.Action = params->LinkAction == TDuplicateAction::daHardLink
                           ? TDuplicateAction::daHardLink
                           : TDuplicateAction::daShareExtents;
      break;
    case TProcessMode::pmCompression:
      return;
  }
  request.ActOnUnproven = params->ActOnUnproven;
  request.EmptyGroups = params->EmptyGroups;
  request.ReferenceFolders = params->ReferenceFolders;

  // The record ends (and lets go of the run's lock) before the end is told.
  TActionTally tally;
  std::string failure;
  bool journalFailed = false;
  {
    TActionJournal record(params->Journal.get(),
                          JournalActionOf(params->ProcessMode, params->isDelToRecycleBin,
                                          request.Action == TDuplicateAction::daHardLink),
                          request.MoveTarget);
    if (params->Journal) request.Journal = &record;
    // The service's receiver reads rows at each outcome, so rows must point at the current group's
    // rows before each Run; outcomes whose index is out of range are dropped.
    const std::vector<TFileRowId>* rows = nullptr;
    TActionService service(request, task.CancellationToken(),
                           [&](const TActionFileOutcome& outcome) {
                             if (outcome.FileIndex < rows->size())
                               onOutcome(outcome, (*rows)[outcome.FileIndex]);
                           });
    try {
      for (const TCheckedGroup& group : params->Snapshot) {
        if (!params->Reprove) {
          rows = &group.Rows;
          service.Run(TActionGroup{group.Key, &group.Group, group.Targets});
          continue;
        }
        const TCheckedGroup proven = ReproveCheckedGroup(group, task, onOutcome);
        rows = &proven.Rows;
        // A group left with no checked file is not run at all.
        if (!proven.Targets.empty()) {
          service.Run(TActionGroup{proven.Key, &proven.Group, proven.Targets});
        }
      }
    } catch (const std::exception& error) {
      // The exception ends the whole loop, so later groups are not attempted; the tally below
      // still counts what was done.
      failure = error.what();
    }
    tally = service.Tally();
    // journalFailed is set only when the run had a journal and the record reports it was not fully
    // written.
    journalFailed = params->Journal != nullptr && !record.Recorded();
  }
  // Called after the scope above, so the record has already been destroyed.
  onEnd(tally, false, failure, journalFailed);
}

}  // namespace brindle
