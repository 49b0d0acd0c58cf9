/*
 * Stores a set of enumeration values in one 32-bit word, bit n for ordinal n, so sets copy and
 * compare as plain integers, even in constant expressions.
 */
#pragma once
// TEnumSet: a set of a small enumeration as a bit set, bit n standing for ordinal n.

#include <cstdint>
#include <initializer_list>
#include <type_traits>

namespace brindle {

template <typename E>
class TEnumSet {
  static_assert(std::is_enum_v<E>);

 public:
  using TBits = std::uint32_t;

  constexpr TEnumSet() = default;
  constexpr TEnumSet(std::initializer_list<E> values) {
    for (E value : values) Include(value);
  }
  // Takes raw bits unchecked, for example from another set's Bits(), so bits beyond the
  // enumeration are kept.
  static constexpr TEnumSet FromBits(TBits bits) {
    TEnumSet set;
    set.FBits = bits;
    return set;
  }

  constexpr void Include(E value) { FBits |= Bit(value); }
  constexpr void Exclude(E value) { FBits &= ~Bit(value); }
  [[nodiscard]] constexpr bool Contains(E value) const { return (FBits & Bit(value)) != 0; }
  [[nodiscard]] constexpr bool Empty() const { return FBits == 0; }
  [[nodiscard]] constexpr TBits Bits() const { return FBits; }

  friend constexpr bool operator==(TEnumSet, TEnumSet) = default;

 private:
  // Ordinals must stay below 32, the width of TBits.
  static constexpr TBits Bit(E value) { return TBits{1} << static_cast<unsigned>(value); }
  TBits FBits = 0;
};

}  // namespace brindle
