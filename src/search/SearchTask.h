#pragma once
// The search task: the body of the "ProcessSearchData" task that the control starts. It turns
// the request into one file list per extension with one volume index per root, hands each
// extension to a compare worker in one of ten slots, waits for the last worker and reports the
// pending count. Runs on its own thread; reaches the control's state only through the
// module routines of DuplicateFileSearchControl.h.

#include <string>

#include "common/Task.h"

namespace brindle {

// The search task body. compareBody replaces the compare worker's body (tests); empty means the
// real compare worker.
[[nodiscard]] TTask::TBody MakeSearchTaskBody(TTask::TBody compareBody = {});

// The mask test: "*" then "." then a third character that is neither "\" nor "-".
[[nodiscard]] bool IsAcceptedMask(const std::string& mask);

}  // namespace brindle
