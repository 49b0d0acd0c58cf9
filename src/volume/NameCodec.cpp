#include "volume/NameCodec.h"

#include <cstdint>

#include "common/Utf8.h"

namespace brindle {
namespace {

constexpr char16_t kEscapeBase = 0xDC00;

}  // namespace

void AppendUtf16FromBytes(std::string_view name, std::u16string& out) {
  std::size_t i = 0;
  while (i < name.size()) {
    // Most names are ASCII: a run of it is widened as it stands.
    std::size_t run = i;
    while (run < name.size() && static_cast<unsigned char>(name[run]) < 0x80) ++run;
    if (run > i) {
      // Widened in place: appending the range itself would build a temporary string first.
      const std::size_t start = out.size();
      out.resize(start + (run - i));
      for (std::size_t k = i; k < run; ++k) out[start + k - i] = static_cast<char16_t>(name[k]);
      i = run;
      continue;
    }
    char32_t codePoint = 0;
    const std::size_t length = DecodeUtf8(name, i, codePoint);
    if (length == 0) {
      out += static_cast<char16_t>(kEscapeBase + static_cast<unsigned char>(name[i]));
      ++i;
      continue;
    }
    if (codePoint >= 0x10000) {
      const char32_t value = codePoint - 0x10000;
      out += static_cast<char16_t>(0xD800 + (value >> 10));
      out += static_cast<char16_t>(0xDC00 + (value & 0x3FF));
    } else {
      out += static_cast<char16_t>(codePoint);
    }
    i += length;
  }
}

void AppendBytesFromUtf16(std::u16string_view name, std::string& out) {
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char16_t unit = name[i];
    if (unit < 0x80) {
      // A run of ASCII is narrowed as it stands.
      std::size_t run = i + 1;
      while (run < name.size() && name[run] < 0x80) ++run;
      out.append(name.begin() + static_cast<std::ptrdiff_t>(i),
                 name.begin() + static_cast<std::ptrdiff_t>(run));
      i = run - 1;
      continue;
    }
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < name.size() && name[i + 1] >= 0xDC00 &&
        name[i + 1] <= 0xDFFF) {
      AppendUtf8(0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(name[i + 1]) - 0xDC00),
                 out);
      ++i;
    } else if (unit >= 0xDC80 && unit <= 0xDCFF) {
      out += static_cast<char>(unit - kEscapeBase);
    } else {
      AppendUtf8(unit, out);  // a lone surrogate here takes the 3-byte form
    }
  }
}

}  // namespace brindle
