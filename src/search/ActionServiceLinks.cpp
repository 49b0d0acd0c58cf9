// The link actions of TActionService: shared extents and hard links (platform/FileLinks.h).

#include "platform/FileLinks.h"
#include "search/ActionService.h"

namespace brindle {
namespace {

constexpr const char* kNoCopyToKeep = "the copy to keep is missing or changed";
constexpr const char* kKeepInReference =
    "the copy to keep is in a reference folder: an edit through this path would change it";

}  // namespace

// Looks the kept file up by the identity the search saw. When an earlier hard link in this run
// moved its change time, FKeepNow holds the new identity, so the platform's checks do not refuse
// the file as changed.
TSeenFile TActionService::KeepSeen(const TFileProperties& keep) const {
  const auto moved = FKeepNow.find(TFileKey{keep.FilePath, keep.FileIdentity});
  return TSeenFile{keep.FilePath, moved != FKeepNow.end() ? moved->second : keep.FileIdentity};
}

TActionService::TDecision TActionService::Link(const TFileProperties& target,
                                               const TFileProperties* keep) {
  using enum TActionResult;
  // No copy passed FindCopyToKeep's checks, or the group keeps none, so there is nothing to link
  // to.
  if (keep == nullptr) return {arSkipped, kNoCopyToKeep, {}};
  const TLinkKind kind = FRequest.Action == TDuplicateAction::daHardLink
                             ? TLinkKind::lkHardLink
                             : TLinkKind::lkSharedExtents;
  // Only a hard link makes the target's path a name of the kept file itself, so only it is refused
  // here.
  if (kind == TLinkKind::lkHardLink && InReferenceFolder(*keep)) {
    return {arSkipped, kKeepInReference, {}};
  }
  const TSeenFile seen{target.FilePath, target.FileIdentity};
  const TSeenFile keepSeen = KeepSeen(*keep);
  TLinkOutcome outcome;
  // A dry run only asks whether the link could be made; nothing changes.
  if (FRequest.DryRun) {
    outcome = CheckLinkable(kind, seen, keepSeen);
  } else if (kind == TLinkKind::lkHardLink) {
    outcome = HardLinkChecked(seen, keepSeen);
  } else {
    outcome = ShareExtentsChecked(seen, keepSeen);
  }
  // Recorded whatever the result, so that later targets of the group check the kept file against
  // its new identity.
  if (outcome.KeepMoved) FKeepNow[TFileKey{keep->FilePath, keep->FileIdentity}] = outcome.KeepNow;

  TDecision decision;
  switch (outcome.Result) {
    case TLinkResult::lrDone:
      decision.Result = arDone;
      break;
    // Partial sharing is a failure with Partly set; the tally counts it under PartlyDone rather
    // than Failed.
    case TLinkResult::lrPartlyShared:
      decision.Result = arFailed;
      decision.Partly = true;
      break;
    case TLinkResult::lrSkipped:
      decision.Result = arSkipped;
      break;
    case TLinkResult::lrFailed:
      decision.Result = arFailed;
      break;
  }
  decision.Reason = std::move(outcome.Reason);
  decision.NewPath = std::move(outcome.CopyLeftAt);
  decision.Leftovers = std::move(outcome.LeftoversKept);
  return decision;
}

}  // namespace brindle
