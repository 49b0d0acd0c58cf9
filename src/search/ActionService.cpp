/*
 * Carries out one duplicate action (delete, trash, move, or a link action) over groups, one target
 * file at a time. Run(group) collects the usable targets, journals them as intents, and then
 * decides each target. A file already decided, matched by path and identity, reuses that earlier
 * decision. Decide refuses files in reference folders, groups not proven equal unless allowed, and
 * emptying a group unless allowed; otherwise it needs a copy to keep that still checks out. Act
 * does the work or, in a dry run, only checks it. Count adds to FTally and Report journals the
 * result and calls FOnOutcome. FDecided and FTally carry across every group passed to this
 * service.
 */
#include "search/ActionService.h"

#include <tuple>
#include <utility>

#include "platform/FileOperations.h"
#include "platform/FolderAccess.h"
#include "platform/SystemError.h"
#include "search/ActionJournal.h"

namespace brindle {
namespace {

// These texts become TDecision reasons and reach both the journal and the handler.
constexpr const char* kNotProven = "the content of its group was not proven equal";
constexpr const char* kWouldEmptyGroup = "no copy of its group would be kept";
constexpr const char* kInReferenceFolder = "in a reference folder";
// The platform's own words for the same finding, so that both read alike.
constexpr const char* kNoCopyToKeep = "the copy to keep is missing or changed";

// The path and identity as the search recorded them. The file operations compare these with the
// file as it is now.
TSeenFile SeenOf(const TFileProperties& file) {
  return TSeenFile{file.FilePath, file.FileIdentity};
}

// Only device and inode are compared, so two names of one file count as the same file even after
// its size or times change.
bool SameFile(const TFileIdentity& a, const TFileIdentity& b) {
  return a.Device == b.Device && a.Inode == b.Inode;
}

}  // namespace

bool TActionService::TFileKey::operator<(const TFileKey& other) const {
  const TFileIdentity& a = Identity;
  const TFileIdentity& b = other.Identity;
  // The whole identity takes part in the order, so the same path with any changed field is a
  // different key in FDecided.
  return std::tie(Path, a.Device, a.Inode, a.Size, a.ModifiedNs, a.ChangeNs) <
         std::tie(other.Path, b.Device, b.Inode, b.Size, b.ModifiedNs, b.ChangeNs);
}

TActionService::TActionService(TActionRequest request, const TCancellationToken& cancel,
                               TActionOutcomeHandler onOutcome)
    : FRequest(std::move(request)), FCancel(cancel), FOnOutcome(std::move(onOutcome)) {}

// Out-of-range indices, repeated indices and null files are dropped, and first-seen order is kept.
// With 4 files and Targets {2, 5, 2}, the result is {2} and isTarget is {false, false, true,
// false}.
std::vector<std::size_t> UsableTargets(const TActionGroup& group, std::vector<bool>& isTarget) {
  const auto& files = group.Group->Files;
  isTarget.assign(files.size(), false);
  std::vector<std::size_t> targets;
  for (const std::size_t index : group.Targets) {
    if (index >= files.size() || isTarget[index] || files[index] == nullptr) continue;
    isTarget[index] = true;
    targets.push_back(index);
  }
  return targets;
}

void TActionService::Run(const std::vector<TActionGroup>& groups) {
  for (const TActionGroup& group : groups) Run(group);
}

void TActionService::Run(const TActionGroup& group) {
  if (group.Group == nullptr) return;
  const auto& files = group.Group->Files;
  // The copy to keep is defined by the whole set of targets, so collect it before acting.
  std::vector<bool> isTarget;
  const std::vector<std::size_t> targets = UsableTargets(group, isTarget);
  // A dry run writes nothing to the journal.
  if (FRequest.Journal != nullptr && !FRequest.DryRun) FRequest.Journal->Intents(group, targets);

  for (const std::size_t index : targets) {
    const TFileProperties& file = *files[index];
    // Cancellation is checked for each file. Each remaining target is counted and reported as
    // cancelled, but not stored in FDecided.
    if (FCancel.IsSignalled()) {
      FTally.Interrupted = true;
      Count(TActionResult::arCancelled, file.FileSize);
      Report(group, index, TDecision{TActionResult::arCancelled, "cancelled", {}}, false);
      continue;
    }
    // Keyed by identity as well as path: a path that names another file by now is a new file.
    TFileKey key{file.FilePath, file.FileIdentity};
    // A file done earlier is counted as arAlreadyDone with size 0, so its bytes are not counted
    // twice. Any other earlier decision is reported again without being counted again.
    if (const auto earlier = FDecided.find(key); earlier != FDecided.end()) {
      if (earlier->second.Result == TActionResult::arDone) {
        Count(TActionResult::arAlreadyDone, 0);
        Report(group, index, TDecision{TActionResult::arAlreadyDone, {}, earlier->second.NewPath},
               true);
      } else {
        Report(group, index, earlier->second, true);
      }
      continue;
    }
    TDecision decision = Decide(group, index, isTarget);
    Count(decision.Result, file.FileSize, decision.Partly);
    Report(group, index, decision, false);
    FDecided.emplace(std::move(key), std::move(decision));
  }
}

TActionService::TDecision TActionService::Decide(const TActionGroup& group, std::size_t target,
                                                 const std::vector<bool>& isTarget) {
  const TFileProperties& file = *group.Group->Files[target];
  if (InReferenceFolder(file)) return {TActionResult::arInReferenceFolder, kInReferenceFolder, {}};
  if (!group.Group->ContentProven && FRequest.ActOnUnproven.count(group.Key) == 0) {
    return {TActionResult::arNotProven, kNotProven, {}};
  }
  bool keepsCopy = false;
  // keepsCopy is true when any file is not a target, a null file included. For 3 files with
  // targets {0, 1, 2}, it is false.
  for (const bool chosen : isTarget) keepsCopy = keepsCopy || !chosen;
  if (!keepsCopy) {
    if (FRequest.EmptyGroups.count(group.Key) == 0)
      return {TActionResult::arWouldEmptyGroup, kWouldEmptyGroup, {}};
    // Emptying the group was allowed for this group, so the file is acted on with no copy to keep.
    return Act(file, nullptr);
  }
  const TFileProperties* keep = FindCopyToKeep(group, target, isTarget);
  if (keep == nullptr) {
    // When the file itself has changed or gone, that is the better reason to give.
    const TCheckOutcome own = CheckBeforeAction(SeenOf(file), nullptr);
    // If the file itself passes its check, the missing copy to keep is the reason. Otherwise the
    // file's own failure is given.
    return {TActionResult::arSkipped, own.Passed() ? kNoCopyToKeep : own.Reason, {}};
  }
  return Act(file, keep);
}

bool TActionService::InReferenceFolder(const TFileProperties& file) {
  const TFolderSet* folders = FRequest.ReferenceFolders.get();
  if (folders == nullptr || folders->Empty()) return false;
  // The mount table as it is now, not as it was when the folders were chosen.
  if (!FPlaces) FPlaces = std::make_unique<TFolderPlaces>();
  return folders->ContainsFile(file, *FPlaces);
}

const TFileProperties* TActionService::FindCopyToKeep(const TActionGroup& group, std::size_t target,
                                                      const std::vector<bool>& isTarget) const {
  const auto& files = group.Group->Files;
  const TFileProperties& chosen = *files[target];
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (isTarget[i] || files[i] == nullptr) continue;
    const TFileProperties& candidate = *files[i];
    // Another name of the very same file keeps nothing once the file is gone.
    if (candidate.FilePath == chosen.FilePath ||
        SameFile(candidate.FileIdentity, chosen.FileIdentity))
      continue;
    // A file this run already acted on is gone from there (or would be, in a dry run).
    const auto decided = FDecided.find(TFileKey{candidate.FilePath, candidate.FileIdentity});
    // A candidate done earlier in this run is passed over. Dry runs record arDone too, so they
    // choose the same copies a real run would.
    if (decided != FDecided.end() && decided->second.Result == TActionResult::arDone) continue;
    // The first candidate in file order that passes its check is kept.
    if (CheckBeforeAction(KeepSeen(candidate), nullptr).Passed()) return &candidate;
  }
  return nullptr;
}

TActionService::TDecision TActionService::Act(const TFileProperties& target,
                                              const TFileProperties* keep) {
  if (FRequest.Action == TDuplicateAction::daShareExtents ||
      FRequest.Action == TDuplicateAction::daHardLink) {
    // Both link actions are handled entirely by Link.
    return Link(target, keep);
  }
  const TSeenFile seen = SeenOf(target);
  TSeenFile keepSeen;
  if (keep != nullptr) keepSeen = KeepSeen(*keep);
  const TSeenFile* keepPointer = keep != nullptr ? &keepSeen : nullptr;

  if (FRequest.DryRun) {
    const TCheckOutcome check = CheckBeforeAction(seen, keepPointer);
    if (!check.Passed()) return {TActionResult::arSkipped, check.Reason, {}};
    // A dry-run delete or trash reports done, with no new path.
    if (FRequest.Action != TDuplicateAction::daMove) return {TActionResult::arDone, {}, {}};
    // A real move would fail on a target folder it cannot open; say so now.
    if (const int error = CheckOpenableFolder(FRequest.MoveTarget); error != 0) {
      return {
          TActionResult::arFailed, "cannot open the target folder: " + SystemErrorText(error), {}};
    }
    return {TActionResult::arDone, {}, GetUniqueDestFileName(seen.Path, FRequest.MoveTarget)};
  }

  TActionOutcome outcome;
  switch (FRequest.Action) {
    case TDuplicateAction::daDelete:
      outcome = DeleteFileChecked(seen, keepPointer);
      break;
    case TDuplicateAction::daTrash:
      outcome = TrashFileChecked(seen, keepPointer);
      break;
    case TDuplicateAction::daMove:
      outcome = MoveFileChecked(seen, keepPointer, FRequest.MoveTarget);
      break;
    case TDuplicateAction::daShareExtents:
    case TDuplicateAction::daHardLink:
      break;
  }
  if (outcome.Done) return {TActionResult::arDone, {}, std::move(outcome.NewPath)};
  // An operation that failed but still gave a new path is reported as failed, and that path is
  // passed on.
  if (!outcome.NewPath.empty())
    return {TActionResult::arFailed, std::move(outcome.Reason), std::move(outcome.NewPath)};
  // The operations check again right before they act. When those checks fail now, the file or
  // its copy changed at the last moment and the operation refused: a skip, not a failure of
  // the system.
  const bool stillUnchanged = CheckBeforeAction(seen, keepPointer).Passed();
  return {stillUnchanged ? TActionResult::arFailed : TActionResult::arSkipped,
          std::move(outcome.Reason),
          {}};
}

void TActionService::Report(const TActionGroup& group, std::size_t index, const TDecision& decision,
                            bool repeated) {
  // The journal is told of repeated reports too. TActionJournal ignores any that have no open
  // intent.
  if (FRequest.Journal != nullptr && !FRequest.DryRun) {
    FRequest.Journal->Outcome(group, index, decision.Result, decision.NewPath, decision.Reason);
  }
  if (!FOnOutcome) return;
  const TFileProperties& file = *group.Group->Files[index];
  TActionFileOutcome outcome;
  outcome.Group = group.Key;
  outcome.FileIndex = index;
  outcome.Path = file.FilePath;
  outcome.Size = file.FileSize;
  outcome.Result = decision.Result;
  outcome.Reason = decision.Reason;
  outcome.NewPath = decision.NewPath;
  outcome.Repeated = repeated;
  outcome.PartlyDone = decision.Partly;
  outcome.LeftoversKept = decision.Leftovers;
  FOnOutcome(outcome);
}

void TActionService::Count(TActionResult result, std::int64_t size, bool partly) {
  // A partly done file is counted only in PartlyDone, not in Done or DoneBytes.
  if (partly) {
    ++FTally.PartlyDone;
    return;
  }
  switch (result) {
    case TActionResult::arDone:
      ++FTally.Done;
      // A size of zero or below adds nothing to DoneBytes.
      if (size > 0) FTally.DoneBytes += size;
      break;
    case TActionResult::arAlreadyDone:
      ++FTally.AlreadyDone;
      break;
    case TActionResult::arSkipped:
      ++FTally.Skipped;
      break;
    case TActionResult::arFailed:
      ++FTally.Failed;
      break;
    case TActionResult::arNotProven:
      ++FTally.NotProven;
      break;
    case TActionResult::arWouldEmptyGroup:
      ++FTally.WouldEmptyGroup;
      break;
    case TActionResult::arInReferenceFolder:
      ++FTally.InReferenceFolder;
      break;
    case TActionResult::arCancelled:
      ++FTally.Cancelled;
      break;
  }
}

}  // namespace brindle
