/*
 * Links the wizard to the run journal. It opens the journal in the user's data folder, settles
 * runs that died at start-up, and maps a process mode to its journal action. It also supplies the
 * fixed texts that questions and the run history show about undo.
 */
#include "ui/RunJournal.h"

#include <QDateTime>

#include "search/JournalRecovery.h"
#include "store/Database.h"

namespace brindle {

std::shared_ptr<TJournal> OpenRunJournal(std::string& warning) {
  const std::string folder = DataFolder();
  // With no data folder, no open is attempted; warning explains and the result is null.
  if (folder.empty()) {
    warning = "no data folder (no home)";
    return nullptr;
  }
  // Takes ownership of whatever Open returns, which is null when it fails and leaves its reason in
  // warning.
  return std::shared_ptr<TJournal>(TJournal::Open(folder, warning));
}

// A journal that cannot be opened here is told about by the run that needs it.
void CompleteDeadRunsAtStart() {
  std::string warning;
  const std::shared_ptr<TJournal> journal = OpenRunJournal(warning);
  // Both the warning and the result of CompleteDeadRuns are discarded here.
  if (journal) (void)CompleteDeadRuns(*journal);
}

TJournalAction JournalActionOf(TProcessMode mode, bool toTrash, bool hardLinks) {
  switch (mode) {
    case TProcessMode::pmMovetoFolder:
      return TJournalAction::jaMove;
    case TProcessMode::pmReplaceWithLinks:
      return hardLinks ? TJournalAction::jaHardLink : TJournalAction::jaShareExtents;
    // Delete and compression both fall through to the trash-or-delete choice below.
    case TProcessMode::pmDelete:
    case TProcessMode::pmCompression:
      break;
  }
  return toTrash ? TJournalAction::jaTrash : TJournalAction::jaDelete;
}

QString NotUndoableLine() {
  return QStringLiteral("The journal cannot be written: this run cannot be undone.");
}

QString CompleteDeleteLine() {
  return QStringLiteral(
      "A complete delete cannot be undone; a delete to the recycle bin can be undone with "
      "\"Undo last operation\" in the \"More...\" menu.");
}

QString JournalFailedLine() {
  return QStringLiteral("The journal could not be written during the run: it cannot be undone.");
}

QString RunActionText(const TJournalRun& run) {
  switch (run.Action) {
    case TJournalAction::jaDelete:
      return QStringLiteral("Delete completely");
    case TJournalAction::jaTrash:
      return QStringLiteral("Delete to recycle bin");
    case TJournalAction::jaMove:
      // MoveTarget holds bytes, so it is decoded with the local 8-bit encoding.
      return QStringLiteral("Move to %1").arg(QString::fromLocal8Bit(run.MoveTarget.c_str()));
    case TJournalAction::jaShareExtents:
      return QStringLiteral("Shared extents");
    case TJournalAction::jaHardLink:
      return QStringLiteral("Hard links");
    case TJournalAction::jaUndo:
      return QStringLiteral("Undo of run %1").arg(run.UndoOf);
  }
  // Reached only for a value outside the listed actions.
  return {};
}

QString RunUndoneText(const TJournalRun& run) {
  // The order matters: 5 of 5 undone gives "undone", 3 of 5 "partly undone", none undone with
  // FinishedNs 0 "running", and a finished untouched run "".
  if (run.Files > 0 && run.Undone == run.Files) return QStringLiteral("undone");
  if (run.Undone > 0) return QStringLiteral("partly undone");
  if (run.FinishedNs == 0) return QStringLiteral("running");
  return {};
}

QString RunTimeText(const TJournalRun& run) {
  // Nanoseconds are truncated to milliseconds before conversion.
  return QDateTime::fromMSecsSinceEpoch(run.StartedNs / 1'000'000)
      .toLocalTime()
      .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString NotUndoableReason(const TJournalRun& run) {
  // The action decides first; trash, move and hard links fall through to the file counts, and ""
  // means the run can be undone.
  switch (run.Action) {
    case TJournalAction::jaDelete:
      return QStringLiteral("A complete delete cannot be undone.");
    case TJournalAction::jaShareExtents:
      return QStringLiteral(
          "Shared extents changed no path and no byte: there is nothing to undo.");
    case TJournalAction::jaUndo:
      return QStringLiteral("An undo cannot itself be undone.");
    case TJournalAction::jaTrash:
    case TJournalAction::jaMove:
    case TJournalAction::jaHardLink:
      break;
  }
  if (run.Files == 0) return QStringLiteral("This run did nothing to undo.");
  if (run.Undone == run.Files) return QStringLiteral("This run is already undone.");
  return {};
}

}  // namespace brindle
