/*
 * Edits a list of folder paths and nothing else: SetReferenceFolders fills the list, Add Folder...
 * asks FFolderPicker for a path and appends it unless the same text is there, Remove deletes the
 * current row, and ReferenceFolders reads every row back in list order. The default picker opens a
 * folder chooser at the home folder; SetFolderPicker replaces it. No path is checked for existence
 * here.
 */
#include "ui/dialogs/ReferenceFoldersDialog.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <utility>

#include "ui/Theme.h"

namespace brindle {

TfrmReferenceFolders::TfrmReferenceFolders(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmReferenceFolders"));
  setWindowTitle(QStringLiteral("Reference Folders"));
  setPalette(WizardPalette());
  auto* layout = new QVBoxLayout(this);
  auto* explanation = new QLabel(
      QStringLiteral("Reference folders: their files are always kept and never checked. A folder "
                     "outside the chosen drives is searched too."),
      this);
  explanation->setWordWrap(true);
  layout->addWidget(explanation);
  lstReferenceFolders = new QListWidget(this);
  lstReferenceFolders->setObjectName(QStringLiteral("lstReferenceFolders"));
  layout->addWidget(lstReferenceFolders);

  auto* folderRow = new QHBoxLayout;
  auto* addFolder = new QPushButton(QStringLiteral("Add Folder..."), this);
  addFolder->setObjectName(QStringLiteral("btnAddReferenceFolder"));
  auto* removeFolder = new QPushButton(QStringLiteral("Remove"), this);
  removeFolder->setObjectName(QStringLiteral("btnRemoveReferenceFolder"));
  // With auto-default off, focusing one of these buttons does not make it the one that Enter
  // presses.
  for (QPushButton* button : {addFolder, removeFolder}) {
    button->setAutoDefault(false);
    folderRow->addWidget(button);
  }
  folderRow->addStretch(1);
  layout->addLayout(folderRow);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("btnOkReferenceFolders"));
  buttons->button(QDialogButtonBox::Cancel)
      ->setObjectName(QStringLiteral("btnCancelReferenceFolders"));
  layout->addWidget(buttons);
  resize(480, 300);

  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(addFolder, &QPushButton::clicked, this, &TfrmReferenceFolders::AddReferenceFolder);
  // With no current row, currentItem is null and deleting null does nothing.
  connect(removeFolder, &QPushButton::clicked, this,
          [this] { delete lstReferenceFolders->currentItem(); });
  // The default picker; DontUseNativeDialog makes Qt draw the chooser itself.
  FFolderPicker = [this] {
    return QFileDialog::getExistingDirectory(
        this, QStringLiteral("Choose a reference folder"), QDir::homePath(),
        QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
  };
}

// Replaces the list rather than merging, and keeps duplicates in the input as they are.
void TfrmReferenceFolders::SetReferenceFolders(const QStringList& folders) {
  lstReferenceFolders->clear();
  lstReferenceFolders->addItems(folders);
}

QStringList TfrmReferenceFolders::ReferenceFolders() const {
  QStringList folders;
  for (int i = 0; i < lstReferenceFolders->count(); ++i) {
    folders.push_back(lstReferenceFolders->item(i)->text());
  }
  return folders;
}

void TfrmReferenceFolders::AddReferenceFolder() {
  // No picker, or a cancelled one, gives an empty string, and nothing is added.
  const QString folder = FFolderPicker ? FFolderPicker() : QString();
  if (folder.isEmpty()) return;
  // Only the text is compared, so two spellings of one folder, say with and without a trailing
  // slash, both get in.
  if (lstReferenceFolders->findItems(folder, Qt::MatchExactly).isEmpty()) {
    lstReferenceFolders->addItem(folder);
    // Selects the new row so that Remove acts on it straight away.
    lstReferenceFolders->setCurrentRow(lstReferenceFolders->count() - 1);
  }
}

}  // namespace brindle
