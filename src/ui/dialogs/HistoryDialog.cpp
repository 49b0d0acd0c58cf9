/*
 * Lists the given journal runs in a six-column table and lets the user pick one to undo. The
 * dialog keeps its own copy of the runs, and each row stores its run's id in the first column's
 * user data. A change of selection looks that id up in the copy, enables "Undo Run" only when
 * NotUndoableReason gives no text, and puts the reason in the button's tool tip. Choose runs the
 * dialog modally and returns the selected id after an accept, or 0.
 */
#include "ui/dialogs/HistoryDialog.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "common/FileSizeText.h"
#include "ui/MetroControls.h"
#include "ui/RunJournal.h"

namespace brindle {

THistoryDialog::THistoryDialog(const std::vector<TJournalRun>& runs, QWidget* owner)
    : QDialog(owner), FRuns(runs) {
  setObjectName(QStringLiteral("dlgHistory"));
  setWindowTitle(QStringLiteral("History of Operations"));
  resize(760, 420);
  auto* layout = new QVBoxLayout(this);
  // The heading is chosen once, from whether the list given is empty.
  auto* heading = new QLabel(
      runs.empty() ? QStringLiteral("No operation has been recorded yet.")
                   : QStringLiteral("Every operation on your files, newest first. An undo puts "
                                    "each file back where it was."),
      this);
  heading->setWordWrap(true);
  layout->addWidget(heading);

  lvRuns = new QTreeWidget(this);
  lvRuns->setObjectName(QStringLiteral("lvRuns"));
  lvRuns->setRootIsDecorated(false);
  lvRuns->setUniformRowHeights(true);
  lvRuns->setHeaderLabels({QStringLiteral("Run"), QStringLiteral("Date and time"),
                           QStringLiteral("Action"), QStringLiteral("Files"),
                           QStringLiteral("Size"), QStringLiteral("State")});
  // Rows follow the order of the vector; nothing here sorts them.
  for (const TJournalRun& run : FRuns) {
    auto* item = new QTreeWidgetItem(QStringList{
        QString::number(run.Id), RunTimeText(run), RunActionText(run), QString::number(run.Files),
        ToQString(FormatFileSize(run.Bytes)), RunUndoneText(run)});
    // The id is kept apart from the shown text so SelectedRun reads a number rather than parsing
    // the "Run" column.
    item->setData(0, Qt::UserRole, QVariant::fromValue<qlonglong>(run.Id));
    item->setTextAlignment(3, Qt::AlignRight | Qt::AlignVCenter);
    item->setTextAlignment(4, Qt::AlignRight | Qt::AlignVCenter);
    lvRuns->addTopLevelItem(item);
  }
  // Runs after every row is in, so each column fits its widest text.
  for (int column = 0; column < lvRuns->columnCount(); ++column) {
    lvRuns->resizeColumnToContents(column);
  }
  layout->addWidget(lvRuns);

  auto* buttons = new QDialogButtonBox(this);
  btnUndo = buttons->addButton(QStringLiteral("Undo Run"), QDialogButtonBox::AcceptRole);
  btnUndo->setObjectName(QStringLiteral("btnUndoRun"));
  // Stays disabled until SelectionChanged finds an undoable run selected.
  btnUndo->setEnabled(false);
  QPushButton* close = buttons->addButton(QDialogButtonBox::Close);
  close->setObjectName(QStringLiteral("btnClose"));
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(lvRuns, &QTreeWidget::itemSelectionChanged, this, &THistoryDialog::SelectionChanged);
}

std::int64_t THistoryDialog::SelectedRun() const {
  const QList<QTreeWidgetItem*> selected = lvRuns->selectedItems();
  // No selection, or more than one row, counts as no choice: 0.
  if (selected.size() != 1) return 0;
  return selected.front()->data(0, Qt::UserRole).toLongLong();
}

// A run that cannot be undone says why in the tool tip of the disabled button.
void THistoryDialog::SelectionChanged() {
  const std::int64_t id = SelectedRun();
  QString reason;
  // An id missing from the copy leaves the reason empty; the id != 0 test below still keeps the
  // button off when nothing is chosen.
  for (const TJournalRun& run : FRuns) {
    if (run.Id == id) reason = NotUndoableReason(run);
  }
  btnUndo->setEnabled(id != 0 && reason.isEmpty());
  btnUndo->setToolTip(reason);
}

std::int64_t THistoryDialog::Choose(QWidget* owner, const std::vector<TJournalRun>& runs) {
  THistoryDialog dialog(runs, owner);
  // "Undo Run" has the accept role, so only it reaches SelectedRun; Close and Escape reject and
  // give 0.
  if (dialog.exec() != QDialog::Accepted) return 0;
  return dialog.SelectedRun();
}

}  // namespace brindle
