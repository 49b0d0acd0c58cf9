#pragma once
// The body of the task "ProcessDupFiles": deletes, trashes, moves or links the checked files of
// a snapshot of the duplicate list through the engine's action service, which checks each file
// and its group's copy to keep again before it acts.
//
// Runs on the task's own thread and never touches a widget or the model: it reports each file
// through onOutcome, in the order the service acts, and its end through onEnd, exactly once on
// every way out but a missing parameter or the compression mode (which does nothing). The
// receivers run on the task's thread; they hand what they get to the GUI thread.

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "common/Task.h"
#include "search/ActionService.h"
#include "store/Journal.h"
#include "ui/dialogs/OperatorDialog.h"
#include "ui/models/DuplicateListModel.h"

namespace brindle {

inline constexpr const char* kOperatorTaskName = "ProcessDupFiles";
inline constexpr const char* kOperatorParamName = "parame_procdupfiles";

// The task's parameter record, handed over whole to the task under kOperatorParamName as a
// std::shared_ptr<TProcDupFilesParams>.
struct TProcDupFilesParams {
  TProcessMode ProcessMode = TProcessMode::pmDelete;
  std::vector<TCheckedGroup> Snapshot;  // the checked rows when the task started
  std::string DestFolder;               // move: the target folder (bytes); empty otherwise
  std::string DestCompressionFile;      // always empty
  bool isDelToRecycleBin = false;
  // pmReplaceWithLinks: daShareExtents or daHardLink.
  TDuplicateAction LinkAction = TDuplicateAction::daShareExtents;
  std::set<TActionGroupKey> ActOnUnproven;  // the user's consents
  std::set<TActionGroupKey> EmptyGroups;
  // The rows came from an opened result: each group's files are checked against their saved
  // identity and read again before anything acts on them (see ResultsProof.h).
  bool Reprove = false;
  // The journal this run is written to, opened for it on the GUI thread and used by the task
  // alone from then on; null: the run goes unrecorded (the question said so).
  std::shared_ptr<TJournal> Journal;
  // Folders whose files the service refuses to act on, whatever the checks say; null: none.
  std::shared_ptr<const TFolderSet> ReferenceFolders;
};

// One file's outcome with the row that showed the file.
using TOutcomeReceiver = std::function<void(const TActionFileOutcome& outcome, TFileRowId row)>;
// The run's tally; folderMissing when a move found its target folder gone and did nothing;
// failure, when not empty, the message of what stopped the run early; journalFailed when the
// run had a journal and a write to it failed (the run cannot be undone).
using TEndReceiver = std::function<void(TActionTally tally, bool folderMissing, std::string failure,
                                        bool journalFailed)>;

// Takes the parameter out of task and works through it; stops before the next file once the
// task's cancellation token is signalled. A std::exception thrown on the way ends the run early
// and becomes onEnd's failure; it does not escape.
void ProcessDupFiles(TTask& task, const TOutcomeReceiver& onOutcome, const TEndReceiver& onEnd);

}  // namespace brindle
