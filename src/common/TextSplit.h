#pragma once
// Splitting texts into string arrays, and the mask of a catalog row.
// Texts are UTF-8, decoded strictly (common/Utf8.h); a multi-byte character counts as one
// character and is never a separator unless its code point is below 256 and in the set. A byte
// that begins no well-formed sequence is a character of its own and never a separator.

#include <bitset>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace brindle {

using TStringArray = std::vector<std::string>;
using TSeparatorSet = std::bitset<256>;

[[nodiscard]] TSeparatorSet MakeSeparatorSet(std::string_view separators);

// Appends the pieces of text between separators to pieces (which is not cleared first).
// An empty text adds nothing; a text ending in a separator adds an empty last piece.
void SplitText(std::string_view text, const TSeparatorSet& separators, bool skipEmpty,
               TStringArray& pieces);

// Removes the item at index, which must lie in 0 .. size-1.
void DeleteArrayItem(TStringArray& items, std::size_t index);

// The text before the first ";" of a catalog row, or the whole row.
[[nodiscard]] std::string ExtractFileMask(std::string_view row);

}  // namespace brindle
