#pragma once
// Printing of groups and summaries, as text or JSON.
//
// Paths are bytes. Text output writes them as they are. JSON output is always valid UTF-8 and
// holds no lone surrogate escapes, so that strict parsers accept it: a path that is valid UTF-8
// is written as it is ("path"); one that is not gets a readable form with U+FFFD for each byte
// that begins no valid sequence ("path"), plus its exact bytes as lowercase hexadecimal
// ("path_bytes", present only then). Other texts (extensions, reasons, captions) are written in
// the readable form alone.

#include <cstdint>
#include <cstdio>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/SkipTally.h"
#include "search/ActionService.h"
#include "search/KeepPlanner.h"
#include "search/SearchTypes.h"

namespace brindle::cli {

// One group of the result, in print order, with the plan for its files.
struct TResultGroup {
  std::string Extension;
  std::int32_t Number = 0;
  const TDuplicateGroup* Files = nullptr;
  // One mark per file (search/KeepPlanner.h); empty: the first file is kept.
  std::span<const TKeepMark> Marks;
};

// What an action did to each file it met: by group and index of the file in it.
using TFileActionResults =
    std::map<std::pair<const TDuplicateGroup*, std::size_t>, TActionFileOutcome>;

// Whether the plan keeps file index of group.
[[nodiscard]] bool IsKept(const TResultGroup& group, std::size_t index);

struct TSearchSummary {
  std::vector<std::string> Roots;
  // Everything the search passed over, roots that could not be searched included.
  TSkipTally Skips;
  std::int64_t Groups = 0;
  std::int64_t Files = 0;
  std::int64_t ExtraCopies = 0;  // files the plan does not keep
  std::int64_t ExtraBytes = 0;   // and their sizes
  double Seconds = 0;
  bool Cancelled = false;
};

// Appends text as a JSON string literal (with quotes), in its readable form.
void AppendJsonString(std::string& out, std::string_view text);
// Appends the member "key": "readable form" of a path, and "key_bytes": "hex" when the path is
// not valid UTF-8.
void AppendJsonPath(std::string& out, std::string_view key, std::string_view path);

void PrintGroupsText(std::FILE* out, const std::vector<TResultGroup>& groups);
// With results, each file an action met also carries "result" (done, already_done, skipped,
// failed, partly_done, not_proven, would_empty_group, cancelled) and, where set, "reason",
// "new_path" and "leftovers_kept".
void PrintGroupsJson(std::FILE* out, const std::vector<TResultGroup>& groups,
                     const TSearchSummary& summary, const TFileActionResults* results = nullptr);

// What the search passed over, for a person: one line with the count of each kind, then the
// kept examples with their reasons. Prints nothing when nothing was passed over.
void PrintSkipsText(std::FILE* err, const TSkipTally& skips);

}  // namespace brindle::cli
