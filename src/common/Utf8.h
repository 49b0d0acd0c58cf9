#pragma once
// The one strict UTF-8 decoder of the program, and what is built on it: a validity test, an
// encoder and a readable form of bytes that are not valid UTF-8.
//
// Strict means exactly the well-formed sequences of the Unicode standard (table 3-7): no
// overlong forms ("C0 BB" or "E0 80 BB" for ";"), no encoded surrogates U+D800..U+DFFF, nothing
// above U+10FFFF, no sequence cut short by the end of the text or by a byte that is not a
// continuation byte. Names of files are bytes that need not be UTF-8, so every routine here
// accepts any bytes. Stateless; safe from any thread; nothing throws but std::bad_alloc.

#include <cstddef>
#include <string>
#include <string_view>

namespace brindle {

// The replacement character U+FFFD in UTF-8.
inline constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

// Length (1 to 4) of the well-formed sequence that begins at text[pos], with its code point in
// codePoint; 0 when the bytes at pos begin none, or pos is not inside text (codePoint is then
// the byte at pos, or 0 past the end).
[[nodiscard]] std::size_t DecodeUtf8(std::string_view text, std::size_t pos,
                                     char32_t& codePoint) noexcept;

// True when the whole text is a series of well-formed sequences (the empty text is).
[[nodiscard]] bool IsValidUtf8(std::string_view text) noexcept;

// Appends the UTF-8 form of codePoint (at most U+10FFFF; larger values are replaced by U+FFFD).
// A surrogate code point is written in the same 3-byte pattern (the generalised form that
// NTFS names with a lone surrogate need); such output is not valid UTF-8.
void AppendUtf8(char32_t codePoint, std::string& out);

// A readable form of any bytes that is always valid UTF-8: well-formed sequences stay as they
// are, and each byte that begins none becomes U+FFFD. Valid text comes back unchanged. Two
// different byte strings can give the same form, so it is for showing, never for finding the
// file again.
[[nodiscard]] std::string DisplayUtf8(std::string_view text);

}  // namespace brindle
