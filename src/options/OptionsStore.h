#pragma once
// The byte layout of "options.dat": a small keyed object store, compressed and checksummed.
// This header holds the in-memory form of a store and the two pure functions that turn it
// into bytes and back; reading and writing the file itself lives in OptionsFile.h.
//
// File layout (all integers little-endian):
//   offset  size  field
//        0     8  magic "BRDLOPTS"
//        8     2  format version (kOptionsFormatVersion)
//       10     2  flags: bit 0 = body is one zstd frame (always set); other bits must be 0
//       12     4  header size (kOptionsHeaderSize)
//       16     8  stored body length (must reach exactly the end of the file)
//       24     8  body length after decompression (at most kMaxOptionsBodySize)
//       32     4  CRC-32 of bytes 0..31 followed by the stored body
//       36     4  CRC-32 of the decompressed body
//       40        the stored body
//
// Decompressed body:
//   u32 entry count, then per entry:
//     u16 length + bytes  section name ("" is the default section)
//     u16 length + bytes  key ("Options")
//     u8                  entry type (kStoreEntryObject; other types are kept but not read)
//     u32 length + bytes  payload
//   Object payload: u32 property count, then per property:
//     u8 type tag (TOptionsValueType), u16 length + bytes name, value:
//       Boolean u8 0/1, Int32 4 bytes, Int64 8 bytes, DateTime IEEE-754 double 8 bytes,
//       String u32 length + bytes (UTF-8 as the program holds it).
//
// Thread-safe: no state.

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/DateTime.h"

namespace brindle {

// Any failure to read or write an options file. what() names the file (when known) and the
// cause; Cause() alone is what went wrong.
class EOptionsFileError : public std::runtime_error {
 public:
  EOptionsFileError(std::string fileName, std::string cause);

  [[nodiscard]] const std::string& FileName() const noexcept { return FFileName; }
  [[nodiscard]] const std::string& Cause() const noexcept { return FCause; }

 private:
  std::string FFileName;
  std::string FCause;
};

inline constexpr char kOptionsMagic[8] = {'B', 'R', 'D', 'L', 'O', 'P', 'T', 'S'};
inline constexpr std::uint16_t kOptionsFormatVersion = 1;
inline constexpr std::uint16_t kOptionsFlagZstd = 0x0001;
inline constexpr std::uint32_t kOptionsHeaderSize = 40;
inline constexpr std::uint64_t kMaxOptionsBodySize = 16u * 1024u * 1024u;
inline constexpr std::uint8_t kStoreEntryObject = 1;
inline constexpr std::string_view kOptionsKey = "Options";

// Type tags of stored values; the order matches the alternatives of TOptionsValue.
enum class TOptionsValueType : std::uint8_t { Boolean = 1, Int32 = 2, Int64 = 3, DateTime = 4, String = 5 };

using TOptionsValue = std::variant<bool, std::int32_t, std::int64_t, TDateTime, std::string>;

[[nodiscard]] TOptionsValueType TypeOf(const TOptionsValue& value);

struct TStoredProperty {
  std::string Name;
  TOptionsValue Value;
  friend bool operator==(const TStoredProperty&, const TStoredProperty&) = default;
};

struct TStoreEntry {
  std::string Section;
  std::string Key;
  std::uint8_t EntryType = kStoreEntryObject;
  std::vector<TStoredProperty> Properties;  // read only for object entries
  friend bool operator==(const TStoreEntry&, const TStoreEntry&) = default;
};

struct TOptionsStoreContents {
  std::vector<TStoreEntry> Entries;

  // The object entry of the given section and key, or nullptr.
  [[nodiscard]] const TStoreEntry* FindObject(std::string_view section, std::string_view key) const;
};

// The whole file image of a store. Throws EOptionsFileError when a name or value is too
// long for its length field or the body would exceed kMaxOptionsBodySize.
[[nodiscard]] std::vector<std::uint8_t> SerializeOptionsStore(const TOptionsStoreContents& store);

// Checks header, version, flags, lengths and both checksums, decompresses and parses every
// entry. Throws EOptionsFileError (without a file name) describing the first defect found.
// Entry and property counts, sections, keys and names are checked but not interpreted.
[[nodiscard]] TOptionsStoreContents ParseOptionsStore(std::span<const std::uint8_t> bytes);

// Parses a decompressed body alone (the part after the header), with the same checks.
[[nodiscard]] TOptionsStoreContents ParseOptionsBody(std::span<const std::uint8_t> body);

}  // namespace brindle
