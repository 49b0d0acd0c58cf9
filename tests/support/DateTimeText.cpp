#include "support/DateTimeText.h"

#include <time.h>

#include <cmath>
#include <cstdint>
#include <cstdio>

namespace brindle::test {

std::string DateTimeText(TDateTime value) {
  // Milliseconds since the Unix epoch, split by floor division so that times before 1970 keep
  // a positive fraction of their second.
  const std::int64_t milliseconds = std::llround((value - kUnixEpochDays) * 86'400'000.0);
  std::int64_t seconds = milliseconds / 1000;
  std::int64_t fraction = milliseconds % 1000;
  if (fraction < 0) {
    fraction += 1000;
    --seconds;
  }
  const time_t whole = static_cast<time_t>(seconds);
  tm fields{};
  gmtime_r(&whole, &fields);
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d.%03d", fields.tm_year + 1900,
                fields.tm_mon + 1, fields.tm_mday, fields.tm_hour, fields.tm_min, fields.tm_sec,
                static_cast<int>(fraction));
  return buffer;
}

}  // namespace brindle::test
