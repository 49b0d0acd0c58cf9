#include "search/BufferCache.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace brindle {
namespace {

constexpr std::size_t kUnit = TBufferCache::kUnit;
constexpr std::size_t kCached = TBufferCache::kCachedBytes;

TEST(BufferCacheTest, RoundsToWholeUnits) {
  struct TCase {
    std::size_t size;
    std::size_t rounded;
  };
  const TCase cases[] = {{0, kUnit},
                         {1, kUnit},
                         {kUnit - 1, kUnit},
                         {kUnit, kUnit},
                         {kUnit + 1, 2 * kUnit},
                         {kCached, kCached},
                         {kCached + 1, kCached + kUnit}};
  for (const TCase& row : cases) {
    SCOPED_TRACE(row.size);
    EXPECT_EQ(TBufferCache::Rounded(row.size), row.rounded);
    // The whole rounded size is usable (AddressSanitizer checks the last byte).
    TBufferCache cache;
    std::unique_ptr<char[]> buffer = cache.Take(row.size);
    std::memset(buffer.get(), 0x5A, row.rounded);
  }
}

TEST(BufferCacheTest, GivesBackABufferOfTheSameRoundedSizeOnly) {
  TBufferCache cache;
  std::unique_ptr<char[]> small = cache.Take(100);
  std::unique_ptr<char[]> large = cache.Take(3 * kUnit);
  char* const smallAddress = small.get();
  char* const largeAddress = large.get();
  cache.Give(std::move(small), 100);
  cache.Give(std::move(large), 3 * kUnit);
  EXPECT_EQ(cache.Bytes(), 4 * kUnit);
  // Another size of the same rounding shares the buffer; another rounding does not (the kept
  // buffers are not freed, so a new one cannot have their address).
  std::unique_ptr<char[]> other = cache.Take(2 * kUnit);
  EXPECT_NE(other.get(), smallAddress);
  EXPECT_NE(other.get(), largeAddress);
  std::unique_ptr<char[]> again = cache.Take(kUnit);
  EXPECT_EQ(again.get(), smallAddress);
  EXPECT_EQ(cache.Bytes(), 3 * kUnit);
  EXPECT_EQ(cache.Take(3 * kUnit - 1).get(), largeAddress);
  EXPECT_EQ(cache.Bytes(), 0U);
}

TEST(BufferCacheTest, KeepsAtMostItsLimitAndLetsTheOldestGoFirst) {
  TBufferCache cache;
  const std::size_t fill = kCached / kUnit;
  std::vector<char*> given;
  for (std::size_t i = 0; i < fill + 4; ++i) {
    std::unique_ptr<char[]> buffer(new char[kUnit]);
    given.push_back(buffer.get());
    cache.Give(std::move(buffer), kUnit);
    EXPECT_EQ(cache.Bytes(), std::min(i + 1, fill) * kUnit);
  }
  // The newest are kept: the ones given last come out, first the very last.
  std::set<char*> kept;
  std::unique_ptr<char[]> last = cache.Take(kUnit);
  EXPECT_EQ(last.get(), given.back());
  kept.insert(last.release());
  for (std::size_t i = 1; i < fill; ++i) kept.insert(cache.Take(kUnit).release());
  EXPECT_EQ(kept, std::set<char*>(given.end() - static_cast<std::ptrdiff_t>(fill), given.end()));
  for (char* buffer : kept) delete[] buffer;
  EXPECT_EQ(cache.Bytes(), 0U);

  // A large buffer makes room by letting as many of the oldest go as it needs.
  for (std::size_t i = 0; i < fill; ++i)
    cache.Give(std::unique_ptr<char[]>(new char[kUnit]), kUnit);
  std::unique_ptr<char[]> half(new char[kCached / 2]);
  char* const halfAddress = half.get();
  cache.Give(std::move(half), kCached / 2);
  EXPECT_EQ(cache.Bytes(), kCached);
  // One larger than the whole cache is freed at once, and costs the others nothing.
  cache.Give(std::unique_ptr<char[]>(new char[kCached + kUnit]), kCached + 1);
  EXPECT_EQ(cache.Bytes(), kCached);
  EXPECT_EQ(cache.Take(kCached / 2).get(), halfAddress);
  EXPECT_EQ(cache.Bytes(), kCached / 2);
}

TEST(BufferCacheTest, EachThreadHasItsOwn) {
  TBufferCache* mine = &TBufferCache::ForThisThread();
  EXPECT_EQ(&TBufferCache::ForThisThread(), mine);
  TBufferCache* theirs = nullptr;
  std::thread([&] { theirs = &TBufferCache::ForThisThread(); }).join();
  EXPECT_NE(theirs, mine);
}

}  // namespace
}  // namespace brindle
