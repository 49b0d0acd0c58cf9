#include "search/DuplicateFileSearchControl.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <vector>

namespace brindle {
namespace {

using namespace std::chrono_literals;

// Starts one worker with the given body in a free slot, the way the search task does.
TTaskPtr StartWorker(TTask::TBody body) {
  const TFreeSlot slot = FindFreeSlot();
  EXPECT_GE(slot.Slot, 0);
  auto worker = TTask::Create(std::move(body), kCompareTaskName);
  worker->MonitorWith(*slot.Monitor);
  AddRunningTask(worker);
  SetSlotTask(slot.Slot, worker->UniqueID());
  worker->Run();
  return worker;
}

void WaitForNoWorkers() {
  while (GetRunningTaskCount() > 0) SlotFreedEvent().WaitFor(50ms);
}

class SearchControlTest : public ::testing::Test {
 protected:
  // Wires every event of the control into a log of lines.
  void Record(TDuplicateFileSearchControl& control) {
    control.OnExecuteOver = [this](TDuplicateFileSearchControl& sender) {
      Log.push_back(std::string("over busy=") + (sender.Busy() ? "1" : "0"));
    };
    control.OnFindedFiles = [this](TDuplicateFileSearchControl&, const std::string& ext,
                                   std::int32_t count) {
      Log.push_back("found " + ext + " " + std::to_string(count));
    };
    control.OnSearchStatusChanged = [this](TDuplicateFileSearchControl&, std::int32_t status) {
      Log.push_back("status " + std::to_string(status));
    };
    control.OnFindGroupCount = [this](TDuplicateFileSearchControl&, std::int32_t count) {
      Log.push_back("groups " + std::to_string(count));
    };
    control.OnPendingItemCount = [this](TDuplicateFileSearchControl&, std::int32_t count,
                                        std::int32_t total) {
      Log.push_back("pending " + std::to_string(count) + "/" + std::to_string(total));
    };
  }

  void RunToEnd(TDuplicateFileSearchControl& control) {
    ASSERT_TRUE(Dispatcher.PumpUntil([&] { return !control.Busy(); }, 30s));
  }

  TPumpDispatcher Dispatcher;
  std::vector<std::string> Log;
};

TEST_F(SearchControlTest, SecondControlIsRefusedWhileOneExists) {
  {
    TDuplicateFileSearchControl first(Dispatcher);
    EXPECT_THROW(TDuplicateFileSearchControl second(Dispatcher), std::logic_error);
  }
  EXPECT_NO_THROW(TDuplicateFileSearchControl again(Dispatcher));
}

TEST_F(SearchControlTest, CancelWithoutSearchDoesNothing) {
  TDuplicateFileSearchControl control(Dispatcher);
  Record(control);
  EXPECT_FALSE(control.Cancel());
  EXPECT_FALSE(control.Busy());
  EXPECT_EQ(Dispatcher.PumpPending(), 0u);
  EXPECT_TRUE(Log.empty());
}

// A search body of the test's own: one worker that finds one group, in the order of messages
// and counts of a real search.
void OneGroupSearch(TTask& task) {
  SetTotalCount(3);
  SetPendingCount(3);
  task.Send(kMsgPendingCountSet, std::int64_t{3});
  task.Send(kMsgSearchStatus, std::int64_t{7});
  StartWorker([](TTask& worker) {
    TDuplicateGroupMap groups;
    for (const char* path : {"/a/x.mp3", "/b/x.mp3"}) {
      auto file = std::make_unique<TFileProperties>();
      file->FilePath = path;
      groups[1].Files.push_back(std::move(file));
    }
    IncGroupCount(1);
    worker.Send(kMsgGroupCounted, std::int64_t{1});
    AddExtensionGroups("mp3", std::move(groups));
    worker.Send(kMsgExtensionDone, std::string("mp3;1"));
  });
  WaitForNoWorkers();
  SetPendingCount(0);
  task.Send(kMsgPendingCountSet, std::int64_t{0});
}

TEST_F(SearchControlTest, EventsArriveInOrderAndTheMapHoldsTheResult) {
  TDuplicateFileSearchControl control(Dispatcher, OneGroupSearch);
  Record(control);
  control.Execute(std::make_unique<TSearchParameters>());
  EXPECT_TRUE(control.Busy());
  RunToEnd(control);
  const std::vector<std::string> expected{"pending 3/3", "status 7",    "groups 1",   "found mp3 1",
                                          "pending 2/3", "pending 0/3", "over busy=1"};
  EXPECT_EQ(Log, expected);
  control.LockDatas();
  auto& maps = control.GetDuplicateFileMaps();
  ASSERT_EQ(maps.size(), 1u);
  ASSERT_EQ(maps["mp3"][1].Files.size(), 2u);
  EXPECT_EQ(maps["mp3"][1].Files[0]->FilePath, "/a/x.mp3");
  control.UnLockDatas();

  // The next search starts from an empty map and a group count of 0.
  control.Execute(std::make_unique<TSearchParameters>());
  RunToEnd(control);
  EXPECT_EQ(GetGroupCount(), 1);
}

TEST_F(SearchControlTest, ExecuteInsideExecuteOverIsIgnored) {
  int started = 0;
  TDuplicateFileSearchControl control(Dispatcher, [&started](TTask&) { ++started; });
  control.OnExecuteOver = [](TDuplicateFileSearchControl& sender) {
    EXPECT_TRUE(sender.Busy());
    sender.Execute(std::make_unique<TSearchParameters>());
  };
  control.Execute(std::make_unique<TSearchParameters>());
  RunToEnd(control);
  EXPECT_EQ(started, 1);
  EXPECT_FALSE(control.Busy());
}

// Callbacks that throw neither unwind through the dispatcher nor keep the control from
// retiring its workers and ending the search.
TEST_F(SearchControlTest, ThrowingCallbacksAreContained) {
  TDuplicateFileSearchControl control(Dispatcher, OneGroupSearch);
  int calls = 0;
  auto fail = [&calls] {
    ++calls;
    throw std::runtime_error("callback failed");
  };
  control.OnExecuteOver = [&](TDuplicateFileSearchControl&) { fail(); };
  control.OnFindedFiles = [&](TDuplicateFileSearchControl&, const std::string&, std::int32_t) {
    fail();
  };
  control.OnSearchStatusChanged = [&](TDuplicateFileSearchControl&, std::int32_t) { fail(); };
  control.OnFindGroupCount = [&](TDuplicateFileSearchControl&, std::int32_t) { fail(); };
  control.OnPendingItemCount = [&](TDuplicateFileSearchControl&, std::int32_t, std::int32_t) {
    throw 42;  // not even a std::exception
  };
  control.Execute(std::make_unique<TSearchParameters>());
  RunToEnd(control);
  EXPECT_EQ(calls, 4);
  EXPECT_EQ(GetRunningTaskCount(), 0);
  EXPECT_GE(FindFreeSlot().Slot, 0);
  control.Execute(std::make_unique<TSearchParameters>());  // a new search starts
  EXPECT_TRUE(control.Busy());
  RunToEnd(control);
}

TEST_F(SearchControlTest, ExtensionDoneMessagesThatDoNotSplitInTwoAreDropped) {
  const std::vector<std::string> texts{"mp3;2", "wav;x", "a;b;c", "", "ogg;", "flac"};
  TDuplicateFileSearchControl control(Dispatcher, [&texts](TTask&) {
    StartWorker([&texts](TTask& worker) {
      for (const auto& text : texts) worker.Send(kMsgExtensionDone, text);
    });
    WaitForNoWorkers();
  });
  Record(control);
  control.Execute(std::make_unique<TSearchParameters>());
  RunToEnd(control);
  std::vector<std::string> found;
  for (const auto& line : Log)
    if (line.rfind("found ", 0) == 0) found.push_back(line);
  EXPECT_EQ(found, (std::vector<std::string>{"found mp3 2", "found wav 0", "found ogg 0"}));
}

TEST_F(SearchControlTest, GroupCountIsReadWhenTheMessageIsHandled) {
  std::atomic<bool> workerDone{false};
  TDuplicateFileSearchControl control(Dispatcher, [&workerDone](TTask&) {
    auto worker = StartWorker([](TTask& self) {
      IncGroupCount(1);
      self.Send(kMsgGroupCounted, std::int64_t{1});
      IncGroupCount(1);
      self.Send(kMsgGroupCounted, std::int64_t{1});
    });
    worker->WaitFor();
    workerDone = true;
    WaitForNoWorkers();
  });
  Record(control);
  control.Execute(std::make_unique<TSearchParameters>());
  // Nothing is handled until both increments are done.
  while (!workerDone) std::this_thread::sleep_for(1ms);
  RunToEnd(control);
  EXPECT_EQ(Log[0], "groups 2");
  EXPECT_EQ(Log[1], "groups 2");
}

TEST_F(SearchControlTest, DestroyingWhileRunningCancelsAndWaits) {
  std::atomic<int> finished{0};
  {
    TDuplicateFileSearchControl control(Dispatcher, [&finished](TTask& task) {
      for (int i = 0; i < 3; ++i) {
        StartWorker([&finished](TTask& worker) {
          while (!worker.CancellationToken().IsSignalled()) std::this_thread::sleep_for(1ms);
          ++finished;
        });
      }
      while (!task.CancellationToken().IsSignalled()) std::this_thread::sleep_for(1ms);
      WaitForNoWorkers();
      ++finished;
    });
    control.Execute(std::make_unique<TSearchParameters>());
    // Destroyed once all three workers are recorded: the cancel reaches recorded workers only,
    // and this body does not pass it on to later ones.
    Dispatcher.PumpUntil([] { return GetRunningTaskCount() == 3; }, 30s);
  }
  EXPECT_EQ(finished.load(), 4);
  // Deliveries still queued for the destroyed control are dropped.
  Dispatcher.PumpPending();
}

TEST_F(SearchControlTest, CancelSignalsTheSearchAndItsWorkers) {
  std::atomic<int> cancelledWorkers{0};
  TDuplicateFileSearchControl control(Dispatcher, [&](TTask& task) {
    SetTotalCount(2);
    SetPendingCount(2);
    task.Send(kMsgPendingCountSet, std::int64_t{2});
    for (int i = 0; i < 2; ++i) {
      StartWorker([&](TTask& worker) {
        while (!worker.CancellationToken().IsSignalled()) std::this_thread::sleep_for(1ms);
        ++cancelledWorkers;
      });
    }
    while (!task.CancellationToken().IsSignalled()) std::this_thread::sleep_for(1ms);
    WaitForNoWorkers();
    SetPendingCount(0);
    task.Send(kMsgPendingCountSet, std::int64_t{0});
  });
  Record(control);
  control.Execute(std::make_unique<TSearchParameters>());
  Dispatcher.PumpUntil([&] { return GetRunningTaskCount() == 2; }, 5s);
  EXPECT_TRUE(control.Cancel());
  RunToEnd(control);
  EXPECT_EQ(cancelledWorkers.load(), 2);
  ASSERT_GE(Log.size(), 2u);
  EXPECT_EQ(Log[Log.size() - 2], "pending 0/2");
  EXPECT_EQ(Log.back(), "over busy=1");
}

// A search that has returned but whose end is not yet handled ran to its end: a cancel then
// says it changed nothing, and the end still comes, once.
TEST_F(SearchControlTest, CancelAfterTheTaskReturnedChangesNothing) {
  // A body that never looks at its token: it runs to its end whatever is asked.
  TDuplicateFileSearchControl control(Dispatcher, [](TTask&) {});
  Record(control);
  control.Execute(std::make_unique<TSearchParameters>());
  // Unpumped, the end stays undelivered; Cancel answers true until the body has returned.
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  bool changed = true;
  while (changed && std::chrono::steady_clock::now() < deadline) {
    changed = control.Cancel();
    if (changed) std::this_thread::sleep_for(1ms);
  }
  EXPECT_FALSE(changed);
  EXPECT_TRUE(control.Busy());
  RunToEnd(control);
  EXPECT_EQ(Log, std::vector<std::string>{"over busy=1"});
}

}  // namespace
}  // namespace brindle
