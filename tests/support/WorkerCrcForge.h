#pragma once
// Test helpers around CRC-32: a slow bitwise reference implementation, and a forger that
// appends four bytes to any data so that its CRC-32 becomes a chosen value (CRC-32 is affine
// over GF(2), so the four bytes come out of a 32x32 linear system).

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace brindle::test {

inline std::uint32_t ReferenceCrc32(std::string_view data, std::uint32_t crc = 0) {
  crc = ~crc;
  for (unsigned char byte : data) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320U & (0U - (crc & 1U)));
  }
  return ~crc;
}

// data followed by four bytes chosen so that ReferenceCrc32 of the result is target.
inline std::string ForgeCrc32(std::string_view data, std::uint32_t target) {
  auto withSuffix = [&](std::uint32_t suffix) {
    std::string out(data);
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((suffix >> (8 * i)) & 0xFF));
    return out;
  };
  const std::uint32_t base = ReferenceCrc32(withSuffix(0));
  // Column i: the change of the CRC caused by suffix bit i.
  std::array<std::uint32_t, 32> columns{};
  for (int i = 0; i < 32; ++i) columns[i] = ReferenceCrc32(withSuffix(1U << i)) ^ base;
  // Solve sum(x_i * columns[i]) = target ^ base by elimination on (column, bit-of-x) pairs.
  std::array<std::uint32_t, 32> rows = columns;
  std::array<std::uint32_t, 32> tags{};
  for (int i = 0; i < 32; ++i) tags[i] = 1U << i;
  std::uint32_t want = target ^ base;
  std::uint32_t solution = 0;
  for (int bit = 31, used = 0; bit >= 0; --bit) {
    int pivot = -1;
    for (int r = used; r < 32; ++r) {
      if ((rows[r] >> bit) & 1U) {
        pivot = r;
        break;
      }
    }
    if (pivot < 0) continue;
    std::swap(rows[pivot], rows[used]);
    std::swap(tags[pivot], tags[used]);
    for (int r = 0; r < 32; ++r) {
      if (r != used && ((rows[r] >> bit) & 1U)) {
        rows[r] ^= rows[used];
        tags[r] ^= tags[used];
      }
    }
    if ((want >> bit) & 1U) {
      want ^= rows[used];
      solution ^= tags[used];
    }
    ++used;
  }
  return withSuffix(solution);
}

}  // namespace brindle::test
