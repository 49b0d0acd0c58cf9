#pragma once
// The size text of a byte count, as the drive list and the duplicate list show it:
// "3 GB", "1.5 KB", "1024 bytes". Stateless; safe from any thread once the program has
// chosen its locale (setlocale(LC_ALL, "") at start-up), since only the decimal separator
// is read from it.

#include <cstdint>
#include <string>
#include <string_view>

namespace brindle {

// size > 1 GiB gives GB, else > 1 MiB gives MB, else > 1 KiB gives KB, else bytes (each bound
// exclusive, compared on the signed value, so negative sizes print in bytes: "-1 bytes").
// The value is rounded half away from zero to at most two decimals; trailing zeros and a
// separator with no decimals after it are dropped; no thousands separator. A value that
// rounds to zero prints no digit at all: 0 gives " bytes".
// The decimal separator is the one of the current C locale (localeconv).
[[nodiscard]] std::string FormatFileSize(std::int64_t size);

// The same with a given decimal separator (may be several bytes, e.g. a UTF-8 character).
[[nodiscard]] std::string FormatFileSize(std::int64_t size, std::string_view decimalSeparator);

}  // namespace brindle
