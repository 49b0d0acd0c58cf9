/*
 * Turns keep rule texts into TKeepRule values and back. Both directions use the one kRuleNames
 * table, which gives each kind its name and says whether it takes an argument after a colon.
 * ParseKeepRuleChain builds the chain in a temporary, so the caller's chain changes only on
 * success. GlobProblem checks a "name:" pattern's brackets and escapes before the rule is
 * accepted.
 */
#include "search/KeepRules.h"

#include <array>
#include <utility>

namespace brindle {
namespace {

struct TRuleName {
  TKeepRuleKind Kind;
  std::string_view Name;
  bool TakesArgument;
};

// Parsing looks rules up here by name, and KeepRuleText looks them up here by kind, so an entry
// added here is read and written alike; kKnownRules is only the list shown in the error message.
constexpr std::array<TRuleName, 9> kRuleNames = {{
    {TKeepRuleKind::krFirst, "first", false},
    {TKeepRuleKind::krNewest, "newest", false},
    {TKeepRuleKind::krOldest, "oldest", false},
    {TKeepRuleKind::krShortestPath, "shortest-path", false},
    {TKeepRuleKind::krLongestPath, "longest-path", false},
    {TKeepRuleKind::krShallowest, "shallowest", false},
    {TKeepRuleKind::krDeepest, "deepest", false},
    {TKeepRuleKind::krName, "name", true},
    {TKeepRuleKind::krInFolder, "in", true},
}};

constexpr const char* kKnownRules =
    "first, newest, oldest, shortest-path, longest-path, shallowest, deepest, name:GLOB, in:DIR";

// An exact, case-sensitive match; "Newest" is unknown.
const TRuleName* FindRuleName(std::string_view name) {
  for (const TRuleName& rule : kRuleNames) {
    if (rule.Name == name) return &rule;
  }
  return nullptr;
}

// The end of the bracket expression that opens at glob[open] ("["): the position of its
// closing "]", or npos when nothing closes it.
std::size_t BracketEnd(std::string_view glob, std::size_t open) {
  // A leading "!" or "^" negates the set, and a "]" right after the opening (or after that
  // negation) is a member: in "[!]a]" the scan starts at "a" and returns 4.
  std::size_t at = open + 1;
  if (at < glob.size() && (glob[at] == '!' || glob[at] == '^')) ++at;
  if (at < glob.size() && glob[at] == ']') ++at;  // a "]" right at the start is a member
  while (at < glob.size()) {
    const char c = glob[at];
    if (c == ']') return at;
    if (c == '\\') {
      // The escaped character is skipped, so "\]" never closes the bracket.
      at += 2;
      continue;
    }
    if (c == '[' && at + 1 < glob.size() &&
        (glob[at + 1] == ':' || glob[at + 1] == '=' || glob[at + 1] == '.')) {
      // "[:alpha:]", "[=a=]", "[.a.]": a member that holds a "]" of its own.
      const char kind = glob[at + 1];
      // Finds the matching ":]", "=]" or ".]": for "[[:alpha:]]" that is at 7, the scan resumes at
      // 9 and returns 9.
      const std::size_t close = glob.find(std::string{kind, ']'}, at + 2);
      // A class that is never closed leaves the whole bracket unclosed.
      if (close == std::string_view::npos) return std::string_view::npos;
      at = close + 2;
      continue;
    }
    ++at;
  }
  return std::string_view::npos;
}

}  // namespace

std::string GlobProblem(std::string_view glob) {
  // Walks the pattern outside brackets only; a "\" skips the next character, so "\[" opens
  // nothing.
  for (std::size_t at = 0; at < glob.size(); ++at) {
    if (glob[at] == '\\') {
      if (at + 1 == glob.size()) return "the pattern ends with a lone '\\'";
      ++at;
    } else if (glob[at] == '[') {
      const std::size_t end = BracketEnd(glob, at);
      if (end == std::string_view::npos) return "unclosed '[' in the pattern";
      at = end;
    }
  }
  return {};
}

bool ParseKeepRule(std::string_view text, TKeepRule& rule, std::string& error) {
  // The name ends at the first colon, so "in:/a:b" keeps "/a:b" whole as its argument.
  const std::size_t colon = text.find(':');
  const std::string_view name = text.substr(0, colon);
  const TRuleName* known = FindRuleName(name);
  if (known == nullptr) {
    error = "unknown rule '" + std::string(text) + "' (rules: " + kKnownRules + ")";
    return false;
  }
  if (!known->TakesArgument) {
    // "newest:" counts as superfluous too: any colon is refused, even with nothing after it.
    if (colon != std::string_view::npos) {
      error =
          "rule '" + std::string(name) + "' takes nothing after it: '" + std::string(text) + "'";
      return false;
    }
    rule = TKeepRule{known->Kind, {}};
    return true;
  }
  const std::string_view argument =
      colon == std::string_view::npos ? std::string_view() : text.substr(colon + 1);
  // Both "name" without a colon and "name:" with nothing after it end here.
  if (argument.empty()) {
    error = known->Kind == TKeepRuleKind::krName
                ? "rule 'name' needs a pattern, such as name:*.jpg"
                : "rule 'in' needs a folder, such as in:/data/photos";
    return false;
  }
  if (known->Kind == TKeepRuleKind::krName) {
    if (const std::string problem = GlobProblem(argument); !problem.empty()) {
      error = "rule '" + std::string(text) + "': " + problem;
      return false;
    }
  }
  rule = TKeepRule{known->Kind, std::string(argument)};
  return true;
}

bool ParseKeepRuleChain(const std::vector<std::string>& texts, TKeepRuleChain& chain,
                        std::string& error) {
  // Filled apart from chain so that a bad text leaves the caller's chain as it was.
  TKeepRuleChain parsed;
  parsed.Rules.reserve(texts.size());
  for (const std::string& text : texts) {
    TKeepRule rule;
    if (!ParseKeepRule(text, rule, error)) return false;
    parsed.Rules.push_back(std::move(rule));
  }
  chain = std::move(parsed);
  return true;
}

std::string KeepRuleText(const TKeepRule& rule) {
  for (const TRuleName& known : kRuleNames) {
    if (known.Kind != rule.Kind) continue;
    std::string text(known.Name);
    // A rule without an argument is written as its bare name; a kind missing from the table gives
    // an empty text.
    if (known.TakesArgument) text += ':' + rule.Argument;
    return text;
  }
  return {};
}

std::vector<std::string> KeepRuleChainTexts(const TKeepRuleChain& chain) {
  std::vector<std::string> texts;
  texts.reserve(chain.Rules.size());
  for (const TKeepRule& rule : chain.Rules) texts.push_back(KeepRuleText(rule));
  return texts;
}

}  // namespace brindle
