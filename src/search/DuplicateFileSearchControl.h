#pragma once
// TDuplicateFileSearchControl: the one object through which a front end runs a duplicate search.
// It starts the search task, which starts compare workers, turns their messages and ends into
// five callbacks on the GUI thread (the dispatcher's thread), owns the duplicate map and its lock
// and the tally of what the search passed over, and lets the caller cancel.
//
// A callback that throws is contained: the exception is traced and dropped, and the control's own
// bookkeeping (the end of a worker, the end of the search) is done all the same.
//
// The state the task bodies reach (map, counters, slots, locks, event) is module-level: there is
// at most one control per process, and constructing a second one throws std::logic_error.
// Every public method is called on the GUI thread. Destroying the control while a search runs
// cancels it and waits for the search task and its workers.

#include <cstdint>
#include <memory>
#include <string>

#include "common/SkipTally.h"
#include "common/Task.h"
#include "search/SearchTypes.h"

namespace brindle {

class TDuplicateFileSearchControl {
 public:
  // searchBody replaces the search task's body (tests); empty means the real search task.
  explicit TDuplicateFileSearchControl(IDispatcher& dispatcher, TTask::TBody searchBody = {});
  ~TDuplicateFileSearchControl();
  TDuplicateFileSearchControl(const TDuplicateFileSearchControl&) = delete;
  TDuplicateFileSearchControl& operator=(const TDuplicateFileSearchControl&) = delete;

  // Starts a search with the request; ignored (the request is dropped) while one runs.
  void Execute(PSearchParameters params);
  // Asks the running search to stop. True when that can still change its outcome: false when
  // no search runs, or when its task has already returned (it ran to its end, and OnExecuteOver
  // is on its way).
  bool Cancel();
  [[nodiscard]] bool Busy() const { return FProcThread != nullptr; }
  void LockDatas();
  void UnLockDatas();
  // The duplicate map itself; read it between LockDatas and UnLockDatas.
  [[nodiscard]] TDuplicateFileMaps& GetDuplicateFileMaps();
  // What the last search passed over, and why: roots that could not be indexed, folders and
  // damaged records the index skipped, candidates that vanished, changed or could not be read.
  // Emptied by Execute; complete in and after OnExecuteOver. Thread-safe to read.
  [[nodiscard]] const TSkipTally& GetSkips() const;

  TNotifyEvent OnExecuteOver;
  TOnFindedFilesEvent OnFindedFiles;
  TOnSearchStatusChangedEvent OnSearchStatusChanged;
  TOnFindedDuplicateGroupEvent OnFindGroupCount;
  TOnPendingItemCountEvent OnPendingItemCount;

  // The slot monitors, for the search task (slot 0 .. kMaxCompareWorkers-1).
  [[nodiscard]] TTaskMonitor& SlotMonitor(int slot);

 private:
  void SearchTaskMessage(const TTaskPtr& task, const TTaskMessage& message);
  void SearchTaskTerminated(const TTaskPtr& task);
  void CompareTaskMessage(const TTaskPtr& task, const TTaskMessage& message);
  void CompareTaskTerminated(const TTaskPtr& task);
  void ShutDownRunningWork();

  IDispatcher& FDispatcher;
  TTask::TBody FSearchBody;
  TTaskPtr FProcThread;
};

// Module-level routines used by the search task and the compare workers. Each takes only the
// lock it names and releases it before returning.
void IncGroupCount(std::int32_t n);
[[nodiscard]] std::int32_t GetGroupCount();
void AddRunningTask(const TTaskPtr& task);
void RemoveRunningTask(const TTaskPtr& task);
[[nodiscard]] int GetRunningTaskCount();
void CancelRunningTasks();
[[nodiscard]] std::int32_t GetPendingCount();
void SetPendingCount(std::int32_t n);
void SetTotalCount(std::int32_t n);
[[nodiscard]] std::int32_t GetTotalCount();
struct TFreeSlot {
  int Slot;
  TTaskMonitor* Monitor;
};
// The first free slot, or Slot = -1 when all are taken.
[[nodiscard]] TFreeSlot FindFreeSlot();
void SetSlotTask(int slot, std::uint64_t id);
void ReleaseSlot(std::uint64_t id);
void AddExtensionGroups(const std::string& ext, TDuplicateGroupMap groups);
// The running search's skip tally (thread-safe), for the search task and the compare workers.
[[nodiscard]] TSkipTally& SearchSkips();
void ClearDuplicateFileMaps();
// The event "waitingcomparefile_event": set when a worker's end has been handled.
[[nodiscard]] TManualResetEvent& SlotFreedEvent();
inline constexpr const char* kSlotFreedEventName = "waitingcomparefile_event";

}  // namespace brindle
