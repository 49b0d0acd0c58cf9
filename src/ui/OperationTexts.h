#pragma once
// What Delete and Move to Folder tell the user besides their confirmation: the line about files
// found by name or size only, the questions before a run, and the summary after it. Plain
// functions of the facts they tell; the controller chooses the title and the dialog.

#include <QString>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "search/ActionService.h"
#include "search/LinkPlan.h"
#include "ui/dialogs/OperatorDialog.h"
#include "ui/models/DuplicateListModel.h"

namespace brindle {

// What one run did, for the summary and for tests.
struct TOperationReport {
  TProcessMode Mode = TProcessMode::pmDelete;
  TActionTally Tally;
  bool FolderMissing = false;  // move: the target folder was gone when the task started
  bool JournalFailed = false;  // the journal could not be written during the run
  // Why files were not acted on: each cause with how many files it stopped.
  std::map<std::string, std::int64_t> Causes;
};

// Checked files whose group was found by name or size alone, not compared byte for byte.
[[nodiscard]] std::int64_t CountUnproven(const std::vector<TCheckedGroup>& snapshot);

// "2 of the selected files were found by name or size only: ...", for count > 0.
[[nodiscard]] QString UnprovenLine(std::int64_t count);
// The move's own question about those files (a delete says the line in its confirmation).
[[nodiscard]] QString UnprovenMoveQuestion(std::int64_t count);
// The question before a run that would leave emptied groups (count > 0) without a copy.
[[nodiscard]] QString EmptyGroupsQuestion(std::int64_t emptied, TProcessMode mode);
// The message after a run: "" when there is nothing to tell (every file done, or only the
// user's Cancel left some); else how many files were left and why, at most eight causes by
// name, the most frequent first.
[[nodiscard]] QString OperationSummary(const TOperationReport& report);
// The message when the task could not be started; reason is the system's message.
[[nodiscard]] QString NotStartedText(const QString& reason);

}  // namespace brindle

namespace brindle {

// The line a delete or move question adds: how many files and how many bytes it acts on.
[[nodiscard]] QString ActionAmountLine(std::int64_t files, std::int64_t bytes, TProcessMode mode);
// The lines a link question adds: how many files and bytes each kind of link would replace (one
// line when both kinds agree), and how many checked files have no copy to link to.
[[nodiscard]] QString LinkAmountLines(const TLinkPlan& shared, const TLinkPlan& hard);
// The line about checked files the list does not show, for hidden > 0: they are left alone.
[[nodiscard]] QString HiddenLeftAloneLine(std::int64_t hidden);
// What a run did, for the status line after it: "Deleted 3 files (1.5 KB)." and the like.
[[nodiscard]] QString DoneText(const TOperationReport& report, bool toTrash);
// The list's status line: "N duplicate files in M groups, X can be freed; K checked (Y)", and
// ", H hidden" when rows are hidden.
[[nodiscard]] QString TotalsText(const TListTotals& totals);

}  // namespace brindle
