#pragma once
// TSkipTally: everything a search passed over, and why. One tally per search: the volume index
// adds roots it could not index, folders it could not read and damaged records; the compare
// workers add candidates that vanished, changed or could not be read. It reaches the front end
// with the end of the search, so that nothing is skipped in silence.
//
// Thread-safe: the search task and every compare worker add to the same tally at once. Counts
// are exact; only the first kMaxSkipExamples skips of each kind are kept with their path and
// reason, so a tree of a million unreadable files costs no more memory than a handful.

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace brindle {

enum class TSkipKind : std::uint8_t {
  skRoot,           // a root that could not be indexed at all
  skFolder,         // a folder passed over (cannot be opened or read, or a loop)
  skDamagedRecord,  // a file-table record that failed its checks
  skVanished,       // a candidate that no longer exists
  skChanged,        // a candidate that changed while it was compared
  skUnreadable      // a candidate that could not be examined or read
};
inline constexpr std::size_t kSkipKindCount = 6;
inline constexpr std::size_t kMaxSkipExamples = 20;

// One skip: the path (or root) and the reason, with the system's error text where there is one.
struct TSkip {
  TSkipKind Kind = TSkipKind::skRoot;
  std::string Path;
  std::string Reason;
};

class TSkipTally {
 public:
  TSkipTally() = default;
  TSkipTally(const TSkipTally& other);
  TSkipTally& operator=(const TSkipTally& other);

  void Add(TSkipKind kind, std::string path, std::string reason);
  // Adds n skips of one kind without examples (a damaged-record count, say).
  void AddCount(TSkipKind kind, std::int64_t n);
  // Adds everything of other (its examples while there is room).
  void Merge(const TSkipTally& other);
  void Clear();

  [[nodiscard]] std::int64_t Count(TSkipKind kind) const;
  [[nodiscard]] std::int64_t Total() const;
  // The kept examples of one kind, in the order they were added; every root skip is kept.
  [[nodiscard]] std::vector<TSkip> Examples(TSkipKind kind) const;

 private:
  mutable std::mutex FLock;
  std::array<std::int64_t, kSkipKindCount> FCounts{};
  std::array<std::vector<TSkip>, kSkipKindCount> FExamples;
};

// "root", "folder", "damaged record", "vanished", "changed", "unreadable".
[[nodiscard]] const char* SkipKindName(TSkipKind kind);

}  // namespace brindle
