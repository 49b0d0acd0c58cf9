#include "common/FileSizeText.h"

#include <clocale>
#include <cstdio>

namespace brindle {
namespace {

constexpr std::int64_t kKilobyte = 1024;
constexpr std::int64_t kMegabyte = 1048576;
constexpr std::int64_t kGigabyte = 1073741824;

// "#.##" of a positive quotient given in hundredths: the integer part without leading zeros
// (so a zero integer part prints nothing), then up to two decimals without trailing zeros.
std::string PatternText(std::int64_t hundredths, std::string_view separator) {
  std::string text;
  const std::int64_t whole = hundredths / 100;
  const std::int64_t decimals = hundredths % 100;
  if (whole != 0) text += std::to_string(whole);
  if (decimals != 0) {
    text.append(separator);
    text += static_cast<char>('0' + decimals / 10);
    if (decimals % 10 != 0) text += static_cast<char>('0' + decimals % 10);
  }
  return text;
}

// size / unit rounded half away from zero to hundredths, in integers so that values like
// 1.005 are not spoiled by binary fractions and huge sizes do not overflow. size > unit > 0.
std::int64_t Hundredths(std::int64_t size, std::int64_t unit) {
  const std::int64_t whole = size / unit;
  const std::int64_t rest = size % unit;
  return whole * 100 + (rest * 100 + unit / 2) / unit;
}

}  // namespace

std::string FormatFileSize(std::int64_t size, std::string_view decimalSeparator) {
  // Only positive sizes can reach the larger units, so the rounding helper never sees a
  // negative value; in bytes the value is whole and needs no rounding at all.
  if (size > kGigabyte) return PatternText(Hundredths(size, kGigabyte), decimalSeparator) + " GB";
  if (size > kMegabyte) return PatternText(Hundredths(size, kMegabyte), decimalSeparator) + " MB";
  if (size > kKilobyte) return PatternText(Hundredths(size, kKilobyte), decimalSeparator) + " KB";
  return (size == 0 ? std::string() : std::to_string(size)) + " bytes";
}

std::string FormatFileSize(std::int64_t size) {
  const std::lconv* conventions = std::localeconv();
  const char* point = conventions != nullptr ? conventions->decimal_point : nullptr;
  return FormatFileSize(size, point != nullptr && point[0] != 0 ? point : ".");
}

}  // namespace brindle
