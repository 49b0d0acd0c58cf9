#include "common/TextSplit.h"

#include <gtest/gtest.h>

namespace brindle {
namespace {

TEST(TextSplitTest, SplitsAtSemicolonsKeepingEmptyPieces) {
  struct Case {
    std::string text;
    TStringArray pieces;
  };
  const std::vector<Case> cases{
      {"a;b", {"a", "b"}},
      {"a;;b", {"a", "", "b"}},
      {"a;", {"a", ""}},
      {";", {"", ""}},
      {";a", {"", "a"}},
      {"", {}},
      {"C", {"C"}},
      {"*.mp3;*.wav", {"*.mp3", "*.wav"}},
      // A last character outside the basic plane (a 4-byte UTF-8 sequence) ends the last piece.
      {"x;\xF0\x9F\x98\x80", {"x", "\xF0\x9F\x98\x80"}},
      // Multi-byte characters are never split, and invalid bytes are characters of their own.
      {"\xC3\xA9;\xFF", {"\xC3\xA9", "\xFF"}},
      // Forms of ";" that are not well-formed UTF-8 are no separator: overlong in two and in
      // three bytes, and a ";" that cuts a sequence short is still one.
      {"a\xC0\xBB"
       "b",
       {"a\xC0\xBB"
        "b"}},
      {"a\xE0\x80\xBB"
       "b;c",
       {"a\xE0\x80\xBB"
        "b",
        "c"}},
      {"\xE2\x82;x", {"\xE2\x82", "x"}},
      {"x;\xF0\x9F\x98", {"x", "\xF0\x9F\x98"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    TStringArray pieces;
    SplitText(c.text, MakeSeparatorSet(";"), false, pieces);
    EXPECT_EQ(pieces, c.pieces);
  }
}

TEST(TextSplitTest, SkipsEmptyPiecesOnRequestAndAppendsToTheArray) {
  TStringArray pieces{"kept"};
  SplitText(";a;;b;", MakeSeparatorSet(";"), true, pieces);
  EXPECT_EQ(pieces, (TStringArray{"kept", "a", "b"}));
}

TEST(TextSplitTest, DeleteArrayItemAndExtractFileMask) {
  TStringArray items{"a", "b", "c"};
  DeleteArrayItem(items, 1);
  EXPECT_EQ(items, (TStringArray{"a", "c"}));
  DeleteArrayItem(items, 1);
  EXPECT_EQ(items, (TStringArray{"a"}));
  EXPECT_EQ(ExtractFileMask("*.bat;Batch file"), "*.bat");
  EXPECT_EQ(ExtractFileMask("*.txt"), "*.txt");
  EXPECT_EQ(ExtractFileMask(";x"), "");
}

}  // namespace
}  // namespace brindle
