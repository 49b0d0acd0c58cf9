#include "ui/DuplicateOperations.h"

#include <QButtonGroup>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>
#include <exception>
#include <filesystem>
#include <system_error>

#include "ui/MainWindow.h"
#include "ui/MetroControls.h"
#include "ui/QtDispatcher.h"
#include "ui/Theme.h"

namespace brindle {
namespace {

const QString kDeleteTitle = QStringLiteral("Delete Files");
const QString kMoveTitle = QStringLiteral("Move to Folder");
const QString kNothingSelected = QStringLiteral("No file is selected!");

// How many causes the summary names before it only counts the rest.
constexpr std::size_t kSummaryCauses = 8;

// How often the progress dialog may name a new file.
constexpr std::chrono::milliseconds kLastFileInterval{250};

QString Files(std::int64_t count) {
  return count == 1 ? QStringLiteral("1 file") : QStringLiteral("%1 files").arg(count);
}

QString Groups(std::int64_t count) {
  return count == 1 ? QStringLiteral("1 group") : QStringLiteral("%1 groups").arg(count);
}

bool IsFolder(const std::string& path) {
  std::error_code error;
  return !path.empty() && std::filesystem::is_directory(path, error);
}

// Checked files whose group was found by name or size alone, not compared byte for byte.
std::int64_t CountUnproven(const std::vector<TCheckedGroup>& snapshot) {
  std::int64_t count = 0;
  for (const TCheckedGroup& group : snapshot) {
    if (!group.Group.ContentProven) count += static_cast<std::int64_t>(group.Targets.size());
  }
  return count;
}

QString UnprovenLine(std::int64_t count) {
  return QStringLiteral(
             "%1 of the selected files %2 found by name or size only: %3 not proven identical "
             "to the file kept in %4 group.")
      .arg(count)
      .arg(count == 1 ? QStringLiteral("was") : QStringLiteral("were"))
      .arg(count == 1 ? QStringLiteral("it is") : QStringLiteral("they are"))
      .arg(count == 1 ? QStringLiteral("its") : QStringLiteral("their"));
}

// Everything the task does runs here, on its own thread. It never touches a widget or the
// model: each result is posted to the GUI thread, in the order the service reports them, and
// the task's end (delivered through the same dispatcher) comes after all of them.
void ProcessDupFiles(TTask& task,
                     const std::function<void(TActionFileOutcome, TFileRowId)>& onOutcome,
                     const std::function<void(TActionTally, bool, std::string)>& onEnd) {
  std::any* parameter = task.Param(kOperatorParamName);
  if (parameter == nullptr) return;
  auto* holder = std::any_cast<std::shared_ptr<TProcDupFilesParams>>(parameter);
  if (holder == nullptr || *holder == nullptr) return;
  const std::shared_ptr<TProcDupFilesParams> params = std::move(*holder);

  TActionRequest request;
  switch (params->ProcessMode) {
    case TProcessMode::pmMovetoFolder:
      if (!IsFolder(params->DestFolder)) {
        onEnd({}, true, {});
        return;
      }
      request.Action = TDuplicateAction::daMove;
      request.MoveTarget = params->DestFolder;
      break;
    case TProcessMode::pmDelete:
      request.Action =
          params->isDelToRecycleBin ? TDuplicateAction::daTrash : TDuplicateAction::daDelete;
      break;
    case TProcessMode::pmCompression:
      return;
  }
  request.ActOnUnproven = params->ActOnUnproven;
  request.EmptyGroups = params->EmptyGroups;

  std::size_t current = 0;
  TActionService service(request, task.CancellationToken(), [&](const TActionFileOutcome& outcome) {
    const auto& rows = params->Snapshot[current].Rows;
    if (outcome.FileIndex < rows.size()) {
      onOutcome(outcome, rows[outcome.FileIndex]);
    }
  });
  std::string failure;
  try {
    for (current = 0; current < params->Snapshot.size(); ++current) {
      const TCheckedGroup& group = params->Snapshot[current];
      service.Run(TActionGroup{group.Key, &group.Group, group.Targets});
    }
  } catch (const std::exception& error) {
    failure = error.what();
  }
  onEnd(service.Tally(), false, failure);
}

}  // namespace

TDuplicateOperations::TDuplicateOperations(TDuplicateListModel& model, QWidget* mainWindow,
                                           QObject* parent)
    : QObject(parent), FModel(model), FMainWindow(mainWindow) {
  FDispatcher = new TQtDispatcher(this);
  FOperatorMsgDispatch = std::make_unique<TTaskMonitor>(
      *FDispatcher, [](const TTaskPtr&, const TTaskMessage&) {},
      [this](const TTaskPtr& task) { OperatorTaskTerminated(task); });
  if (FMainWindow != nullptr) FMainWindow->window()->installEventFilter(this);
  FLastFileTimer = new QTimer(this);
  FLastFileTimer->setSingleShot(true);
  FLastFileTimer->setInterval(kLastFileInterval);
  connect(FLastFileTimer, &QTimer::timeout, this, [this] {
    if (FLastFilePending) ShowLastFile();
  });
}

// Nothing may go while the task can still post to it: stop the task and wait for the file in
// hand first.
TDuplicateOperations::~TDuplicateOperations() {
  StopAndWait();
  FOperatorMsgDispatch.reset();
  FFreeze.reset();
  delete FOperatorDialog.data();
}

void TDuplicateOperations::SetListView(QTreeView* view) {
  FListView = view;
}

void TDuplicateOperations::StopAndWait() {
  if (FOperatorProcThread == nullptr) return;
  FOperatorProcThread->CancellationToken().Signal();
  (void)FOperatorProcThread->WaitFor();
}

void TDuplicateOperations::CancelOperation() {
  if (FOperatorProcThread != nullptr) FOperatorProcThread->CancellationToken().Signal();
}

// The main window is disabled while a task runs, but the desktop can still close it; the
// task must then stop before the window and this list go.
bool TDuplicateOperations::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Close) {
    StopAndWait();
  } else if (event->type() == static_cast<QEvent::Type>(WM_CANCELOPERATION)) {
    CancelOperation();
  }
  return QObject::eventFilter(watched, event);
}

int TDuplicateOperations::ShowMessage(const QString& title, const QString& text,
                                      TCommonButtons buttons, TTaskDialogIcon icon) {
  if (FMessageHandler) return FMessageHandler(title, text, buttons, icon);
  if (auto* main = qobject_cast<TfrmMain*>(FMainWindow.data()); main != nullptr) {
    return main->ShowTaskMessage(title, text, buttons, icon);
  }
  return RunTaskDialog(FMainWindow, title, text, buttons, icon);
}

// ---- Delete and Move -------------------------------------------------------------------------

void TDuplicateOperations::btnDupDeleteClick() {
  if (Running()) return;
  if (!FModel.HasCheckedFiles()) {
    ShowMessage(kDeleteTitle, kNothingSelected, {TCommonButton::cbOK}, TTaskDialogIcon::tiWarning);
    return;
  }
  std::vector<TCheckedGroup> snapshot = FModel.CheckedSnapshot();
  const std::int64_t unproven = CountUnproven(snapshot);

  TDeleteQuestion question;
  question.Title = kDeleteTitle;
  question.Instruction = QStringLiteral("Delete selected duplicate files");
  question.Content = QStringLiteral("Attention: the selected files will be removed completely.");
  if (unproven > 0) question.Content += QStringLiteral("\n\n") + UnprovenLine(unproven);
  question.Radios = {{kRadioDeleteCompletely, QStringLiteral("Delete completely")},
                     {kRadioDeleteToRecycleBin, QStringLiteral("Delete to recycle bin")}};
  question.DefaultRadio = kRadioDeleteCompletely;
  const TDeleteAnswer answer =
      FDeleteQuestion ? FDeleteQuestion(question) : RunDeleteQuestion(FMainWindow, question);
  if (answer.ModalResult != kModalResultYes) return;

  auto params = std::make_unique<TProcDupFilesParams>();
  params->ProcessMode = TProcessMode::pmDelete;
  params->isDelToRecycleBin = answer.Radio == kRadioDeleteToRecycleBin;
  if (!AskConsents(kDeleteTitle, TProcessMode::pmDelete, snapshot, *params, true)) return;
  params->Snapshot = std::move(snapshot);
  StartTask(std::move(params));
}

void TDuplicateOperations::btnDupMovetoClick() {
  if (Running()) return;
  if (!FModel.HasCheckedFiles()) {
    ShowMessage(kMoveTitle, kNothingSelected, {TCommonButton::cbOK}, TTaskDialogIcon::tiWarning);
    return;
  }
  const QString instruction = QStringLiteral("Please select a folder");
  const QString folder = FFolderPicker
                             ? FFolderPicker(instruction)
                             : QFileDialog::getExistingDirectory(
                                   FMainWindow, instruction, QDir::homePath(),
                                   QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
  if (folder.isEmpty() || !QFileInfo(folder).isDir()) return;

  std::vector<TCheckedGroup> snapshot = FModel.CheckedSnapshot();
  auto params = std::make_unique<TProcDupFilesParams>();
  params->ProcessMode = TProcessMode::pmMovetoFolder;
  params->DestFolder = QFile::encodeName(QDir(folder).absolutePath()).toStdString();
  if (!AskConsents(kMoveTitle, TProcessMode::pmMovetoFolder, snapshot, *params, false)) return;
  params->Snapshot = std::move(snapshot);
  StartTask(std::move(params));
}

// The delete confirmation already carries the line about files not proven identical; a move
// has no confirmation of its own, so it asks here. Then, for both, the groups that would keep
// no copy where they are.
bool TDuplicateOperations::AskConsents(const QString& title, TProcessMode mode,
                                       std::vector<TCheckedGroup>& snapshot,
                                       TProcDupFilesParams& params, bool unprovenAsked) {
  const std::int64_t unproven = CountUnproven(snapshot);
  if (unproven > 0 && !unprovenAsked) {
    const int answer =
        ShowMessage(title, UnprovenLine(unproven) + QStringLiteral("\n\nMove them anyway?"),
                    {TCommonButton::cbYes, TCommonButton::cbNo}, TTaskDialogIcon::tiQuestion);
    if (answer != kModalResultYes) return false;
  }
  std::int64_t emptied = 0;
  for (const TCheckedGroup& group : snapshot) {
    if (!group.Group.ContentProven && !group.Targets.empty())
      params.ActOnUnproven.insert(group.Key);
    if (group.Targets.size() == group.Group.Files.size()) {
      params.EmptyGroups.insert(group.Key);
      ++emptied;
    }
  }
  if (emptied == 0) return true;
  const bool move = mode == TProcessMode::pmMovetoFolder;
  const QString text =
      QStringLiteral("Every file is selected in %1: no copy of %2 would %3.\n\n%4")
          .arg(Groups(emptied),
               emptied == 1 ? QStringLiteral("its files") : QStringLiteral("their files"),
               move ? QStringLiteral("stay where it is") : QStringLiteral("be kept"),
               move ? QStringLiteral("Move every copy?") : QStringLiteral("Remove every copy?"));
  return ShowMessage(title, text, {TCommonButton::cbYes, TCommonButton::cbNo},
                     TTaskDialogIcon::tiWarning) == kModalResultYes;
}

void TDuplicateOperations::StartTask(std::unique_ptr<TProcDupFilesParams> params) {
  if (FOperatorProcThread != nullptr) return;
  FReport = TOperationReport{};
  FReport.Mode = params->ProcessMode;

  auto* dialog = new TfrmOperator(FMainWindow);
  dialog->SetProcessMode(params->ProcessMode);
  FOperatorDialog = dialog;
  FFreeze = std::make_unique<TListViewFreeze>(FListView, &FModel);
  if (FMainWindow != nullptr) FMainWindow->window()->setEnabled(false);
  dialog->ShowOverOwner();

  IDispatcher& gui = *FDispatcher;
  auto post = [&gui](std::function<void()> call) { gui.Post(std::move(call)); };
  auto onOutcome = [this](const TActionFileOutcome& outcome, TFileRowId row) {
    QueueOutcome(TRowOutcome{row, outcome.Result, outcome.Repeated, outcome.Path, outcome.NewPath,
                             outcome.Reason});
  };
  auto onEnd = [this, post](TActionTally tally, bool folderMissing, std::string failure) {
    post([this, tally, folderMissing, failure = std::move(failure)] {
      FReport.Tally = tally;
      FReport.FolderMissing = folderMissing;
      if (!failure.empty()) ++FReport.Causes["the operation stopped: " + failure];
    });
  };
  TTaskPtr task = TTask::Create(
      [onOutcome, onEnd](TTask& self) {
        try {
          ProcessDupFiles(self, onOutcome, onEnd);
        } catch (...) {
          // Out of memory while posting: the end of the task still closes the dialog.
        }
      },
      kOperatorTaskName);
  task->MonitorWith(*FOperatorMsgDispatch);
  task->SetParameter(kOperatorParamName, std::shared_ptr<TProcDupFilesParams>(std::move(params)));
  FOperatorProcThread = task;
  auto* main = qobject_cast<TfrmMain*>(FMainWindow.data());
  if (main != nullptr) main->SetOperatorTask(task);
  try {
    task->Run();
  } catch (const std::system_error& error) {
    FOperatorProcThread.reset();
    if (main != nullptr) main->SetOperatorTask(nullptr);
    FFreeze.reset();
    dialog->CloseAfterTask();
    FOperatorDialog = nullptr;
    dialog->deleteLater();
    ShowMessage(FReport.Mode == TProcessMode::pmDelete ? kDeleteTitle : kMoveTitle,
                QStringLiteral("The operation could not be started: %1.")
                    .arg(QString::fromLocal8Bit(error.what())),
                {TCommonButton::cbOK}, TTaskDialogIcon::tiError);
  }
}

// A file done loses its row (a file met again after it was done, in another group, too);
// any other keeps its row, still checked, and its cause is counted for the summary.
void TDuplicateOperations::ApplyOutcome(const TRowOutcome& outcome) {
  switch (outcome.Result) {
    case TActionResult::arDone:
      FLastPath = outcome.Path;
      FLastNewPath = outcome.NewPath;
      if (FLastFileTimer->isActive()) {
        FLastFilePending = true;
      } else {
        ShowLastFile();
      }
      (void)FModel.RemoveFileRow(outcome.Row);
      break;
    case TActionResult::arAlreadyDone:
      (void)FModel.RemoveFileRow(outcome.Row);
      break;
    case TActionResult::arSkipped:
    case TActionResult::arFailed:
    case TActionResult::arNotProven:
    case TActionResult::arWouldEmptyGroup:
      if (!outcome.Repeated) ++FReport.Causes[outcome.Reason];
      break;
    case TActionResult::arCancelled:
      break;
  }
}

void TDuplicateOperations::QueueOutcome(TRowOutcome outcome) {
  {
    const std::lock_guard guard(FOutcomeLock);
    FQueuedOutcomes.push_back(std::move(outcome));
    if (FOutcomesPosted) return;
    FOutcomesPosted = true;
  }
  // The end of the run is posted after this call, so it still arrives after every outcome.
  FDispatcher->Post([this] { ApplyQueuedOutcomes(); });
}

void TDuplicateOperations::ApplyQueuedOutcomes() {
  std::vector<TRowOutcome> outcomes;
  {
    const std::lock_guard guard(FOutcomeLock);
    outcomes.swap(FQueuedOutcomes);
    FOutcomesPosted = false;
  }
  for (const TRowOutcome& outcome : outcomes) ApplyOutcome(outcome);
}

void TDuplicateOperations::ShowLastFile() {
  FLastFilePending = false;
  FLastFileTimer->start();
  if (FOperatorDialog == nullptr) return;
  FOperatorDialog->SetOriginalFile(ToQString(FLastPath));
  if (FReport.Mode == TProcessMode::pmMovetoFolder) {
    FOperatorDialog->SetDestMoveFile(ToQString(FLastNewPath));
  }
}

void TDuplicateOperations::OperatorTaskTerminated(const TTaskPtr& task) {
  if (task != FOperatorProcThread) return;
  FLastFileTimer->stop();
  FLastFilePending = false;
  FOperatorProcThread.reset();
  if (auto* main = qobject_cast<TfrmMain*>(FMainWindow.data()); main != nullptr) {
    main->SetOperatorTask(nullptr);
  }
  if (FOperatorDialog != nullptr) {
    TfrmOperator* dialog = FOperatorDialog;
    FOperatorDialog = nullptr;
    dialog->CloseAfterTask();
    dialog->deleteLater();
  }
  FFreeze.reset();
  if (FMainWindow != nullptr) {
    FMainWindow->window()->setEnabled(true);
    FMainWindow->window()->activateWindow();
  }
  ShowSummary();
  Q_EMIT OperationEnded();
}

// One message after the task, only when something was left undone for a reason other than
// the user's Cancel: how many files, and why.
void TDuplicateOperations::ShowSummary() {
  const bool move = FReport.Mode == TProcessMode::pmMovetoFolder;
  const QString title = move ? kMoveTitle : kDeleteTitle;
  if (FReport.FolderMissing) {
    ShowMessage(title, QStringLiteral("The target folder no longer exists. No file was moved."),
                {TCommonButton::cbOK}, TTaskDialogIcon::tiWarning);
    return;
  }
  const TActionTally& tally = FReport.Tally;
  if (tally.NotActedOn() == 0 && FReport.Causes.empty()) return;

  QString text =
      QStringLiteral("%1 %2. %3 %4 left as %5, and %6 still checked:\n")
          .arg(Files(tally.Done), move ? QStringLiteral("moved") : QStringLiteral("removed"),
               Files(tally.NotActedOn()),
               tally.NotActedOn() == 1 ? QStringLiteral("was") : QStringLiteral("were"),
               tally.NotActedOn() == 1 ? QStringLiteral("it was") : QStringLiteral("they were"),
               tally.NotActedOn() == 1 ? QStringLiteral("its row is")
                                       : QStringLiteral("their rows are"));
  std::vector<std::pair<std::string, std::int64_t>> causes(FReport.Causes.begin(),
                                                           FReport.Causes.end());
  std::stable_sort(causes.begin(), causes.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  std::int64_t others = 0;
  for (std::size_t i = 0; i < causes.size(); ++i) {
    if (i < kSummaryCauses) {
      text += QStringLiteral("\n%1: %2").arg(Files(causes[i].second), ToQString(causes[i].first));
    } else {
      others += causes[i].second;
    }
  }
  if (others > 0) text += QStringLiteral("\n%1: other causes").arg(Files(others));
  if (tally.Cancelled > 0) {
    text += QStringLiteral("\n\nCancelled before %1.").arg(Files(tally.Cancelled));
  }
  ShowMessage(title, text, {TCommonButton::cbOK}, TTaskDialogIcon::tiWarning);
}

// ---- The delete confirmation -----------------------------------------------------------------

TDeleteAnswer RunDeleteQuestion(QWidget* owner, const TDeleteQuestion& question) {
  QDialog dialog(owner);
  dialog.setObjectName(QStringLiteral("dlgMsg"));
  dialog.setWindowTitle(question.Title);
  // The wizard's dark page colour under its white text, whatever the owner's palette is.
  dialog.setAutoFillBackground(true);
  QPalette colours = dialog.palette();
  colours.setColor(QPalette::Window, kPageColor);
  colours.setColor(QPalette::WindowText, Qt::white);
  dialog.setPalette(colours);
  auto* layout = new QVBoxLayout(&dialog);
  auto* top = new QHBoxLayout;
  auto* icon = new QLabel(&dialog);
  icon->setPixmap(dialog.style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(32, 32));
  icon->setAlignment(Qt::AlignTop);
  top->addWidget(icon);
  auto* texts = new QVBoxLayout;
  auto* instruction = new QLabel(question.Instruction, &dialog);
  instruction->setObjectName(QStringLiteral("lblInstruction"));
  instruction->setTextFormat(Qt::PlainText);
  QFont large = instruction->font();
  large.setBold(true);
  large.setPointSizeF(large.pointSizeF() * 1.25);
  instruction->setFont(large);
  texts->addWidget(instruction);
  auto* content = new QLabel(question.Content, &dialog);
  content->setObjectName(QStringLiteral("lblContent"));
  content->setTextFormat(Qt::PlainText);
  content->setWordWrap(true);
  content->setMinimumWidth(360);
  texts->addWidget(content);
  auto* radios = new QButtonGroup(&dialog);
  for (const auto& [id, caption] : question.Radios) {
    auto* radio = new QRadioButton(caption, &dialog);
    radio->setObjectName(QStringLiteral("radio%1").arg(id));
    radio->setChecked(id == question.DefaultRadio);
    radios->addButton(radio, id);
    texts->addWidget(radio);
  }
  top->addLayout(texts, 1);
  layout->addLayout(top);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Yes | QDialogButtonBox::No, &dialog);
  layout->addWidget(buttons);
  QObject::connect(buttons->button(QDialogButtonBox::Yes), &QPushButton::clicked, &dialog,
                   [&dialog] { dialog.done(kModalResultYes); });
  QObject::connect(buttons->button(QDialogButtonBox::No), &QPushButton::clicked, &dialog,
                   [&dialog] { dialog.done(kModalResultNo); });
  buttons->button(QDialogButtonBox::No)->setDefault(false);
  buttons->button(QDialogButtonBox::Yes)->setDefault(true);

  const int result = dialog.exec();
  // Escape and the close box answer No.
  return TDeleteAnswer{result == kModalResultYes ? kModalResultYes : kModalResultNo,
                       radios->checkedId()};
}

}  // namespace brindle
