#pragma once
// Printing of groups and summaries, as text or JSON. Paths are bytes: text output writes them
// as they are; JSON writes valid UTF-8 as it is and each byte of an invalid sequence as the
// escape \udcXX (the "surrogate escape" convention), so the exact path can be recovered.

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "search/SearchTypes.h"

namespace brindle::cli {

// One group of the result, in print order.
struct TResultGroup {
  std::string Extension;
  std::int32_t Number = 0;
  const TDuplicateGroup* Files = nullptr;
};

struct TSearchSummary {
  std::vector<std::string> Roots;
  std::vector<std::string> SkippedRoots;
  std::int64_t Groups = 0;
  std::int64_t Files = 0;
  std::int64_t ExtraCopies = 0;
  std::int64_t ExtraBytes = 0;
  double Seconds = 0;
  bool Cancelled = false;
};

// Appends text as a JSON string literal (with quotes).
void AppendJsonString(std::string& out, std::string_view text);

void PrintGroupsText(std::FILE* out, const std::vector<TResultGroup>& groups);
void PrintGroupsJson(std::FILE* out, const std::vector<TResultGroup>& groups,
                     const TSearchSummary& summary);

}  // namespace brindle::cli
