#include "search/BufferPool.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

namespace brindle {
namespace {

TEST(BufferPoolTest, ReusesWhatWasGivenBackBeforeTakingMore) {
  TBufferCache cache;
  TBufferPool pool(5000, cache);
  EXPECT_EQ(pool.Size(), 5000U);
  char* first = pool.Take();
  char* second = pool.Take();
  EXPECT_NE(first, second);
  // Each buffer holds Size() bytes of its own (AddressSanitizer checks the bounds).
  std::memset(first, 1, pool.Size());
  std::memset(second, 2, pool.Size());
  EXPECT_EQ(first[pool.Size() - 1], 1);
  pool.Give(first);
  pool.Give(second);
  EXPECT_EQ(pool.Take(), second);
  EXPECT_EQ(pool.Take(), first);
  // Nothing went to the cache while the pool is in use.
  EXPECT_EQ(cache.Bytes(), 0U);
}

TEST(BufferPoolTest, ReleaseHandsEveryBufferToTheCacheForTheNextPool) {
  TBufferCache cache;
  std::set<char*> taken;
  {
    TBufferPool pool(4096, cache);
    for (int i = 0; i < 3; ++i) taken.insert(pool.Take());
    pool.Give(*taken.begin());  // given back or still out: all go at Release
    pool.Release();
    EXPECT_EQ(cache.Bytes(), 3 * 4096U);
    // Used again after Release, it draws on the cache.
    EXPECT_EQ(taken.count(pool.Take()), 1U);
    EXPECT_EQ(cache.Bytes(), 2 * 4096U);
  }
  // Its end released that one too; a pool of a size with the same rounding takes them all.
  EXPECT_EQ(cache.Bytes(), 3 * 4096U);
  TBufferPool next(4000, cache);
  std::set<char*> again;
  for (int i = 0; i < 3; ++i) again.insert(next.Take());
  EXPECT_EQ(again, taken);
  EXPECT_EQ(cache.Bytes(), 0U);
}

TEST(BufferPoolTest, BuffersBeyondTheCacheAreFreedAtRelease) {
  TBufferCache cache;
  TBufferPool pool(TBufferCache::kCachedBytes + 1, cache);
  std::vector<char*> taken{pool.Take(), pool.Take()};
  std::memset(taken[1], 0, pool.Size());
  pool.Release();
  EXPECT_EQ(cache.Bytes(), 0U);  // and LeakSanitizer finds nothing left
}

}  // namespace
}  // namespace brindle
