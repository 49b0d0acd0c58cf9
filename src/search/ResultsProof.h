#pragma once
// Proving an opened result again before anything acts on it. A saved result is outside input:
// its files may have changed, gone, or never been what it says. Each file must still have its
// saved identity (device, inode, size, modification and change time; a device of 0 means its
// filesystem is not mounted now), and its bytes must equal those of the group's reference
// file, read here as a search would read them. Only the files of the group are read.
//
// Runs on the caller's thread (the delete or move task); stops early when cancel is signalled.
// Nothing throws.

#include <cstddef>
#include <string>
#include <vector>

#include "common/Task.h"
#include "search/SearchTypes.h"

namespace brindle {

struct TLeftOutFile {
  std::size_t Index = 0;  // in the group as given
  std::string Reason;     // why, for the user
};

struct TGroupProof {
  std::vector<TLeftOutFile> LeftOut;
  // The files that still are what the result says and hold the same bytes, by index, in order;
  // fewer than two means nothing of the group may be acted on.
  std::vector<std::size_t> Proven;
};

// reference: the index of the file the others are compared with (the copy to keep); when it
// fails its own checks, the first other file that passes takes its place.
[[nodiscard]] TGroupProof ReproveGroup(const TDuplicateGroup& group, std::size_t reference,
                                       const TCancellationToken& cancel);

}  // namespace brindle
