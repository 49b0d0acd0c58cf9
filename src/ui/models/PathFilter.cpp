/*
 * Matches picks one of two ways to compare. When both the filter text and the path are ASCII, it
 * compares bytes against a pattern lowered once in the constructor. Otherwise it compares code
 * points after case folding both sides. Either way, a glob must cover the whole path, and plain
 * text only has to occur somewhere in it.
 */
#include "ui/models/PathFilter.h"

#include <QList>
#include <algorithm>
#include <cstddef>

namespace brindle {
namespace {

char LowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool IsAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::vector<char32_t> Folded(const QString& text) {
  const QList<uint> points = text.toCaseFolded().toUcs4();
  return std::vector<char32_t>(points.begin(), points.end());
}

// Glob over whole sequences with one remembered star: on a mismatch the last star takes one
// more character. Linear in practice and never recursive, whatever the pattern.
template <typename TChar, typename TLower>
bool GlobMatches(const TChar* pattern, std::size_t patternLength, const TChar* text,
                 std::size_t textLength, TLower lower) {
  // starAt equal to patternLength means no star has been seen yet, so a mismatch fails at once.
  std::size_t p = 0;
  std::size_t t = 0;
  std::size_t starAt = patternLength;
  std::size_t starText = 0;
  while (t < textLength) {
    if (p < patternLength && pattern[p] == TChar('*')) {
      starAt = p++;
      starText = t;
    } else if (p < patternLength && (pattern[p] == TChar('?') || pattern[p] == lower(text[t]))) {
      ++p;
      ++t;
    } else if (starAt != patternLength) {
      p = starAt + 1;
      // Backtracking example with "a*c" against "abbc": "a" matches, the star is remembered at
      // text 1, "c" fails against "b" twice, each time moving the star's start on by one, then "c"
      // matches the last character.
      t = ++starText;
    } else {
      return false;
    }
  }
  while (p < patternLength && pattern[p] == TChar('*')) ++p;
  return p == patternLength;
}

}  // namespace

TPathFilter::TPathFilter(const QString& text) : FText(text) {
  FGlob = text.contains(QLatin1Char('*')) || text.contains(QLatin1Char('?'));
  const QByteArray utf8 = text.toUtf8();
  // Every non-ASCII code point encodes to bytes of 0x80 or more, so testing the UTF-8 bytes is
  // enough.
  FAscii = IsAscii(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
  if (FAscii) {
    FAsciiPattern.assign(utf8.constData(), static_cast<std::size_t>(utf8.size()));
    for (char& c : FAsciiPattern) c = LowerAscii(c);
  }
  // Built even for ASCII text, because an ASCII filter can still meet a non-ASCII path.
  FUnicodePattern = Folded(text);
}

bool TPathFilter::Matches(std::string_view path) const {
  if (FText.isEmpty()) return true;
  if (FAscii && IsAscii(path)) {
    if (FGlob) {
      return GlobMatches(FAsciiPattern.data(), FAsciiPattern.size(), path.data(), path.size(),
                         LowerAscii);
    }
    const auto found =
        std::search(path.begin(), path.end(), FAsciiPattern.begin(), FAsciiPattern.end(),
                    [](char a, char b) { return LowerAscii(a) == b; });
    return found != path.end() || FAsciiPattern.empty();
  }
  const std::vector<char32_t> text =
      Folded(QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size())));
  // Identity, because both sides are already case-folded.
  auto same = [](char32_t c) { return c; };
  if (FGlob) {
    return GlobMatches(FUnicodePattern.data(), FUnicodePattern.size(), text.data(), text.size(),
                       same);
  }
  return std::search(text.begin(), text.end(), FUnicodePattern.begin(), FUnicodePattern.end()) !=
         text.end();
}

}  // namespace brindle
