#include "ui/views/DuplicateListView.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QScrollBar>
#include <QTreeView>
#include <QVBoxLayout>

#include "ui/models/DuplicateListModel.h"

namespace brindle {
namespace {

// QTreeView::setModel makes a selection model for the view and one for its header, which
// then takes the view's, and deletes neither the one it replaces nor the header's unused one:
// three left over each time the list is detached and shown again. This keeps the view's
// children to the selection models it uses, plus whatever it held unused before the call.
void SetViewModel(QTreeView* view, QAbstractItemModel* model) {
  const QItemSelectionModel* oldView = view->selectionModel();
  const QItemSelectionModel* oldHeader = view->header()->selectionModel();
  const QList<QItemSelectionModel*> before = view->findChildren<QItemSelectionModel*>();
  view->setModel(model);
  const QItemSelectionModel* inUse = view->selectionModel();
  const QItemSelectionModel* headerInUse = view->header()->selectionModel();
  for (QItemSelectionModel* selection : view->findChildren<QItemSelectionModel*>()) {
    if (selection == inUse || selection == headerInUse) continue;
    const bool replaced = selection == oldView || selection == oldHeader;
    if (replaced || !before.contains(selection)) delete selection;
  }
}

}  // namespace

QTreeView* CreateDuplicateListView(QWidget* panel, TDuplicateListModel* model) {
  auto* view = new QTreeView(panel);
  view->setObjectName(QStringLiteral("DuplicateFileListView"));
  auto* layout = new QVBoxLayout(panel);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(view);
  // Every row has the same height, which lets the view lay out a large result without asking
  // each row for its size.
  view->setUniformRowHeights(true);
  view->setSelectionMode(QAbstractItemView::SingleSelection);
  view->setSelectionBehavior(QAbstractItemView::SelectRows);
  view->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view->setSortingEnabled(false);
  SetViewModel(view, model);
  QHeaderView* header = view->header();
  header->setSectionsMovable(true);
  header->setSectionsClickable(false);
  header->setStretchLastSection(false);
  for (std::size_t column = 0; column < DuplicateListColumns.size(); ++column) {
    header->resizeSection(static_cast<int>(column), DuplicateListColumns[column].Width);
  }
  // The whole tree shows open after each filling.
  QObject::connect(model, &QAbstractItemModel::modelReset, view, &QTreeView::expandAll);
  view->expandAll();
  return view;
}

// A view attached to the model pays for every removed row: Qt walks each persistent index
// (the view keeps one per open row, so one per group) and lays the whole open tree out again.
// On a large result that is seconds per thousand rows; detached, a row costs microseconds, and
// laying the tree out once at the end takes about as long as the first paint.
TListViewFreeze::TListViewFreeze(QTreeView* view, TDuplicateListModel* model)
    : FView(view), FModel(model) {
  if (FView == nullptr || FModel == nullptr || FView->model() != FModel) return;
  FHeaderState = FView->header()->saveState();
  FScrollTop = FView->verticalScrollBar()->value();
  FScrollLeft = FView->horizontalScrollBar()->value();
  FCurrentRow = FModel->FileRowOfIndex(FView->currentIndex());
  if (QWidget* holder = FView->parentWidget(); holder != nullptr) {
    FPicture = new QLabel(holder);
    FPicture->setObjectName(QStringLiteral("DuplicateFileListPicture"));
    FPicture->setPixmap(FView->grab());
    FPicture->setGeometry(FView->geometry());
    FPicture->show();
    FPicture->raise();
  }
  SetViewModel(FView, nullptr);
  FModel->ReleaseIndexes();
}

TListViewFreeze::~TListViewFreeze() {
  if (FView != nullptr && FModel != nullptr) {
    SetViewModel(FView, FModel);
    FView->header()->restoreState(FHeaderState);
    FView->expandAll();
    FView->verticalScrollBar()->setValue(FScrollTop);
    FView->horizontalScrollBar()->setValue(FScrollLeft);
    if (FCurrentRow >= 0) {
      const QModelIndex current = FModel->IndexOfFileRow(static_cast<TFileRowId>(FCurrentRow));
      if (current.isValid()) FView->setCurrentIndex(current);
    }
  }
  delete FPicture.data();
}

}  // namespace brindle
