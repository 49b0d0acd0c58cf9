#pragma once
// TfrmOperator (object name "frmOperator"): the small modeless window that stands over the
// disabled main window while a delete, move or link runs. It names the operation, shows the last
// file done (for a move also where it went) and offers Cancel.
//
// Cancel, Escape and an attempt to close the window all emit CancelRequested, delivered
// synchronously to whoever runs the task (it alone stops the task); the window stays up until
// the task has ended and whoever runs the task calls CloseAfterTask, which also enables the
// owner's window again. It neither starts nor ends the task itself.
//
// A window of its own, not a child of the owner: the owner is disabled while the task runs,
// and a child window would be disabled with it. It stays above the owner, centred on it.
// Whoever creates it deletes it. GUI thread only.

#include <QDialog>
#include <QPointer>
#include <QString>
#include <cstdint>

class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;

namespace brindle {

// pmReplaceWithLinks: the checked files become links (shared extents or hard links) to the
// copy kept in their group.
enum class TProcessMode : std::uint8_t {
  pmMovetoFolder,
  pmDelete,
  pmCompression,
  pmReplaceWithLinks
};

class TfrmOperator final : public QDialog {
  Q_OBJECT

 public:
  // owner: the main window; the window stands over it and enables it again on close.
  explicit TfrmOperator(QWidget* owner);

  // Shows the window over its owner, centred on it, and makes it the active window.
  void ShowOverOwner();

  // Shows the mode's page and caption: "Move to Folder", "Delete Files", "Compress Files",
  // "Replace with Links".
  void SetProcessMode(TProcessMode mode);
  [[nodiscard]] TProcessMode ProcessMode() const { return FProcessMode; }
  // A caption of its own on the mode's page and the title bar (an undo shows the delete
  // page under "Undo last operation").
  void SetCaption(const QString& caption);
  // The last file done, shown in every page's source label.
  void SetOriginalFile(const QString& path);
  [[nodiscard]] const QString& OriginalFile() const { return FOriginalFile; }
  // Where the last file went (move).
  void SetDestMoveFile(const QString& path);
  [[nodiscard]] const QString& DestMoveFile() const { return FDestMoveFile; }

  // How far the run is: done of total files, as "N of M" and a bar.
  void SetProgress(std::int64_t done, std::int64_t total);

  // Closes the window for good: the task has ended.
  void CloseAfterTask();

  // Emits CancelRequested.
  void btnCancelClick();

 Q_SIGNALS:
  // The user asks to stop the task: Cancel, Escape, or an attempt to close the window while
  // the task runs. Connect it directly: the request is handled before the click returns.
  void CancelRequested();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void reject() override;  // Escape

 private:
  static void ShowPath(QLabel* label, const QString& path);

  QPointer<QWidget> FOwner;
  QString FDestMoveFile;
  QString FOriginalFile;
  TProcessMode FProcessMode = TProcessMode::pmMovetoFolder;
  bool FTaskEnded = false;

  QStackedWidget* nbOper = nullptr;
  QLabel* lblProgressCount = nullptr;
  QProgressBar* pbProgress = nullptr;
  QLabel* lblFromfile = nullptr;
  QLabel* lblTofile = nullptr;
  QLabel* lblDeletefile = nullptr;
  QLabel* lblCompressFile = nullptr;
  QLabel* lblLinkfile = nullptr;
  QPushButton* btnCancel = nullptr;
};

}  // namespace brindle
