#pragma once
// The rules that choose which file of a duplicate group is kept, and their text forms:
//
//   first          the search's own order (the default: the first file the search listed)
//   newest, oldest the latest / earliest modification time
//   shortest-path, longest-path   the fewest / most bytes in the path as the search reports it
//                                 (links not resolved)
//   shallowest, deepest           the fewest / most folder levels in that path
//   name:GLOB      files whose name (the part after the last "/") matches GLOB: fnmatch syntax,
//                  case-sensitive, "*" and "?" match a leading "." too
//   in:DIR         files inside the folder DIR (inside as in search/FolderSet.h)
//
// A chain applies its rules in order, each narrowing the files still in the running; a rule
// that matches none of them leaves them all in the running. search/KeepPlanner.h applies it.
// Parsing here only reads text; the folders of "in:" rules are resolved by the planner.
// Plain values and pure functions: any thread.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace brindle {

enum class TKeepRuleKind : std::uint8_t {
  krFirst,
  krNewest,
  krOldest,
  krShortestPath,
  krLongestPath,
  krShallowest,
  krDeepest,
  krName,
  krInFolder
};

struct TKeepRule {
  TKeepRuleKind Kind = TKeepRuleKind::krFirst;
  std::string Argument;  // krName: the glob; krInFolder: the folder as given; else empty

  bool operator==(const TKeepRule&) const = default;
};

// An empty chain keeps the first file, as {first} does.
struct TKeepRuleChain {
  std::vector<TKeepRule> Rules;

  bool operator==(const TKeepRuleChain&) const = default;
};

// Reads one rule ("newest", "name:*.jpg", "in:/data/photos"). False, with a message for a
// person in error and rule untouched, for an unknown rule, a missing or superfluous argument,
// or a glob that does not parse.
[[nodiscard]] bool ParseKeepRule(std::string_view text, TKeepRule& rule, std::string& error);

// Reads each text as a rule, in order. False, with the message of the first bad one.
[[nodiscard]] bool ParseKeepRuleChain(const std::vector<std::string>& texts, TKeepRuleChain& chain,
                                      std::string& error);

// The text form ParseKeepRule reads back to the same rule.
[[nodiscard]] std::string KeepRuleText(const TKeepRule& rule);
[[nodiscard]] std::vector<std::string> KeepRuleChainTexts(const TKeepRuleChain& chain);

// Empty when glob is a well-formed pattern, else what is wrong with it: every "[" opens a
// bracket expression that a "]" closes ("[]a]" and "[!]a]" take the first "]" as a member;
// "[:alpha:]" and the like are members), and a "\" escapes a character, so it cannot end the
// pattern.
[[nodiscard]] std::string GlobProblem(std::string_view glob);

}  // namespace brindle
