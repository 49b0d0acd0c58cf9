#pragma once
// Head-first splitting, for files of a size that is read whole but not small (see
// TContentCompareOptions::HeadFirstBytes): each file's head is read, and its rest only when
// another file has the same head, so a file with a head of its own costs its head alone.
// Runs on the compare worker that owns files.

#include <cstddef>
#include <vector>

#include "common/Task.h"
#include "search/ComparedFiles.h"
#include "search/ContentCompare.h"

namespace brindle {

// Sorts members (indices into files, which all have files.Size() bytes, more than
// options.HeadBytes) into sets of equal content and appends those of two or more to result, in
// no set order. Files stay open between their reads as options.MaxOpenFiles allows. False on a
// cancel, with every member closed.
bool SplitHeadFirst(TComparedFiles& files, const std::vector<std::size_t>& members,
                    const TCancellationToken& token, const TContentCompareOptions& options,
                    std::vector<TContentClass>& result);

}  // namespace brindle
