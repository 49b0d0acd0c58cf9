/*
 * Counts skipped items by kind and keeps a sample of example records per kind, all behind one
 * mutex so worker threads can add while another thread reads. Root skips keep every example; other
 * kinds stop sampling at kMaxSkipExamples while their counts keep rising.
 */
#include "common/SkipTally.h"

#include <utility>

namespace brindle {
namespace {

std::size_t IndexOf(TSkipKind kind) {
  return static_cast<std::size_t>(kind);
}

// Roots are few and each one matters to the user; every other kind keeps a sample.
bool HasRoom(TSkipKind kind, std::size_t kept) {
  return kind == TSkipKind::skRoot || kept < kMaxSkipExamples;
}

}  // namespace

TSkipTally::TSkipTally(const TSkipTally& other) {
  const std::lock_guard guard(other.FLock);
  FCounts = other.FCounts;
  FExamples = other.FExamples;
}

TSkipTally& TSkipTally::operator=(const TSkipTally& other) {
  if (this == &other) return *this;
  // Snapshots the source under its lock, then takes this lock, so two tallies assigned to each
  // other from two threads never wait on each other.
  std::array<std::int64_t, kSkipKindCount> counts;
  std::array<std::vector<TSkip>, kSkipKindCount> examples;
  {
    const std::lock_guard guard(other.FLock);
    counts = other.FCounts;
    examples = other.FExamples;
  }
  const std::lock_guard guard(FLock);
  FCounts = counts;
  FExamples = std::move(examples);
  return *this;
}

void TSkipTally::Add(TSkipKind kind, std::string path, std::string reason) {
  const std::lock_guard guard(FLock);
  const std::size_t index = IndexOf(kind);
  ++FCounts[index];
  if (HasRoom(kind, FExamples[index].size()))
    FExamples[index].push_back({kind, std::move(path), std::move(reason)});
}

void TSkipTally::AddCount(TSkipKind kind, std::int64_t n) {
  const std::lock_guard guard(FLock);
  FCounts[IndexOf(kind)] += n;
}

void TSkipTally::Merge(const TSkipTally& other) {
  // Merging into itself would double every count, so it does nothing.
  if (this == &other) return;
  // Snapshot by the copy constructor, holding one lock at a time as assignment does.
  const TSkipTally copy(other);
  const std::lock_guard guard(FLock);
  for (std::size_t index = 0; index < kSkipKindCount; ++index) {
    FCounts[index] += copy.FCounts[index];
    for (const TSkip& skip : copy.FExamples[index]) {
      // Stops taking examples once this kind's sample is full, while its count is still added in
      // full: with a limit of 5, 3 kept plus 10 incoming keeps 2 more.
      if (!HasRoom(skip.Kind, FExamples[index].size())) break;
      FExamples[index].push_back(skip);
    }
  }
}

void TSkipTally::Clear() {
  const std::lock_guard guard(FLock);
  FCounts = {};
  for (auto& examples : FExamples) examples.clear();
}

std::int64_t TSkipTally::Count(TSkipKind kind) const {
  const std::lock_guard guard(FLock);
  return FCounts[IndexOf(kind)];
}

std::int64_t TSkipTally::Total() const {
  const std::lock_guard guard(FLock);
  std::int64_t total = 0;
  for (const std::int64_t count : FCounts) total += count;
  return total;
}

std::vector<TSkip> TSkipTally::Examples(TSkipKind kind) const {
  const std::lock_guard guard(FLock);
  return FExamples[IndexOf(kind)];
}

const char* SkipKindName(TSkipKind kind) {
  switch (kind) {
    case TSkipKind::skRoot:
      return "root";
    case TSkipKind::skFolder:
      return "folder";
    case TSkipKind::skDamagedRecord:
      return "damaged record";
    case TSkipKind::skVanished:
      return "vanished";
    case TSkipKind::skChanged:
      return "changed";
    case TSkipKind::skUnreadable:
      return "unreadable";
  }
  // Reached only by a value outside the named kinds, such as one cast from an integer.
  return "";
}

}  // namespace brindle
