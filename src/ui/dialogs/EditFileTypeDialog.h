#pragma once
// TfrmEditfiletype (object name "frmEditfiletype"): the file-type editor. Shows one category of
// the built-in catalog as a check tree of groups and masks, ticked as the category's mask list
// in the options says, and writes the ticked masks back into that list when closed with OK.
// Cancel, Escape or closing the window changes nothing.
//
// The caller creates a fresh dialog for every edit, sets Options and EditFileTypeMode, shows
// it (the tree is built each time it is shown, or by BuildFileTypeTree) and frees it. The
// options object is not owned and must outlive the dialog. GUI thread only.

#include <QDialog>
#include <QIcon>
#include <string>

#include "options/DuplicateRemoveOptions.h"
#include "options/FileTypeCatalog.h"

class QTreeWidget;
class QTreeWidgetItem;

namespace brindle {

class TfrmEditfiletype : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmEditfiletype(QWidget* parent = nullptr);

  void SetOptions(TDuplicateRemoveOptions* options) { FOptions = options; }
  void SetEditFileTypeMode(TEditFiletypeMode mode) { FEditFileTypeMode = mode; }
  [[nodiscard]] TEditFiletypeMode EditFileTypeMode() const { return FEditFileTypeMode; }

  // Rebuilds the tree from the catalog, ticked from the mode's mask list, fully expanded.
  // Nothing without options.
  void BuildFileTypeTree();

  // The ticked masks in tree (catalog) order joined by ";", once per ticked node; "" when
  // nothing is ticked.
  [[nodiscard]] std::string GetCheckedFileTypes() const;

  // The tree (tvFiletypes), for the tests.
  [[nodiscard]] QTreeWidget* Tree() const { return tvFiletypes; }

  // The text of a mask's node: the mask alone without a type name, else the mask padded to
  // 20 characters, a space and the type name in parentheses.
  [[nodiscard]] static QString FileTypeNodeText(const QString& mask, const QString& typeName);

  // OK writes the ticked masks back before the dialog closes; any other result does not.
  void done(int result) override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void AddGroup(QTreeWidgetItem* parent, const TFileTypeNode& node, const std::string& selection);
  QTreeWidgetItem* AddFileTypeNode(QTreeWidgetItem* parent, std::string_view entry);
  static void SetFileTypeNodeState(QTreeWidgetItem* node, std::string_view entry,
                                   const std::string& selection);
  void SaveFileTypes();

  QIcon FFolderIcon;
  TDuplicateRemoveOptions* FOptions = nullptr;
  TEditFiletypeMode FEditFileTypeMode = TEditFiletypeMode::sfmExecutable;
  bool FTreeBuilt = false;

  QTreeWidget* tvFiletypes = nullptr;
};

}  // namespace brindle
