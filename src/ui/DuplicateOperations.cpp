/*
 * Drives the delete, move and link actions on the checked duplicates from the GUI thread. Each
 * entry point refuses while a task runs or nothing is checked, takes one snapshot of the checked
 * groups, asks its confirmations, opens the run journal and passes a parameter block to StartTask.
 * StartTask disables the main window, shows the progress dialog, freezes the list view and runs
 * ProcessDupFiles on a task. Outcomes are queued under a lock from the task thread and applied to
 * the model in batches on the GUI thread. When the task ends, OperatorTaskTerminated drains the
 * queue, closes the dialog, enables the window again and shows one summary.
 */
#include "ui/DuplicateOperations.h"

#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QTimer>
#include <QTreeView>
#include <chrono>
#include <system_error>

#include "ui/MetroControls.h"
#include "ui/QtDispatcher.h"
#include "ui/RunJournal.h"
#include "ui/views/DuplicateListView.h"

namespace brindle {
namespace {

const QString kDeleteTitle = QStringLiteral("Delete Files");
const QString kMoveTitle = QStringLiteral("Move to Folder");
const QString kLinkTitle = QStringLiteral("Replace with Links");
const QString kNothingSelected = QStringLiteral("No file is selected!");

// How often the progress dialog may name a new file.
constexpr std::chrono::milliseconds kLastFileInterval{250};
// How often the list takes the outcomes that came in while the task runs.
constexpr std::chrono::milliseconds kOutcomeInterval{20};

// Delete and compression share the delete title.
QString TitleOf(TProcessMode mode) {
  switch (mode) {
    case TProcessMode::pmMovetoFolder:
      return kMoveTitle;
    case TProcessMode::pmReplaceWithLinks:
      return kLinkTitle;
    case TProcessMode::pmDelete:
    case TProcessMode::pmCompression:
      break;
  }
  return kDeleteTitle;
}

// The groups of a snapshot as the action service and the link plan take them.
std::vector<TActionGroup> ActionGroupsOf(const std::vector<TCheckedGroup>& snapshot) {
  // Each group points into snapshot, so the result stays valid only while snapshot lives
  // unchanged.
  std::vector<TActionGroup> groups;
  groups.reserve(snapshot.size());
  for (const TCheckedGroup& group : snapshot) {
    groups.push_back(TActionGroup{group.Key, &group.Group, group.Targets});
  }
  return groups;
}

}  // namespace

TDuplicateOperations::TDuplicateOperations(TDuplicateListModel& model, QWidget* mainWindow,
                                           TMessageHandler showMessage, QObject* parent)
    : QObject(parent),
      FModel(model),
      FMainWindow(mainWindow),
      FShowMessage(std::move(showMessage)) {
  // The monitor gets the GUI dispatcher; its message callback does nothing, and only termination
  // is handled.
  FDispatcher = new TQtDispatcher(this);
  FOperatorMsgDispatch = std::make_unique<TTaskMonitor>(
      *FDispatcher, [](const TTaskPtr&, const TTaskMessage&) {},
      [this](const TTaskPtr& task) { OperatorTaskTerminated(task); });
  // The filter on the top-level window lets eventFilter see its Close event.
  if (FMainWindow != nullptr) FMainWindow->window()->installEventFilter(this);
  FOutcomeTimer = new QTimer(this);
  // Both timers are single-shot. ApplyQueuedOutcomes restarts the outcome timer while outcomes
  // keep coming, and ShowLastFile restarts the last-file timer.
  FOutcomeTimer->setSingleShot(true);
  FOutcomeTimer->setInterval(kOutcomeInterval);
  connect(FOutcomeTimer, &QTimer::timeout, this, &TDuplicateOperations::ApplyQueuedOutcomes);
  FLastFileTimer = new QTimer(this);
  FLastFileTimer->setSingleShot(true);
  FLastFileTimer->setInterval(kLastFileInterval);
  // A file that came in during the interval is shown when it ends, so the dialog names at most one
  // new file per 250 ms.
  connect(FLastFileTimer, &QTimer::timeout, this, [this] {
    if (FLastFilePending) ShowLastFile();
  });
}

// Nothing may go while the task can still post to it: stop the task and wait for the file in
// hand first.
TDuplicateOperations::~TDuplicateOperations() {
  // The task stops first, then the monitor, then the list freeze goes; deleting the dialog
  // pointer's data() does nothing when it is already null.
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
  // Signals cancellation, then blocks until the task returns; the wait's result is not needed.
  FOperatorProcThread->CancellationToken().Signal();
  (void)FOperatorProcThread->WaitFor();
}

void TDuplicateOperations::CancelOperation() {
  // Only signals; the task finishes on its own, and OperatorTaskTerminated then tidies up.
  if (FOperatorProcThread != nullptr) FOperatorProcThread->CancellationToken().Signal();
}

// The main window is disabled while a task runs, but the desktop can still close it; the
// task must then stop before the window and this list go.
bool TDuplicateOperations::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Close) StopAndWait();
  return QObject::eventFilter(watched, event);
}

int TDuplicateOperations::ShowMessage(const QString& title, const QString& text,
                                      TCommonButtons buttons, TTaskDialogIcon icon) {
  // A handler given to the constructor answers in place of the task dialog; callers compare either
  // result with kModalResultYes.
  if (FShowMessage) return FShowMessage(title, text, buttons, icon);
  return RunTaskDialog(FMainWindow, title, text, buttons, icon);
}

// ---- Delete and Move -------------------------------------------------------------------------

void TDuplicateOperations::btnDupDeleteClick() {
  AskDelete(false);
}

void TDuplicateOperations::DeleteFromKey() {
  AskDelete(true);
}

QString TDuplicateOperations::AmountLines(const std::vector<TCheckedGroup>& snapshot,
                                          TProcessMode mode) const {
  std::int64_t files = 0;
  std::int64_t bytes = 0;
  for (const TCheckedGroup& group : snapshot) {
    for (const std::size_t target : group.Targets) {
      ++files;
      // Example: two targets of 100 and 250 bytes give 2 files and 350 bytes; a negative size
      // counts as 0.
      bytes += std::max<std::int64_t>(group.Group.Files[target]->FileSize, 0);
    }
  }
  QString lines = ActionAmountLine(files, bytes, mode);
  const std::int64_t hidden = FModel.Totals().HiddenCheckedFiles;
  if (hidden > 0) lines += QLatin1Char('\n') + HiddenLeftAloneLine(hidden);
  return lines;
}

void TDuplicateOperations::AskDelete(bool noIsDefault) {
  // Running() keeps a second task from starting while one is under way.
  if (Running()) return;
  if (!FModel.HasCheckedFiles()) {
    ShowMessage(kDeleteTitle, kNothingSelected, {TCommonButton::cbOK}, TTaskDialogIcon::tiWarning);
    return;
  }
  // This one snapshot is what the question counts and what the task acts on, even if the list
  // changes meanwhile.
  std::vector<TCheckedGroup> snapshot = FModel.CheckedSnapshot();
  const std::int64_t unproven = CountUnproven(snapshot);

  TDeleteQuestion question;
  question.Title = kDeleteTitle;
  question.Instruction = QStringLiteral("Delete selected duplicate files");
  question.Content = QStringLiteral("Attention: the selected files will be removed completely.");
  if (unproven > 0) question.Content += QStringLiteral("\n\n") + UnprovenLine(unproven);
  std::string warning;
  // The journal is opened before asking, so the question can say whether the run can be undone;
  // the warning text is not shown.
  std::shared_ptr<TJournal> journal = OpenRunJournal(warning);
  question.Amount = AmountLines(snapshot, TProcessMode::pmDelete) + QStringLiteral("\n") +
                    (journal ? CompleteDeleteLine() : NotUndoableLine());
  question.NoIsDefault = noIsDefault;
  question.Radios = {{kRadioDeleteCompletely, QStringLiteral("Delete completely")},
                     {kRadioDeleteToRecycleBin, QStringLiteral("Delete to recycle bin")}};
  question.DefaultRadio = kRadioDeleteCompletely;
  // A question handler, when set, answers in place of the dialog.
  const TDeleteAnswer answer = FDeleteQuestion ? FDeleteQuestion(question)
                                               : TDeleteQuestionDialog::Ask(FMainWindow, question);
  if (answer.ModalResult != kModalResultYes) return;

  auto params = std::make_unique<TProcDupFilesParams>();
  params->ProcessMode = TProcessMode::pmDelete;
  params->isDelToRecycleBin = answer.Radio == kRadioDeleteToRecycleBin;
  params->Journal = std::move(journal);
  // unprovenAsked is true because the question's content already carried the unproven line.
  if (!AskConsents(kDeleteTitle, TProcessMode::pmDelete, snapshot, *params, true)) return;
  // The snapshot moves only after AskConsents, which reads it to fill ActOnUnproven and
  // EmptyGroups by group key.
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
  // A picker, when set, replaces the folder dialog.
  const QString folder = FFolderPicker
                             ? FFolderPicker(instruction)
                             : QFileDialog::getExistingDirectory(
                                   FMainWindow, instruction, QDir::homePath(),
                                   QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
  // An empty result means the picker was cancelled; anything that is not a folder is also refused.
  if (folder.isEmpty() || !QFileInfo(folder).isDir()) return;

  std::vector<TCheckedGroup> snapshot = FModel.CheckedSnapshot();
  // A move has no confirmation of its own; when checked files are hidden it asks one, so that
  // nobody moves files they cannot see were left out.
  if (FModel.Totals().HiddenCheckedFiles > 0 &&
      ShowMessage(kMoveTitle, AmountLines(snapshot, TProcessMode::pmMovetoFolder),
                  {TCommonButton::cbYes, TCommonButton::cbNo},
                  TTaskDialogIcon::tiQuestion) != kModalResultYes) {
    return;
  }
  std::string warning;
  std::shared_ptr<TJournal> journal = OpenRunJournal(warning);
  // Without a journal the move cannot be undone, so it goes on only after an explicit Yes.
  if (!journal &&
      ShowMessage(kMoveTitle, NotUndoableLine() + QStringLiteral("\n\nMove the files anyway?"),
                  {TCommonButton::cbYes, TCommonButton::cbNo},
                  TTaskDialogIcon::tiWarning) != kModalResultYes) {
    return;
  }
  auto params = std::make_unique<TProcDupFilesParams>();
  params->ProcessMode = TProcessMode::pmMovetoFolder;
  params->Journal = std::move(journal);
  // The destination is stored as absolute path bytes in the local file-name encoding.
  params->DestFolder = QFile::encodeName(QDir(folder).absolutePath()).toStdString();
  if (!AskConsents(kMoveTitle, TProcessMode::pmMovetoFolder, snapshot, *params, false)) return;
  params->Snapshot = std::move(snapshot);
  StartTask(std::move(params));
}

// Only groups proven equal byte for byte and keeping a file are linked: a hard link to a file
// with other bytes would lose them, and a group with every file checked has nothing to link
// to. The plan counts those as left out, and the service reports each one.
void TDuplicateOperations::ReplaceWithLinks() {
  if (Running()) return;
  if (!FModel.HasCheckedFiles()) {
    ShowMessage(kLinkTitle, kNothingSelected, {TCommonButton::cbOK}, TTaskDialogIcon::tiWarning);
    return;
  }
  std::vector<TCheckedGroup> snapshot = FModel.CheckedSnapshot();
  const std::vector<TActionGroup> groups = ActionGroupsOf(snapshot);
  TActionRequest request;
  request.Action = TDuplicateAction::daShareExtents;
  // Both kinds are planned, so one question can show what each choice would link; only Action
  // differs between the two requests.
  const TLinkPlan shared = PlanLinks(request, groups);
  request.Action = TDuplicateAction::daHardLink;
  const TLinkPlan hard = PlanLinks(request, groups);
  if (shared.Links.empty() && hard.Links.empty()) {
    ShowMessage(kLinkTitle,
                QStringLiteral("None of the selected files has a copy to link to: every file of "
                               "its group is selected, or the group was not compared byte for "
                               "byte."),
                {TCommonButton::cbOK}, TTaskDialogIcon::tiWarning);
    return;
  }

  TDeleteQuestion question;
  question.Title = kLinkTitle;
  question.Instruction = QStringLiteral("Replace selected duplicate files with links");
  question.Content = QStringLiteral(
      "Each selected file keeps its path and becomes a link to the copy kept in its group.\n\n"
      "Shared extents: the filesystem compares the two files and stores their bytes once; each "
      "stays a file of its own (btrfs and XFS).\n"
      "Hard links: the two paths become one file. A later edit through either path changes "
      "both, and they share one owner, mode and set of times.");
  std::string warning;
  std::shared_ptr<TJournal> journal = OpenRunJournal(warning);
  question.Amount = LinkAmountLines(shared, hard);
  const std::int64_t hidden = FModel.Totals().HiddenCheckedFiles;
  if (hidden > 0) question.Amount += QLatin1Char('\n') + HiddenLeftAloneLine(hidden);
  if (!journal) question.Amount += QLatin1Char('\n') + NotUndoableLine();
  question.Radios = {{kRadioShareExtents, QStringLiteral("Shared extents")},
                     {kRadioHardLinks, QStringLiteral("Hard links")}};
  question.DefaultRadio = kRadioShareExtents;
  const TDeleteAnswer answer = FDeleteQuestion ? FDeleteQuestion(question)
                                               : TDeleteQuestionDialog::Ask(FMainWindow, question);
  if (answer.ModalResult != kModalResultYes) return;

  auto params = std::make_unique<TProcDupFilesParams>();
  params->ProcessMode = TProcessMode::pmReplaceWithLinks;
  const bool hardLinks = answer.Radio == kRadioHardLinks;
  params->LinkAction = hardLinks ? TDuplicateAction::daHardLink : TDuplicateAction::daShareExtents;
  // Kept so ApplyOutcome can mark linked rows with the kind chosen.
  FLinkMark = hardLinks ? TLinkMark::lmHardLink : TLinkMark::lmSharedExtents;
  params->Journal = std::move(journal);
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
        ShowMessage(title, UnprovenMoveQuestion(unproven),
                    {TCommonButton::cbYes, TCommonButton::cbNo}, TTaskDialogIcon::tiQuestion);
    if (answer != kModalResultYes) return false;
  }
  std::int64_t emptied = 0;
  for (const TCheckedGroup& group : snapshot) {
    // Groups not proven equal that have targets are named for the task, which acts on them only
    // because of this entry.
    if (!group.Group.ContentProven && !group.Targets.empty())
      params.ActOnUnproven.insert(group.Key);
    // A group whose every file is a target would keep no copy, e.g. three files with all three
    // checked.
    if (group.Targets.size() == group.Group.Files.size()) {
      params.EmptyGroups.insert(group.Key);
      ++emptied;
    }
  }
  if (emptied == 0) return true;
  // True only when the user answers Yes.
  return ShowMessage(title, EmptyGroupsQuestion(emptied, mode),
                     {TCommonButton::cbYes, TCommonButton::cbNo},
                     TTaskDialogIcon::tiWarning) == kModalResultYes;
}

void TDuplicateOperations::StartTask(std::unique_ptr<TProcDupFilesParams> params) {
  // A second start is ignored while a task exists.
  if (FOperatorProcThread != nullptr) return;
  FReport = TOperationReport{};
  FReport.Mode = params->ProcessMode;
  FToTrash = params->isDelToRecycleBin;
  params->Reprove = FModel.Opened();
  params->ReferenceFolders = FReferenceFolders;
  FProgressDone = 0;
  FProgressTotal = 0;
  for (const TCheckedGroup& group : params->Snapshot) {
    // The total counts targets, so it matches the outcomes counted by ApplyOutcome.
    FProgressTotal += static_cast<std::int64_t>(group.Targets.size());
  }

  auto* dialog = new TfrmOperator(FMainWindow);
  dialog->SetProcessMode(params->ProcessMode);
  dialog->SetProgress(0, FProgressTotal);
  connect(dialog, &TfrmOperator::CancelRequested, this, &TDuplicateOperations::CancelOperation,
          Qt::DirectConnection);
  FOperatorDialog = dialog;
  // The list stays frozen until the task ends or fails to start.
  FFreeze = std::make_unique<TListViewFreeze>(FListView, &FModel);
  if (FMainWindow != nullptr) FMainWindow->window()->setEnabled(false);
  dialog->ShowOverOwner();

  IDispatcher& gui = *FDispatcher;
  // post captures the dispatcher by reference; it is a child of this object, and the destructor
  // waits for the task.
  auto post = [&gui](std::function<void()> call) { gui.Post(std::move(call)); };
  // Called on the task thread; it only queues, and the model is touched later on the GUI thread.
  auto onOutcome = [this](const TActionFileOutcome& outcome, TFileRowId row) {
    QueueOutcome(TRowOutcome{row, outcome.Result, outcome.Repeated, outcome.Path, outcome.NewPath,
                             outcome.Reason});
  };
  auto onEnd = [this, post](TActionTally tally, bool folderMissing, std::string failure,
                            bool journalFailed) {
    // The tally reaches FReport on the GUI thread; a failure text becomes one counted cause.
    post([this, tally, folderMissing, failure = std::move(failure), journalFailed] {
      FReport.Tally = tally;
      FReport.FolderMissing = folderMissing;
      FReport.JournalFailed = journalFailed;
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
  // The parameters are shared with the task, which reads them while it runs.
  task->SetParameter(kOperatorParamName, std::shared_ptr<TProcDupFilesParams>(std::move(params)));
  // Set before Run, so OperatorTaskTerminated recognises this task even if it ends at once.
  FOperatorProcThread = task;
  try {
    task->Run();
  } catch (const std::system_error& error) {
    // The thread could not start: the task, freeze and dialog are dropped and the error is shown.
    FOperatorProcThread.reset();
    FFreeze.reset();
    dialog->CloseAfterTask();
    FOperatorDialog = nullptr;
    dialog->deleteLater();
    ShowMessage(TitleOf(FReport.Mode), NotStartedText(QString::fromLocal8Bit(error.what())),
                {TCommonButton::cbOK}, TTaskDialogIcon::tiError);
  }
}

// A file done loses its row (a file met again after it was done, in another group, too), or
// when it became a link, keeps it marked; any other keeps its row, still checked, and its
// cause is counted for the summary.
void TDuplicateOperations::ApplyOutcome(const TRowOutcome& outcome) {
  // A repeated file or a cancelled one does not count, so a file met in two groups advances
  // progress once.
  if (!outcome.Repeated && outcome.Result != TActionResult::arCancelled) ++FProgressDone;
  const bool linking = FReport.Mode == TProcessMode::pmReplaceWithLinks;
  if (linking &&
      (outcome.Result == TActionResult::arDone || outcome.Result == TActionResult::arAlreadyDone)) {
    // A linked row stays in the list and gets a mark instead of being removed.
    FModel.MarkLinked(outcome.Row, FLinkMark);
  }
  switch (outcome.Result) {
    case TActionResult::arDone:
      FLastPath = outcome.Path;
      FLastNewPath = outcome.NewPath;
      // While the interval runs, the file waits for the timer; otherwise it is shown at once.
      if (FLastFileTimer->isActive()) {
        FLastFilePending = true;
      } else {
        ShowLastFile();
      }
      // Delete and move take the row out; linking keeps it.
      if (!linking) (void)FModel.RemoveFileRow(outcome.Row);
      break;
    case TActionResult::arAlreadyDone:
      if (!linking) (void)FModel.RemoveFileRow(outcome.Row);
      break;
    case TActionResult::arSkipped:
    case TActionResult::arFailed:
    case TActionResult::arNotProven:
    case TActionResult::arWouldEmptyGroup:
    case TActionResult::arInReferenceFolder:
      // A file met again in another group adds no second cause.
      if (!outcome.Repeated) ++FReport.Causes[outcome.Reason];
      break;
    case TActionResult::arCancelled:
      break;
  }
}

void TDuplicateOperations::QueueOutcome(TRowOutcome outcome) {
  {
    // Only the first outcome of a batch posts a call; later ones append until the queue is
    // drained.
    const std::lock_guard guard(FOutcomeLock);
    FQueuedOutcomes.push_back(std::move(outcome));
    if (FOutcomesPosted) return;
    FOutcomesPosted = true;
  }
  // The end of the task takes whatever is still queued before it tells anything.
  FDispatcher->Post([this] { ApplyQueuedOutcomes(); });
}

void TDuplicateOperations::ApplyQueuedOutcomes() {
  std::vector<TRowOutcome> outcomes;
  {
    const std::lock_guard guard(FOutcomeLock);
    outcomes.swap(FQueuedOutcomes);
    // While outcomes keep coming, the next batch is fetched by the timer, not posted: one
    // wake-up of this thread per small file costs the task more than the file itself.
    FOutcomesPosted = !outcomes.empty() && FOperatorProcThread != nullptr;
  }
  for (const TRowOutcome& outcome : outcomes) ApplyOutcome(outcome);
  if (FOutcomesPosted) FOutcomeTimer->start();
}

void TDuplicateOperations::ShowLastFile() {
  FLastFilePending = false;
  // Restarting the timer opens a new 250 ms window in which files only wait.
  FLastFileTimer->start();
  // The dialog may already be gone when the timer fires.
  if (FOperatorDialog == nullptr) return;
  FOperatorDialog->SetOriginalFile(ToQString(FLastPath));
  FOperatorDialog->SetProgress(FProgressDone, FProgressTotal);
  if (FReport.Mode == TProcessMode::pmMovetoFolder) {
    FOperatorDialog->SetDestMoveFile(ToQString(FLastNewPath));
  }
}

void TDuplicateOperations::OperatorTaskTerminated(const TTaskPtr& task) {
  // Terminations of other tasks are ignored.
  if (task != FOperatorProcThread) return;
  FOutcomeTimer->stop();
  // Clearing the task before draining makes ApplyQueuedOutcomes clear its flag instead of
  // restarting the timer.
  FOperatorProcThread.reset();
  ApplyQueuedOutcomes();  // the last ones may still wait for the timer
  FLastFileTimer->stop();
  FLastFilePending = false;
  if (FOperatorDialog != nullptr) {
    TfrmOperator* dialog = FOperatorDialog;
    // The member is cleared before closing, so nothing reached from the close touches the dialog
    // again.
    FOperatorDialog = nullptr;
    dialog->CloseAfterTask();
    dialog->deleteLater();
  }
  FFreeze.reset();
  if (FMainWindow != nullptr) {
    FMainWindow->window()->setEnabled(true);
    FMainWindow->window()->activateWindow();
  }
  // The done text is built from the report before the summary appears.
  FLastDoneText = DoneText(FReport, FToTrash);
  ShowSummary();
  Q_EMIT OperationEnded();
}

// One message after the task, only when something was left undone for a reason other than
// the user's Cancel.
void TDuplicateOperations::ShowSummary() {
  QString text = OperationSummary(FReport);
  if (FReport.JournalFailed) {
    // The journal line joins any other summary text after a blank line, or stands alone.
    text += (text.isEmpty() ? QString() : QStringLiteral("\n\n")) + JournalFailedLine();
  }
  // Nothing to report means no message at all.
  if (text.isEmpty()) return;
  ShowMessage(TitleOf(FReport.Mode), text, {TCommonButton::cbOK}, TTaskDialogIcon::tiWarning);
}

}  // namespace brindle
