#pragma once
// TDuplicateOperations: Delete, Move to Folder and Replace with Links of the duplicate list. Asks
// what it must ask, then runs the task "ProcessDupFiles" (ProcessDupFiles.h) in the background with
// the progress dialog (TfrmOperator) over the disabled main window.
//
// The task works from a snapshot of the checked rows taken on the GUI thread when it starts,
// and hands each file to the engine's action service (which checks the file and its group's
// copy to keep again before it acts). Each result comes back to the GUI thread in order: a file
// done loses its row (a file replaced by a link keeps it, unchecked and marked linked) and
// shows in the dialog; any other keeps its row, still checked, and is told in one summary at
// the end with its cause.
//
// Before it starts it asks, beside the confirmation of a delete: for consent to empty groups
// whose every remaining file is checked, and to act on checked files whose group was not
// compared byte for byte. No to any question leaves everything as it was.
//
// This object alone cancels the task: the progress dialog asks for it (its Cancel, Escape, or
// an attempt to close it) and the task stops before its next file; closing the main window
// cancels the task and waits for the file in hand. While a task runs, Delete, Move and Replace
// with Links do nothing. OperationEnded is emitted when the task has ended.
//
// Owned by the duplicate list page; GUI thread only.

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "common/Task.h"
#include "search/ActionService.h"
#include "ui/OperationTexts.h"
#include "ui/ProcessDupFiles.h"
#include "ui/TaskDialog.h"
#include "ui/dialogs/DeleteQuestionDialog.h"
#include "ui/dialogs/OperatorDialog.h"
#include "ui/models/DuplicateListModel.h"

class QTimer;
class QTreeView;
class QWidget;

namespace brindle {

class TListViewFreeze;
class TQtDispatcher;

inline constexpr int kRadioDeleteCompletely = 200;
inline constexpr int kRadioDeleteToRecycleBin = 201;
inline constexpr int kRadioShareExtents = 210;
inline constexpr int kRadioHardLinks = 211;

class TDuplicateOperations final : public QObject {
  Q_OBJECT

 public:
  using TMessageHandler = TTaskMessageFunction;
  using TDeleteQuestionHandler = std::function<TDeleteAnswer(const TDeleteQuestion&)>;
  // Returns the chosen folder, or an empty text when the user cancelled.
  using TFolderPicker = std::function<QString(const QString& instruction)>;

  // mainWindow: disabled while a task runs, owner of the dialogs; closing it cancels the task.
  // showMessage shows every message (the wizard passes its ShowTaskMessage); empty means the
  // plain task dialog over mainWindow.
  TDuplicateOperations(TDuplicateListModel& model, QWidget* mainWindow, TMessageHandler showMessage,
                       QObject* parent = nullptr);
  ~TDuplicateOperations() override;

  void btnDupDeleteClick();
  // The Delete key on the list: the same question, with No as its default button.
  void DeleteFromKey();
  void btnDupMovetoClick();
  // "Replace with Links...": asks which kind of link, saying how many files and bytes (and
  // what a hard link shares), then links each checked file to the copy kept in its group.
  // Groups not compared byte for byte, and groups with every file checked, are left alone.
  void ReplaceWithLinks();

  // Replace the dialogs (tests answer them without a modal loop); empty restores the default.
  // The delete question's handler also answers the link question.
  void SetMessageHandler(TMessageHandler handler) { FShowMessage = std::move(handler); }
  void SetDeleteQuestionHandler(TDeleteQuestionHandler handler) {
    FDeleteQuestion = std::move(handler);
  }
  void SetFolderPicker(TFolderPicker picker) { FFolderPicker = std::move(picker); }
  // The view of the list, held still while a task runs (see TListViewFreeze); may be nullptr.
  void SetListView(QTreeView* view);
  // The reference folders every later run hands the action service, which refuses their files
  // whatever is checked; null: none.
  void SetReferenceFolders(std::shared_ptr<const TFolderSet> folders) {
    FReferenceFolders = std::move(folders);
  }

  [[nodiscard]] bool Running() const { return FOperatorProcThread != nullptr; }
  // The running task, or nullptr.
  [[nodiscard]] const TTaskPtr& OperatorTask() const { return FOperatorProcThread; }
  [[nodiscard]] TfrmOperator* OperatorDialog() const { return FOperatorDialog; }
  [[nodiscard]] const TOperationReport& LastReport() const { return FReport; }
  // What the last run did, one line ("" before the first run).
  [[nodiscard]] const QString& LastDoneText() const { return FLastDoneText; }

  // Asks the running task, if any, to stop before its next file. The progress dialog's cancel
  // request arrives here.
  void CancelOperation();

 Q_SIGNALS:
  // The task has ended and the window is usable again (after the summary, when there is one).
  void OperationEnded();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct TRowOutcome {
    TFileRowId Row = 0;
    TActionResult Result = TActionResult::arDone;
    bool Repeated = false;
    std::string Path;
    std::string NewPath;
    std::string Reason;
  };

  void AskDelete(bool noIsDefault);
  // The lines a question adds: what the run acts on, and what it leaves alone unseen.
  [[nodiscard]] QString AmountLines(const std::vector<TCheckedGroup>& snapshot,
                                    TProcessMode mode) const;
  int ShowMessage(const QString& title, const QString& text, TCommonButtons buttons,
                  TTaskDialogIcon icon);
  // Asks for the consents that the snapshot needs; false when the user said No.
  bool AskConsents(const QString& title, TProcessMode mode, std::vector<TCheckedGroup>& snapshot,
                   TProcDupFilesParams& params, bool unprovenAsked);
  void StartTask(std::unique_ptr<TProcDupFilesParams> params);
  void ApplyOutcome(const TRowOutcome& outcome);
  // Puts the last file done on the progress dialog.
  void ShowLastFile();
  // Task thread: queues one outcome for the GUI thread, posting a call only when none is
  // waiting. GUI thread: applies every queued outcome, in order.
  void QueueOutcome(TRowOutcome outcome);
  void ApplyQueuedOutcomes();
  void OperatorTaskTerminated(const TTaskPtr& task);
  void ShowSummary();
  void StopAndWait();

  TDuplicateListModel& FModel;
  QPointer<QWidget> FMainWindow;
  TMessageHandler FShowMessage;
  TDeleteQuestionHandler FDeleteQuestion;
  TFolderPicker FFolderPicker;
  TQtDispatcher* FDispatcher = nullptr;  // a child: queued results die with this object
  std::unique_ptr<TTaskMonitor> FOperatorMsgDispatch;
  TTaskPtr FOperatorProcThread;
  QPointer<TfrmOperator> FOperatorDialog;
  QPointer<QTreeView> FListView;
  std::unique_ptr<TListViewFreeze> FFreeze;
  TOperationReport FReport;
  std::shared_ptr<const TFolderSet> FReferenceFolders;
  QString FLastDoneText;
  bool FToTrash = false;
  TLinkMark FLinkMark = TLinkMark::lmNone;  // what a linked file's row shows
  std::int64_t FProgressDone = 0;
  std::int64_t FProgressTotal = 0;
  // The dialog names the last file done at most every quarter of a second: shortening a path to
  // its label costs more than deleting a small file, so one label update per file would make
  // the window, not the disk, set the pace.
  QTimer* FLastFileTimer = nullptr;  // a child
  std::string FLastPath;
  std::string FLastNewPath;
  bool FLastFilePending = false;
  // Outcomes on their way from the task to the GUI thread: one posted call carries all that
  // came in meanwhile, so the task does not wake the GUI thread once per small file.
  std::mutex FOutcomeLock;
  std::vector<TRowOutcome> FQueuedOutcomes;  // guarded by FOutcomeLock
  bool FOutcomesPosted = false;              // a call or the timer will fetch them; guarded
  QTimer* FOutcomeTimer = nullptr;           // a child
};

}  // namespace brindle
