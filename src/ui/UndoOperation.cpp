/*
 * Undoes one journaled run in the background. UndoLast or ShowHistory picks the run, AskAndStart
 * confirms it, and StartTask shows the progress dialog, disables the main window and starts a task
 * that reads the run's entries and passes them to TActionService::Undo. The task's per-file
 * callback updates FDone and FLastPath, which the 250 ms timer copies into the dialog, and the
 * finished report is posted back into FReport. TaskTerminated, called through the monitor, closes
 * the dialog, enables the window again, shows UndoSummary and emits UndoEnded. A non-null FTask is
 * what Running reports, and it blocks a second undo.
 */
#include "ui/UndoOperation.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <exception>
#include <system_error>
#include <utility>

#include "common/FileSizeText.h"
#include "search/ActionJournal.h"
#include "search/ActionService.h"
#include "ui/MetroControls.h"
#include "ui/QtDispatcher.h"
#include "ui/RunJournal.h"
#include "ui/dialogs/HistoryDialog.h"
#include "ui/dialogs/OperatorDialog.h"

namespace brindle {
namespace {

const QString kUndoTitle = QStringLiteral("Undo last operation");
constexpr std::chrono::milliseconds kProgressInterval{250};
// At most twenty skipped names reach the summary: with 25 skipped, 20 names are listed, then "...
// and 5 more."
constexpr std::size_t kSummaryNames = 20;

QString Files(std::int64_t count) {
  return count == 1 ? QStringLiteral("1 file") : QStringLiteral("%1 files").arg(count);
}

}  // namespace

QString UndoSummary(const TUndoReport& report) {
  // Example: run 12 with 3 files restored and nothing else to report reads "Run 12: 3 files
  // restored."
  QString text = QStringLiteral("Run %1: %2 restored.").arg(report.Run).arg(Files(report.Restored));
  if (report.NotRestored > 0) {
    // A colon only when names follow; a count without names in Skipped ends with a period.
    text += QStringLiteral(" %1 not restored%2")
                .arg(Files(report.NotRestored),
                     report.Skipped.empty() ? QStringLiteral(".") : QStringLiteral(":"));
    for (std::size_t i = 0; i < report.Skipped.size() && i < kSummaryNames; ++i) {
      text += QStringLiteral("\n") + QString::fromLocal8Bit(report.Skipped[i].c_str());
    }
    if (report.Skipped.size() > kSummaryNames) {
      text += QStringLiteral("\n... and %1 more.").arg(report.Skipped.size() - kSummaryNames);
    }
  }
  if (report.Cancelled) text += QStringLiteral("\n\nThe undo was cancelled.");
  if (!report.Failure.empty()) {
    text += QStringLiteral("\n\nThe undo stopped: %1")
                .arg(QString::fromLocal8Bit(report.Failure.c_str()));
  }
  if (report.Unrecorded) {
    text += QStringLiteral("\n\nThe journal cannot be written: this undo is not recorded.");
  }
  return text;
}

TUndoOperation::TUndoOperation(QWidget* mainWindow, TMessageHandler showMessage, QObject* parent)
    : QObject(parent), FMainWindow(mainWindow), FShowMessage(std::move(showMessage)) {
  // The message callback is empty, because progress is sampled by the timer; only termination is
  // acted on.
  FDispatcher = new TQtDispatcher(this);
  FMonitor = std::make_unique<TTaskMonitor>(
      *FDispatcher, [](const TTaskPtr&, const TTaskMessage&) {},
      [this](const TTaskPtr& task) { TaskTerminated(task); });
  // Watches the top-level window, so closing it cancels the task and waits for it in eventFilter.
  if (FMainWindow != nullptr) FMainWindow->window()->installEventFilter(this);
  FProgressTimer = new QTimer(this);
  FProgressTimer->setInterval(kProgressInterval);
  connect(FProgressTimer, &QTimer::timeout, this, &TUndoOperation::ShowProgress);
}

// Waits for the task first, since its callback captures this and writes FDone and FLastPath; the
// monitor goes next, then the dialog, unless the QPointer has already gone null.
TUndoOperation::~TUndoOperation() {
  StopAndWait();
  FMonitor.reset();
  delete FDialog.data();
}

void TUndoOperation::StopAndWait() {
  if (FTask == nullptr) return;
  // The task ends at its next cancellation check, which may come after the file in hand; its
  // result is not used.
  FTask->CancellationToken().Signal();
  (void)FTask->WaitFor();
}

void TUndoOperation::CancelOperation() {
  if (FTask != nullptr) FTask->CancellationToken().Signal();
}

bool TUndoOperation::eventFilter(QObject* watched, QEvent* event) {
  // The event is passed on, not consumed, so the window still closes once the task has stopped.
  if (event->type() == QEvent::Close) StopAndWait();
  return QObject::eventFilter(watched, event);
}

int TUndoOperation::ShowMessage(const QString& text, TCommonButtons buttons, TTaskDialogIcon icon) {
  // A set handler, such as a test's, answers in place of the dialog.
  if (FShowMessage) return FShowMessage(kUndoTitle, text, buttons, icon);
  return RunTaskDialog(FMainWindow, kUndoTitle, text, buttons, icon);
}

std::shared_ptr<TJournal> TUndoOperation::OpenJournal() {
  std::string warning;
  std::shared_ptr<TJournal> journal = OpenRunJournal(warning);
  if (!journal) {
    ShowMessage(QStringLiteral("The journal of operations cannot be opened: %1")
                    .arg(QString::fromLocal8Bit(warning.c_str())),
                {TCommonButton::cbOK}, TTaskDialogIcon::tiError);
  }
  return journal;
}

void TUndoOperation::UndoLast() {
  if (Running()) return;
  std::shared_ptr<TJournal> journal = OpenJournal();
  if (!journal) return;
  // An id of 0 means no undoable run; FindRun may also find none, and both cases give the same
  // message.
  const std::int64_t id = journal->LastUndoableRun();
  const std::optional<TJournalRun> run = id != 0 ? journal->FindRun(id) : std::nullopt;
  if (!run) {
    ShowMessage(QStringLiteral("There is no operation to undo."), {TCommonButton::cbOK},
                TTaskDialogIcon::tiInformation);
    return;
  }
  AskAndStart(std::move(journal), *run);
}

void TUndoOperation::ShowHistory() {
  if (Running()) return;
  std::shared_ptr<TJournal> journal = OpenJournal();
  if (!journal) return;
  const std::vector<TJournalRun> runs = journal->Runs();
  const std::int64_t id =
      FHistoryPicker ? FHistoryPicker(runs) : THistoryDialog::Choose(FMainWindow, runs);
  // A picker result of 0 means nothing was chosen.
  if (id == 0) return;
  const std::optional<TJournalRun> run = journal->FindRun(id);
  if (run) AskAndStart(std::move(journal), *run);
}

void TUndoOperation::AskAndStart(std::shared_ptr<TJournal> journal, const TJournalRun& run) {
  if (const QString reason = NotUndoableReason(run); !reason.isEmpty()) {
    ShowMessage(reason, {TCommonButton::cbOK}, TTaskDialogIcon::tiInformation);
    return;
  }
  const QString question =
      QStringLiteral(
          "Undo run %1 of %2 (%3, %4 files, %5)?\n\nEach file goes back to its place; a file "
          "whose place is taken, or that changed since, is left where it is and named.")
          .arg(run.Id)
          .arg(RunTimeText(run), RunActionText(run))
          .arg(run.Files - run.Undone)
          .arg(ToQString(FormatFileSize(run.Bytes)));
  // Anything but Yes, including Escape, which stands for No here, leaves without starting.
  if (ShowMessage(question, {TCommonButton::cbYes, TCommonButton::cbNo},
                  TTaskDialogIcon::tiQuestion) != kModalResultYes) {
    return;
  }
  StartTask(std::move(journal), run);
}

// The entries are read in the task: a long run has many, and the GUI thread stays free.
void TUndoOperation::StartTask(std::shared_ptr<TJournal> journal, const TJournalRun& run) {
  // The report, the counters and the last path are reset before the new task can write to them.
  FReport = TUndoReport{};
  FReport.Run = run.Id;
  FDone = 0;
  FTotal = run.Files - run.Undone;
  {
    const std::lock_guard guard(FLastLock);
    FLastPath.clear();
  }
  auto* dialog = new TfrmOperator(FMainWindow);
  dialog->SetProcessMode(TProcessMode::pmDelete);
  dialog->SetCaption(kUndoTitle);
  dialog->SetProgress(0, FTotal);
  // A direct connection is enough, because the cancel request only signals the task's token.
  connect(dialog, &TfrmOperator::CancelRequested, this, &TUndoOperation::CancelOperation,
          Qt::DirectConnection);
  FDialog = dialog;
  if (FMainWindow != nullptr) FMainWindow->window()->setEnabled(false);
  dialog->ShowOverOwner();

  IDispatcher& gui = *FDispatcher;
  // A copy for the task, which outlives this call and the caller's reference.
  const TJournalRun undone = run;
  TTaskPtr task = TTask::Create(
      [this, &gui, journal = std::move(journal), undone](TTask& self) mutable {
        TUndoReport report;
        report.Run = undone.Id;
        try {
          const std::vector<TJournalEntry> entries = journal->Entries(undone.Id);
          TActionTally tally;
          {
            // The undo is recorded as a run of its own, of kind jaUndo, tied to the run being
            // undone; the block ends the record and the service before the journal is dropped.
            TActionJournal record(journal.get(), TJournalAction::jaUndo, {}, undone.Id);
            TActionRequest request;
            request.Journal = &record;
            TActionService service(
                std::move(request), self.CancellationToken(),
                [this, &report](const TActionFileOutcome& outcome) {
                  // A done file counts toward progress and becomes the shown path; a cancelled
                  // file counts nothing; any other outcome counts and is named in Skipped.
                  if (outcome.Result == TActionResult::arDone) {
                    ++FDone;
                    const std::lock_guard guard(FLastLock);
                    FLastPath = outcome.Path;
                  } else if (outcome.Result != TActionResult::arCancelled) {
                    ++FDone;
                    // Example: "a/b.txt: changed since", or just the path when there is no reason.
                    report.Skipped.push_back(outcome.Reason.empty()
                                                 ? outcome.Path
                                                 : outcome.Path + ": " + outcome.Reason);
                  }
                });
            service.Undo(entries, undone.Action);
            tally = service.Tally();
            report.Unrecorded = !record.Recorded();
          }
          report.Restored = tally.Done;
          report.NotRestored = tally.NotActedOn();
          report.Cancelled = tally.Interrupted;
        } catch (const std::exception& error) {
          // Counts stay at zero and the summary reports where the undo stopped.
          report.Failure = error.what();
        }
        // The task lets go of the journal before posting its report.
        journal.reset();
        try {
          // FReport is written only in the posted call, never from the task's thread.
          gui.Post([this, report = std::move(report)]() mutable { FReport = std::move(report); });
        } catch (...) {
          // Out of memory while posting: the end of the task still closes the dialog.
        }
      },
      "UndoRun");
  // The monitor calls TaskTerminated when the task ends.
  task->MonitorWith(*FMonitor);
  FTask = task;
  try {
    task->Run();
    // The timer starts only once the task is running.
    FProgressTimer->start();
  } catch (const std::system_error& error) {
    // Run could not start, so everything StartTask set up is undone: no task, the dialog closed,
    // the window enabled again.
    FTask.reset();
    FDialog = nullptr;
    dialog->CloseAfterTask();
    dialog->deleteLater();
    if (FMainWindow != nullptr) FMainWindow->window()->setEnabled(true);
    ShowMessage(QStringLiteral("The undo could not be started: %1")
                    .arg(QString::fromLocal8Bit(error.what())),
                {TCommonButton::cbOK}, TTaskDialogIcon::tiError);
  }
}

void TUndoOperation::ShowProgress() {
  // The timer may still fire once the dialog has gone.
  if (FDialog == nullptr) return;
  std::string path;
  {
    const std::lock_guard guard(FLastLock);
    path = FLastPath;
  }
  // An empty path keeps the last name shown.
  if (!path.empty()) FDialog->SetOriginalFile(ToQString(path));
  FDialog->SetProgress(FDone.load(), FTotal);
}

void TUndoOperation::TaskTerminated(const TTaskPtr& task) {
  // A task other than the current one is ignored.
  if (task != FTask) return;
  FProgressTimer->stop();
  FTask.reset();
  if (FDialog != nullptr) {
    TfrmOperator* dialog = FDialog;
    FDialog = nullptr;
    dialog->CloseAfterTask();
    dialog->deleteLater();
  }
  if (FMainWindow != nullptr) {
    FMainWindow->window()->setEnabled(true);
    FMainWindow->window()->activateWindow();
  }
  // Any file not restored, a cancellation, a failure or an unrecorded undo turns the summary's
  // icon into a warning.
  const bool clean = FReport.NotRestored == 0 && !FReport.Cancelled && FReport.Failure.empty() &&
                     !FReport.Unrecorded;
  ShowMessage(UndoSummary(FReport), {TCommonButton::cbOK},
              clean ? TTaskDialogIcon::tiInformation : TTaskDialogIcon::tiWarning);
  // Emitted only after the summary has been answered.
  Q_EMIT UndoEnded();
}

}  // namespace brindle
