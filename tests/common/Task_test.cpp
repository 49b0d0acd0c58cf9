/*
 * Checks TTask, whose body runs alongside the creating thread once Run is called, and
 * TTaskMonitor, which receives the task's messages and its end through a TPumpDispatcher.
 * Deliveries wait in the dispatcher until the test pumps it, so the callbacks run on the test
 * thread. Parameters and the monitor are set before Run, and WaitFor and the cancellation token
 * let the test wait for the body or stop it.
 */
#include "common/Task.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace brindle {
namespace {

using namespace std::chrono_literals;

TEST(TaskTest, MessagesArriveInOrderAndTheEndComesLast) {
  TPumpDispatcher dispatcher;
  std::vector<std::int64_t> received;
  bool ended = false;
  std::size_t receivedAtEnd = 0;
  TTaskMonitor monitor(
      dispatcher,
      [&](const TTaskPtr&, const TTaskMessage& message) {
        // The end callback must come after the last message; receivedAtEnd records how many
        // messages had arrived by then.
        EXPECT_FALSE(ended);
        received.push_back(message.AsInteger());
      },
      [&](const TTaskPtr&) {
        ended = true;
        receivedAtEnd = received.size();
      });
  auto task = TTask::Create(
      [](TTask& self) {
        for (std::int64_t i = 0; i < 1000; ++i) self.Send(7, i);
      },
      "counter");
  task->MonitorWith(monitor);
  task->Run();
  // PumpUntil delivers queued calls until the predicate holds, and returns false if 10 s pass
  // first.
  ASSERT_TRUE(dispatcher.PumpUntil([&] { return ended; }, 10s));
  ASSERT_EQ(received.size(), 1000u);
  EXPECT_EQ(receivedAtEnd, 1000u);
  for (std::size_t i = 0; i < received.size(); ++i) EXPECT_EQ(received[i], std::int64_t(i));
}

TEST(TaskTest, UniqueIdsAreNeverZeroAndNeverRepeat) {
  std::set<std::uint64_t> ids;
  for (int i = 0; i < 100; ++i) {
    auto task = TTask::Create([](TTask&) {}, "t");
    EXPECT_NE(task->UniqueID(), 0u);
    ids.insert(task->UniqueID());
  }
  EXPECT_EQ(ids.size(), 100u);
}

TEST(TaskTest, ParametersAndCancellationReachTheBody) {
  TPumpDispatcher dispatcher;
  std::string seen;
  auto task = TTask::Create(
      [&seen](TTask& self) {
        // Param gives null for an unknown name; std::any_cast needs the exact stored type, which
        // is why the value is set as std::string and not as a string literal.
        if (auto* value = self.Param("name")) seen = std::any_cast<std::string>(*value);
        while (!self.CancellationToken().IsSignalled()) std::this_thread::sleep_for(1ms);
      },
      "waiter");
  task->SetParameter("name", std::string("value"));
  task->Run();
  // While the body still loops, a 20 ms wait times out and returns false.
  EXPECT_FALSE(task->WaitFor(20ms));
  task->CancellationToken().Signal();
  EXPECT_TRUE(task->WaitFor(10s));
  EXPECT_EQ(seen, "value");
  EXPECT_EQ(task->Name(), "waiter");
}

TEST(TaskTest, AnErrorInTheBodyStillEndsTheTask) {
  TPumpDispatcher dispatcher;
  bool ended = false;
  TTaskMonitor monitor(dispatcher, {}, [&](const TTaskPtr&) { ended = true; });
  auto task = TTask::Create([](TTask&) { throw std::runtime_error("boom"); }, "thrower");
  task->MonitorWith(monitor);
  task->Run();
  EXPECT_TRUE(dispatcher.PumpUntil([&] { return ended; }, 10s));
}

TEST(TaskTest, DeliveriesToADestroyedMonitorAreDropped) {
  TPumpDispatcher dispatcher;
  int calls = 0;
  auto monitor = std::make_unique<TTaskMonitor>(
      dispatcher, [&](const TTaskPtr&, const TTaskMessage&) { ++calls; },
      [&](const TTaskPtr&) { ++calls; });
  auto task = TTask::Create([](TTask& self) { self.Send(1); }, "late");
  task->MonitorWith(*monitor);
  task->Run();
  ASSERT_TRUE(task->WaitFor(10s));
  // The task has ended and queued its deliveries, but the monitor is gone before they are pumped,
  // so none may reach its callbacks.
  monitor.reset();
  dispatcher.PumpPending();
  EXPECT_EQ(calls, 0);
}

TEST(TaskTest, MessageValuesReadAsIntegerAndText) {
  struct Case {
    TMessageValue value;
    std::int64_t integer;
    std::string text;
  };
  // An empty value, or text that does not read as a number such as "x1", gives 0; an integer reads
  // back as its decimal text.
  const std::vector<Case> cases{{std::monostate{}, 0, ""},
                                {std::int64_t{42}, 42, "42"},
                                {std::string("17"), 17, "17"},
                                {std::string("x1"), 0, "x1"},
                                {std::string(""), 0, ""}};
  for (const auto& c : cases) {
    const TTaskMessage message{1, c.value};
    SCOPED_TRACE(c.text);
    EXPECT_EQ(message.AsInteger(), c.integer);
    EXPECT_EQ(message.AsString(), c.text);
  }
}

TEST(TaskTest, PumpUntilGivesUpAfterItsTimeout) {
  TPumpDispatcher dispatcher;
  EXPECT_FALSE(dispatcher.PumpUntil([] { return false; }, 30ms));
}

}  // namespace
}  // namespace brindle
