#include "search/IndexQueue.h"

#include <gtest/gtest.h>

#include <vector>

namespace brindle {
namespace {

std::vector<std::size_t> Contents(const TIndexQueue& queue) {
  return std::vector<std::size_t>(queue.begin(), queue.end());
}

TEST(IndexQueueTest, FirstInFirstOutAcrossEmptying) {
  TIndexQueue queue;
  EXPECT_EQ(queue.size(), 0U);
  EXPECT_EQ(queue.begin(), queue.end());
  queue.push_back(3);
  queue.push_back(1);
  queue.push_back(4);
  queue.pop_front();
  // What was popped is no longer seen, neither by front nor by the iteration.
  EXPECT_EQ(queue.front(), 1U);
  EXPECT_EQ(queue.size(), 2U);
  EXPECT_EQ(Contents(queue), (std::vector<std::size_t>{1, 4}));
  queue.push_back(1);
  EXPECT_EQ(Contents(queue), (std::vector<std::size_t>{1, 4, 1}));
  queue.pop_front();
  queue.pop_front();
  queue.pop_front();
  EXPECT_EQ(queue.size(), 0U);
  EXPECT_EQ(queue.begin(), queue.end());
  // Emptied, it starts over: nothing of before comes back.
  queue.push_back(5);
  queue.push_back(9);
  EXPECT_EQ(queue.front(), 5U);
  EXPECT_EQ(Contents(queue), (std::vector<std::size_t>{5, 9}));
}

TEST(IndexQueueTest, KeepsOrderThroughManyPushesAndPops) {
  // A queue that never empties, as the held contents of a long set: always the oldest out.
  TIndexQueue queue;
  std::size_t next = 0;
  std::size_t expected = 0;
  for (int round = 0; round < 1000; ++round) {
    queue.push_back(next++);
    queue.push_back(next++);
    ASSERT_EQ(queue.front(), expected);
    queue.pop_front();
    ++expected;
  }
  ASSERT_EQ(queue.size(), 1000U);
  std::size_t seen = expected;
  for (std::size_t index : queue) EXPECT_EQ(index, seen++);
}

}  // namespace
}  // namespace brindle
