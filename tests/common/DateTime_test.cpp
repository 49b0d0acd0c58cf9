/*
 * Checks month arithmetic, conversion between local time and UTC, and text formatting of TDateTime
 * values. A TDateTime counts days whose day 0 is 1899-12-30, with the time of day as the fraction.
 * Expected values come from At, which goes through the C library and not the code under test.
 * Results are compared through DateTimeText, so a failure shows a readable date, and
 * zone-dependent cases create a TScopedTimeZone inside each loop pass so every case runs under its
 * own zone.
 */
#include "common/DateTime.h"

#include <gtest/gtest.h>
#include <time.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/DateTimeText.h"
#include "support/ScopedTimeZone.h"

namespace brindle {
namespace {

// Calendar fields as people write them: month and day start at 1, and At turns them into a
// TDateTime.
struct TCivil {
  int Year, Month, Day, Hour, Minute, Second;
};

// A date-time built independently of the code under test (the C library's timegm).
TDateTime At(const TCivil& c) {
  // Value-initialising leaves tm_isdst and the weekday fields zero, and timegm reads the fields as
  // UTC, so At gives the same value in any process zone and can stand for local times in the zone
  // tests.
  tm fields{};
  // struct tm counts years from 1900 and months from 0, so 2024-03-31 becomes tm_year 124, tm_mon
  // 2.
  fields.tm_year = c.Year - 1900;
  fields.tm_mon = c.Month - 1;
  fields.tm_mday = c.Day;
  fields.tm_hour = c.Hour;
  fields.tm_min = c.Minute;
  fields.tm_sec = c.Second;
  return UnixToDateTime(timegm(&fields));
}

using test::DateTimeText;

// IncMonth moves by whole months, keeps the time of day and lands on the last day when the target
// month is shorter: 2023-03-31 minus one month has no February 31 and gives 2023-02-28, while 2024
// gives February 29.
TEST(DateTimeTest, IncMonthKeepsTheTimeAndClampsTheDay) {
  struct TCase {
    TCivil From;
    int Months;
    TCivil To;
  };
  const std::vector<TCase> cases{
      {{2023, 3, 31, 10, 15, 0}, -1, {2023, 2, 28, 10, 15, 0}},
      {{2024, 3, 31, 10, 15, 0}, -1, {2024, 2, 29, 10, 15, 0}},  // leap year
      {{1900, 3, 31, 8, 0, 0}, -1, {1900, 2, 28, 8, 0, 0}},      // century, no leap day
      {{2000, 3, 31, 8, 0, 0}, -1, {2000, 2, 29, 8, 0, 0}},      // 400th year, leap day
      {{2024, 2, 29, 23, 59, 59}, 12, {2025, 2, 28, 23, 59, 59}},
      {{2024, 2, 29, 0, 0, 0}, -36, {2021, 2, 28, 0, 0, 0}},
      {{2024, 1, 15, 12, 0, 0}, -1, {2023, 12, 15, 12, 0, 0}},  // into the year before
      {{2023, 12, 31, 6, 30, 0}, 2, {2024, 2, 29, 6, 30, 0}},   // into the year after
      {{2024, 8, 31, 1, 2, 3}, -6, {2024, 2, 29, 1, 2, 3}},
      {{2024, 5, 31, 0, 0, 1}, -24, {2022, 5, 31, 0, 0, 1}},
      {{2024, 7, 31, 18, 0, 0}, 0, {2024, 7, 31, 18, 0, 0}},
      {{2024, 3, 1, 0, 0, 0}, -1, {2024, 2, 1, 0, 0, 0}},      // midnight stays on its day
      {{1899, 12, 15, 12, 0, 0}, 1, {1900, 1, 15, 12, 0, 0}},  // before day 0
      {{1, 3, 31, 0, 0, 0}, -14, {0, 1, 31, 0, 0, 0}},
  };
  for (const TCase& c : cases) {
    const TDateTime from = At(c.From);
    SCOPED_TRACE(DateTimeText(from) + " plus " + std::to_string(c.Months) + " months");
    EXPECT_EQ(DateTimeText(IncMonth(from, c.Months)), DateTimeText(At(c.To)));
  }
}

// Each case pairs a local time with the same instant in UTC and checks both directions; Berlin is
// one hour ahead in January and two in July, and New York's four hours behind in July carries UTC
// into the next day.
TEST(DateTimeTest, LocalAndUtcFollowTheTimeZoneIncludingSummerTime) {
  struct TCase {
    const char* Zone;
    TCivil Local;
    TCivil Utc;
  };
  const std::vector<TCase> cases{
      {"UTC", {2024, 5, 1, 12, 0, 0}, {2024, 5, 1, 12, 0, 0}},
      {"UTC-2", {2024, 5, 1, 12, 0, 0}, {2024, 5, 1, 10, 0, 0}},  // POSIX sign: two hours east
      {"UTC+5", {2024, 1, 1, 1, 0, 0}, {2024, 1, 1, 6, 0, 0}},
      {"UTC-2", {2024, 1, 1, 1, 0, 0}, {2023, 12, 31, 23, 0, 0}},
      {"Europe/Berlin", {2024, 1, 15, 12, 0, 0}, {2024, 1, 15, 11, 0, 0}},
      {"Europe/Berlin", {2024, 7, 15, 12, 0, 0}, {2024, 7, 15, 10, 0, 0}},
      {"America/New_York", {2024, 7, 4, 20, 0, 0}, {2024, 7, 5, 0, 0, 0}},
      {"UTC-2", {1950, 6, 1, 0, 0, 0}, {1950, 5, 31, 22, 0, 0}},  // before 1970
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Zone) + " " + DateTimeText(At(c.Local)));
    test::TScopedTimeZone zone(c.Zone);
    // A fraction of a second survives both ways.
    const TDateTime fraction = 0.25 / static_cast<double>(kSecondsPerDay);
    EXPECT_EQ(DateTimeText(LocalToUtc(At(c.Local))), DateTimeText(At(c.Utc)));
    EXPECT_EQ(DateTimeText(UtcToLocal(At(c.Utc))), DateTimeText(At(c.Local)));
    // The 1e-9 tolerance, under a tenth of a millisecond, still catches a conversion that drops
    // the 2.9e-6 fraction.
    EXPECT_NEAR(LocalToUtc(At(c.Local) + fraction), At(c.Utc) + fraction, 1e-9);
    EXPECT_NEAR(UtcToLocal(At(c.Utc) + fraction), At(c.Local) + fraction, 1e-9);
  }
}

TEST(DateTimeTest, LocalTimesThatOccurTwiceOrNeverStillConvert) {
  test::TScopedTimeZone zone("Europe/Berlin");
  // 02:30 on the last Sunday of March does not exist; it is read with winter time (+1).
  EXPECT_EQ(DateTimeText(LocalToUtc(At({2024, 3, 31, 2, 30, 0}))),
            DateTimeText(At({2024, 3, 31, 1, 30, 0})));
  // 02:30 on the last Sunday of October occurs twice; either reading is an hour apart.
  const TDateTime twice = LocalToUtc(At({2024, 10, 27, 2, 30, 0}));
  // In October the clock falls back from summer time (UTC+2) to winter time (UTC+1), so local
  // 02:30 is 00:30 or 01:30 UTC, and either is accepted.
  const std::string text = DateTimeText(twice);
  EXPECT_TRUE(text == DateTimeText(At({2024, 10, 27, 0, 30, 0})) ||
              text == DateTimeText(At({2024, 10, 27, 1, 30, 0})))
      << text;
}

// FormatLocalDateTime takes a UTC value and writes the zone's local time as YYYY/MM/DD hh:mm:ss,
// here including a New Year change, a time before 1970 and the value 0.
TEST(DateTimeTest, FormatLocalDateTimeShowsAUtcTimeInLocalTime) {
  struct TCase {
    const char* Zone;
    TDateTime Utc;
    const char* Shown;
  };
  const std::vector<TCase> cases{
      {"UTC", At({2024, 5, 1, 10, 0, 5}), "2024/05/01 10:00:05"},
      {"UTC-2", At({2024, 5, 1, 10, 0, 5}), "2024/05/01 12:00:05"},
      // A fraction of a second is dropped, never rounded up into the next second.
      {"UTC", At({2024, 5, 1, 10, 0, 5}) + 0.9 / 86400.0, "2024/05/01 10:00:05"},
      {"UTC-2", At({2023, 12, 31, 23, 30, 0}), "2024/01/01 01:30:00"},
      {"Europe/Berlin", At({2024, 7, 15, 10, 0, 0}), "2024/07/15 12:00:00"},
      {"UTC", At({1969, 12, 31, 23, 59, 59}), "1969/12/31 23:59:59"},
      {"UTC", 0, "1899/12/30 00:00:00"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Shown);
    test::TScopedTimeZone zone(c.Zone);
    EXPECT_EQ(FormatLocalDateTime(c.Utc), c.Shown);
  }
}

TEST(DateTimeTest, FormatIsoUtcWritesWholeSecondsWithoutAZone) {
  test::TScopedTimeZone zone("UTC-2");  // plays no part
  struct TCase {
    TDateTime Utc;
    const char* Written;
  };
  const std::vector<TCase> cases{
      {At({2024, 2, 29, 23, 59, 59}), "2024-02-29T23:59:59Z"},
      {At({2024, 5, 1, 10, 0, 5}) + 0.25 / 86400.0, "2024-05-01T10:00:05Z"},
      {At({1969, 12, 31, 23, 59, 59}), "1969-12-31T23:59:59Z"},
      {0, "1899-12-30T00:00:00Z"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Written);
    char buffer[32];
    // The returned length bounds the string, so no terminating NUL is needed; each expected text
    // is 20 characters, well within the 32-byte buffer.
    const auto length = FormatIsoUtc(c.Utc, buffer);
    EXPECT_EQ(std::string(buffer, length), c.Written);
  }
}

}  // namespace
}  // namespace brindle
