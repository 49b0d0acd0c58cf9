#include "ui/pages/DuplicateListPage.h"

#include <QFrame>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>
#include <utility>

#include "ui/DuplicateOperations.h"
#include "ui/MetroControls.h"
#include "ui/ShellHelpers.h"
#include "ui/Theme.h"
#include "ui/models/DuplicateListModel.h"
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
  btnDupSelectByRule->hide();
  btnDupMore->hide();
  edtDupFilter = new QLineEdit(this);
  edtDupFilter->setObjectName(QStringLiteral("edtDupFilter"));
  edtDupFilter->setGeometry(kDupFilterLeft, kDupFilterTop, kDupFilterWidth, kDupFilterHeight);
  edtDupFilter->setFont(WizardFont(13));
  edtDupFilter->hide();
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
}

void TDuplicateListPage::ClearDuplicateList() {
  FModel->Clear();
}

// Extension and group rows have no path: nothing happens for them.
void TDuplicateListPage::btnDupShowExplorerClick() {
  const QModelIndexList selected = FDuplicateFileListView->selectionModel()->selectedRows();
  if (selected.size() != 1) return;
  const std::string path = FModel->FilePathOfIndex(selected.front());
  if (!path.empty()) (void)ShowFileInExplorer(path);
}

}  // namespace brindle
