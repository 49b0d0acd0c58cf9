#include "common/TextSplit.h"

#include <cassert>

namespace brindle {
namespace {

// Length in bytes of the UTF-8 character that starts at text[at], and its code point.
// Bytes that do not start a well-formed sequence count as one character each.
std::size_t NextCharacter(std::string_view text, std::size_t at, char32_t& codePoint) {
  const auto lead = static_cast<unsigned char>(text[at]);
  std::size_t length = 1;
  char32_t value = lead;
  if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    value = lead & 0x07u;
  } else if (lead >= 0xE0) {
    length = 3;
    value = lead & 0x0Fu;
  } else if (lead >= 0xC2 && lead < 0xE0) {
    length = 2;
    value = lead & 0x1Fu;
  }
  if (length > 1) {
    if (at + length > text.size()) length = 1;
    for (std::size_t i = 1; i < length; ++i) {
      const auto next = static_cast<unsigned char>(text[at + i]);
      if ((next & 0xC0u) != 0x80u) {
        length = 1;
        break;
      }
      value = (value << 6) | (next & 0x3Fu);
    }
    if (length == 1) value = lead;
  }
  codePoint = value;
  return length;
}

}  // namespace

TSeparatorSet MakeSeparatorSet(std::string_view separators) {
  TSeparatorSet set;
  for (char c : separators) set.set(static_cast<unsigned char>(c));
  return set;
}

void SplitText(std::string_view text, const TSeparatorSet& separators, bool skipEmpty,
               TStringArray& pieces) {
  if (text.empty()) return;
  auto add = [&](std::string_view piece) {
    if (piece.empty() && skipEmpty) return;
    pieces.emplace_back(piece);
  };
  std::size_t start = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    char32_t codePoint = 0;
    const std::size_t length = NextCharacter(text, at, codePoint);
    const bool isSeparator = codePoint < 256 && separators.test(codePoint);
    const bool isLast = at + length >= text.size();
    if (isSeparator) {
      add(text.substr(start, at - start));
      start = at + length;
      if (isLast) add(std::string_view{});
    } else if (isLast) {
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
