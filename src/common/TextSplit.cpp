/*
 * Splits UTF-8 text into pieces at single characters taken from a 256-bit set, and adds two small
 * helpers for string arrays and catalog rows. SplitText reads the text one decoded character at a
 * time through DecodeUtf8 and tests each character against a set built by MakeSeparatorSet.
 */
#include "common/TextSplit.h"

#include <cassert>

#include "common/Utf8.h"

namespace brindle {
TSeparatorSet MakeSeparatorSet(std::string_view separators) {
  TSeparatorSet set;
  // The cast to unsigned char makes a byte above 0x7F set bit 128..255 instead of indexing with a
  // negative value.
  for (char c : separators) set.set(static_cast<unsigned char>(c));
  return set;
}

void SplitText(std::string_view text, const TSeparatorSet& separators, bool skipEmpty,
               TStringArray& pieces) {
  // Returning here keeps an empty text from producing a single empty piece.
  if (text.empty()) return;
  auto add = [&](std::string_view piece) {
    if (piece.empty() && skipEmpty) return;
    pieces.emplace_back(piece);
  };
  std::size_t start = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    char32_t codePoint = 0;
    // Decoding strictly keeps an overlong form such as "E0 80 BB" from passing for ";".
    const std::size_t decoded = DecodeUtf8(text, at, codePoint);
    // A byte that begins no sequence still moves the loop on by one, so the loop always ends.
    const std::size_t length = decoded == 0 ? 1 : decoded;
    const bool isSeparator = decoded != 0 && codePoint < 256 && separators.test(codePoint);
    // With separator ';', "a;" gives "a" and then "" because the separator is also the last
    // character; with skipEmpty set, only "a" is added.
    const bool isLast = at + length >= text.size();
    if (isSeparator) {
      add(text.substr(start, at - start));
      start = at + length;
      if (isLast) add(std::string_view{});
    } else if (isLast) {
      // The last character is not a separator, so the rest of the text from start becomes the
      // final piece.
      add(text.substr(start));
    }
    at += length;
  }
}

void DeleteArrayItem(TStringArray& items, std::size_t index) {
  assert(index < items.size());
  items.erase(items.begin() + static_cast<std::ptrdiff_t>(index));
}

std::string ExtractFileMask(std::string_view row) {
  const auto semicolon = row.find(';');
  return std::string(semicolon == std::string_view::npos ? row : row.substr(0, semicolon));
}

}  // namespace brindle
