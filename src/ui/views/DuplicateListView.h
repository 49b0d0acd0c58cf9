#pragma once
// The view of the duplicate list: the result tree as the list page shows it, and a way to hold
// it still while a delete or move takes many rows away. GUI thread only.

#include <QByteArray>
#include <QPointer>
#include <cstdint>

class QLabel;
class QTreeView;
class QWidget;

namespace brindle {

class TDuplicateListModel;

// Creates the result tree in panel, filling it: columns with their captions and widths,
// one row selected at a time, no sorting, columns that can be resized and reordered, every row
// open after each filling. The panel owns the view.
QTreeView* CreateDuplicateListView(QWidget* panel, TDuplicateListModel* model);

// Holds a view of the list still while many rows go (a delete or move): for its lifetime the
// view is detached from the model, so a removed row costs the model alone, and a picture of
// the list as it was stands in its place. When it ends, the view shows the model again with
// every row open, its columns as they were, the same scroll position and the same current row
// when that row is still listed; it holds the same selection models as before. The view and
// the model may go first.
class TListViewFreeze {
 public:
  TListViewFreeze(QTreeView* view, TDuplicateListModel* model);
  ~TListViewFreeze();
  TListViewFreeze(const TListViewFreeze&) = delete;
  TListViewFreeze& operator=(const TListViewFreeze&) = delete;

 private:
  QPointer<QTreeView> FView;
  QPointer<TDuplicateListModel> FModel;
  QPointer<QLabel> FPicture;
  QByteArray FHeaderState;
  int FScrollTop = 0;
  int FScrollLeft = 0;
  std::int64_t FCurrentRow = -1;
};

}  // namespace brindle
