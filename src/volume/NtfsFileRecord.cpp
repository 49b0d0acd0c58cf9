/*
 * Checks and parses one MFT FILE record from raw bytes. ParseNtfsFileRecord first clears every
 * output field, passes over records without the magic or the in-use flag, and repairs the 512-byte
 * strides through ApplyNtfsFixup. It then walks the attributes up to the end marker: standard
 * information, long names and the unnamed $DATA sizes (through TakeData) are kept, and
 * attribute-list and reparse attributes are only flagged. A name is stored as an offset into the
 * record, so NtfsNameText must read from the same fixed-up bytes that were parsed.
 * NtfsTableRecordCount and NtfsTimeToUnix are standalone helpers for sizing a table and converting
 * times.
 */
#include "volume/NtfsFileRecord.h"

#include <algorithm>
#include <cstring>

#include "volume/UsnRecord.h"

namespace brindle {
namespace {

// The fixup unit: the last two bytes of each 512-byte stride hold the sequence number on disk.
constexpr std::size_t kStride = 512;
constexpr std::size_t kHeaderSize = 42;  // through next_attr_instance
constexpr std::uint32_t kAttributeStandardInformation = 0x10;
constexpr std::uint32_t kAttributeAttributeList = 0x20;
constexpr std::uint32_t kAttributeFileName = 0x30;
constexpr std::uint32_t kAttributeData = 0x80;
constexpr std::uint32_t kAttributeReparsePoint = 0xC0;
constexpr std::size_t kNonResidentHeaderSize = 64;  // through initialized_size
// 100 ns units from 1601-01-01 to 1970-01-01.
constexpr std::uint64_t kNtfsUnixEpoch = 116444736000000000ULL;
constexpr std::uint32_t kAttributeEnd = 0xFFFFFFFF;
constexpr std::size_t kResidentHeaderSize = 24;
constexpr std::size_t kFileNameHeaderSize = 66;
constexpr std::size_t kStandardAttributesOffset = 32;

bool IsFileMagic(const std::uint8_t* record) {
  return std::memcmp(record, "FILE", 4) == 0;
}

// Takes the unnamed $DATA attribute's sizes from its first extent. Whatever looks wrong only
// leaves the size unknown: the listing does not depend on it.
void TakeData(const std::uint8_t* attribute, std::size_t length, TNtfsFileRecord& parsed) {
  // A nonzero name length marks a named stream, which never sets the file's size.
  if (attribute[9] != 0) return;  // a named stream
  bool sound = true;
  std::int64_t size = 0;
  if (attribute[8] == 0) {
    const std::size_t valueLength = LoadU32(attribute + 16);
    const std::size_t valueOffset = LoadU16(attribute + 20);
    // Checked without adding offsets that could overflow: value offset 24 and length 32 need 24 <=
    // length and 32 <= length - 24.
    sound = valueOffset <= length && valueLength <= length - valueOffset;
    size = static_cast<std::int64_t>(valueLength);
  } else {
    if (length < kNonResidentHeaderSize) {
      sound = false;
    } else {
      // A nonzero lowest VCN marks a later extent; only the first extent carries the sizes.
      if (LoadU64(attribute + 16) != 0) return;  // a later extent: the sizes are in the first
      size = static_cast<std::int64_t>(LoadU64(attribute + 48));
      sound = size >= 0;
    }
  }
  // DataSize is 0 on entry, so a nonzero value means an earlier first extent was already taken,
  // and -1 keeps every later one rejected.
  if (!sound || parsed.DataKnown || parsed.DataSize != 0) {
    // Malformed, or a second first extent: which one the driver would take is not ours to
    // guess. DataSize -1 keeps any later extent from being taken.
    parsed.DataKnown = false;
    parsed.DataSize = -1;
    return;
  }
  parsed.DataKnown = true;
  parsed.DataSize = size;
  parsed.DataFlags = LoadU16(attribute + 12);
}

}  // namespace

bool ApplyNtfsFixup(std::uint8_t* record, std::size_t size) {
  // Only whole strides can be fixed up, so anything shorter than 512 bytes or not a multiple of it
  // is refused.
  if (size < kStride || size % kStride != 0) return false;
  const std::size_t arrayOffset = LoadU16(record + 4);
  const std::size_t arrayCount = LoadU16(record + 6);
  const std::size_t strides = size / kStride;
  // The array holds the sequence number plus one saved word per stride: 1024 bytes give 2 strides
  // and 3 words, which must end by byte 510, before the first stride's own tail.
  if (arrayCount != strides + 1 || arrayOffset % 2 != 0 || arrayOffset < 8 ||
      arrayOffset + 2 * arrayCount > kStride - 2) {
    return false;
  }
  const std::uint16_t sequence = LoadU16(record + arrayOffset);
  for (std::size_t i = 0; i < strides; ++i) {
    if (LoadU16(record + (i + 1) * kStride - 2) != sequence) return false;
  }
  // Words are restored only after every stride passed, so a refused record is never left half
  // patched.
  for (std::size_t i = 0; i < strides; ++i) {
    std::memcpy(record + (i + 1) * kStride - 2, record + arrayOffset + 2 * (i + 1), 2);
  }
  return true;
}

TNtfsRecordState ParseNtfsFileRecord(std::uint8_t* record, std::size_t size,
                                     TNtfsFileRecord& parsed) {
  parsed.SequenceNumber = 0;
  parsed.Flags = 0;
  parsed.BaseRecord = 0;
  parsed.HasStandardInformation = false;
  parsed.StandardAttributes = 0;
  parsed.FileNameAttributes = 0;
  parsed.Times = TNtfsTimes{};
  parsed.Names.clear();
  parsed.HasAttributeList = false;
  parsed.HasReparsePoint = false;
  parsed.DataKnown = false;
  parsed.DataSize = 0;
  parsed.DataFlags = 0;
  // Every field is cleared before this first return, so no early return leaves values from the
  // previous record.
  if (size < kStride || !IsFileMagic(record)) return TNtfsRecordState::nrsUnused;
  // Magic and flags sit in the first stride before its last two bytes, which the fixup does
  // not touch, so free records are passed over without fixing them up.
  parsed.Flags = LoadU16(record + 22);
  if ((parsed.Flags & kMftRecordInUse) == 0) return TNtfsRecordState::nrsUnused;
  if (!ApplyNtfsFixup(record, size)) return TNtfsRecordState::nrsDamaged;
  parsed.SequenceNumber = LoadU16(record + 16);
  parsed.BaseRecord = LoadU64(record + 32);
  const std::size_t bytesInUse = LoadU32(record + 24);
  std::size_t offset = LoadU16(record + 20);
  // The first attribute must lie inside the used bytes, 8-aligned and after the header.
  if (bytesInUse > size || offset < kHeaderSize || offset % 8 != 0 || offset >= bytesInUse) {
    return TNtfsRecordState::nrsDamaged;
  }
  for (;;) {
    // Running out of room for a type and length without reaching 0xFFFFFFFF is damage.
    if (bytesInUse - offset < 8) return TNtfsRecordState::nrsDamaged;  // no end marker
    const std::uint8_t* attribute = record + offset;
    const std::uint32_t type = LoadU32(attribute);
    if (type == kAttributeEnd) break;
    const std::size_t length = LoadU32(attribute + 4);
    // A length of at least 24 makes every step move forward, so the walk always ends.
    if (length < kResidentHeaderSize || length % 8 != 0 || length > bytesInUse - offset) {
      return TNtfsRecordState::nrsDamaged;
    }
    if (type == kAttributeStandardInformation || type == kAttributeFileName) {
      // Both are resident by definition; anything else is damage.
      if (attribute[8] != 0) return TNtfsRecordState::nrsDamaged;
      const std::size_t valueLength = LoadU32(attribute + 16);
      const std::size_t valueOffset = LoadU16(attribute + 20);
      if (valueOffset > length || valueLength > length - valueOffset) {
        return TNtfsRecordState::nrsDamaged;
      }
      const std::uint8_t* value = attribute + valueOffset;
      if (type == kAttributeStandardInformation) {
        if (valueLength < kStandardAttributesOffset + 4) return TNtfsRecordState::nrsDamaged;
        parsed.HasStandardInformation = true;
        parsed.StandardAttributes = LoadU32(value + kStandardAttributesOffset);
        parsed.Times = TNtfsTimes{static_cast<std::int64_t>(LoadU64(value)),
                                  static_cast<std::int64_t>(LoadU64(value + 8)),
                                  static_cast<std::int64_t>(LoadU64(value + 16)),
                                  static_cast<std::int64_t>(LoadU64(value + 24))};
      } else {
        if (valueLength < kFileNameHeaderSize) return TNtfsRecordState::nrsDamaged;
        // The length is one byte, so a name has at most 255 units (510 bytes), checked against the
        // value.
        const std::size_t units = value[64];
        if (kFileNameHeaderSize + 2 * units > valueLength) return TNtfsRecordState::nrsDamaged;
        const std::uint8_t nameType = value[65];
        // DOS aliases are skipped, and the fallback attributes come only from the first name kept.
        if (nameType != kFileNameDos) {
          if (parsed.Names.empty()) parsed.FileNameAttributes = LoadU32(value + 56);
          parsed.Names.push_back(
              TNtfsFileName{LoadU64(value), nameType,
                            static_cast<std::uint32_t>(value + kFileNameHeaderSize - record),
                            static_cast<std::uint8_t>(units)});
        }
      }
    } else if (type == kAttributeData) {
      TakeData(attribute, length, parsed);
    } else if (type == kAttributeAttributeList) {
      parsed.HasAttributeList = true;
    } else if (type == kAttributeReparsePoint) {
      parsed.HasReparsePoint = true;
    }
    offset += length;
  }
  return TNtfsRecordState::nrsParsed;
}

std::uint64_t NtfsTableRecordCount(std::int64_t initializedSize, std::int64_t allocatedSize,
                                   std::int64_t deviceSize, std::size_t recordSize) {
  if (initializedSize < 0 || allocatedSize < 0 || deviceSize < 0 || recordSize == 0) return 0;
  // The smallest of the three bounds the count: 10 MiB written on a 4 MiB device with 1024-byte
  // records gives 4096.
  const std::int64_t bytes = std::min({initializedSize, allocatedSize, deviceSize});
  return static_cast<std::uint64_t>(bytes) / recordSize;
}

TNtfsUnixTime NtfsTimeToUnix(std::int64_t ntfsTime) {
  // The difference is taken modulo 2^64, as the driver's own arithmetic does for times so far
  // from 1970 that it overflows; the division then cannot overflow.
  const auto since =
      static_cast<std::int64_t>(static_cast<std::uint64_t>(ntfsTime) - kNtfsUnixEpoch);
  TNtfsUnixTime result;
  // Division rounds toward zero: -15,000,000 units (-1.5 s) give Seconds -1 and a remainder of
  // -500,000,000 ns, clamped to 0.
  result.Seconds = since / 10000000;
  const std::int64_t nanoseconds = (since - result.Seconds * 10000000) * 100;
  result.Nanoseconds = nanoseconds < 0 ? 0 : static_cast<std::uint32_t>(nanoseconds);
  return result;
}

std::u16string NtfsNameText(const std::uint8_t* record, const TNtfsFileName& name) {
  std::u16string text(name.NameUnits, u'\0');
  // Copied bytewise because the name may sit at an odd address inside the record.
  if (name.NameUnits != 0) std::memcpy(text.data(), record + name.NameOffset, 2 * name.NameUnits);
  return text;
}

}  // namespace brindle
