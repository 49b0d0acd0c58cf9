/*
 * Checks FormatFileSize. Sizes up to 1024 stay in bytes, and larger ones are divided by 1024 per
 * step through KB, MB and GB. The result is rounded to two decimals, dropping trailing zeros and a
 * bare separator. The decimal separator is either passed in or taken from the LC_NUMERIC locale.
 */
#include "common/FileSizeText.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <limits>

namespace brindle {
namespace {

TEST(FileSizeText, ThresholdsAndRounding) {
  struct TCase {
    std::int64_t Size;
    const char* Text;
  };
  // 1034 / 1024 = 1.00977 shows as 1.01; GB is the last unit, so 5000000000000 / 1024^3 =
  // 4656.6128 shows as 4656.61.
  const TCase cases[] = {
      {0, " bytes"},
      {1, "1 bytes"},
      {-1, "-1 bytes"},
      {-5000000000, "-5000000000 bytes"},
      {1024, "1024 bytes"},
      {1025, "1 KB"},
      {1536, "1.5 KB"},
      {1034, "1.01 KB"},          // 1.00977 rounds up to the second decimal
      {2047, "2 KB"},             // 1.999 rounds to a whole number: no separator left
      {1029, "1 KB"},             // 1.0049 rounds down
      {1048576, "1024 KB"},
      {1048577, "1 MB"},
      {1073741824, "1024 MB"},
      {1073741825, "1 GB"},
      {3221225472, "3 GB"},
      {1610612736, "1.5 GB"},
      {5000000000000, "4656.61 GB"},  // no thousands separator
      {std::numeric_limits<std::int64_t>::max(), "8589934592 GB"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Size);
    EXPECT_EQ(FormatFileSize(c.Size, "."), c.Text);
  }
}

TEST(FileSizeText, UsesTheGivenDecimalSeparator) {
  EXPECT_EQ(FormatFileSize(1536, ","), "1,5 KB");
  EXPECT_EQ(FormatFileSize(1610612736, ","), "1,5 GB");
  EXPECT_EQ(FormatFileSize(3221225472, ","), "3 GB");
  EXPECT_EQ(FormatFileSize(1536, "\xD9\xAB"), "1\xD9\xAB" "5 KB");  // a separator of two bytes
}

TEST(FileSizeText, TakesTheSeparatorFromTheLocale) {
  const char* previous = std::setlocale(LC_NUMERIC, nullptr);
  // The string setlocale returns may be overwritten by the next setlocale call, so it is copied
  // before the locale changes.
  const std::string saved = previous != nullptr ? previous : "C";
  ASSERT_NE(std::setlocale(LC_NUMERIC, "C"), nullptr);
  EXPECT_EQ(FormatFileSize(1536), "1.5 KB");
  if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr) {
    EXPECT_EQ(FormatFileSize(1536), "1,5 KB");
  }
  std::setlocale(LC_NUMERIC, saved.c_str());
}

}  // namespace
}  // namespace brindle
