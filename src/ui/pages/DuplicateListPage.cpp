/*
 * Builds the duplicate list page and wires it. The tree over TDuplicateListModel sits in
 * pelDuplist, TDuplicateOperations carries out move, delete and link replacement on that model,
 * and the filter field feeds the model's filter text. Header clicks cycle the sort through
 * SortByHeader. UpdateStatus rebuilds the status line from three parts: the last operation's
 * summary, the model's totals and the check source. A change in totals clears the summary unless
 * an operation is running, and OperationEnded sets it.
 */
#include "ui/pages/DuplicateListPage.h"

#include <QFrame>
#include <QHeaderView>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QTreeView>
#include <utility>

#include "ui/DuplicateOperations.h"
#include "ui/MetroControls.h"
#include "ui/OperationTexts.h"
#include "ui/ShellHelpers.h"
#include "ui/Theme.h"
#include "ui/UndoOperation.h"
#include "ui/models/DuplicateListModel.h"
#include "ui/views/DuplicateListMenu.h"
#include "ui/views/DuplicateListView.h"

namespace brindle {

TDuplicateListPage::TDuplicateListPage(TTaskMessageFunction showMessage, QWidget* parent)
    : TWizardPage(QStringLiteral("tabDetails"), QStringLiteral("Duplicate File list"),
                  QStringLiteral("Delete duplicate files or move duplicate files to a folder"),
                  parent) {
  pelDuplist = new QFrame(this);
  pelDuplist->setObjectName(QStringLiteral("pelDuplist"));
  pelDuplist->setGeometry(kDupListLeft, kDupListTop, kDupListWidth, kDupListHeight);

  FModel = new TDuplicateListModel(this);
  FDuplicateFileListView = CreateDuplicateListView(pelDuplist, FModel);
  // Copied before showMessage is moved into the operations object, because the undo object below
  // needs it too.
  FShowMessage = showMessage;
  FOperations = new TDuplicateOperations(*FModel, window(), std::move(showMessage), this);
  FOperations->SetListView(FDuplicateFileListView);

  btnDupSelectAll = MakeTile(this, QStringLiteral("btnDupSelectAll"), QStringLiteral("Select All"),
                             kDupTileLeft, kDupTileTop);
  btnDupClearAll = MakeTile(this, QStringLiteral("btnDupClearAll"), QStringLiteral("Clear All"),
                            kDupTileLeft + kDupTileStep, kDupTileTop);
  btnDupShowExplorer =
      MakeTile(this, QStringLiteral("btnDupShowExplorer"), QStringLiteral("Show in Explorer"),
               kDupTileLeft + 2 * kDupTileStep, kDupTileTop);
  // The longest caption of the row: one pixel size less keeps it whole on its tile.
  btnDupShowExplorer->setFont(WizardFont(12));
  btnDupMoveto = MakeTile(this, QStringLiteral("btnDupMoveto"), QStringLiteral("Move to Folder..."),
                          kDupMoveToLeft, kDupTileTop);
  btnDupDelete = MakeTile(this, QStringLiteral("btnDupDelete"), QStringLiteral("Delete"),
                          kDupDeleteLeft, kDupTileTop);
  btnDupSelectByRule =
      MakeTile(this, QStringLiteral("btnDupSelectByRule"), QStringLiteral("Select by Rule..."),
               kDupSelectByRuleLeft, kDupTileTop);
  btnDupMore = MakeTile(this, QStringLiteral("btnDupMore"), QStringLiteral("More..."), kDupMoreLeft,
                        kDupTileTop);
  connect(btnDupSelectByRule, &QPushButton::clicked, this, &TDuplicateListPage::SelectByRule);
  // Before the first status update, so the line names no rule until one is applied.
  ResetCheckSource();
  // Parented to the tile. The click handler below pops it up at the tile's bottom left corner.
  FMoreMenu = new QMenu(btnDupMore);
  FMoreMenu->setObjectName(QStringLiteral("mnuDupMore"));
  FMoreMenu->addAction(QStringLiteral("Export Results..."), this,
                       &TDuplicateListPage::ExportResults);
  FMoreMenu->addAction(QStringLiteral("Open Saved Results..."), this,
                       [this] { (void)OpenResultsDialog(); });
  FMoreMenu->addSeparator();
  FMoreMenu->addAction(QStringLiteral("Replace with Links..."), FOperations,
                       &TDuplicateOperations::ReplaceWithLinks);
  FMoreMenu->addSeparator();
  // Owned by the page and given the same message function as the operations.
  auto* undo = new TUndoOperation(window(), FShowMessage, this);
  FMoreMenu->addAction(QStringLiteral("Undo last operation"), undo, &TUndoOperation::UndoLast);
  FMoreMenu->addAction(QStringLiteral("History of Operations..."), undo,
                       &TUndoOperation::ShowHistory);
  connect(btnDupMore, &QPushButton::clicked, this,
          [this] { FMoreMenu->popup(btnDupMore->mapToGlobal(QPoint(0, btnDupMore->height()))); });
  // Parented to the page and not kept in a field; it lives as long as the page does.
  new TDuplicateListMenu(FDuplicateFileListView, *FModel, *FOperations, this);
  QHeaderView* header = FDuplicateFileListView->header();
  header->setSectionsClickable(true);
  // Hidden at first, since the list starts in the search's order.
  header->setSortIndicatorShown(false);
  // The page handles header clicks itself, so that a third click can return to the search's order.
  connect(header, &QHeaderView::sectionClicked, this, &TDuplicateListPage::SortByHeader);
  connect(FModel, &TDuplicateListModel::TotalsChanged, this, [this] {
    // Totals that change while an operation runs keep the summary. A later change, such as a
    // check, clears it, so a finished delete is reported only until the list is touched.
    if (!FOperations->Running()) FRunSummary.clear();
    UpdateStatus();
  });
  connect(FOperations, &TDuplicateOperations::OperationEnded, this, [this] {
    FRunSummary = FOperations->LastDoneText();
    UpdateStatus();
  });
  edtDupFilter = new QLineEdit(this);
  edtDupFilter->setObjectName(QStringLiteral("edtDupFilter"));
  edtDupFilter->setGeometry(kDupFilterLeft, kDupFilterTop, kDupFilterWidth, kDupFilterHeight);
  edtDupFilter->setFont(WizardFont(13));
  edtDupFilter->setPlaceholderText(QStringLiteral("Filter by path (Ctrl+F)"));
  edtDupFilter->setClearButtonEnabled(true);
  // Every keystroke resets the model's filter, with no delay.
  connect(edtDupFilter, &QLineEdit::textChanged, FModel, &TDuplicateListModel::SetFilterText);
  auto* findShortcut = new QShortcut(QKeySequence::Find, this);
  // The handler runs in the filter field's context, so the connection ends if the field is
  // destroyed.
  connect(findShortcut, &QShortcut::activated, edtDupFilter, [this] {
    edtDupFilter->setFocus(Qt::ShortcutFocusReason);
    edtDupFilter->selectAll();
  });
  connect(btnDupSelectAll, &QPushButton::clicked, FModel,
          [this] { FModel->CheckAllDuplicateFiles(true); });
  connect(btnDupClearAll, &QPushButton::clicked, FModel,
          [this] { FModel->CheckAllDuplicateFiles(false); });
  connect(btnDupShowExplorer, &QPushButton::clicked, this,
          &TDuplicateListPage::btnDupShowExplorerClick);
  connect(btnDupMoveto, &QPushButton::clicked, FOperations,
          &TDuplicateOperations::btnDupMovetoClick);
  connect(btnDupDelete, &QPushButton::clicked, FOperations,
          &TDuplicateOperations::btnDupDeleteClick);
}

void TDuplicateListPage::FillDuplicateListView(TDuplicateFileSearchControl& control) {
  FModel->FillDuplicateListView(control);
  // A new result starts from the search's own checks, so the rule name is dropped before the
  // status is rebuilt.
  ResetCheckSource();
  UpdateStatus();
}

void TDuplicateListPage::ClearDuplicateList() {
  FModel->Clear();
}

void TDuplicateListPage::UpdateStatus() {
  const QString totals = TotalsText(FModel->Totals());
  // Example: a summary S and totals T give "S  T". A check source R adds a second line, giving "S
  // T\nR".
  const QString line = FRunSummary.isEmpty() ? totals : FRunSummary + QStringLiteral("  ") + totals;
  SetStatusText(FCheckSource.isEmpty() ? line : line + QLatin1Char('\n') + FCheckSource);
}

// Ascending, descending, then the search's order again.
void TDuplicateListPage::SortByHeader(int column) {
  QHeaderView* header = FDuplicateFileListView->header();
  // A new column sorts ascending, the same column sorts descending after ascending, and -1 returns
  // to the search's order.
  if (FModel->SortColumn() != column) {
    FModel->sort(column, Qt::AscendingOrder);
  } else if (FModel->SortOrder() == Qt::AscendingOrder) {
    FModel->sort(column, Qt::DescendingOrder);
  } else {
    FModel->sort(-1);
  }
  // Read back from the model after sorting, so a -1 hides the indicator.
  header->setSortIndicatorShown(FModel->SortColumn() >= 0);
  if (FModel->SortColumn() >= 0) header->setSortIndicator(column, FModel->SortOrder());
}

// Extension and group rows have no path: nothing happens for them.
void TDuplicateListPage::btnDupShowExplorerClick() {
  const QModelIndexList selected = FDuplicateFileListView->selectionModel()->selectedRows();
  // Only a single selected row opens a path; with none or several, nothing happens.
  if (selected.size() != 1) return;
  const std::string path = FModel->FilePathOfIndex(selected.front());
  // Whether the shell call worked is not checked.
  if (!path.empty()) (void)ShowFileInExplorer(path);
}

}  // namespace brindle
