#pragma once
// TUndoOperation: "Undo last operation" and the history of runs from the duplicate list's
// "More..." menu. Asks, then puts back what a journaled run did through the engine's action
// service (TActionService::Undo) in a background task, with the progress dialog (TfrmOperator)
// over the disabled main window, and ends with a summary that names each file not restored.
//
// The journal is opened once per undo on the GUI thread, read for the question, and then
// handed to the task, which alone uses it from there on. The undo is a run of its own in the
// journal. Closing the main window cancels the task and waits for the file in hand.
//
// Owned by the duplicate list page; GUI thread only.

#include <QObject>
#include <QPointer>
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/Task.h"
#include "store/Journal.h"
#include "ui/TaskDialog.h"

class QTimer;
class QWidget;

namespace brindle {

class TQtDispatcher;
class TfrmOperator;

// What one undo did, for the summary and for tests.
struct TUndoReport {
  std::int64_t Run = 0;  // the run undone
  std::int64_t Restored = 0;
  std::int64_t NotRestored = 0;
  std::vector<std::string> Skipped;  // "path: reason", in the order met
  bool Cancelled = false;
  bool Unrecorded = false;  // the undo itself could not be written to the journal
  std::string Failure;      // what stopped the run early, if anything
};

class TUndoOperation final : public QObject {
  Q_OBJECT

 public:
  using TMessageHandler = TTaskMessageFunction;
  // Shows the runs and returns the one the user chose to undo, or 0.
  using THistoryPicker = std::function<std::int64_t(const std::vector<TJournalRun>& runs)>;

  // mainWindow: disabled while the undo runs, owner of the dialogs. showMessage shows every
  // message; empty means the plain task dialog over mainWindow.
  TUndoOperation(QWidget* mainWindow, TMessageHandler showMessage, QObject* parent = nullptr);
  ~TUndoOperation() override;

  // "Undo last operation": the newest run that is not an undo and not wholly undone.
  void UndoLast();
  // The history of runs; undoes the run chosen there.
  void ShowHistory();

  void SetMessageHandler(TMessageHandler handler) { FShowMessage = std::move(handler); }
  void SetHistoryPicker(THistoryPicker picker) { FHistoryPicker = std::move(picker); }

  [[nodiscard]] bool Running() const { return FTask != nullptr; }
  [[nodiscard]] TfrmOperator* OperatorDialog() const { return FDialog; }
  [[nodiscard]] const TUndoReport& LastReport() const { return FReport; }
  void CancelOperation();

 Q_SIGNALS:
  // The undo has ended and the window is usable again (after the summary).
  void UndoEnded();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Opens the journal, saying so when it cannot; null then.
  std::shared_ptr<TJournal> OpenJournal();
  // Asks, then starts the undo of run; the journal goes to the task.
  void AskAndStart(std::shared_ptr<TJournal> journal, const TJournalRun& run);
  void StartTask(std::shared_ptr<TJournal> journal, const TJournalRun& run);
  void ShowProgress();
  void TaskTerminated(const TTaskPtr& task);
  void StopAndWait();
  int ShowMessage(const QString& text, TCommonButtons buttons, TTaskDialogIcon icon);

  QPointer<QWidget> FMainWindow;
  TMessageHandler FShowMessage;
  THistoryPicker FHistoryPicker;
  TQtDispatcher* FDispatcher = nullptr;  // a child
  std::unique_ptr<TTaskMonitor> FMonitor;
  TTaskPtr FTask;
  QPointer<TfrmOperator> FDialog;
  QTimer* FProgressTimer = nullptr;  // a child
  std::int64_t FTotal = 0;
  TUndoReport FReport;
  // Sampled by the timer while the task runs.
  std::atomic<std::int64_t> FDone{0};
  std::mutex FLastLock;
  std::string FLastPath;  // guarded by FLastLock
};

// The summary after an undo: what was restored, and each file not restored by name (at most
// twenty, then how many more).
[[nodiscard]] QString UndoSummary(const TUndoReport& report);

}  // namespace brindle
