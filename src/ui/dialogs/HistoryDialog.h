#pragma once
// THistoryDialog (object name "dlgHistory"): the journal's runs, newest first, one row each:
// its id, local date and time, action, files, bytes, and "undone" or "partly undone". "Undo
// Run" undoes the chosen run (enabled only for a run that can be undone); Close and Escape
// choose nothing.
//
// Shows what it is given; created on the stack by Choose; GUI thread only.

#include <QDialog>
#include <cstdint>
#include <vector>

#include "store/Journal.h"

class QPushButton;
class QTreeWidget;

namespace brindle {

class THistoryDialog final : public QDialog {
  Q_OBJECT

 public:
  THistoryDialog(const std::vector<TJournalRun>& runs, QWidget* owner);

  // The run chosen (the selected row's), 0 when none.
  [[nodiscard]] std::int64_t SelectedRun() const;

  // Shows the runs modally over owner; the run to undo, or 0.
  static std::int64_t Choose(QWidget* owner, const std::vector<TJournalRun>& runs);

 private:
  void SelectionChanged();

  std::vector<TJournalRun> FRuns;
  QTreeWidget* lvRuns = nullptr;
  QPushButton* btnUndo = nullptr;
};

}  // namespace brindle
