/*
 * Checks the UTF-8 helpers. DecodeUtf8 returns the length of the well-formed sequence at an
 * offset, or 0, and sets the code point on success. IsValidUtf8 judges a whole string, AppendUtf8
 * encodes one code point, and DisplayUtf8 turns any bytes into valid text. The tables sit on the
 * edges of each sequence length and on the forms a strict reader refuses.
 */
#include "common/Utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brindle {
namespace {

// Refused forms include overlong ones (C0 BB would be ';', but two-byte forms start at 0x80),
// surrogates, values above 0x10FFFF such as F4 90 80 80, sequences cut short, and bytes that
// should be continuations but are not.
TEST(Utf8Test, DecodesExactlyTheWellFormedSequences) {
  struct TCase {
    const char* Name;
    std::string Bytes;
    std::size_t Length;  // 0: the bytes begin no valid sequence
    char32_t CodePoint;
  };
  const std::vector<TCase> cases{
      {"ASCII", ";", 1, U';'},
      {"NUL", std::string(1, '\0'), 1, 0},
      {"two bytes, lowest", "\xC2\x80", 2, 0x80},
      {"two bytes, highest", "\xDF\xBF", 2, 0x7FF},
      {"three bytes, lowest", "\xE0\xA0\x80", 3, 0x800},
      {"last before the surrogates", "\xED\x9F\xBF", 3, 0xD7FF},
      {"first after the surrogates", "\xEE\x80\x80", 3, 0xE000},
      {"BOM-like U+FFFF", "\xEF\xBF\xBF", 3, 0xFFFF},
      {"four bytes, lowest", "\xF0\x90\x80\x80", 4, 0x10000},
      {"highest code point", "\xF4\x8F\xBF\xBF", 4, 0x10FFFF},
      {"followed by more text", "\xC3\xA9x", 2, 0xE9},
      {"overlong ; in two bytes", "\xC0\xBB", 0, 0},
      {"overlong C1", "\xC1\xBF", 0, 0},
      {"overlong ; in three bytes", "\xE0\x80\xBB", 0, 0},
      {"overlong U+07FF in three bytes", "\xE0\x9F\xBF", 0, 0},
      {"overlong in four bytes", "\xF0\x8F\xBF\xBF", 0, 0},
      {"high surrogate", "\xED\xA0\x80", 0, 0},
      {"low surrogate", "\xED\xBF\xBF", 0, 0},
      {"above U+10FFFF", "\xF4\x90\x80\x80", 0, 0},
      {"lead F5", "\xF5\x80\x80\x80", 0, 0},
      {"lead FF", "\xFF", 0, 0},
      {"lone continuation byte", "\x80", 0, 0},
      {"two-byte sequence cut by the end", "\xC3", 0, 0},
      {"three-byte sequence cut by the end", "\xE2\x82", 0, 0},
      {"four-byte sequence cut by the end", "\xF0\x9F\x98", 0, 0},
      {"continuation replaced by ASCII", "\xE2;\xAC", 0, 0},
      {"third byte not a continuation", "\xE2\x82;", 0, 0},
      {"fourth byte not a continuation", "\xF0\x9F\x98\xC0", 0, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // No case expects this value, so a decoder that reports a length without writing the code
    // point fails.
    char32_t codePoint = 0xDEAD;
    EXPECT_EQ(DecodeUtf8(c.Bytes, 0, codePoint), c.Length);
    if (c.Length != 0) {
      EXPECT_EQ(codePoint, c.CodePoint);
    }
    // Each failing case holds a single bad sequence, so the whole string must be invalid as well.
    EXPECT_TRUE(c.Length != 0 || !IsValidUtf8(c.Bytes));
  }
}

TEST(Utf8Test, DecodesAtAnOffsetAndNeverReadsPastTheEnd) {
  // 'a' sits at 0, U+00E9 at 1-2 and U+20AC at 3-5, six bytes in all.
  const std::string text = "a\xC3\xA9\xE2\x82\xAC";
  char32_t codePoint = 0;
  EXPECT_EQ(DecodeUtf8(text, 1, codePoint), 2u);
  EXPECT_EQ(codePoint, 0xE9u);
  EXPECT_EQ(DecodeUtf8(text, 3, codePoint), 3u);
  EXPECT_EQ(codePoint, 0x20ACu);
  EXPECT_EQ(DecodeUtf8(text, 2, codePoint), 0u) << "a continuation byte begins nothing";
  // Offsets at or past the end give 0 rather than reading outside the text.
  EXPECT_EQ(DecodeUtf8(text, text.size(), codePoint), 0u);
  EXPECT_EQ(DecodeUtf8(text, text.size() + 5, codePoint), 0u);
  // The view ends inside the sequence although the memory behind it continues.
  EXPECT_EQ(DecodeUtf8(std::string_view(text).substr(0, 5), 3, codePoint), 0u);
  EXPECT_TRUE(IsValidUtf8(""));
  EXPECT_TRUE(IsValidUtf8(text));
  EXPECT_FALSE(IsValidUtf8(text.substr(0, 5)));
}

TEST(Utf8Test, EncodesEveryRangeAndRoundTrips) {
  // The last and first values of each encoding length, the edges around the surrogates, and the
  // maximum.
  const char32_t samples[] = {0,      0x7F,   0x80,   0x7FF,   0x800,   0xD7FF,
                              0xE000, 0xFFFD, 0xFFFF, 0x10000, 0x1F600, 0x10FFFF};
  for (char32_t value : samples) {
    SCOPED_TRACE(static_cast<unsigned>(value));
    std::string bytes;
    AppendUtf8(value, bytes);
    char32_t decoded = 0;
    ASSERT_EQ(DecodeUtf8(bytes, 0, decoded), bytes.size());
    EXPECT_EQ(decoded, value);
  }
  std::string out = "x";
  AppendUtf8(0xD800, out);  // the generalised form, which a strict reader refuses
  EXPECT_EQ(out, "x\xED\xA0\x80");
  EXPECT_FALSE(IsValidUtf8(out));
  out.clear();
  // No encoding exists above 0x10FFFF, so the replacement character is appended instead.
  AppendUtf8(0x110000, out);
  EXPECT_EQ(out, kReplacementCharacter);
}

// Each byte outside a well-formed sequence becomes one replacement character: E2 82 before ';'
// gives two, and the ';' survives because a cut-short sequence never swallows the byte that ended
// it.
TEST(Utf8Test, DisplayFormReplacesEachInvalidByteAndKeepsValidText) {
  struct TCase {
    std::string Bytes;
    std::string Shown;
  };
  const std::string r(kReplacementCharacter);
  const std::vector<TCase> cases{
      {"", ""},
      {"plain.txt", "plain.txt"},
      {"caf\xC3\xA9 \xF0\x9F\x98\x80", "caf\xC3\xA9 \xF0\x9F\x98\x80"},
      {"a\xFF"
       "b",
       "a" + r + "b"},
      {"\xE0\x80\xBB", r + r + r},
      {"x\xC3", "x" + r},
      {"\xED\xA0\x80\xC3\xA9", r + r + r + "\xC3\xA9"},
      {"\xE2\x82;", r + r + ";"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Bytes);
    const std::string shown = DisplayUtf8(c.Bytes);
    EXPECT_EQ(shown, c.Shown);
    EXPECT_TRUE(IsValidUtf8(shown));
  }
}

}  // namespace
}  // namespace brindle
