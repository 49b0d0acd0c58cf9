#pragma once
// Completing runs of the action service that died in the middle (a crash, a kill, a power
// cut): every intent without an outcome gets one from the file's real state, never from a
// guess. A run still alive (its lock held, or its process still there on this boot) is never
// touched. Called once when a program that acts opens the journal; caller's thread only.

#include <cstdint>

#include "store/Journal.h"

namespace brindle {

// Completes every dead run with open intents; returns how many entries it settled.
std::int64_t CompleteDeadRuns(TJournal& journal);

// The outcome of one open intent of a run of action, from what is on disk now: jsNotDone when
// the file is still at its place unchanged, jsDone with Target and After where the action's
// result is found (the trash entry for that path, the moved file in the target folder, the
// hard link to the kept file), else jsLost.
[[nodiscard]] TJournalEntry SettleIntent(const TJournalEntry& intent, const TJournalRun& run);

}  // namespace brindle
