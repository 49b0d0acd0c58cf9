#pragma once
// The texts of the search progress page, as pure functions so that they can be checked
// without a running search. Stateless; GUI thread only (QString).

#include <QString>
#include <cstdint>
#include <string>

namespace brindle {

class TSkipTally;

// Milliseconds of a steady clock, wrapping at 2^32 like the system tick counter.
[[nodiscard]] std::uint32_t TickCount();

// The integer part of (total - count) / total * 100, computed in floating point; 0 when total
// is not positive.
[[nodiscard]] int CompletionPercent(std::int32_t count, std::int32_t total);

// " %d%% completed".
[[nodiscard]] QString CompletionText(int percent);

// The clock "hh:mm:ss" of the time from startTick to nowTick. The difference is taken in
// unsigned 32-bit arithmetic, so one wrap of the tick counter between the two does no harm;
// hours are not reduced modulo 24 and take as many digits as they need (100:00:00).
[[nodiscard]] QString ElapsedClock(std::uint32_t startTick, std::uint32_t nowTick);

// "Find %d group of duplicate files...", "Pending:  %d Item(s)", "Elapse Time: %s".
[[nodiscard]] QString GroupCountText(std::int32_t groups);
[[nodiscard]] QString PendingText(std::int32_t count);
[[nodiscard]] QString ElapseTimeText(const QString& clock);

// The label of an extension's bar: the extension without one leading "." ("mp3" and ".mp3"
// give mp3, "tar.gz" stays whole). Bytes that are not UTF-8 are shown replaced.
[[nodiscard]] QString BarLabel(const std::string& extension);

// One line saying what a search passed over ("" when nothing): each root that could not be
// read with its reason, then the counts of the other kinds.
[[nodiscard]] QString SkipSummary(const TSkipTally& skips);

}  // namespace brindle
