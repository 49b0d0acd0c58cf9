#pragma once
// TDuplicateListPage (tabDetails): the page of the duplicate list: the result tree in the panel
// pelDuplist, Select All, Clear All and Show in Explorer on the left, Move to Folder and Delete
// on the right (TDuplicateOperations does those two). GUI thread only.
//
// Above the list, right-aligned, the filter field (edtDupFilter, Ctrl+F); a click on a column's
// header sorts by it, ascending, then descending, then in the search's order again. Right of the
// left three tiles, "More..." (btnDupMore) opens a menu to export the results (JSON or CSV), to
// open saved results and to replace the checked files with links. "Select by Rule..."
// (btnDupSelectByRule) opens TfrmSelectByRule and applies its rules and reference folders to
// every group; they are remembered in the wizard's settings file, but only ever applied from the
// dialog (a new search starts from the search's own checks). The status line (StatusText),
// which the window shows in its bottom bar, holds the list's totals, after a delete or move
// first what it did, and last which rule the checks came from. Rows have a context menu and keys
// (TDuplicateListMenu).

#include <QStringList>
#include <memory>
#include <string>

#include "ui/TaskDialog.h"
#include "ui/dialogs/SelectByRuleDialog.h"
#include "ui/pages/WizardPage.h"

class QFrame;
class QMenu;
class QLineEdit;
class QPushButton;
class QTreeView;

namespace brindle {

class TDuplicateFileSearchControl;
class TDuplicateListModel;
class TDuplicateOperations;
class TFolderPlaces;

// Places on the page: the list panel, the row of 105 × 26 tiles at the bottom (the left ones
// kDupTileStep apart from kDupTileLeft, the right two at their own places) and the filter field.
inline constexpr int kDupListLeft = 40;
inline constexpr int kDupListTop = 136;
inline constexpr int kDupListWidth = 842;
inline constexpr int kDupListHeight = 369;
inline constexpr int kDupTileTop = 511;
inline constexpr int kDupTileLeft = 39;
inline constexpr int kDupTileStep = 111;
inline constexpr int kDupTileWidth = 105;
inline constexpr int kDupMoveToLeft = 667;
inline constexpr int kDupDeleteLeft = 777;
inline constexpr int kDupSelectByRuleLeft = kDupTileLeft + 3 * kDupTileStep;
inline constexpr int kDupMoreLeft = kDupTileLeft + 4 * kDupTileStep;
inline constexpr int kDupFilterWidth = 240;
inline constexpr int kDupFilterHeight = 26;
inline constexpr int kDupFilterTop = 100;
inline constexpr int kDupFilterLeft = kDupListLeft + kDupListWidth - kDupFilterWidth;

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

  // Opens a saved result into the list; false after telling the user what is wrong.
  bool OpenResultsFile(const QString& path);
  // Asks for a results file and opens it; true when the list now shows it.
  bool OpenResultsDialog();
  // Asks where to save and writes the list (JSON, or CSV by the name's ending).
  void ExportResults();
  // Writes the list to path: JSON, or CSV when the name ends in ".csv"; "" or what went wrong.
  [[nodiscard]] QString WriteResults(const QString& path) const;
  [[nodiscard]] QMenu* MoreMenu() const { return FMoreMenu; }

  // Reads the remembered rules and reference folders from the wizard's settings file at path
  // (never applying them) and saves them there after each Apply; returns the file's warning.
  std::string SetWizardSettingsPath(std::string path);
  [[nodiscard]] const QStringList& RememberedRules() const { return FRememberedRules; }
  [[nodiscard]] const QStringList& RememberedReferenceFolders() const { return FRememberedFolders; }
  // Opens "Select by Rule..." (window-modal, returns at once); Apply applies and remembers.
  void SelectByRule();
  // What applying these rules and folders would check, or what is wrong with them.
  [[nodiscard]] TRulePreview PreviewRules(const QStringList& rules, const QStringList& folders);
  // Applies them to every group; false, with the reason in error, when one does not parse.
  bool ApplyRules(const QStringList& rules, const QStringList& folders, QString& error);
  // Remembers the reference folders chosen on the search-option page (the rules stay).
  void RememberReferenceFolders(const QStringList& folders);
  // After a search: the rows inside these reference folders (the search's) are marked and never
  // checkable, the other checks stay the search's own; nothing happens without folders.
  void MarkReferenceRows(const QStringList& folders);
  // Which rule the current checks came from, as the status line says it.
  [[nodiscard]] const QString& CheckSource() const { return FCheckSource; }

 Q_SIGNALS:
  // An Apply of "Select by Rule..." remembered other reference folders.
  void ReferenceFoldersRemembered(const QStringList& folders);

 private:
  // Applies the plan to every group and names it in the status line; nothing is remembered.
  bool ApplyPlan(const QStringList& rules, const QStringList& folders, QString& error);
  // Writes the remembered rules and folders; failure (with "%1") is shown when that fails.
  void SaveRemembered(const QString& failure);
  void UpdateStatus();
  void ShowError(const QString& title, const QString& text);
  void SortByHeader(int column);
  // Nothing applied yet: the checks are the search's own (the first file of a group kept), and
  // the status line names no rule.
  void ResetCheckSource();

  QFrame* pelDuplist = nullptr;
  TDuplicateListModel* FModel = nullptr;
  QTreeView* FDuplicateFileListView = nullptr;
  TDuplicateOperations* FOperations = nullptr;
  TTaskMessageFunction FShowMessage;
  QMenu* FMoreMenu = nullptr;
  QString FRunSummary;
  QString FCheckSource;
  QStringList FRememberedRules;
  QStringList FRememberedFolders;
  std::string FSettingsPath;
  // Folders of the listed result resolved so far, shared by the planners of one result.
  std::shared_ptr<TFolderPlaces> FPlaces;
  QPushButton* btnDupSelectAll = nullptr;
  QPushButton* btnDupClearAll = nullptr;
  QPushButton* btnDupShowExplorer = nullptr;
  QPushButton* btnDupMoveto = nullptr;
  QPushButton* btnDupDelete = nullptr;
  QPushButton* btnDupSelectByRule = nullptr;
  QPushButton* btnDupMore = nullptr;
  QLineEdit* edtDupFilter = nullptr;
};

}  // namespace brindle
