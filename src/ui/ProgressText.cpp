/*
 * Formats the texts of the search progress page: a 32-bit millisecond tick, a completion percent
 * derived from the items still left, an hh:mm:ss clock, fixed labels, an extension's bar label,
 * and one line summarising a TSkipTally.
 */
#include "ui/ProgressText.h"

#include <QStringList>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "common/SkipTally.h"

namespace brindle {

std::uint32_t TickCount() {
  const auto sinceStart = std::chrono::steady_clock::now().time_since_epoch();
  const auto milliseconds =
      std::chrono::duration_cast<std::chrono::milliseconds>(sinceStart).count();
  // Only the low 32 bits are kept, which gives the wrap at 2^32.
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(milliseconds));
}

int CompletionPercent(std::int32_t count, std::int32_t total) {
  if (total <= 0) return 0;
  // count is what is still left: count 25 of total 200 gives 87.5, truncated to 87; a count above
  // total gives a negative percent.
  const double done = (static_cast<double>(total) - static_cast<double>(count)) /
                      static_cast<double>(total) * 100.0;
  return static_cast<int>(std::trunc(done));
}

QString CompletionText(int percent) {
  return QStringLiteral(" %1% completed").arg(percent);
}

QString ElapsedClock(std::uint32_t startTick, std::uint32_t nowTick) {
  // With start 4294967000 and now 704, the subtraction wraps to 1000 ms.
  const std::uint32_t elapsed = nowTick - startTick;  // unsigned: wrap safe
  const std::uint32_t seconds = elapsed / 1000;
  char clock[32];
  // The precision pads each field to at least two digits: 3725 seconds gives 01:02:05.
  std::snprintf(clock, sizeof clock, "%.2u:%.2u:%.2u", seconds / 3600, (seconds / 60) % 60,
                seconds % 60);
  return QString::fromLatin1(clock);
}

QString GroupCountText(std::int32_t groups) {
  return QStringLiteral("Find %1 group of duplicate files...").arg(groups);
}

QString PendingText(std::int32_t count) {
  return QStringLiteral("Pending:  %1 Item(s)").arg(count);
}

QString ElapseTimeText(const QString& clock) {
  return QStringLiteral("Elapse Time: %1").arg(clock);
}

QString BarLabel(const std::string& extension) {
  const QString text = QString::fromStdString(extension);
  // Only one leading dot is removed, so "..x" gives ".x".
  return text.startsWith(QLatin1Char('.')) ? text.mid(1) : text;
}

QString SkipSummary(const TSkipTally& skips) {
  if (skips.Total() == 0) return {};
  QStringList parts;
  // Each listed root comes first, followed by a count of the roots beyond the listed examples.
  for (const auto& skip : skips.Examples(TSkipKind::skRoot)) {
    parts << QStringLiteral("%1 could not be read (%2)")
                 .arg(QString::fromStdString(skip.Path), QString::fromStdString(skip.Reason));
  }
  const std::int64_t unlistedRoots =
      skips.Count(TSkipKind::skRoot) -
      static_cast<std::int64_t>(skips.Examples(TSkipKind::skRoot).size());
  if (unlistedRoots > 0) parts << QStringLiteral("%1 more roots").arg(unlistedRoots);
  const std::pair<TSkipKind, const char*> kinds[] = {
      {TSkipKind::skFolder, "%1 folder(s) could not be read"},
      {TSkipKind::skDamagedRecord, "%1 damaged record(s)"},
      {TSkipKind::skVanished, "%1 file(s) vanished"},
      {TSkipKind::skChanged, "%1 file(s) changed during the search"},
      {TSkipKind::skUnreadable, "%1 file(s) could not be read"},
  };
  // The kinds appear in this fixed order, and kinds with a zero count are omitted.
  for (const auto& [kind, text] : kinds) {
    const std::int64_t count = skips.Count(kind);
    if (count > 0) parts << QString::fromLatin1(text).arg(count);
  }
  return QStringLiteral("Passed over: %1.").arg(parts.join(QStringLiteral("; ")));
}

}  // namespace brindle
