#pragma once
// TDuplicateListMenu: what can be done on one row of the duplicate list, from its context menu
// and its keys: open the file, show it in the file manager, copy its path, keep only this one,
// check or uncheck the files of its folder, hide its folder's files and show hidden folders
// again. Space toggles the current row's check; the Delete key asks the delete question with
// No as its default button. Nothing here checks a file the model marks never checkable.
// Owned by the list page; GUI thread only.

#include <QObject>
#include <QPointer>
#include <string>

class QMenu;
class QModelIndex;
class QPoint;
class QTreeView;

namespace brindle {

class TDuplicateListModel;
class TDuplicateOperations;

class TDuplicateListMenu final : public QObject {
  Q_OBJECT

 public:
  TDuplicateListMenu(QTreeView* view, TDuplicateListModel& model, TDuplicateOperations& operations,
                     QObject* parent = nullptr);

  // The menu for a row (file rows get every entry; other rows only "Show Hidden Folders");
  // the caller owns it.
  [[nodiscard]] QMenu* BuildMenu(const QModelIndex& index, QWidget* parent);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ShowMenu(const QPoint& position);
  void ToggleCurrent();

  QPointer<QTreeView> FView;
  TDuplicateListModel& FModel;
  TDuplicateOperations& FOperations;
};

// The folder part of a path (bytes, no trailing slash; "/" for a file at the root).
[[nodiscard]] std::string FolderOfPath(const std::string& path);

}  // namespace brindle
