#pragma once
// Date-times are day counts since 1899-12-30 00:00 with the time of day as the fraction.

#include <cstdint>
#include <string>
#include <string_view>

namespace brindle {

using TDateTime = double;

inline constexpr std::int64_t kSecondsPerDay = 86400;
// Days between 1899-12-30 and the Unix epoch 1970-01-01.
inline constexpr double kUnixEpochDays = 25569.0;

// Seconds and nanoseconds since the Unix epoch (UTC) to a date-time, no time-zone change.
[[nodiscard]] TDateTime UnixToDateTime(std::int64_t seconds, std::uint32_t nanoseconds = 0);
// A date-time back to whole seconds since the Unix epoch (rounded to the nearest second).
[[nodiscard]] std::int64_t DateTimeToUnix(TDateTime value);
// The current local date and time.
[[nodiscard]] TDateTime NowLocal();
// The current UTC date and time.
[[nodiscard]] TDateTime NowUtc();
// "YYYY-MM-DDThh:mm:ssZ" of a UTC date-time.
[[nodiscard]] std::string_view::size_type FormatIsoUtc(TDateTime value, char (&buffer)[32]);

// Calendar months: the same day and time of day months later (earlier when negative); a day
// the target month does not have becomes its last day (31 March minus one month is the last
// day of February). Works on local and UTC date-times alike.
[[nodiscard]] TDateTime IncMonth(TDateTime value, int months);

// A local date-time of the current time zone (TZ) to UTC, and back. Fractions of a second are
// kept. A local time that occurs twice (clocks set back) is taken as one of the two; one that
// does not occur (clocks set forward) is read with the offset in force before the change.
[[nodiscard]] TDateTime LocalToUtc(TDateTime local);
[[nodiscard]] TDateTime UtcToLocal(TDateTime utc);

// "yyyy/mm/dd hh:nn:ss" of a UTC date-time shown in local time: four-digit year, two-digit
// month, day, 24-hour hour, minute and second (a fraction of a second is dropped).
[[nodiscard]] std::string FormatLocalDateTime(TDateTime utc);

}  // namespace brindle
