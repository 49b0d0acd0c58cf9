/*
 * Decodes UTF-8 strictly by checking each lead byte against a fixed rule for its sequence length
 * and the range allowed for its second byte. DecodeUtf8 is the only decoder here: IsValidUtf8 and
 * DisplayUtf8 walk a text with it, and AppendUtf8 encodes in the opposite direction.
 */
#include "common/Utf8.h"

namespace brindle {
namespace {

// The range of the second byte depends on the lead byte; that is what rules out overlong
// forms (E0, F0), surrogates (ED) and values above U+10FFFF (F4) without decoding first.
struct TLeadRule {
  unsigned char Length;
  unsigned char SecondLow;
  unsigned char SecondHigh;
};

// Length 0 means that no sequence can begin with this byte. For example, lead E0 needs a second
// byte from A0 to BF, so "E0 80 BB" fails at 80.
constexpr TLeadRule RuleOf(unsigned char lead) noexcept {
  if (lead < 0x80) return {1, 0, 0};
  if (lead < 0xC2) return {0, 0, 0};  // continuation bytes and the overlong leads C0, C1
  if (lead < 0xE0) return {2, 0x80, 0xBF};
  if (lead == 0xE0) return {3, 0xA0, 0xBF};
  if (lead == 0xED) return {3, 0x80, 0x9F};
  if (lead < 0xF0) return {3, 0x80, 0xBF};
  if (lead == 0xF0) return {4, 0x90, 0xBF};
  if (lead < 0xF4) return {4, 0x80, 0xBF};
  if (lead == 0xF4) return {4, 0x80, 0x8F};
  return {0, 0, 0};
}

// Indexed by sequence length, this keeps the payload bits of the lead byte; length 2 keeps the low
// 5 bits.
constexpr char32_t kLeadMask[5] = {0, 0x7F, 0x1F, 0x0F, 0x07};

}  // namespace

std::size_t DecodeUtf8(std::string_view text, std::size_t pos, char32_t& codePoint) noexcept {
  if (pos >= text.size()) {
    codePoint = 0;
    return 0;
  }
  const auto lead = static_cast<unsigned char>(text[pos]);
  // The lead byte is stored before any check, so a failed decode leaves that byte in codePoint.
  codePoint = lead;
  if (lead < 0x80) return 1;
  const TLeadRule rule = RuleOf(lead);
  // pos < size holds here, so the subtraction cannot wrap; a sequence cut short by the end returns
  // 0.
  if (rule.Length == 0 || text.size() - pos < rule.Length) return 0;
  const auto second = static_cast<unsigned char>(text[pos + 1]);
  if (second < rule.SecondLow || second > rule.SecondHigh) return 0;
  // For "C3 A9": (C3 & 1F) << 6 is C0, and OR with (A9 & 3F) = 29 gives U+00E9.
  char32_t value = (lead & kLeadMask[rule.Length]) << 6 | (second & 0x3Fu);
  // The second-byte range has already excluded overlong forms, surrogates and values above
  // U+10FFFF, so the later bytes only have to be continuation bytes.
  for (std::size_t i = 2; i < rule.Length; ++i) {
    const auto next = static_cast<unsigned char>(text[pos + i]);
    if ((next & 0xC0u) != 0x80u) return 0;
    value = value << 6 | (next & 0x3Fu);
  }
  codePoint = value;
  return rule.Length;
}

bool IsValidUtf8(std::string_view text) noexcept {
  std::size_t pos = 0;
  while (pos < text.size()) {
    // Runs of ASCII, the common case in file names, need no decoding.
    if (static_cast<unsigned char>(text[pos]) < 0x80) {
      ++pos;
      continue;
    }
    char32_t ignored = 0;
    const std::size_t length = DecodeUtf8(text, pos, ignored);
    if (length == 0) return false;
    pos += length;
  }
  return true;
}

void AppendUtf8(char32_t codePoint, std::string& out) {
  if (codePoint < 0x80) {
    out += static_cast<char>(codePoint);
  } else if (codePoint < 0x800) {
    // U+00E9 becomes C0|3 = C3 and 80|29 = A9.
    out += static_cast<char>(0xC0 | (codePoint >> 6));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else if (codePoint < 0x10000) {
    out += static_cast<char>(0xE0 | (codePoint >> 12));
    out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else if (codePoint <= 0x10FFFF) {
    out += static_cast<char>(0xF0 | (codePoint >> 18));
    out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else {
    out += kReplacementCharacter;
  }
}

std::string DisplayUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    char32_t ignored = 0;
    const std::size_t length = DecodeUtf8(text, pos, ignored);
    // For "C3 41": 41 is not a continuation byte, so C3 becomes U+FFFD and 'A' is then kept.
    if (length == 0) {
      out += kReplacementCharacter;
      ++pos;
    } else {
      out.append(text.substr(pos, length));
      pos += length;
    }
  }
  return out;
}

}  // namespace brindle
