#pragma once
// The search task: the body of the "ProcessSearchData" task that the control starts. It turns
// the request into one file list per extension with one volume index per root, hands each
// extension to a compare worker in one of ten slots, waits for the last worker and reports the
// pending count. Runs on its own thread; reaches the control's state only through the
// module routines of DuplicateFileSearchControl.h.
//
// Masks that differ only in the case of ASCII letters ("*.mp3", "*.MP3") name the same files
// and are kept once, in their first spelling. A root that cannot be indexed is added to the
// search's skip tally (skRoot) with the reason, in the system's words where it has them. Should
// the search itself fail, its workers are cancelled and awaited before the task ends, and the
// result is dropped.

#include <string>

#include "common/Task.h"

namespace brindle {

// The search task body. compareBody replaces the compare worker's body (tests); empty means the
// real compare worker.
[[nodiscard]] TTask::TBody MakeSearchTaskBody(TTask::TBody compareBody = {});

// The mask test: "*" then "." then a third character that is neither "\" nor "-".
[[nodiscard]] bool IsAcceptedMask(const std::string& mask);

}  // namespace brindle
