#include "search/Grouping.h"

#include <algorithm>
#include <optional>

#include "search/ChecksumCache.h"
#include "search/ReadGate.h"

namespace brindle {
namespace {

// How often the long passes look at the cancellation token.
constexpr std::size_t kCheckEvery = 1024;
// Groups of files from this size on are compared within the shared read gate.
constexpr std::int64_t kGatedFileBytes = std::int64_t{1} << 20;

char UpperAscii(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - ('a' - 'A')) : c;
}

// Key stores for TKeyClassifier: the keys of the classes found so far, with their hash.
struct TSizeKeys {
  using TKey = std::int64_t;
  std::vector<std::int64_t> Keys;

  static std::uint64_t Hash(std::int64_t size) { return static_cast<std::uint64_t>(size); }
  void Reserve(std::size_t count) { Keys.reserve(count); }
  void Add(std::int64_t size) { Keys.push_back(size); }
  [[nodiscard]] bool Equal(std::uint32_t known, std::int64_t size) const {
    return Keys[known] == size;
  }
};

// Names are copied, already folded, into one arena: comparing a name with its class then reads
// a compact buffer instead of the first member's path somewhere in the heap.
struct TNameKeys {
  using TKey = std::string_view;
  std::string Arena;
  std::vector<std::pair<std::uint64_t, std::uint32_t>> Spans;  // offset, length

  static std::uint64_t Hash(std::string_view name) {
    std::uint64_t hash = 14695981039346656037ULL;  // FNV-1a over the folded bytes
    for (char c : name) {
      hash ^= static_cast<unsigned char>(UpperAscii(c));
      hash *= 1099511628211ULL;
    }
    return hash;
  }
  void Reserve(std::size_t count) { Spans.reserve(count); }
  void Add(std::string_view name) {
    Spans.emplace_back(Arena.size(), static_cast<std::uint32_t>(name.size()));
    for (char c : name) Arena.push_back(UpperAscii(c));
  }
  [[nodiscard]] bool Equal(std::uint32_t known, std::string_view name) const {
    const auto [offset, length] = Spans[known];
    if (length != name.size()) return false;
    const char* folded = Arena.data() + offset;
    for (std::size_t i = 0; i < name.size(); ++i) {
      if (folded[i] != UpperAscii(name[i])) return false;
    }
    return true;
  }
};

std::uint64_t MixBits(std::uint64_t value) {
  // splitmix64's finaliser: spreads nearby sizes over the whole table.
  value ^= value >> 30;
  value *= 0xBF58476D1CE4E5B9ULL;
  value ^= value >> 27;
  value *= 0x94D049BB133111EBULL;
  value ^= value >> 31;
  return value;
}

// Gives each distinct key a class number, in the order of first appearance. An open-addressing
// table over flat arrays: a million keys cost a million probes and no allocation per key.
template <typename TKeys>
class TKeyClassifier {
 public:
  explicit TKeyClassifier(std::size_t expected) {
    std::size_t capacity = 16;
    while (capacity < expected * 2) capacity *= 2;
    FSlots.assign(capacity, 0);
    FMask = capacity - 1;
    FKeys.Reserve(expected);
    FHashes.reserve(expected);
  }

  [[nodiscard]] static std::uint64_t HashOf(const typename TKeys::TKey& key) {
    return MixBits(TKeys::Hash(key));
  }
  // Starts loading the table slot of a hash that Classify will look up soon.
  void Prefetch(std::uint64_t hash) const {
    __builtin_prefetch(&FSlots[static_cast<std::size_t>(hash) & FMask]);
  }

  // hash must be HashOf(key).
  std::uint32_t Classify(const typename TKeys::TKey& key, std::uint64_t hash) {
    std::size_t slot = static_cast<std::size_t>(hash) & FMask;
    while (FSlots[slot] != 0) {
      const std::uint32_t known = FSlots[slot] - 1;
      if (FHashes[known] == hash && FKeys.Equal(known, key)) return known;
      slot = (slot + 1) & FMask;
    }
    const auto added = static_cast<std::uint32_t>(FHashes.size());
    FKeys.Add(key);
    FHashes.push_back(hash);
    FSlots[slot] = added + 1;
    return added;
  }

 private:
  std::vector<std::uint32_t> FSlots;  // class number + 1; 0 = empty
  std::size_t FMask = 0;
  TKeys FKeys;
  std::vector<std::uint64_t> FHashes;
};

// Sorts records into groups by a key in one pass: each record gets the class of the first
// record with an equal key, and classes of two or more records become groups in the order of
// their first record. This gives exactly the groups of taking the first record and scanning
// all the others for it, in linear time. Records in no group stay in records (the others are
// moved out). Returns nothing, and leaves records as they were, on a cancel.
template <typename TKeys, typename TKeyOf>
std::vector<TCandidates> SplitByKey(TCandidates& records, const TCancellationToken& token,
                                    TKeyOf keyOf, bool& cancelled) {
  constexpr std::uint32_t kAlone = UINT32_MAX;
  cancelled = false;
  std::vector<std::uint32_t> classOf(records.size(), kAlone);
  std::vector<std::uint32_t> classSize;
  {
    TKeyClassifier<TKeys> classifier(records.size());
    // Blocks of records: hashing a whole block first lets the table slots of the block load
    // while the keys are classified, instead of one cache miss after the other.
    constexpr std::size_t kBlock = 32;
    using TKey = typename TKeys::TKey;
    std::optional<TKey> keys[kBlock];
    std::uint64_t hashes[kBlock] = {};
    for (std::size_t start = 0; start < records.size(); start += kBlock) {
      if (start % kCheckEvery == 0 && token.IsSignalled()) {
        cancelled = true;
        return {};
      }
      const std::size_t end = std::min(records.size(), start + kBlock);
      for (std::size_t i = start; i < end; ++i) {
        keys[i - start] = keyOf(*records[i]);
        if (!keys[i - start]) continue;
        hashes[i - start] = classifier.HashOf(*keys[i - start]);
        classifier.Prefetch(hashes[i - start]);
      }
      for (std::size_t i = start; i < end; ++i) {
        if (!keys[i - start]) continue;
        const std::uint32_t found = classifier.Classify(*keys[i - start], hashes[i - start]);
        if (found == classSize.size()) classSize.push_back(0);
        classOf[i] = found;
        ++classSize[found];
      }
    }
  }
  // Classes of two or more become groups, numbered in the order of their first record.
  std::vector<std::uint32_t> groupOfClass(classSize.size(), kAlone);
  std::uint32_t groupCount = 0;
  for (std::size_t c = 0; c < classSize.size(); ++c) {
    if (classSize[c] >= 2) groupOfClass[c] = groupCount++;
  }
  std::vector<TCandidates> groups(groupCount);
  for (std::size_t c = 0; c < classSize.size(); ++c) {
    if (groupOfClass[c] != kAlone) groups[groupOfClass[c]].reserve(classSize[c]);
  }
  std::size_t kept = 0;
  for (std::size_t i = 0; i < records.size(); ++i) {
    const std::uint32_t group = classOf[i] == kAlone ? kAlone : groupOfClass[classOf[i]];
    if (group == kAlone) {
      records[kept++] = std::move(records[i]);
    } else {
      groups[group].push_back(std::move(records[i]));
    }
  }
  records.resize(kept);
  return groups;
}

std::vector<TCandidates> SplitByName(TCandidates& records, const TCancellationToken& token,
                                     bool& cancelled) {
  return SplitByKey<TNameKeys>(
      records, token,
      [](const TFileProperties& record) -> std::optional<std::string_view> {
        return FileNameOf(record.FilePath);
      },
      cancelled);
}

std::vector<TCandidates> SplitBySize(TCandidates& records, const TCancellationToken& token,
                                     bool& cancelled) {
  return SplitByKey<TSizeKeys>(
      records, token,
      [](const TFileProperties& record) -> std::optional<std::int64_t> {
        if (record.FileSize < 0) return std::nullopt;  // size unknown: matches nothing
        return record.FileSize;
      },
      cancelled);
}

// Stores freshly formed groups under new numbers, checking the token before each. A first
// grouping compares no content, so none of these groups is proven.
void StoreNewGroups(std::vector<TCandidates>& groups, TCandidates& candidates,
                    TGroupingState& state, const TCancellationToken& token,
                    const TCountGroup& countGroup) {
  state.Groups.reserve(state.Groups.size() + groups.size());
  for (std::size_t g = 0; g < groups.size(); ++g) {
    if (token.IsSignalled()) {
      // Not grouped after all: back to the candidates, released with them.
      for (; g < groups.size(); ++g) {
        for (auto& record : groups[g]) candidates.push_back(std::move(record));
      }
      return;
    }
    state.Groups.emplace(state.TakeGroupNumber(), TDuplicateGroup{std::move(groups[g]), false});
    if (countGroup) countGroup();
  }
}

// The first part keeps number, the others take new numbers; no part removes the number.
void ReplaceGroup(std::int32_t number, std::vector<TCandidates>& parts, bool proven,
                  TGroupingState& state, const TCountGroup& countGroup) {
  if (parts.empty()) {
    state.Groups.erase(number);
    return;
  }
  for (std::size_t p = 0; p < parts.size(); ++p) {
    const std::int32_t target = p == 0 ? number : state.TakeGroupNumber();
    state.Groups[target] = TDuplicateGroup{std::move(parts[p]), proven};
    if (countGroup) countGroup();
  }
}

std::vector<std::int32_t> SortedNumbers(const TDuplicateGroupMap& groups) {
  std::vector<std::int32_t> numbers;
  numbers.reserve(groups.size());
  for (const auto& entry : groups) numbers.push_back(entry.first);
  std::sort(numbers.begin(), numbers.end());
  return numbers;
}

}  // namespace

std::string_view FileNameOf(std::string_view path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool SameFileName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (UpperAscii(a[i]) != UpperAscii(b[i])) return false;
  }
  return true;
}

void GroupByFileName(TCandidates& candidates, TGroupingState& state,
                     const TCancellationToken& token, const TCountGroup& countGroup) {
  bool cancelled = false;
  std::vector<TCandidates> groups = SplitByName(candidates, token, cancelled);
  if (cancelled) return;
  StoreNewGroups(groups, candidates, state, token, countGroup);
}

void GroupByFileSize(TCandidates& candidates, TGroupingState& state,
                     const TCancellationToken& token, const TCountGroup& countGroup) {
  bool cancelled = false;
  std::vector<TCandidates> groups = SplitBySize(candidates, token, cancelled);
  if (cancelled) return;
  StoreNewGroups(groups, candidates, state, token, countGroup);
}

void RefineByContent(TGroupingState& state, const TCancellationToken& token,
                     const TCountGroup& countGroup, const TContentCompareOptions& options) {
  // The files of one worker lie below one root: looking them up from there walks fewer folders.
  TFolderCache folders;
  for (const std::int32_t number : SortedNumbers(state.Groups)) {
    if (token.IsSignalled()) return;
    TCandidates members = std::move(state.Groups[number].Files);
    std::vector<TContentFile> files;
    files.reserve(members.size());
    for (const auto& record : members) {
      files.push_back(TContentFile{record->FilePath, record->FileIdentity});
    }
    // Large files are compared through views of the page cache, many megabytes each: ten
    // workers taking turns on two cores would each keep theirs mapped and push each other's
    // bytes out of the caches, so only as many compare them at once as there are cores. Small
    // files pass freely: their reads are short, and waiting on the disk when the cache is cold
    // goes faster with more of them asked for at once. Nothing inside waits for another
    // worker, so the gate cannot deadlock.
    std::optional<TReadGatePass> pass;
    if (members.front()->FileSize >= kGatedFileBytes) pass.emplace(TReadGate::Shared());
    const std::vector<TContentClass> classes =
        SplitByContentCached(files, token, options, state.Skips, &folders);
    pass.reset();
    std::vector<TCandidates> parts;
    parts.reserve(classes.size());
    for (const TContentClass& found : classes) {
      TCandidates& part = parts.emplace_back();
      for (std::size_t index : found.Members) {
        members[index]->FileCheckValue = static_cast<std::int64_t>(found.Checksum);
        part.push_back(std::move(members[index]));
      }
    }
    // Members in no part are released with members here. Every part was read and compared
    // byte for byte to its end: proven.
    ReplaceGroup(number, parts, true, state, countGroup);
  }
}

void RefineByFileName(TGroupingState& state, const TCancellationToken& token,
                      const TCountGroup& countGroup) {
  for (const std::int32_t number : SortedNumbers(state.Groups)) {
    if (token.IsSignalled()) return;
    TDuplicateGroup group = std::move(state.Groups[number]);
    bool cancelled = false;
    std::vector<TCandidates> parts = SplitByName(group.Files, token, cancelled);
    // Splitting by name keeps what was proven of the whole group for each part.
    ReplaceGroup(number, parts, group.ContentProven, state, countGroup);
  }
}

}  // namespace brindle
