#pragma once
// TCrcIndex: the distinct contents of a set of files by their CRC-32, so that a piece with
// many contents to match is compared byte for byte only with those of its own CRC. An
// open-addressed table of (CRC, index) pairs, equal CRCs side by side, with no allocation per
// entry; entries are never removed. One thread; nothing throws but allocation.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace brindle {

// Up to this many distinct contents, a piece is matched by memcmp against each; beyond it, by
// its CRC first (through a TCrcIndex), so many different files cost no quadratic comparison.
inline constexpr std::size_t kLinearVariants = 8;

class TCrcIndex {
 public:
  // Room for expected entries is made at the first Add.
  explicit TCrcIndex(std::size_t expected = 0) : FExpected(expected) {}

  // index must be below 2^32 - 1.
  void Add(std::uint32_t crc, std::size_t index) {
    if ((FCount + 1) * 2 > FSlots.size()) Resize(std::max(FSlots.size(), FExpected) * 2);
    Put(crc, index);
    ++FCount;
  }
  // Calls found(index) for each entry with crc, in no set order, until it returns true.
  template <class TFound>
  void ForEach(std::uint32_t crc, TFound&& found) const {
    if (FSlots.empty()) return;
    for (std::size_t slot = crc & FMask; FSlots[slot].Index != 0; slot = (slot + 1) & FMask) {
      if (FSlots[slot].Crc == crc && found(FSlots[slot].Index - 1)) return;
    }
  }

 private:
  struct TSlot {
    std::uint32_t Crc = 0;
    std::uint32_t Index = 0;  // one past the index; 0: empty (a set has fewer than 2^32 files)
  };
  void Put(std::uint32_t crc, std::size_t index) {
    std::size_t slot = crc & FMask;
    while (FSlots[slot].Index != 0) slot = (slot + 1) & FMask;
    FSlots[slot] = TSlot{crc, static_cast<std::uint32_t>(index + 1)};
  }
  // Moves every entry to a table of at least wanted slots (a power of two, 16 or more).
  void Resize(std::size_t wanted);

  std::size_t FExpected;
  std::vector<TSlot> FSlots;
  std::size_t FMask = 0;
  std::size_t FCount = 0;
};

}  // namespace brindle
