#pragma once
// The task framework: named background tasks with named parameters, a cancellation token per
// task, a message channel (message number + one value), and monitors that deliver a task's
// messages and its end on the "GUI thread" through a dispatcher.
//
// Guarantees: a task's messages reach its monitor in the order sent, and its end arrives after
// all of them. Unique ids are never 0. Monitors, handlers and dispatchers are used on the GUI
// thread only; a task body runs on its own thread and talks only through Send.

#include <any>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

namespace brindle {

// Runs callables on the thread that owns the dispatcher (the "GUI thread").
class IDispatcher {
 public:
  virtual ~IDispatcher() = default;
  // Thread-safe. Calls run in the order posted.
  virtual void Post(std::function<void()> call) = 0;
  // The same, for a call that others may be waiting for (a task's end): a dispatcher that
  // lets posted calls gather before it runs them runs this one without waiting.
  virtual void PostPromptly(std::function<void()> call) { Post(std::move(call)); }
};

// A dispatcher that its owning thread pumps: the command-line program and the tests use it.
class TPumpDispatcher final : public IDispatcher {
 public:
  void Post(std::function<void()> call) override;
  void PostPromptly(std::function<void()> call) override;
  // Runs posted calls until done() holds (checked after every batch and every few milliseconds)
  // or the timeout passes.
  // Returns done().
  bool PumpUntil(const std::function<bool()>& done,
                 std::chrono::milliseconds timeout = std::chrono::hours(24 * 365));
  // Runs the calls posted so far, without waiting. Returns how many ran.
  std::size_t PumpPending();

 private:
  std::mutex FLock;
  std::condition_variable FPosted;
  std::deque<std::function<void()>> FQueue;
  bool FSleeping = false;  // guarded by FLock
  bool FPrompt = false;    // a call posted promptly is waiting; guarded by FLock
  bool FGathering = false;  // the pumping thread lets posted calls gather; guarded by FLock
};

// A flag that cancels a task; the task looks at it at its own check points.
class TCancellationToken {
 public:
  void Signal() { FSignalled.store(true, std::memory_order_release); }
  void Clear() { FSignalled.store(false, std::memory_order_release); }
  [[nodiscard]] bool IsSignalled() const { return FSignalled.load(std::memory_order_acquire); }

 private:
  std::atomic<bool> FSignalled{false};
};

// A manual-reset event: stays set until Reset.
class TManualResetEvent {
 public:
  void Set();
  void Reset();
  void Wait();
  // True when the event was set within the timeout.
  bool WaitFor(std::chrono::milliseconds timeout);

 private:
  std::mutex FLock;
  std::condition_variable FChanged;
  bool FSet = false;
};

using TMessageValue = std::variant<std::monostate, std::int64_t, std::string>;

struct TTaskMessage {
  std::uint16_t MsgID = 0;
  TMessageValue Value;

  // The value as an integer: an empty value is 0, a text is read as a decimal number (0 when it
  // is not one).
  [[nodiscard]] std::int64_t AsInteger() const;
  // The value as a text: an integer in decimal, an empty value as "".
  [[nodiscard]] std::string AsString() const;
};

class TTask;
using TTaskPtr = std::shared_ptr<TTask>;

// Delivers the messages and the end of the tasks it monitors on its dispatcher's thread.
// Created and destroyed on that thread; after destruction, deliveries still queued are dropped.
class TTaskMonitor {
 public:
  using TMessageHandler = std::function<void(const TTaskPtr&, const TTaskMessage&)>;
  using TTerminatedHandler = std::function<void(const TTaskPtr&)>;

  TTaskMonitor(IDispatcher& dispatcher, TMessageHandler onMessage, TTerminatedHandler onTerminated);
  ~TTaskMonitor();
  TTaskMonitor(const TTaskMonitor&) = delete;
  TTaskMonitor& operator=(const TTaskMonitor&) = delete;

 private:
  friend class TTask;
  struct TState {
    TMessageHandler OnMessage;
    TTerminatedHandler OnTerminated;
    bool Detached = false;  // read and written on the dispatcher's thread only
  };
  IDispatcher& FDispatcher;
  std::shared_ptr<TState> FState;
};

// One named background task. Create it, set its parameters and monitor, then Run it.
class TTask : public std::enable_shared_from_this<TTask> {
 public:
  using TBody = std::function<void(TTask&)>;

  static TTaskPtr Create(TBody body, std::string name);
  ~TTask();
  TTask(const TTask&) = delete;
  TTask& operator=(const TTask&) = delete;

  // Set before Run.
  TTask& MonitorWith(TTaskMonitor& monitor);
  TTask& SetParameter(const std::string& name, std::any value);

  // Starts the body on a new thread. Throws std::system_error when no thread can be started.
  void Run();

  [[nodiscard]] const std::string& Name() const { return FName; }
  [[nodiscard]] std::uint64_t UniqueID() const { return FUniqueID; }
  [[nodiscard]] TCancellationToken& CancellationToken() { return FToken; }
  // The parameter of that name, or nullptr. The body may take its value out (std::move).
  [[nodiscard]] std::any* Param(const std::string& name);

  // From the body: sends a message to the monitor. Messages arrive in the order sent, each
  // once, all before the task's end; a burst of them is handed to the dispatcher as one call.
  void Send(std::uint16_t msgID, TMessageValue value = {});

  // True once the body has returned (its end may not have been delivered yet).
  [[nodiscard]] bool Finished() const { return FFinished.load(std::memory_order_acquire); }
  // Waits for the body to return; true when it did within the timeout.
  bool WaitFor(std::chrono::milliseconds timeout = std::chrono::hours(24 * 365));

 private:
  TTask(TBody body, std::string name);
  void ThreadMain();
  // On the dispatcher's thread: hands every message sent so far to the monitor.
  void DeliverOutbox(const std::shared_ptr<TTaskMonitor::TState>& state);

  TBody FBody;
  std::string FName;
  std::uint64_t FUniqueID;
  TCancellationToken FToken;
  std::map<std::string, std::any> FParams;
  IDispatcher* FDispatcher = nullptr;
  std::shared_ptr<TTaskMonitor::TState> FMonitor;
  // Messages sent and not yet delivered; FOutboxPosted: a delivery of them is queued.
  std::mutex FOutboxLock;
  std::vector<TTaskMessage> FOutbox;
  bool FOutboxPosted = false;
  std::thread FThread;
  std::atomic<bool> FFinished{false};
  std::mutex FFinishLock;
  std::condition_variable FFinishedChanged;
};

}  // namespace brindle
