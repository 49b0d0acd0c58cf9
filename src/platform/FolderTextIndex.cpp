#include "platform/FolderTextIndex.h"

#include <algorithm>
#include <cstring>

namespace brindle {
namespace {

constexpr std::size_t kKeyHeader = 2 * sizeof(std::uint32_t);  // length, value
// Lookups whose memory is fetched together by FindMany.
constexpr std::size_t kBatch = 16;

}  // namespace

std::uint64_t TFolderTextIndex::HashOf(std::string_view text) {
  // Eight bytes at a time, each mixed by a multiplication: paths are tens of bytes, and the
  // table only needs the bits spread, not a hash that withstands chosen keys.
  std::uint64_t hash = 0x9E3779B97F4A7C15ULL ^ text.size();
  std::size_t at = 0;
  for (; at + 8 <= text.size(); at += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, text.data() + at, 8);
    hash = (hash ^ word) * 0xBF58476D1CE4E5B9ULL;
    hash ^= hash >> 31;
  }
  std::uint64_t tail = 0;
  std::memcpy(&tail, text.data() + at, text.size() - at);
  // The final mix of MurmurHash3: every bit of the input reaches the low bits the table uses.
  hash ^= tail;
  hash ^= hash >> 33;
  hash *= 0xFF51AFD7ED558CCDULL;
  hash ^= hash >> 33;
  hash *= 0xC4CEB9FE1A85EC53ULL;
  return hash ^ (hash >> 33);
}

bool TFolderTextIndex::Holds(std::uint32_t key, std::string_view text) const {
  std::uint32_t length = 0;
  std::memcpy(&length, FKeys.data() + key, sizeof length);
  return length == text.size() &&
         std::memcmp(FKeys.data() + key + kKeyHeader, text.data(), text.size()) == 0;
}

std::uint32_t TFolderTextIndex::ValueAt(std::uint32_t key) const {
  std::uint32_t value = 0;
  std::memcpy(&value, FKeys.data() + key + sizeof(std::uint32_t), sizeof value);
  return value;
}

std::uint32_t TFolderTextIndex::ProbeFrom(std::size_t at, std::uint32_t tag,
                                          std::string_view text) const {
  const std::size_t mask = FSlots.size() - 1;
  for (;; at = (at + 1) & mask) {
    const TSlot& slot = FSlots[at];
    if (slot.Key == kNone) return kNone;
    if (slot.Tag == tag && Holds(slot.Key, text)) return ValueAt(slot.Key);
  }
}

std::uint32_t TFolderTextIndex::Find(std::string_view text) const {
  if (FSlots.empty()) return kNone;
  const std::uint64_t hash = HashOf(text);
  return ProbeFrom(hash & (FSlots.size() - 1), static_cast<std::uint32_t>(hash >> 32), text);
}

void TFolderTextIndex::FindMany(std::span<const std::string_view> texts,
                                std::span<std::uint32_t> values) const {
  if (FSlots.empty()) {
    std::fill(values.begin(), values.end(), kNone);
    return;
  }
  const std::size_t mask = FSlots.size() - 1;
  std::uint64_t hashes[kBatch];
  std::size_t first[kBatch];  // the slot whose tag matched first, or the empty slot that ends
  for (std::size_t start = 0; start < texts.size(); start += kBatch) {
    const std::size_t count = std::min(kBatch, texts.size() - start);
    // The slots of every lookup are asked for first, then the texts they point to, so that
    // the processor waits for all of them at once instead of one after the other.
    for (std::size_t i = 0; i < count; ++i) {
      hashes[i] = HashOf(texts[start + i]);
      __builtin_prefetch(&FSlots[hashes[i] & mask]);
    }
    for (std::size_t i = 0; i < count; ++i) {
      const auto tag = static_cast<std::uint32_t>(hashes[i] >> 32);
      std::size_t at = hashes[i] & mask;
      while (FSlots[at].Key != kNone && FSlots[at].Tag != tag) at = (at + 1) & mask;
      first[i] = at;
      if (FSlots[at].Key != kNone) __builtin_prefetch(FKeys.data() + FSlots[at].Key);
    }
    for (std::size_t i = 0; i < count; ++i) {
      const TSlot& slot = FSlots[first[i]];
      const std::string_view text = texts[start + i];
      if (slot.Key == kNone) {
        values[start + i] = kNone;
      } else if (Holds(slot.Key, text)) {
        values[start + i] = ValueAt(slot.Key);
      } else {
        values[start + i] =
            ProbeFrom((first[i] + 1) & mask, static_cast<std::uint32_t>(hashes[i] >> 32), text);
      }
    }
  }
}

void TFolderTextIndex::Insert(std::string_view text, std::uint32_t value) {
  // At most 40 % full, so that a probe ends soon.
  if ((FCount + 1) * 5 > FSlots.size() * 2) Grow();
  const std::uint64_t hash = HashOf(text);
  const std::size_t mask = FSlots.size() - 1;
  std::size_t at = hash & mask;
  while (FSlots[at].Key != kNone) at = (at + 1) & mask;
  FSlots[at] =
      TSlot{static_cast<std::uint32_t>(hash >> 32), static_cast<std::uint32_t>(FKeys.size())};
  const auto length = static_cast<std::uint32_t>(text.size());
  FKeys.append(reinterpret_cast<const char*>(&length), sizeof length);
  FKeys.append(reinterpret_cast<const char*>(&value), sizeof value);
  FKeys.append(text);
  ++FCount;
}

void TFolderTextIndex::Grow() {
  std::vector<TSlot> old;
  old.swap(FSlots);
  FSlots.resize(old.empty() ? 1024 : old.size() * 2);
  const std::size_t mask = FSlots.size() - 1;
  for (const TSlot& slot : old) {
    if (slot.Key == kNone) continue;
    // The slot keeps the hash's high half only: the text is hashed again.
    std::uint32_t length = 0;
    std::memcpy(&length, FKeys.data() + slot.Key, sizeof length);
    const std::uint64_t hash =
        HashOf(std::string_view(FKeys.data() + slot.Key + kKeyHeader, length));
    std::size_t at = hash & mask;
    while (FSlots[at].Key != kNone) at = (at + 1) & mask;
    FSlots[at] = slot;
  }
}

}  // namespace brindle
