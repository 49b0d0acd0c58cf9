#include "search/ReadGate.h"

#include <algorithm>
#include <thread>

namespace brindle {

TReadGate::TReadGate(std::size_t slots) : FFree(std::max<std::size_t>(slots, 1)) {}

TReadGate& TReadGate::Shared() {
  // hardware_concurrency may not know (0): one slot is then still a working gate.
  static TReadGate gate(std::thread::hardware_concurrency());
  return gate;
}

void TReadGate::Enter() {
  std::unique_lock lock(FLock);
  FFreed.wait(lock, [this] { return FFree > 0; });
  --FFree;
}

void TReadGate::Leave() {
  {
    std::lock_guard lock(FLock);
    ++FFree;
  }
  FFreed.notify_one();
}

}  // namespace brindle
