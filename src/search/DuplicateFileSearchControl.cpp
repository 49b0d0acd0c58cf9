#include "search/DuplicateFileSearchControl.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <map>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "common/DebugTrace.h"
#include "common/TextSplit.h"
#include "search/SearchTask.h"

namespace brindle {
namespace {

// The state that the task bodies reach directly. Created by the control's constructor and
// released by its destructor; at most one exists.
struct TModuleState {
  TDuplicateFileMaps DuplicateFileMaps;
  std::unique_ptr<TTaskMonitor> SearchMonitor;
  std::array<std::unique_ptr<TTaskMonitor>, kMaxCompareWorkers> SlotMonitors;
  std::map<int, std::uint64_t> SlotTable;
  std::vector<TTaskPtr> RunningTasks;
  std::int32_t GroupCount = 0;
  std::int32_t PendingCount = 0;
  // Written by the search task only, read by the GUI thread's handlers.
  std::atomic<std::int32_t> TotalCount{0};
  TManualResetEvent SlotFreedEvent;
  TSkipTally Skips;  // locks itself

  std::recursive_mutex DataLock;
  std::recursive_mutex TaskListLock;
  std::recursive_mutex EventLock;
  std::recursive_mutex SlotLock;
  std::recursive_mutex GroupCountLock;
  std::recursive_mutex PendingLock;
};

TModuleState* gState = nullptr;
std::atomic<bool> gControlExists{false};

TModuleState& State() {
  return *gState;
}

// Runs a caller's callback. The handlers run inside the dispatcher's pump (Qt's event loop in
// the wizard): an exception from a callback must not unwind through it, nor skip what the
// handler still has to do after the callback.
template <typename TCall>
void Notify(const char* what, TCall&& call) {
  try {
    call();
  } catch (const std::exception& error) {
    DebugTrace("the %s callback failed: %s", what, error.what());
  } catch (...) {
    DebugTrace("the %s callback failed", what);
  }
}

// A finished worker leaves the running list and gives back its slot; then the search task,
// which may wait for a slot, is woken.
void RetireWorker(const TTaskPtr& worker) {
  RemoveRunningTask(worker);
  ReleaseSlot(worker->UniqueID());
  std::lock_guard lock(State().EventLock);
  State().SlotFreedEvent.Set();
}

}  // namespace

TDuplicateFileSearchControl::TDuplicateFileSearchControl(IDispatcher& dispatcher,
                                                         TTask::TBody searchBody)
    : FDispatcher(dispatcher),
      FSearchBody(searchBody ? std::move(searchBody) : MakeSearchTaskBody()) {
  bool expected = false;
  if (!gControlExists.compare_exchange_strong(expected, true)) {
    throw std::logic_error("only one duplicate search control may exist at a time");
  }
  gState = new TModuleState;
  auto& state = State();
  state.SearchMonitor = std::make_unique<TTaskMonitor>(
      FDispatcher,
      [this](const TTaskPtr& task, const TTaskMessage& message) {
        SearchTaskMessage(task, message);
      },
      [this](const TTaskPtr& task) { SearchTaskTerminated(task); });
  for (int slot = 0; slot < kMaxCompareWorkers; ++slot) {
    state.SlotMonitors[static_cast<std::size_t>(slot)] = std::make_unique<TTaskMonitor>(
        FDispatcher,
        [this](const TTaskPtr& task, const TTaskMessage& message) {
          CompareTaskMessage(task, message);
        },
        [this](const TTaskPtr& task) { CompareTaskTerminated(task); });
    state.SlotTable[slot] = 0;
  }
}

TDuplicateFileSearchControl::~TDuplicateFileSearchControl() {
  ShutDownRunningWork();
  ClearDuplicateFileMaps();
  delete gState;
  gState = nullptr;
  gControlExists.store(false);
}

// Cancels the running search and waits for it and its workers. The GUI thread is here, so no
// task end will be handled by the monitors any more: the bookkeeping that CompareTaskTerminated
// would do (leave the running list, give back the slot, wake the search task) is done here.
void TDuplicateFileSearchControl::ShutDownRunningWork() {
  if (FProcThread == nullptr) return;
  Cancel();
  auto reapFinishedWorkers = [] {
    std::vector<TTaskPtr> running;
    {
      std::lock_guard lock(State().TaskListLock);
      running = State().RunningTasks;
    }
    for (const auto& worker : running) {
      if (!worker->Finished()) continue;
      worker->WaitFor();
      RetireWorker(worker);
    }
  };
  while (!FProcThread->WaitFor(std::chrono::milliseconds(10))) {
    CancelRunningTasks();
    reapFinishedWorkers();
  }
  std::vector<TTaskPtr> left;
  {
    std::lock_guard lock(State().TaskListLock);
    left = State().RunningTasks;
  }
  for (const auto& worker : left) {
    worker->CancellationToken().Signal();
    worker->WaitFor();
  }
  FProcThread.reset();
}

void TDuplicateFileSearchControl::Execute(PSearchParameters params) {
  if (FProcThread != nullptr) return;
  if (!GetDuplicateFileMaps().empty()) ClearDuplicateFileMaps();
  {
    std::lock_guard lock(State().GroupCountLock);
    State().GroupCount = 0;
  }
  State().Skips.Clear();
  auto task = TTask::Create(FSearchBody, kSearchTaskName);
  task->MonitorWith(*State().SearchMonitor)
      .SetParameter(kSearchParamName, std::shared_ptr<TSearchParameters>(params.release()));
  task->Run();
  FProcThread = std::move(task);
}

bool TDuplicateFileSearchControl::Cancel() {
  if (FProcThread == nullptr) return false;
  // Read before the signal: a task that had returned by then finished its work unasked.
  const bool running = !FProcThread->Finished();
  // The search's own token first: a worker that the search task records after the running
  // workers were signalled then sees the search cancelled and is signalled by the task.
  FProcThread->CancellationToken().Signal();
  CancelRunningTasks();
  return running;
}

void TDuplicateFileSearchControl::LockDatas() {
  State().DataLock.lock();
}
void TDuplicateFileSearchControl::UnLockDatas() {
  State().DataLock.unlock();
}
TDuplicateFileMaps& TDuplicateFileSearchControl::GetDuplicateFileMaps() {
  return State().DuplicateFileMaps;
}
const TSkipTally& TDuplicateFileSearchControl::GetSkips() const {
  return State().Skips;
}

TTaskMonitor& TDuplicateFileSearchControl::SlotMonitor(int slot) {
  return *State().SlotMonitors.at(static_cast<std::size_t>(slot));
}

void TDuplicateFileSearchControl::SearchTaskMessage(const TTaskPtr&, const TTaskMessage& message) {
  switch (message.MsgID) {
    case kMsgSearchStatus:
      if (OnSearchStatusChanged) {
        Notify("OnSearchStatusChanged", [&] {
          OnSearchStatusChanged(*this, static_cast<std::int32_t>(message.AsInteger()));
        });
      }
      break;
    case kMsgPendingCountSet:
      if (OnPendingItemCount) {
        Notify("OnPendingItemCount",
               [&] { OnPendingItemCount(*this, GetPendingCount(), GetTotalCount()); });
      }
      break;
    default:
      break;
  }
}

void TDuplicateFileSearchControl::SearchTaskTerminated(const TTaskPtr& task) {
  if (task != FProcThread) return;
  if (OnExecuteOver) Notify("OnExecuteOver", [&] { OnExecuteOver(*this); });
  FProcThread.reset();
}

void TDuplicateFileSearchControl::CompareTaskMessage(const TTaskPtr&, const TTaskMessage& message) {
  switch (message.MsgID) {
    case kMsgExtensionDone: {
      if (!OnFindedFiles) break;
      Notify("OnFindedFiles", [&] {
        TStringArray parts;
        SplitText(message.AsString(), MakeSeparatorSet(";"), false, parts);
        if (parts.size() != 2) return;
        const TTaskMessage count{0, parts[1]};
        OnFindedFiles(*this, parts[0], static_cast<std::int32_t>(count.AsInteger()));
      });
      break;
    }
    case kMsgGroupCounted: {
      const std::int32_t total = GetGroupCount();
      if (OnFindGroupCount) Notify("OnFindGroupCount", [&] { OnFindGroupCount(*this, total); });
      break;
    }
    default:
      break;
  }
}

void TDuplicateFileSearchControl::CompareTaskTerminated(const TTaskPtr& task) {
  DebugTrace("++++++++++ close thread id=%llu  +++++++++",
             static_cast<unsigned long long>(task->UniqueID()));
  // The pending count is lowered before the worker leaves the running list: once the list is
  // empty the search task may set the count to 0, and lowering it after that would leave -1.
  const std::int32_t pending = GetPendingCount() - 1;
  SetPendingCount(pending);
  RetireWorker(task);
  if (OnPendingItemCount) {
    Notify("OnPendingItemCount", [&] { OnPendingItemCount(*this, pending, GetTotalCount()); });
  }
}

void IncGroupCount(std::int32_t n) {
  std::lock_guard lock(State().GroupCountLock);
  State().GroupCount += n;
}

std::int32_t GetGroupCount() {
  std::lock_guard lock(State().GroupCountLock);
  return State().GroupCount;
}

void AddRunningTask(const TTaskPtr& task) {
  std::lock_guard lock(State().TaskListLock);
  State().RunningTasks.push_back(task);
}

void RemoveRunningTask(const TTaskPtr& task) {
  std::lock_guard lock(State().TaskListLock);
  auto& running = State().RunningTasks;
  const auto found = std::find_if(running.begin(), running.end(), [&](const TTaskPtr& entry) {
    return entry->UniqueID() == task->UniqueID();
  });
  if (found != running.end()) running.erase(found);
}

int GetRunningTaskCount() {
  std::lock_guard lock(State().TaskListLock);
  return static_cast<int>(State().RunningTasks.size());
}

void CancelRunningTasks() {
  std::lock_guard lock(State().TaskListLock);
  DebugTrace("********** 有 %d 个子线程在跑 ***********",
             static_cast<int>(State().RunningTasks.size()));
  for (const auto& task : State().RunningTasks) task->CancellationToken().Signal();
}

std::int32_t GetPendingCount() {
  std::lock_guard lock(State().PendingLock);
  return State().PendingCount;
}

void SetPendingCount(std::int32_t n) {
  std::lock_guard lock(State().PendingLock);
  State().PendingCount = n;
}

void SetTotalCount(std::int32_t n) {
  State().TotalCount.store(n);
}
std::int32_t GetTotalCount() {
  return State().TotalCount.load();
}

TFreeSlot FindFreeSlot() {
  std::lock_guard lock(State().SlotLock);
  for (const auto& [slot, id] : State().SlotTable) {
    if (id == 0) return {slot, State().SlotMonitors[static_cast<std::size_t>(slot)].get()};
  }
  return {-1, nullptr};
}

void SetSlotTask(int slot, std::uint64_t id) {
  std::lock_guard lock(State().SlotLock);
  const auto found = State().SlotTable.find(slot);
  if (found != State().SlotTable.end()) found->second = id;
}

void ReleaseSlot(std::uint64_t id) {
  std::lock_guard lock(State().SlotLock);
  for (auto& entry : State().SlotTable) {
    if (entry.second == id) {
      entry.second = 0;
      return;
    }
  }
}

void AddExtensionGroups(const std::string& ext, TDuplicateGroupMap groups) {
  std::lock_guard lock(State().DataLock);
  State().DuplicateFileMaps[ext] = std::move(groups);
}

void ClearDuplicateFileMaps() {
  std::lock_guard lock(State().DataLock);
  State().DuplicateFileMaps.clear();
}

TManualResetEvent& SlotFreedEvent() {
  return State().SlotFreedEvent;
}

TSkipTally& SearchSkips() {
  return State().Skips;
}

}  // namespace brindle
