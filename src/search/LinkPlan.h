#pragma once
// What linking the chosen files of some groups would do, worked out before anything is checked:
// which file each target would become a link to, and how many files and bytes that is. For the
// question asked before a link action ("which kind, how many files, how much space") and for
// showing the pairs. The action service decides again, file by file, when it acts: a copy to
// keep that changed meanwhile gives way to the next one, as there.
//
// Plain functions on the caller's thread; the groups must not change during the call.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "search/ActionService.h"

namespace brindle {

struct TLinkPlanEntry {
  TActionGroupKey Group;
  const TDuplicateGroup* Files = nullptr;
  std::size_t Target = 0;  // index in Files->Files of the file to replace by a link
  std::size_t Keep = 0;    // index of the file it would be linked to
};

struct TLinkPlan {
  std::vector<TLinkPlanEntry> Links;  // in the order the service would handle them
  std::int64_t Groups = 0;            // groups with at least one link
  std::int64_t Bytes = 0;             // sizes of the targets, as the search saw them
  // Targets that would not be linked whatever the files look like now: their group was not
  // proven equal (and there is no consent), keeps no file, or (hard links) keeps only files in
  // reference folders.
  std::int64_t LeftOut = 0;
};

// The plan for request (its Action one of the link actions; its consents and reference test
// are honoured) over groups. The file kept for each target is the group's first file that is not
// a target and not the target itself under another name, as the service first tries it.
[[nodiscard]] TLinkPlan PlanLinks(const TActionRequest& request,
                                  const std::vector<TActionGroup>& groups);

}  // namespace brindle
