#include "volume/NameCodec.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brindle {
namespace {

// Bytes that are not well-formed UTF-8 are escaped byte by byte, including the forms a lax
// decoder would accept, and every name comes back as the same bytes.
TEST(NameCodecStrictTest, EscapesEveryByteOfAMalformedSequenceAndRoundTrips) {
  struct TCase {
    const char* Name;
    std::string Bytes;
    std::u16string Utf16;
  };
  const std::vector<TCase> cases{
      {"valid two-byte", "\xC3\xA9", u"\u00E9"},
      {"valid pair", "\xF0\x9F\x98\x80", u"\U0001F600"},
      {"overlong ;", "\xE0\x80\xBB", u"\xDCE0\xDC80\xDCBB"},
      {"overlong two-byte", "\xC0\xAF", u"\xDCC0\xDCAF"},
      {"encoded surrogate", "\xED\xA0\x80", u"\xDCED\xDCA0\xDC80"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", u"\xDCF4\xDC90\xDC80\xDC80"},
      {"cut by the end", "a\xE2\x82", u"a\xDCE2\xDC82"},
      {"ASCII around the rest",
       "ab\xC3\xA9"
       "cd\xFF"
       "ef.jpg",
       u"ab\u00E9cd\xDCFF"
       u"ef.jpg"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(Utf16FromBytes(c.Bytes), c.Utf16);
    EXPECT_EQ(BytesFromUtf16(Utf16FromBytes(c.Bytes)), c.Bytes);
  }
}

}  // namespace
}  // namespace brindle
