#include "platform/FolderTextIndex.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brindle {
namespace {

// Texts that differ only at the end, in length, or by one byte inside, across many growths of
// the table; one lookup at a time and many at once must agree.
TEST(FolderTextIndexTest, FindsWhatWasInsertedAndNothingElse) {
  TFolderTextIndex index;
  std::vector<std::string> texts;
  for (int i = 0; i < 5000; ++i) texts.push_back("/data/photos/" + std::to_string(i));
  texts.push_back("");
  texts.push_back("/");
  texts.push_back(std::string("/with\0nul", 9));
  for (std::size_t i = 0; i < texts.size(); ++i)
    index.Insert(texts[i], static_cast<std::uint32_t>(i * 3));
  EXPECT_EQ(index.Size(), texts.size());

  std::vector<std::string> absent = {"/data/photos/5000", "/data/photos/", "/data/photos/12 ",
                                     "/Data/photos/12", std::string("/with\0nux", 9)};
  std::vector<std::string_view> asked;
  std::vector<std::uint32_t> expected;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    SCOPED_TRACE(texts[i]);
    EXPECT_EQ(index.Find(texts[i]), i * 3);
    asked.push_back(texts[i]);
    expected.push_back(static_cast<std::uint32_t>(i * 3));
    if (i % 1000 == 0) {
      asked.push_back(absent[(i / 1000) % absent.size()]);
      expected.push_back(TFolderTextIndex::kNone);
    }
  }
  for (const std::string& text : absent) EXPECT_EQ(index.Find(text), TFolderTextIndex::kNone);
  std::vector<std::uint32_t> found(asked.size(), 7);
  index.FindMany(asked, found);
  EXPECT_EQ(found, expected);

  TFolderTextIndex empty;
  EXPECT_EQ(empty.Find("/"), TFolderTextIndex::kNone);
  std::vector<std::uint32_t> none(2, 7);
  const std::vector<std::string_view> two = {"/a", "/b"};
  empty.FindMany(two, none);
  EXPECT_EQ(none, (std::vector<std::uint32_t>{TFolderTextIndex::kNone, TFolderTextIndex::kNone}));
}

}  // namespace
}  // namespace brindle
