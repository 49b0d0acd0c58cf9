#pragma once
// The grouping stages of a compare worker. Each takes records out of the candidates or out of
// the groups, forms groups of two or more records that agree on a key, numbers them and counts
// them through a callback. They run on the worker's thread and touch nothing shared; they are
// plain functions so they can be exercised without threads.
//
// Results, whatever the method inside: groups in the order of their first member, members in
// candidate order, numbers given in that order. Records that a refinement leaves out of every
// group are released; records that a first grouping puts in no group stay in the candidates,
// for the worker to release at its end.

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "common/SkipTally.h"
#include "common/Task.h"
#include "search/ContentCompare.h"
#include "search/SearchTypes.h"

namespace brindle {

using TCandidates = std::vector<PFileProperties>;
// Called once for every group that counts; empty when the stage's groups do not count.
using TCountGroup = std::function<void()>;

// The worker's group map and its numbering.
struct TGroupingState {
  TDuplicateGroupMap Groups;
  // One more than the highest number given so far in this worker. A number whose group was
  // dropped is not given again, so a number never changes meaning within one search.
  std::int32_t NextGroupNumber = 1;
  // Where the stages record the files they could not compare; nullptr records nothing.
  TSkipTally* Skips = nullptr;

  std::int32_t TakeGroupNumber() { return NextGroupNumber++; }
};

// The text after the last "/" of a path.
[[nodiscard]] std::string_view FileNameOf(std::string_view path);
// Same length and same bytes once ASCII a-z are read as A-Z; no other folding.
[[nodiscard]] bool SameFileName(std::string_view a, std::string_view b);

// Groups the candidates by equal file name / equal FileSize (a size of -1 matches nothing);
// these groups are not ContentProven.
// Ungrouped records stay in candidates, in order. On a cancel the stage stops; the records not
// yet grouped stay in candidates too.
void GroupByFileName(TCandidates& candidates, TGroupingState& state,
                     const TCancellationToken& token, const TCountGroup& countGroup);
void GroupByFileSize(TCandidates& candidates, TGroupingState& state,
                     const TCancellationToken& token, const TCountGroup& countGroup);

// Replaces each group (in ascending number order) by its sets of byte-equal files: the first
// set keeps the group's number, each further one takes the next number; every member gets the
// CRC-32 of its content in FileCheckValue, and every set is ContentProven. A group without such
// a set disappears. On a cancel the group being compared disappears and the later ones stay as
// they are (not proven). Members that could not be read are recorded in state.Skips.
void RefineByContent(TGroupingState& state, const TCancellationToken& token,
                     const TCountGroup& countGroup, const TContentCompareOptions& options = {});

// Replaces each group (in ascending number order) by its sets of members with equal file
// names, numbered like RefineByContent; each set is ContentProven when its group was. Every
// resulting group counts.
void RefineByFileName(TGroupingState& state, const TCancellationToken& token,
                      const TCountGroup& countGroup);

}  // namespace brindle
