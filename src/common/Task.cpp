#include "common/Task.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <utility>

namespace brindle {
namespace {
constexpr auto kRecheckInterval = std::chrono::milliseconds(5);
constexpr auto kGatherInterval = std::chrono::microseconds(500);
}  // namespace

void TPumpDispatcher::Post(std::function<void()> call) {
  // Notify under the lock: once the pumping thread can take the call, the poster no longer
  // touches the dispatcher, so a call that ends the dispatcher's life is safe.
  // Only a pumping thread that sleeps needs a wake-up; a busy one takes the call with the next
  // batch, which spares a futex call per message when messages come fast.
  std::lock_guard lock(FLock);
  FQueue.push_back(std::move(call));
  if (FSleeping) FPosted.notify_one();
}

void TPumpDispatcher::PostPromptly(std::function<void()> call) {
  std::lock_guard lock(FLock);
  FQueue.push_back(std::move(call));
  FPrompt = true;
  // A pumping thread that lets calls gather stops gathering for this one.
  if (FSleeping || FGathering) FPosted.notify_one();
}

bool TPumpDispatcher::PumpUntil(const std::function<bool()>& done,
                                std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    PumpPending();
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return done();
    // done() may also change without a post (a counter of another thread), so look again
    // at least every few milliseconds.
    std::unique_lock lock(FLock);
    const auto wake = std::min(deadline, std::chrono::steady_clock::now() + kRecheckInterval);
    FSleeping = true;
    const bool posted = FPosted.wait_until(lock, wake, [this] { return !FQueue.empty(); });
    FSleeping = false;
    if (posted && !FPrompt) {
      // Let the calls that follow this one gather, so that a burst of messages costs one
      // wake-up rather than one each; a call posted promptly meanwhile ends the gathering.
      FGathering = true;
      FPosted.wait_for(lock, kGatherInterval, [this] { return FPrompt; });
      FGathering = false;
    }
    // Every call queued by now, the prompt ones among them, runs with the next batch.
    FPrompt = false;
  }
}

std::size_t TPumpDispatcher::PumpPending() {
  std::deque<std::function<void()>> batch;
  {
    std::lock_guard lock(FLock);
    batch.swap(FQueue);
  }
  for (auto& call : batch) call();
  return batch.size();
}

void TManualResetEvent::Set() {
  {
    std::lock_guard lock(FLock);
    FSet = true;
  }
  FChanged.notify_all();
}

void TManualResetEvent::Reset() {
  std::lock_guard lock(FLock);
  FSet = false;
}

void TManualResetEvent::Wait() {
  std::unique_lock lock(FLock);
  FChanged.wait(lock, [this] { return FSet; });
}

bool TManualResetEvent::WaitFor(std::chrono::milliseconds timeout) {
  std::unique_lock lock(FLock);
  return FChanged.wait_for(lock, timeout, [this] { return FSet; });
}

std::int64_t TTaskMessage::AsInteger() const {
  if (const auto* number = std::get_if<std::int64_t>(&Value)) return *number;
  if (const auto* text = std::get_if<std::string>(&Value)) {
    std::int64_t result = 0;
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), result);
    if (error == std::errc{} && end == text->data() + text->size()) return result;
  }
  return 0;
}

std::string TTaskMessage::AsString() const {
  if (const auto* number = std::get_if<std::int64_t>(&Value)) return std::to_string(*number);
  if (const auto* text = std::get_if<std::string>(&Value)) return *text;
  return {};
}

TTaskMonitor::TTaskMonitor(IDispatcher& dispatcher, TMessageHandler onMessage,
                           TTerminatedHandler onTerminated)
    : FDispatcher(dispatcher), FState(std::make_shared<TState>()) {
  FState->OnMessage = std::move(onMessage);
  FState->OnTerminated = std::move(onTerminated);
}

TTaskMonitor::~TTaskMonitor() {
  FState->Detached = true;
}

namespace {
std::atomic<std::uint64_t> gNextUniqueID{1};
}  // namespace

TTask::TTask(TBody body, std::string name)
    : FBody(std::move(body)),
      FName(std::move(name)),
      FUniqueID(gNextUniqueID.fetch_add(1, std::memory_order_relaxed)) {}

TTaskPtr TTask::Create(TBody body, std::string name) {
  return TTaskPtr(new TTask(std::move(body), std::move(name)));
}

TTask::~TTask() {
  if (!FThread.joinable()) return;
  // The last owner may be the task's own thread, which cannot join itself.
  if (FThread.get_id() == std::this_thread::get_id()) {
    FThread.detach();
  } else {
    FThread.join();
  }
}

TTask& TTask::MonitorWith(TTaskMonitor& monitor) {
  FDispatcher = &monitor.FDispatcher;
  FMonitor = monitor.FState;
  return *this;
}

TTask& TTask::SetParameter(const std::string& name, std::any value) {
  FParams[name] = std::move(value);
  return *this;
}

std::any* TTask::Param(const std::string& name) {
  const auto found = FParams.find(name);
  return found == FParams.end() ? nullptr : &found->second;
}

void TTask::Run() {
  auto self = shared_from_this();
  FThread = std::thread([self] { self->ThreadMain(); });
}

void TTask::Send(std::uint16_t msgID, TMessageValue value) {
  if (FDispatcher == nullptr) return;
  // Workers may send a message per group found, thousands a second: one queued delivery takes
  // all that came meanwhile, so the dispatcher's queue and lock see one call per burst.
  {
    std::lock_guard lock(FOutboxLock);
    FOutbox.push_back(TTaskMessage{msgID, std::move(value)});
    if (FOutboxPosted) return;
    FOutboxPosted = true;
  }
  try {
    FDispatcher->Post(
        [state = FMonitor, task = shared_from_this()] { task->DeliverOutbox(state); });
  } catch (...) {
    std::lock_guard lock(FOutboxLock);
    FOutboxPosted = false;  // the next message tries again
    throw;
  }
}

void TTask::DeliverOutbox(const std::shared_ptr<TTaskMonitor::TState>& state) {
  std::vector<TTaskMessage> batch;
  {
    std::lock_guard lock(FOutboxLock);
    batch.swap(FOutbox);
    FOutboxPosted = false;
  }
  const TTaskPtr self = shared_from_this();
  for (const TTaskMessage& message : batch) {
    if (!state->Detached && state->OnMessage) state->OnMessage(self, message);
  }
}

void TTask::ThreadMain() {
  try {
    FBody(*this);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "task %s ended by an error: %s\n", FName.c_str(), error.what());
  } catch (...) {
    std::fprintf(stderr, "task %s ended by an unknown error\n", FName.c_str());
  }
  // Parameters belong to the body; release them before the end is reported.
  FParams.clear();
  if (FDispatcher != nullptr) {
    // Posting allocates; out of memory here must not terminate the program from this thread.
    // The end then goes unreported, but WaitFor and Finished still see it.
    try {
      FDispatcher->PostPromptly([state = FMonitor, task = shared_from_this()] {
        if (!state->Detached && state->OnTerminated) state->OnTerminated(task);
      });
    } catch (const std::exception& error) {
      std::fprintf(stderr, "task %s: its end cannot be reported: %s\n", FName.c_str(),
                   error.what());
    }
  }
  {
    std::lock_guard lock(FFinishLock);
    FFinished.store(true, std::memory_order_release);
  }
  FFinishedChanged.notify_all();
}

bool TTask::WaitFor(std::chrono::milliseconds timeout) {
  std::unique_lock lock(FFinishLock);
  return FFinishedChanged.wait_for(lock, timeout, [this] { return Finished(); });
}

}  // namespace brindle
