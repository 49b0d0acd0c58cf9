#include "ui/dialogs/OperatorDialog.h"

#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QWindow>
#include <algorithm>

#include "ui/MetroControls.h"
#include "ui/Theme.h"

namespace brindle {
namespace {

constexpr int kDialogWidth = 540;
constexpr int kDialogHeight = 265;
constexpr int kLabelLeft = 30;
constexpr int kPathWidth = 480;
const QColor kDialogColor{69, 69, 69};  // 4539717

QWidget* MakePage(QStackedWidget* notebook, const char* objectName, const QString& heading) {
  auto* page = new QWidget(notebook);
  page->setObjectName(QLatin1String(objectName));
  MakeLabel(page, QStringLiteral("lblHeading"), heading, kLabelLeft, 18, 24, true);
  notebook->addWidget(page);
  return page;
}

QLabel* MakePathLabel(QWidget* page, const char* objectName, int y) {
  auto* label = new QLabel(page);
  label->setObjectName(QLatin1String(objectName));
  label->setTextFormat(Qt::PlainText);
  label->setFont(WizardFont(12));
  label->setGeometry(kLabelLeft, y, kPathWidth, 20);
  return label;
}

}  // namespace

TfrmOperator::TfrmOperator(QWidget* owner) : QDialog(nullptr), FOwner(owner) {
  setObjectName(QStringLiteral("frmOperator"));
  setWindowTitle(QStringLiteral("Action"));
  // A title bar without a close box or system menu: only Cancel stops the operation.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setFixedSize(kDialogWidth, kDialogHeight);
  setModal(false);
  setAutoFillBackground(true);
  QPalette colours = palette();
  colours.setColor(QPalette::Window, kDialogColor);
  colours.setColor(QPalette::WindowText, Qt::white);
  setPalette(colours);

  nbOper = new QStackedWidget(this);
  nbOper->setObjectName(QStringLiteral("nbOper"));
  nbOper->setGeometry(0, 0, kDialogWidth, kDialogHeight - 60);

  QWidget* tabMoveTo = MakePage(nbOper, "tabMoveTo", QStringLiteral("Move to Folder"));
  MakeLabel(tabMoveTo, QStringLiteral("lblFrom"), QStringLiteral("From:"), kLabelLeft, 72, 13);
  lblFromfile = MakePathLabel(tabMoveTo, "lblFromfile", 96);
  MakeLabel(tabMoveTo, QStringLiteral("lblTo"), QStringLiteral("To:"), kLabelLeft, 130, 13);
  lblTofile = MakePathLabel(tabMoveTo, "lblTofile", 154);

  QWidget* tabDelete = MakePage(nbOper, "tabDelete", QStringLiteral("Delete Files"));
  MakeLabel(tabDelete, QStringLiteral("lblProcess"), QStringLiteral("Process:"), kLabelLeft, 72,
            13);
  lblDeletefile = MakePathLabel(tabDelete, "lblDeletefile", 96);

  QWidget* tabCompress = MakePage(nbOper, "tabCompress", QStringLiteral("Compression Files"));
  MakeLabel(tabCompress, QStringLiteral("lblProcess"), QStringLiteral("Process:"), kLabelLeft, 72,
            13);
  lblCompressFile = MakePathLabel(tabCompress, "lblCompressFile", 96);

  QWidget* tabLink = MakePage(nbOper, "tabLink", QStringLiteral("Replace with Links"));
  MakeLabel(tabLink, QStringLiteral("lblProcess"), QStringLiteral("Process:"), kLabelLeft, 72, 13);
  lblLinkfile = MakePathLabel(tabLink, "lblLinkfile", 96);

  // How far the run is, beside the file labels: a bar and "N of M" left of Cancel.
  pbProgress = new QProgressBar(this);
  pbProgress->setObjectName(QStringLiteral("pbProgress"));
  pbProgress->setGeometry(kLabelLeft, kDialogHeight - 26 - 20 + 6, 250, 14);
  pbProgress->setTextVisible(false);
  pbProgress->setRange(0, 1);
  pbProgress->setValue(0);
  lblProgressCount = new QLabel(this);
  lblProgressCount->setObjectName(QStringLiteral("lblProgressCount"));
  lblProgressCount->setGeometry(kLabelLeft + 260, kDialogHeight - 26 - 20, 110, 26);
  lblProgressCount->setStyleSheet(QStringLiteral("color: white;"));
  lblProgressCount->setFont(WizardFont(13));

  btnCancel = MakeTile(this, QStringLiteral("btnCancel"), QStringLiteral("Cancel"),
                       kDialogWidth - 105 - 24, kDialogHeight - 26 - 20);
  btnCancel->setAutoDefault(false);
  connect(btnCancel, &QPushButton::clicked, this, &TfrmOperator::btnCancelClick);
}

void TfrmOperator::SetProcessMode(TProcessMode mode) {
  FProcessMode = mode;
  nbOper->setCurrentIndex(static_cast<int>(mode));
  switch (mode) {
    case TProcessMode::pmMovetoFolder:
      setWindowTitle(QStringLiteral("Move to Folder"));
      break;
    case TProcessMode::pmDelete:
      setWindowTitle(QStringLiteral("Delete Files"));
      break;
    case TProcessMode::pmCompression:
      setWindowTitle(QStringLiteral("Compress Files"));
      break;
    case TProcessMode::pmReplaceWithLinks:
      setWindowTitle(QStringLiteral("Replace with Links"));
      break;
  }
}

void TfrmOperator::SetCaption(const QString& caption) {
  setWindowTitle(caption);
  if (auto* heading = nbOper->currentWidget()->findChild<QLabel*>(QStringLiteral("lblHeading"))) {
    heading->setText(caption);
    heading->resize(std::min(heading->sizeHint().width(), width() - heading->x()),
                    heading->height());
  }
}

// A long path is shortened in the middle, where its folders are, so that both the start of
// the path and the file's name stay readable; the whole path is the tool tip.
void TfrmOperator::ShowPath(QLabel* label, const QString& path) {
  label->setText(label->fontMetrics().elidedText(path, Qt::ElideMiddle, label->width()));
  label->setToolTip(path);
}

void TfrmOperator::SetOriginalFile(const QString& path) {
  FOriginalFile = path;
  ShowPath(lblFromfile, path);
  ShowPath(lblDeletefile, path);
  ShowPath(lblCompressFile, path);
  ShowPath(lblLinkfile, path);
}

void TfrmOperator::SetProgress(std::int64_t done, std::int64_t total) {
  lblProgressCount->setText(QStringLiteral("%1 of %2").arg(done).arg(total));
  // The bar counts in thousandths: its range is an int, a count of files may not be.
  const int permille = total > 0 ? static_cast<int>(done * 1000 / total) : 0;
  pbProgress->setRange(0, 1000);
  pbProgress->setValue(permille);
}

void TfrmOperator::SetDestMoveFile(const QString& path) {
  FDestMoveFile = path;
  ShowPath(lblTofile, path);
}

void TfrmOperator::ShowOverOwner() {
  if (FOwner != nullptr) {
    const QRect area = FOwner->window()->frameGeometry();
    move(area.center() - rect().center());
  }
  // Stay above the owner, as a dialog it owned would.
  winId();
  if (FOwner != nullptr && FOwner->window()->windowHandle() != nullptr) {
    windowHandle()->setTransientParent(FOwner->window()->windowHandle());
  }
  show();
  raise();
  activateWindow();
}

void TfrmOperator::btnCancelClick() {
  Q_EMIT CancelRequested();
}

void TfrmOperator::CloseAfterTask() {
  FTaskEnded = true;
  close();
}

// While the task runs the window stays: closing it would leave the task going with nothing on
// screen to stop it, so an attempt to close it asks to cancel instead.
void TfrmOperator::closeEvent(QCloseEvent* event) {
  if (!FTaskEnded) {
    event->ignore();
    btnCancelClick();
    return;
  }
  if (QWidget* owner = FOwner; owner != nullptr) {
    owner->window()->setEnabled(true);
    owner->window()->activateWindow();
  }
  event->accept();
}

void TfrmOperator::reject() {
  if (!FTaskEnded) {
    btnCancelClick();
    return;
  }
  QDialog::reject();
}

}  // namespace brindle
