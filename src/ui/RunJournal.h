#pragma once
// The wizard's side of the journal of runs (store/Journal.h): opening it for one run, the
// journal action of a run, and what the wizard says about undo. Plain functions; the journal
// a run opens goes with that run to its task and is used there alone.

#include <QString>
#include <cstdint>
#include <memory>
#include <string>

#include "store/Journal.h"
#include "ui/dialogs/OperatorDialog.h"

namespace brindle {

// Opens the journal in the user's data folder; null when it cannot be opened (warning says
// why). GUI thread or a task's thread; the caller owns the result.
[[nodiscard]] std::shared_ptr<TJournal> OpenRunJournal(std::string& warning);

// Settles the runs that died in the middle (a crash, a kill): once, when the wizard starts.
void CompleteDeadRunsAtStart();

// The journal action of a run of the duplicate list.
[[nodiscard]] TJournalAction JournalActionOf(TProcessMode mode, bool toTrash, bool hardLinks);

// The line a question adds when the journal cannot be written.
[[nodiscard]] QString NotUndoableLine();
// The delete question's line when the journal can be written.
[[nodiscard]] QString CompleteDeleteLine();
// The line after a run whose journal stopped being written during the run.
[[nodiscard]] QString JournalFailedLine();

// The history's words for a run: its action, and "undone" or "partly undone" (or "").
[[nodiscard]] QString RunActionText(const TJournalRun& run);
[[nodiscard]] QString RunUndoneText(const TJournalRun& run);
// The run's start, local date and time.
[[nodiscard]] QString RunTimeText(const TJournalRun& run);
// Why a run cannot be undone ("" when it can).
[[nodiscard]] QString NotUndoableReason(const TJournalRun& run);

}  // namespace brindle
