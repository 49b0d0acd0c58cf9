#include "ui/pages/DuplicateListPage.h"

#include <QFrame>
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

namespace {

constexpr int kTileTop = 511;

}  // namespace

TDuplicateListPage::TDuplicateListPage(TTaskMessageFunction showMessage, QWidget* parent)
    : TWizardPage(QStringLiteral("tabDetails"), QStringLiteral("Duplicate File list"),
                  QStringLiteral("Delete duplicate files or move duplicate files to a folder"),
                  parent) {
  pelDuplist = new QFrame(this);
  pelDuplist->setObjectName(QStringLiteral("pelDuplist"));
  pelDuplist->setGeometry(40, 122, 830, 380);

  FModel = new TDuplicateListModel(this);
  FDuplicateFileListView = CreateDuplicateListView(pelDuplist, FModel);
  FOperations = new TDuplicateOperations(*FModel, window(), std::move(showMessage), this);
  FOperations->SetListView(FDuplicateFileListView);

  btnDupSelectAll =
      MakeTile(this, QStringLiteral("btnDupSelectAll"), QStringLiteral("Select All"), 39, kTileTop);
  btnDupClearAll =
      MakeTile(this, QStringLiteral("btnDupClearAll"), QStringLiteral("Clear All"), 150, kTileTop);
  btnDupShowExplorer = MakeTile(this, QStringLiteral("btnDupShowExplorer"),
                                QStringLiteral("Show in Explorer"), 261, kTileTop);
  // The longest caption of the row: one pixel size less keeps it whole on its tile.
  btnDupShowExplorer->setFont(WizardFont(12));
  btnDupMoveto = MakeTile(this, QStringLiteral("btnDupMoveto"), QStringLiteral("Move to Folder..."),
                          667, kTileTop);
  btnDupDelete =
      MakeTile(this, QStringLiteral("btnDupDelete"), QStringLiteral("Delete"), 777, kTileTop);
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
