/*
 * Pairs each usable target of each group with the file it would become a link to. The file chosen
 * is the first one, in group order, that is not a target, not null, not the target under another
 * name, and, for hard links, not inside a reference folder. A target with no such file, or in a
 * group that is neither proven nor consented to, is counted as left out.
 */
#include "search/LinkPlan.h"

namespace brindle {
namespace {

// Either the same path or the same device and inode, which means the file is already the target by
// another name.
bool SameFile(const TFileProperties& a, const TFileProperties& b) {
  return a.FilePath == b.FilePath || (a.FileIdentity.Device == b.FileIdentity.Device &&
                                      a.FileIdentity.Inode == b.FileIdentity.Inode);
}

}  // namespace

TLinkPlan PlanLinks(const TActionRequest& request, const std::vector<TActionGroup>& groups) {
  TLinkPlan plan;
  const bool hardLink = request.Action == TDuplicateAction::daHardLink;
  // A kept file inside a reference folder is never linked to: an edit through the copy's path
  // would change it.
  const TFolderSet* references = hardLink ? request.ReferenceFolders.get() : nullptr;
  if (references != nullptr && references->Empty()) references = nullptr;
  TFolderPlaces places;
  for (const TActionGroup& group : groups) {
    if (group.Group == nullptr) continue;
    const auto& files = group.Group->Files;
    std::vector<bool> isTarget;
    const std::vector<std::size_t> targets = UsableTargets(group, isTarget);
    // Consent is looked up by the group's key.
    const bool allowed = group.Group->ContentProven || request.ActOnUnproven.count(group.Key) != 0;
    bool linked = false;
    for (const std::size_t target : targets) {
      const TFileProperties& file = *files[target];
      std::size_t keep = files.size();
      // When the group is not allowed, the loop never runs and keep stays at files.size(), so the
      // target is left out.
      for (std::size_t i = 0; allowed && i < files.size(); ++i) {
        if (isTarget[i] || files[i] == nullptr || SameFile(*files[i], file)) continue;
        if (references != nullptr && references->ContainsFile(*files[i], places)) continue;
        keep = i;
        break;
      }
      if (keep == files.size()) {
        ++plan.LeftOut;
        continue;
      }
      plan.Links.push_back(TLinkPlanEntry{group.Key, group.Group, target, keep});
      // A negative, unknown size adds nothing to Bytes.
      if (file.FileSize > 0) plan.Bytes += file.FileSize;
      linked = true;
    }
    if (linked) ++plan.Groups;
  }
  return plan;
}

}  // namespace brindle
