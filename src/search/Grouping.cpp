#include "search/Grouping.h"

#include <algorithm>
#include <optional>
#include <unordered_map>

namespace brindle {
namespace {

// How often the long passes look at the cancellation token.
constexpr std::size_t kCheckEvery = 1024;

char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - ('a' - 'A')) : c; }

struct TNameHash {
  std::size_t operator()(std::string_view name) const {
    std::uint64_t hash = 14695981039346656037ULL;  // FNV-1a over the folded bytes
    for (char c : name) {
      hash ^= static_cast<unsigned char>(UpperAscii(c));
      hash *= 1099511628211ULL;
    }
    return static_cast<std::size_t>(hash);
  }
};
struct TNameEqual {
  bool operator()(std::string_view a, std::string_view b) const { return SameFileName(a, b); }
};

// Sorts records into groups by a key in one pass: each record gets the class of the first
// record with an equal key, and classes of two or more records become groups in the order of
// their first record. This gives exactly the groups of taking the first record and scanning
// all the others for it, in linear time. Records in no group stay in records (the others are
// moved out). Returns nothing, and leaves records as they were, on a cancel.
template <typename TKey, typename THash, typename TEqual, typename TKeyOf>
std::vector<TDuplicateGroup> SplitByKey(TCandidates& records, const TCancellationToken& token,
                                        TKeyOf keyOf, bool& cancelled) {
  constexpr std::uint32_t kAlone = UINT32_MAX;
  cancelled = false;
  std::vector<std::uint32_t> classOf(records.size(), kAlone);
  std::vector<std::uint32_t> classSize;
  {
    std::unordered_map<TKey, std::uint32_t, THash, TEqual> firstOfKey;
    firstOfKey.reserve(records.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
      if (i % kCheckEvery == 0 && token.IsSignalled()) {
        cancelled = true;
        return {};
      }
      std::optional<TKey> key = keyOf(*records[i]);
      if (!key) continue;
      auto [it, added] = firstOfKey.try_emplace(*key, static_cast<std::uint32_t>(classSize.size()));
      if (added) classSize.push_back(0);
      classOf[i] = it->second;
      ++classSize[it->second];
    }
  }
  // Classes of two or more become groups, numbered in the order of their first record.
  std::vector<std::uint32_t> groupOfClass(classSize.size(), kAlone);
  std::uint32_t groupCount = 0;
  for (std::size_t c = 0; c < classSize.size(); ++c) {
    if (classSize[c] >= 2) groupOfClass[c] = groupCount++;
  }
  std::vector<TDuplicateGroup> groups(groupCount);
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

std::vector<TDuplicateGroup> SplitByName(TCandidates& records, const TCancellationToken& token,
                                         bool& cancelled) {
  return SplitByKey<std::string_view, TNameHash, TNameEqual>(
      records, token,
      [](const TFileProperties& record) -> std::optional<std::string_view> {
        return FileNameOf(record.FilePath);
      },
      cancelled);
}

std::vector<TDuplicateGroup> SplitBySize(TCandidates& records, const TCancellationToken& token,
                                         bool& cancelled) {
  return SplitByKey<std::int64_t, std::hash<std::int64_t>, std::equal_to<>>(
      records, token,
      [](const TFileProperties& record) -> std::optional<std::int64_t> {
        if (record.FileSize < 0) return std::nullopt;  // size unknown: matches nothing
        return record.FileSize;
      },
      cancelled);
}

// Stores freshly formed groups under new numbers, checking the token before each.
void StoreNewGroups(std::vector<TDuplicateGroup>& groups, TCandidates& candidates,
                    TGroupingState& state, const TCancellationToken& token,
                    const TCountGroup& countGroup) {
  for (std::size_t g = 0; g < groups.size(); ++g) {
    if (token.IsSignalled()) {
      // Not grouped after all: back to the candidates, released with them.
      for (; g < groups.size(); ++g) {
        for (auto& record : groups[g]) candidates.push_back(std::move(record));
      }
      return;
    }
    state.Groups.emplace(state.TakeGroupNumber(), std::move(groups[g]));
    if (countGroup) countGroup();
  }
}

// The first part keeps number, the others take new numbers; no part removes the number.
void ReplaceGroup(std::int32_t number, std::vector<TDuplicateGroup>& parts,
                  TGroupingState& state, const TCountGroup& countGroup) {
  if (parts.empty()) {
    state.Groups.erase(number);
    return;
  }
  for (std::size_t p = 0; p < parts.size(); ++p) {
    const std::int32_t target = p == 0 ? number : state.TakeGroupNumber();
    state.Groups[target] = std::move(parts[p]);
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
  std::vector<TDuplicateGroup> groups = SplitByName(candidates, token, cancelled);
  if (cancelled) return;
  StoreNewGroups(groups, candidates, state, token, countGroup);
  if (!token.IsSignalled()) candidates.clear();
}

void GroupByFileSize(TCandidates& candidates, TGroupingState& state,
                     const TCancellationToken& token, const TCountGroup& countGroup) {
  bool cancelled = false;
  std::vector<TDuplicateGroup> groups = SplitBySize(candidates, token, cancelled);
  if (cancelled) return;
  StoreNewGroups(groups, candidates, state, token, countGroup);
  if (!token.IsSignalled()) candidates.clear();
}

void RefineByContent(TGroupingState& state, const TCancellationToken& token,
                     const TCountGroup& countGroup, const TContentCompareOptions& options) {
  for (const std::int32_t number : SortedNumbers(state.Groups)) {
    if (token.IsSignalled()) return;
    TDuplicateGroup members = std::move(state.Groups[number]);
    std::vector<TContentFile> files;
    files.reserve(members.size());
    for (const auto& record : members) {
      files.push_back(TContentFile{
          record->FilePath,
          TFileIdentity{record->FileDevice, record->FileInode, record->FileSize,
                        record->FileModifiedNs}});
    }
    const std::vector<TContentClass> classes = SplitByContent(files, token, options);
    std::vector<TDuplicateGroup> parts;
    parts.reserve(classes.size());
    for (const TContentClass& found : classes) {
      TDuplicateGroup& part = parts.emplace_back();
      for (std::size_t index : found.Members) {
        members[index]->FileCheckValue = static_cast<std::int64_t>(found.Checksum);
        part.push_back(std::move(members[index]));
      }
    }
    // Members in no part are released with members here.
    ReplaceGroup(number, parts, state, countGroup);
  }
}

void RefineByFileName(TGroupingState& state, const TCancellationToken& token,
                      const TCountGroup& countGroup) {
  for (const std::int32_t number : SortedNumbers(state.Groups)) {
    if (token.IsSignalled()) return;
    TDuplicateGroup members = std::move(state.Groups[number]);
    bool cancelled = false;
    std::vector<TDuplicateGroup> parts = SplitByName(members, token, cancelled);
    ReplaceGroup(number, parts, state, countGroup);
  }
}

}  // namespace brindle
