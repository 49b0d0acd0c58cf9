/*
 * Grows the CRC table by rehashing every stored entry into a larger table.
 */
#include "search/CrcIndex.h"

#include <utility>

namespace brindle {

void TCrcIndex::Resize(std::size_t wanted) {
  std::size_t capacity = 16;
  while (capacity < wanted) capacity *= 2;
  const std::vector<TSlot> old = std::exchange(FSlots, std::vector<TSlot>(capacity));
  // Put probes with FMask, so it must match the new size first.
  FMask = capacity - 1;
  for (const TSlot& entry : old) {
    if (entry.Index != 0) Put(entry.Crc, entry.Index - 1);
  }
}

}  // namespace brindle
