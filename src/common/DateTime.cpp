#include "common/DateTime.h"

#include <cmath>
#include <cstdio>
#include <ctime>

namespace brindle {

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
  const int written = std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02dZ",
                                    utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour,
                                    utc.tm_min, utc.tm_sec);
  return written > 0 ? static_cast<std::string_view::size_type>(written) : 0;
}

}  // namespace brindle
