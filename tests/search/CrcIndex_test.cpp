#include "search/CrcIndex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace brindle {
namespace {

// Every index the index gives for crc, sorted (the order of equal CRCs is not promised).
std::vector<std::size_t> Found(const TCrcIndex& index, std::uint32_t crc) {
  std::vector<std::size_t> found;
  index.ForEach(crc, [&](std::size_t i) {
    found.push_back(i);
    return false;
  });
  std::sort(found.begin(), found.end());
  return found;
}

TEST(CrcIndexTest, FindsExactlyTheEntriesOfACrc) {
  // CRCs chosen to land in the same slots: equal low bits, and the last slot of the first
  // table (16 slots), whose run wraps around to slot 0.
  struct TCase {
    const char* name;
    std::vector<std::uint32_t> added;  // entry i has CRC added[i]
  };
  const TCase cases[] = {
      {"one entry, index 0", {7}},
      {"equal CRCs", {7, 7, 7}},
      {"same slot, other CRCs", {0x05, 0x10000005, 0x05, 0xFFFF0005}},
      {"run wraps past the last slot", {0x0F, 0x1F, 0x2F, 0x00, 0x0F}},
      {"CRC 0 and the largest CRC", {0, 0xFFFFFFFF, 0, 0xFFFFFFFF}},
  };
  for (const TCase& row : cases) {
    for (const std::size_t expected : {std::size_t{0}, std::size_t{1}, std::size_t{100}}) {
      SCOPED_TRACE(std::string(row.name) + ", expected " + std::to_string(expected));
      TCrcIndex index(expected);
      for (std::size_t i = 0; i < row.added.size(); ++i) index.Add(row.added[i], i);
      for (const std::uint32_t crc : row.added) {
        std::vector<std::size_t> wanted;
        for (std::size_t i = 0; i < row.added.size(); ++i) {
          if (row.added[i] == crc) wanted.push_back(i);
        }
        EXPECT_EQ(Found(index, crc), wanted) << crc;
      }
      EXPECT_TRUE(Found(index, 0x12345678).empty());
    }
  }
}

TEST(CrcIndexTest, EmptyIndexFindsNothing) {
  const TCrcIndex index(10);
  EXPECT_TRUE(Found(index, 0).empty());
  EXPECT_TRUE(Found(TCrcIndex(), 0).empty());
}

TEST(CrcIndexTest, StopsAtTheFirstEntryTheCallerTakes) {
  TCrcIndex index;
  for (std::size_t i = 0; i < 5; ++i) index.Add(42, i);
  std::vector<std::size_t> visited;
  index.ForEach(42, [&](std::size_t i) {
    visited.push_back(i);
    return visited.size() == 2;
  });
  EXPECT_EQ(visited.size(), 2U);
}

TEST(CrcIndexTest, GrowsFarBeyondWhatWasExpected) {
  // Many entries, many sharing a CRC and many sharing low bits: every one is still found
  // after the table has grown several times.
  TCrcIndex index(2);
  const std::size_t count = 5000;
  const auto crcOf = [](std::size_t i) {
    return static_cast<std::uint32_t>((i % 1000) << 12 | 0x7);
  };
  for (std::size_t i = 0; i < count; ++i) index.Add(crcOf(i), i);
  for (std::size_t i = 0; i < 1000; ++i) {
    const std::vector<std::size_t> wanted{i, i + 1000, i + 2000, i + 3000, i + 4000};
    ASSERT_EQ(Found(index, crcOf(i)), wanted) << i;
  }
}

}  // namespace
}  // namespace brindle
