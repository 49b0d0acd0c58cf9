#pragma once
// Lossless conversion between Linux file names (bytes, usually but not always UTF-8) and the
// UTF-16 names of journal records.
//
// Bytes to UTF-16: valid UTF-8 (strictly decoded, common/Utf8.h) becomes UTF-16; each byte of an
// invalid sequence becomes the lone surrogate U+DC80 + (byte - 0x80) ("surrogate escape"; such
// bytes are always >= 0x80). UTF-16 to bytes: pairs become 4-byte UTF-8; a lone surrogate
// U+DC80..U+DCFF becomes its byte again; any other lone surrogate (possible only in NTFS names) is
// written in the 3-byte generalised UTF-8 form (WTF-8). So BytesFromUtf16(Utf16FromBytes(b)) == b
// for every b.

#include <string>
#include <string_view>

namespace brindle {

// Appends the UTF-16 of name to out.
void AppendUtf16FromBytes(std::string_view name, std::u16string& out);

[[nodiscard]] inline std::u16string Utf16FromBytes(std::string_view name) {
  std::u16string out;
  out.reserve(name.size());
  AppendUtf16FromBytes(name, out);
  return out;
}

// Appends the bytes of name to out.
void AppendBytesFromUtf16(std::u16string_view name, std::string& out);

[[nodiscard]] inline std::string BytesFromUtf16(std::u16string_view name) {
  std::string out;
  AppendBytesFromUtf16(name, out);
  return out;
}

}  // namespace brindle
