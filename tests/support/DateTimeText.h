#pragma once
// A date-time as text for test messages and comparisons: "YYYY-MM-DD hh:mm:ss.zzz", rounded to
// the millisecond. Built with the C library alone, apart from the date-time code under test; no
// time zone is applied (a local date-time shows as local, a UTC one as UTC).

#include <string>

#include "common/DateTime.h"

namespace brindle::test {

[[nodiscard]] std::string DateTimeText(TDateTime value);

}  // namespace brindle::test
