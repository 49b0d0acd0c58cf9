#include "common/DateTime.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <utility>

namespace brindle {
namespace {

// Days since 1970-01-01 of a proleptic Gregorian date and back, valid far beyond any file
// time (H. Hinnant's civil-date algorithms); no time_t, so no range limit of the C library.
std::int64_t DaysFromCivil(std::int64_t year, unsigned month, unsigned day) {
  year -= month <= 2 ? 1 : 0;
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const auto yearOfEra = static_cast<unsigned>(year - era * 400);
  const unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + static_cast<std::int64_t>(dayOfEra) - 719468;
}

void CivilFromDays(std::int64_t days, std::int64_t& year, unsigned& month, unsigned& day) {
  days += 719468;
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const auto dayOfEra = static_cast<unsigned>(days - era * 146097);
  const unsigned yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const unsigned shifted = (5 * dayOfYear + 2) / 153;
  day = dayOfYear - (153 * shifted + 2) / 5 + 1;
  month = shifted < 10 ? shifted + 3 : shifted - 9;
  year = static_cast<std::int64_t>(yearOfEra) + era * 400 + (month <= 2 ? 1 : 0);
}

bool IsLeapYear(std::int64_t year) {
  return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

unsigned DaysInMonth(std::int64_t year, unsigned month) {
  static constexpr unsigned kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// value rounded to whole milliseconds, counted in units of unit milliseconds and rounded down.
// A date-time is a double: an exact second or midnight may be stored a hair below itself, and
// must not fall into the second or day before.
std::int64_t FloorUnits(double value, double scale, std::int64_t unit) {
  const auto milliseconds = static_cast<std::int64_t>(std::llround(value * scale));
  std::int64_t units = milliseconds / unit;
  if (milliseconds % unit < 0) --units;
  return units;
}

// Whole seconds since the epoch and what is left as a (possibly tiny negative) day fraction.
std::pair<std::int64_t, double> SplitSeconds(TDateTime value) {
  const double seconds = (value - kUnixEpochDays) * static_cast<double>(kSecondsPerDay);
  const std::int64_t whole = FloorUnits(seconds, 1000.0, 1000);
  return {whole, (seconds - static_cast<double>(whole)) / static_cast<double>(kSecondsPerDay)};
}

}  // namespace

TDateTime UnixToDateTime(std::int64_t seconds, std::uint32_t nanoseconds) {
  return kUnixEpochDays + (static_cast<double>(seconds) + static_cast<double>(nanoseconds) / 1e9) /
                              static_cast<double>(kSecondsPerDay);
}

std::int64_t DateTimeToUnix(TDateTime value) {
  return static_cast<std::int64_t>(
      std::llround((value - kUnixEpochDays) * static_cast<double>(kSecondsPerDay)));
}

TDateTime NowUtc() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return UnixToDateTime(now.tv_sec, static_cast<std::uint32_t>(now.tv_nsec));
}

TDateTime NowLocal() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  return UnixToDateTime(now.tv_sec + local.tm_gmtoff, static_cast<std::uint32_t>(now.tv_nsec));
}

std::string_view::size_type FormatIsoUtc(TDateTime value, char (&buffer)[32]) {
  const time_t seconds = static_cast<time_t>(DateTimeToUnix(value));
  tm utc{};
  gmtime_r(&seconds, &utc);
  const int written =
      std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02dZ", utc.tm_year + 1900,
                    utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
  return written > 0 ? static_cast<std::string_view::size_type>(written) : 0;
}

TDateTime IncMonth(TDateTime value, int months) {
  const auto wholeDays = static_cast<double>(FloorUnits(value, 86400000.0, 86400000));
  const double timeOfDay = value - wholeDays;
  std::int64_t year = 0;
  unsigned month = 0, day = 0;
  CivilFromDays(static_cast<std::int64_t>(wholeDays) - static_cast<std::int64_t>(kUnixEpochDays),
                year, month, day);
  // Months counted from year 0 make the carry into the year one floor division.
  const std::int64_t monthIndex = year * 12 + (month - 1) + months;
  year = monthIndex >= 0 ? monthIndex / 12 : (monthIndex - 11) / 12;
  month = static_cast<unsigned>(monthIndex - year * 12) + 1;
  day = std::min(day, DaysInMonth(year, month));
  const std::int64_t days =
      DaysFromCivil(year, month, day) + static_cast<std::int64_t>(kUnixEpochDays);
  return static_cast<double>(days) + timeOfDay;
}

TDateTime LocalToUtc(TDateTime local) {
  const auto [seconds, rest] = SplitSeconds(local);
  // The local wall-clock fields, read as if they were UTC, then placed in the time zone.
  const time_t wall = static_cast<time_t>(seconds);
  tm fields{};
  gmtime_r(&wall, &fields);
  fields.tm_isdst = -1;
  const time_t utc = mktime(&fields);
  // -1 is both the error and 1969-12-31 23:59:59 UTC; for the latter, and as a fallback, the
  // offset mktime found gives the same answer.
  if (utc != static_cast<time_t>(-1)) return UnixToDateTime(utc) + rest;
  return UnixToDateTime(seconds - fields.tm_gmtoff) + rest;
}

TDateTime UtcToLocal(TDateTime utc) {
  const auto [seconds, rest] = SplitSeconds(utc);
  const time_t moment = static_cast<time_t>(seconds);
  tm fields{};
  localtime_r(&moment, &fields);
  return UnixToDateTime(seconds + fields.tm_gmtoff) + rest;
}

std::string FormatLocalDateTime(TDateTime utc) {
  const time_t moment = static_cast<time_t>(SplitSeconds(utc).first);
  tm local{};
  localtime_r(&moment, &local);
  char buffer[48];
  const int written =
      std::snprintf(buffer, sizeof buffer, "%04d/%02d/%02d %02d:%02d:%02d", local.tm_year + 1900,
                    local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  return written > 0 ? std::string(buffer, static_cast<std::size_t>(written)) : std::string();
}

}  // namespace brindle
