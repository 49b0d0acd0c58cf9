#pragma once
// TfrmReferenceFolders (object name "frmReferenceFolders"): the reference folders chosen before
// a search, from the search-option page's "Reference folders:" line. A list with Add Folder...
// and Remove, and OK and Cancel. The dialog only edits the list: the caller gives the folders
// to start from and reads them back after OK. Whether a folder exists is asked when a search
// starts, as for the rule dialog's folders. GUI thread only.

#include <QDialog>
#include <QStringList>
#include <functional>

class QListWidget;

namespace brindle {

class TfrmReferenceFolders : public QDialog {
  Q_OBJECT

 public:
  // Returns the chosen folder, "" when the user cancelled.
  using TFolderPicker = std::function<QString()>;

  explicit TfrmReferenceFolders(QWidget* parent = nullptr);

  void SetReferenceFolders(const QStringList& folders);
  [[nodiscard]] QStringList ReferenceFolders() const;
  void SetFolderPicker(TFolderPicker picker) { FFolderPicker = std::move(picker); }

  // Asks the picker for a folder and adds it unless the list has it already.
  void AddReferenceFolder();

 private:
  TFolderPicker FFolderPicker;
  QListWidget* lstReferenceFolders = nullptr;
};

}  // namespace brindle
