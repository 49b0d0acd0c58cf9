#pragma once
// TDuplicateListPage (tabDetails): the page of the duplicate list: the result tree in the panel
// pelDuplist, Select All, Clear All and Show in Explorer on the left, Move to Folder and Delete
// on the right (TDuplicateOperations does those two). GUI thread only.

#include "ui/TaskDialog.h"
#include "ui/pages/WizardPage.h"

class QFrame;
class QPushButton;
class QTreeView;

namespace brindle {

class TDuplicateFileSearchControl;
class TDuplicateListModel;
class TDuplicateOperations;

class TDuplicateListPage : public TWizardPage {
  Q_OBJECT

 public:
  // Create it inside the main window: the operations disable that window while they run.
  // showMessage shows the operations' messages (the main window's ShowTaskMessage).
  explicit TDuplicateListPage(TTaskMessageFunction showMessage, QWidget* parent = nullptr);

  [[nodiscard]] QFrame* ListPanel() const { return pelDuplist; }
  [[nodiscard]] TDuplicateListModel& Model() const { return *FModel; }
  [[nodiscard]] TDuplicateOperations& Operations() const { return *FOperations; }
  [[nodiscard]] QTreeView* ListView() const { return FDuplicateFileListView; }

  // Fills the tree from the control's duplicate map (read under its lock).
  void FillDuplicateListView(TDuplicateFileSearchControl& control);
  // Empties the tree (a new search clears the map it came from).
  void ClearDuplicateList();

  void btnDupShowExplorerClick();

 private:
  QFrame* pelDuplist = nullptr;
  TDuplicateListModel* FModel = nullptr;
  QTreeView* FDuplicateFileListView = nullptr;
  TDuplicateOperations* FOperations = nullptr;
  QPushButton* btnDupSelectAll = nullptr;
  QPushButton* btnDupClearAll = nullptr;
  QPushButton* btnDupShowExplorer = nullptr;
  QPushButton* btnDupMoveto = nullptr;
  QPushButton* btnDupDelete = nullptr;
};

}  // namespace brindle
