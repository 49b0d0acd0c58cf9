#pragma once
// TPathFilter: the duplicate list's filter text, matched against a file's full path (bytes).
// Text with "*" or "?" is a glob over the whole path ("*" matches any run of characters, "/"
// included; "?" exactly one character); any other text matches when it is a part of the path.
// Both ignore case. An empty text matches every path.
//
// Paths and texts that are plain ASCII are matched byte by byte, which keeps one keystroke on a
// list of a million files short; anything else is case-folded through Unicode first (a byte
// that is not valid UTF-8 reads as U+FFFD there). Plain value; any thread.

#include <QString>
#include <string>
#include <string_view>
#include <vector>

namespace brindle {

class TPathFilter {
 public:
  TPathFilter() = default;
  explicit TPathFilter(const QString& text);

  [[nodiscard]] const QString& Text() const { return FText; }
  [[nodiscard]] bool Empty() const { return FText.isEmpty(); }
  [[nodiscard]] bool Matches(std::string_view path) const;

 private:
  QString FText;
  bool FGlob = false;
  bool FAscii = true;
  std::string FAsciiPattern;              // lower case, when the text is ASCII
  std::vector<char32_t> FUnicodePattern;  // case-folded
};

}  // namespace brindle
