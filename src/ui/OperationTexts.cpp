/*
 * Turns the plain facts of a duplicate operation (counts, byte totals, causes, link plans and list
 * totals) into the sentences the user reads, both the questions asked before a run and the summary
 * and status lines after it. Each function only formats its inputs and keeps no state. The helpers
 * in the anonymous namespaces give the "1 file" or "N files" and "1 group" or "N groups" wording
 * that the public functions share.
 */
#include "ui/OperationTexts.h"

#include <algorithm>
#include <utility>

#include "common/FileSizeText.h"
#include "ui/MetroControls.h"

namespace brindle {
namespace {

// How many causes the summary names before it only counts the rest.
constexpr std::size_t kSummaryCauses = 8;

// Only a count of exactly one takes the singular, so zero reads "0 files".
QString Files(std::int64_t count) {
  return count == 1 ? QStringLiteral("1 file") : QStringLiteral("%1 files").arg(count);
}

QString Groups(std::int64_t count) {
  return count == 1 ? QStringLiteral("1 group") : QStringLiteral("%1 groups").arg(count);
}

// What the summary says was done to the files of a run.
QString DoneVerb(TProcessMode mode) {
  // pmDelete and pmCompression break out of the switch, and any value not listed there also
  // reaches the final "removed".
  switch (mode) {
    case TProcessMode::pmMovetoFolder:
      return QStringLiteral("moved");
    case TProcessMode::pmReplaceWithLinks:
      return QStringLiteral("replaced by links");
    case TProcessMode::pmDelete:
    case TProcessMode::pmCompression:
      break;
  }
  return QStringLiteral("removed");
}

}  // namespace

// Counts targets, not groups: an unproven group with three targets adds 3, and proven groups add
// nothing. An empty snapshot gives 0.
std::int64_t CountUnproven(const std::vector<TCheckedGroup>& snapshot) {
  std::int64_t count = 0;
  for (const TCheckedGroup& group : snapshot) {
    if (!group.Group.ContentProven) count += static_cast<std::int64_t>(group.Targets.size());
  }
  return count;
}

// All four word choices switch on count == 1, so they always agree. For example, 2 gives "2 of the
// selected files were … they are not proven identical to the file kept in their group."
QString UnprovenLine(std::int64_t count) {
  return QStringLiteral(
             "%1 of the selected files %2 found by name or size only: %3 not proven identical "
             "to the file kept in %4 group.")
      .arg(count)
      .arg(count == 1 ? QStringLiteral("was") : QStringLiteral("were"))
      .arg(count == 1 ? QStringLiteral("it is") : QStringLiteral("they are"))
      .arg(count == 1 ? QStringLiteral("its") : QStringLiteral("their"));
}

QString UnprovenMoveQuestion(std::int64_t count) {
  return UnprovenLine(count) + QStringLiteral("\n\nMove them anyway?");
}

// Only pmMovetoFolder gets the "stay where it is" and "Move" wording; every other mode is worded
// as keeping and removing.
QString EmptyGroupsQuestion(std::int64_t emptied, TProcessMode mode) {
  const bool move = mode == TProcessMode::pmMovetoFolder;
  return QStringLiteral("Every file is selected in %1: no copy of %2 would %3.\n\n%4")
      .arg(Groups(emptied),
           emptied == 1 ? QStringLiteral("its files") : QStringLiteral("their files"),
           move ? QStringLiteral("stay where it is") : QStringLiteral("be kept"),
           move ? QStringLiteral("Move every copy?") : QStringLiteral("Remove every copy?"));
}

QString OperationSummary(const TOperationReport& report) {
  // A missing target folder outranks the tally, so this fixed sentence is returned whatever the
  // counts are.
  if (report.FolderMissing) {
    return QStringLiteral("The target folder no longer exists. No file was moved.");
  }
  const TActionTally& tally = report.Tally;
  // An empty QString means there is nothing to report: no file was left and no cause was recorded.
  if (tally.NotActedOn() == 0 && report.Causes.empty()) return {};

  const bool one = tally.NotActedOn() == 1;
  QString text = QStringLiteral("%1 %2. %3 %4 left as %5, and %6 still checked:\n")
                     .arg(Files(tally.Done), DoneVerb(report.Mode), Files(tally.NotActedOn()),
                          one ? QStringLiteral("was") : QStringLiteral("were"),
                          one ? QStringLiteral("it was") : QStringLiteral("they were"),
                          one ? QStringLiteral("its row is") : QStringLiteral("their rows are"));
  // The map is copied into a vector so it can be ordered by count, highest first. stable_sort
  // keeps the map's key order among equal counts.
  std::vector<std::pair<std::string, std::int64_t>> causes(report.Causes.begin(),
                                                           report.Causes.end());
  std::stable_sort(causes.begin(), causes.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  std::int64_t others = 0;
  // With 10 causes, indices 0 to 7 are named one line each, and the counts at indices 8 and 9 are
  // summed into a single "other causes" line.
  for (std::size_t i = 0; i < causes.size(); ++i) {
    if (i < kSummaryCauses) {
      text += QStringLiteral("\n%1: %2").arg(Files(causes[i].second), ToQString(causes[i].first));
    } else {
      others += causes[i].second;
    }
  }
  if (others > 0) text += QStringLiteral("\n%1: other causes").arg(Files(others));
  // Cancelled files get their own closing line, separate from the causes.
  if (tally.Cancelled > 0) {
    text += QStringLiteral("\n\nCancelled before %1.").arg(Files(tally.Cancelled));
  }
  return text;
}

QString NotStartedText(const QString& reason) {
  return QStringLiteral("The operation could not be started: %1.").arg(reason);
}

}  // namespace brindle

namespace brindle {
namespace {

QString SizeText(std::int64_t bytes) {
  return QString::fromStdString(FormatFileSize(bytes));
}

QString FileCountText(std::int64_t count) {
  return count == 1 ? QStringLiteral("1 file") : QStringLiteral("%1 files").arg(count);
}

}  // namespace

// Any mode other than pmMovetoFolder, the link mode included, is worded "deleted".
QString ActionAmountLine(std::int64_t files, std::int64_t bytes, TProcessMode mode) {
  const QString verb =
      mode == TProcessMode::pmMovetoFolder ? QStringLiteral("moved") : QStringLiteral("deleted");
  return QStringLiteral("%1 (%2) will be %3.").arg(FileCountText(files), SizeText(bytes), verb);
}

QString LinkAmountLines(const TLinkPlan& shared, const TLinkPlan& hard) {
  auto amount = [](const TLinkPlan& plan) {
    return QStringLiteral("%1 (%2) in %3")
        .arg(FileCountText(static_cast<std::int64_t>(plan.Links.size())), SizeText(plan.Bytes),
             Groups(plan.Groups));
  };
  QString lines;
  // One line is used when the link count and byte total both match. Group counts are not compared,
  // so in that case only the shared plan's group count is shown.
  if (shared.Links.size() == hard.Links.size() && shared.Bytes == hard.Bytes) {
    lines = QStringLiteral("%1 will be replaced by links.").arg(amount(shared));
  } else {
    lines = QStringLiteral("Shared extents: %1 will be replaced.\nHard links: %2 will be replaced.")
                .arg(amount(shared), amount(hard));
  }
  // The larger of the two left-out counts is reported, not their sum.
  const std::int64_t leftOut = std::max(shared.LeftOut, hard.LeftOut);
  if (leftOut > 0) {
    lines += QStringLiteral(
                 "\n%1 %2 no copy to link to (every file of the group is selected, or the group "
                 "was not compared byte for byte) and %3 left alone.")
                 .arg(FileCountText(leftOut),
                      leftOut == 1 ? QStringLiteral("has") : QStringLiteral("have"),
                      leftOut == 1 ? QStringLiteral("is") : QStringLiteral("are"));
  }
  return lines;
}

QString HiddenLeftAloneLine(std::int64_t hidden) {
  return QStringLiteral("%1 checked but hidden by the filter or a hidden folder %2 left alone.")
      .arg(FileCountText(hidden), hidden == 1 ? QStringLiteral("is") : QStringLiteral("are"));
}

// Later checks override earlier ones. pmCompression keeps "Deleted", and toTrash matters only for
// pmDelete.
QString DoneText(const TOperationReport& report, bool toTrash) {
  QString verb = QStringLiteral("Deleted");
  if (report.Mode == TProcessMode::pmMovetoFolder) verb = QStringLiteral("Moved");
  if (report.Mode == TProcessMode::pmDelete && toTrash) verb = QStringLiteral("Moved to the trash");
  if (report.Mode == TProcessMode::pmReplaceWithLinks) verb = QStringLiteral("Replaced by links:");
  QString text = QStringLiteral("%1 %2 (%3)")
                     .arg(verb, FileCountText(report.Tally.Done), SizeText(report.Tally.DoneBytes));
  if (report.Tally.NotActedOn() > 0) {
    // The count of files left is shown as a bare number, without "files".
    text += QStringLiteral("; %1 left").arg(report.Tally.NotActedOn());
  }
  if (report.Tally.Interrupted) text += QStringLiteral("; cancelled");
  return text + QLatin1Char('.');
}

QString TotalsText(const TListTotals& totals) {
  QString text = QStringLiteral("%1 duplicate files in %2 groups, %3 can be freed; %4 checked (%5)")
                     .arg(totals.Files)
                     .arg(totals.Groups)
                     .arg(SizeText(totals.FreeableBytes))
                     .arg(totals.CheckedFiles)
                     .arg(SizeText(totals.CheckedBytes));
  // The hidden clause is appended only when some rows are hidden, so a list with nothing hidden
  // ends at the checked bytes.
  if (totals.HiddenFiles > 0) text += QStringLiteral(", %1 hidden").arg(totals.HiddenFiles);
  return text;
}

}  // namespace brindle
