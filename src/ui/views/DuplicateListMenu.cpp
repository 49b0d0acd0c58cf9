/*
 * Attaches a per-row context menu and two keys to a duplicate list view. A right click builds a
 * fresh menu for the row under the cursor and shows it. The event filter takes Space and Delete
 * before the view sees them. Menu actions capture the path, folder or persistent row by value, so
 * they still work after the menu that created them is gone.
 */
#include "ui/views/DuplicateListMenu.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QKeyEvent>
#include <QMenu>
#include <QTreeView>
#include <QUrl>

#include "ui/DuplicateOperations.h"
#include "ui/MetroControls.h"
#include "ui/ShellHelpers.h"
#include "ui/models/DuplicateListModel.h"

namespace brindle {

// Examples: "/a/b.txt" gives "/a"; "/b.txt" gives "/" because the slash is at 0; "b.txt" has no
// slash and gives "".
std::string FolderOfPath(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  return path.substr(0, slash == 0 ? 1 : slash);
}

TDuplicateListMenu::TDuplicateListMenu(QTreeView* view, TDuplicateListModel& model,
                                       TDuplicateOperations& operations, QObject* parent)
    : QObject(parent), FView(view), FModel(model), FOperations(operations) {
  FView->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(FView, &QWidget::customContextMenuRequested, this, &TDuplicateListMenu::ShowMenu);
  FView->installEventFilter(this);
}

QMenu* TDuplicateListMenu::BuildMenu(const QModelIndex& index, QWidget* parent) {
  auto* menu = new QMenu(parent);
  menu->setObjectName(QStringLiteral("DuplicateListMenu"));
  const std::string path = FModel.FilePathOfIndex(index);
  // An empty path, from a row the model gives no file for, leaves only "Show Hidden Folders" in
  // the menu.
  if (!path.empty()) {
    // A persistent index at column 0 follows the row if the model changes before the action fires.
    // The isValid test then skips a row that has since been removed.
    const QPersistentModelIndex row(index.siblingAtColumn(0));
    const std::string folder = FolderOfPath(path);
    menu->addAction(QStringLiteral("Open File"), this,
                    [path] { (void)QDesktopServices::openUrl(QUrl(FileUrlOfPath(path))); });
    menu->addAction(QStringLiteral("Show in File Manager"), this,
                    [path] { (void)ShowFileInExplorer(path); });
    menu->addAction(QStringLiteral("Copy Path"), this,
                    [path] { QApplication::clipboard()->setText(ToQString(path)); });
    menu->addSeparator();
    menu->addAction(QStringLiteral("Keep Only This One"), this, [this, row] {
      if (row.isValid()) FModel.KeepOnly(row);
    });
    menu->addAction(QStringLiteral("Check Files in This Folder"), this,
                    [this, folder] { (void)FModel.CheckFolder(folder, true); });
    menu->addAction(QStringLiteral("Uncheck Files in This Folder"), this,
                    [this, folder] { (void)FModel.CheckFolder(folder, false); });
    menu->addAction(QStringLiteral("Hide This Folder's Files"), this,
                    [this, folder] { FModel.HideFolder(folder); });
  }
  QAction* showHidden = menu->addAction(QStringLiteral("Show Hidden Folders"), this,
                                        [this] { FModel.ShowHiddenFolders(); });
  // Greyed out while the model has no hidden folders.
  showHidden->setEnabled(FModel.HasHiddenFolders());
  return menu;
}

void TDuplicateListMenu::ShowMenu(const QPoint& position) {
  // FView is a QPointer, so it is null once the view has been deleted.
  if (FView == nullptr) return;
  const QModelIndex index = FView->indexAt(position);
  QMenu* menu = BuildMenu(index, FView);
  // popup returns at once and the caller owns the menu, so deleting it on close frees each menu
  // after use.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(FView->viewport()->mapToGlobal(position));
}

void TDuplicateListMenu::ToggleCurrent() {
  // The column is normalised to 0, where the check state and the checkable flag are read. Space
  // therefore works whichever column is current.
  const QModelIndex current = FView->currentIndex().siblingAtColumn(0);
  if (!current.isValid() || !(FModel.flags(current) & Qt::ItemIsUserCheckable)) return;
  const auto state = current.data(Qt::CheckStateRole).value<Qt::CheckState>();
  (void)FModel.setData(current, state == Qt::Checked ? Qt::Unchecked : Qt::Checked,
                       Qt::CheckStateRole);
}

bool TDuplicateListMenu::eventFilter(QObject* watched, QEvent* event) {
  if (watched == FView && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    // Only unmodified keys are taken. Returning true consumes the event, so the view does not also
    // act on it.
    if (key->modifiers() == Qt::NoModifier && key->key() == Qt::Key_Space) {
      ToggleCurrent();
      return true;
    }
    if (key->modifiers() == Qt::NoModifier && key->key() == Qt::Key_Delete) {
      FOperations.DeleteFromKey();
      return true;
    }
  }
  // Every other event, and keys with modifiers, go on to the view as usual.
  return QObject::eventFilter(watched, event);
}

}  // namespace brindle
