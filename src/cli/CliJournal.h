#pragma once
// brindle-cli's side of the journal: opening it for a run that acts (and settling runs that
// died), --history and --undo. Main thread of brindle-cli only.

#include <cstdio>
#include <memory>
#include <string>

#include "common/Task.h"
#include "store/Journal.h"

namespace brindle::cli {

// The journal, with runs that died completed; empty with a message on err when it cannot be
// opened (the caller then says the run cannot be undone). A warning (a damaged file moved
// aside) also goes to err.
[[nodiscard]] std::unique_ptr<TJournal> OpenJournal(std::FILE* err);

// One line per run, newest first: "ID  YYYY-MM-DD hh:mm:ss  ACTION  N file(s)  BYTES bytes"
// in local time, then "  undone" or "  partly undone" where that applies; with json one array
// of objects. Exit status 0, or 1 when the journal cannot be opened.
int ShowHistory(bool json, std::FILE* out, std::FILE* err);

// Undoes run which ("last" or an id) through the action service; one line per file on out
// ("restored PATH", "skipped PATH: reason") and a closing line. Exit status 0 when all went
// well, 1 when something was skipped or cannot be undone, 2 for an unknown id.
int UndoRun(const std::string& which, const TCancellationToken& cancel, std::FILE* out,
            std::FILE* err);

}  // namespace brindle::cli
