#pragma once
// TFolderTextIndex: a table from the text of a folder to a number, for lookups made once per
// file of a large result (TFolderPlaces, search/KeepPlanner.h). Such a table is too large for
// the processor's nearest caches, so a lookup is a wait for memory; the layout keeps those
// waits to two (one 8-byte slot of an open-addressing table, then the text, stored with its
// number), and FindMany lets the waits of several lookups overlap. Keys are compared in full:
// a hash never decides alone. The texts together stay under 4 GiB.
//
// Plain data, owned by one thread at a time.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace brindle {

class TFolderTextIndex {
 public:
  static constexpr std::uint32_t kNone = 0xFFFFFFFF;

  // The number stored for text; kNone when there is none.
  [[nodiscard]] std::uint32_t Find(std::string_view text) const;
  // values[i] = Find(texts[i]) for each i (the spans are of one size).
  void FindMany(std::span<const std::string_view> texts, std::span<std::uint32_t> values) const;
  // Stores value for text, which must not be there yet.
  void Insert(std::string_view text, std::uint32_t value);
  [[nodiscard]] std::size_t Size() const { return FCount; }

 private:
  struct TSlot {
    std::uint32_t Tag = 0;      // the hash's high half
    std::uint32_t Key = kNone;  // offset into FKeys of [length][value][bytes]; kNone: empty
  };

  [[nodiscard]] static std::uint64_t HashOf(std::string_view text);
  [[nodiscard]] bool Holds(std::uint32_t key, std::string_view text) const;
  [[nodiscard]] std::uint32_t ValueAt(std::uint32_t key) const;
  // The value of text, probing from slot at on.
  [[nodiscard]] std::uint32_t ProbeFrom(std::size_t at, std::uint32_t tag,
                                        std::string_view text) const;
  void Grow();

  std::vector<TSlot> FSlots;
  std::string FKeys;
  std::size_t FCount = 0;
};

}  // namespace brindle
