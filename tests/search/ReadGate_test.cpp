/*
 * Checks TReadGate under contention. For one, two and three slots, eight threads each hold a
 * TReadGatePass 200 times, and a shared counter keeps the highest number inside at once. That peak
 * must never exceed the slot count, and every pass must complete.
 */
#include "search/ReadGate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace brindle {
namespace {

TEST(ReadGateTest, NeverMoreInsideThanSlotsAndEveryoneGetsThrough) {
  for (const std::size_t slots : {std::size_t{1}, std::size_t{2}, std::size_t{3}}) {
    SCOPED_TRACE(slots);
    TReadGate gate(slots);
    std::atomic<int> inside{0};
    std::atomic<int> most{0};
    std::atomic<int> passed{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
      threads.emplace_back([&] {
        for (int round = 0; round < 200; ++round) {
          const TReadGatePass pass(gate);
          const int now = inside.fetch_add(1) + 1;
          int seen = most.load();
          // Raises most to now unless a higher value is already stored. A failed exchange reloads
          // seen and tries again.
          while (now > seen && !most.compare_exchange_weak(seen, now)) {
          }
          std::this_thread::yield();
          inside.fetch_sub(1);
          passed.fetch_add(1);
        }
      });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(passed.load(), 8 * 200);
    EXPECT_LE(most.load(), static_cast<int>(slots));
    EXPECT_GE(most.load(), 1);
  }
  // No slots asked for still lets one through.
  TReadGate none(0);
  const TReadGatePass pass(none);
}

}  // namespace
}  // namespace brindle
