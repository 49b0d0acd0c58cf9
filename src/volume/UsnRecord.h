#pragma once
// Byte layouts exchanged with a volume device, as the volume journal defines them. All integers
// are little-endian. Records are read and written through the helpers below, never by casting
// a buffer to a struct, so a record may sit at any alignment inside a reply.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/FileAttributes.h"

namespace brindle {

static_assert(std::endian::native == std::endian::little,
              "the journal layouts are little-endian and copied as they are");

// Control requests a volume device answers.
inline constexpr std::uint32_t kFsctlCreateUsnJournal = 0x000900E7;
inline constexpr std::uint32_t kFsctlQueryUsnJournal = 0x000900F4;
inline constexpr std::uint32_t kFsctlEnumUsnData = 0x000900B3;

// Input of journal creation (16 bytes).
struct TCreateUsnJournalData {
  std::uint64_t MaximumSize;      // 0
  std::uint64_t AllocationDelta;  // 8
};
static_assert(sizeof(TCreateUsnJournalData) == 16);

// Output of the journal query (56 bytes). Only NextUsn is used.
struct TUsnJournalData {
  std::uint64_t UsnJournalID;     // 0
  std::int64_t FirstUsn;          // 8
  std::int64_t NextUsn;           // 16
  std::int64_t LowestValidUsn;    // 24
  std::int64_t MaxUsn;            // 32
  std::uint64_t MaximumSize;      // 40
  std::uint64_t AllocationDelta;  // 48
};
static_assert(sizeof(TUsnJournalData) == 56);

// Input of every enumeration request, version 0 (24 bytes); updated in place between replies.
struct TMftEnumData {
  std::uint64_t StartFileReferenceNumber;  // 0
  std::int64_t LowUsn;                     // 8
  std::int64_t HighUsn;                    // 16
};
static_assert(sizeof(TMftEnumData) == 24);

// Enumeration reply: an 8-byte next-start reference, then whole version-2 records.
inline constexpr std::size_t kEnumReplyPrefixSize = 8;
inline constexpr std::size_t kEnumReplyBufferSize = 65536 + kEnumReplyPrefixSize;  // 65,544

// Version-2 record, byte offsets from the start of the record.
inline constexpr std::size_t kUsnRecordLengthOffset = 0;                // u32 RecordLength
inline constexpr std::size_t kUsnMajorVersionOffset = 4;                // u16 MajorVersion (2)
inline constexpr std::size_t kUsnMinorVersionOffset = 6;                // u16 MinorVersion
inline constexpr std::size_t kUsnFileReferenceOffset = 8;               // u64 FileReferenceNumber
inline constexpr std::size_t kUsnParentReferenceOffset = 16;            // u64 ParentFileReferenceNumber
inline constexpr std::size_t kUsnUsnOffset = 24;                        // i64 Usn
inline constexpr std::size_t kUsnTimeStampOffset = 32;                  // i64 TimeStamp
inline constexpr std::size_t kUsnReasonOffset = 40;                     // u32 Reason
inline constexpr std::size_t kUsnSourceInfoOffset = 44;                 // u32 SourceInfo
inline constexpr std::size_t kUsnSecurityIdOffset = 48;                 // u32 SecurityId
inline constexpr std::size_t kUsnFileAttributesOffset = 52;             // u32 FileAttributes
inline constexpr std::size_t kUsnFileNameLengthOffset = 56;             // u16 FileNameLength (bytes)
inline constexpr std::size_t kUsnFileNameOffsetOffset = 58;             // u16 FileNameOffset
inline constexpr std::size_t kUsnRecordHeaderSize = 60;                 // the name usually starts here

[[nodiscard]] inline std::uint16_t LoadU16(const std::uint8_t* bytes) {
  std::uint16_t value;
  std::memcpy(&value, bytes, sizeof value);
  return value;
}
[[nodiscard]] inline std::uint32_t LoadU32(const std::uint8_t* bytes) {
  std::uint32_t value;
  std::memcpy(&value, bytes, sizeof value);
  return value;
}
[[nodiscard]] inline std::uint64_t LoadU64(const std::uint8_t* bytes) {
  std::uint64_t value;
  std::memcpy(&value, bytes, sizeof value);
  return value;
}
inline void StoreU16(std::uint8_t* bytes, std::uint16_t value) { std::memcpy(bytes, &value, 2); }
inline void StoreU32(std::uint8_t* bytes, std::uint32_t value) { std::memcpy(bytes, &value, 4); }
inline void StoreU64(std::uint8_t* bytes, std::uint64_t value) { std::memcpy(bytes, &value, 8); }

// One record of a reply as handed to the enumeration callback: its bytes and the length that
// the reply walk checked (RecordLength, known to lie inside the reply, with the name inside it).
// Valid only during the callback.
struct TUsnRecord {
  const std::uint8_t* Bytes = nullptr;
  std::uint32_t Length = 0;

  [[nodiscard]] std::uint32_t RecordLength() const { return LoadU32(Bytes + kUsnRecordLengthOffset); }
  [[nodiscard]] std::uint64_t FileReferenceNumber() const {
    return LoadU64(Bytes + kUsnFileReferenceOffset);
  }
  [[nodiscard]] std::uint64_t ParentFileReferenceNumber() const {
    return LoadU64(Bytes + kUsnParentReferenceOffset);
  }
  [[nodiscard]] std::uint32_t FileAttributes() const {
    return LoadU32(Bytes + kUsnFileAttributesOffset);
  }
  [[nodiscard]] std::uint16_t FileNameLength() const {
    return LoadU16(Bytes + kUsnFileNameLengthOffset);
  }
  [[nodiscard]] std::uint16_t FileNameOffset() const {
    return LoadU16(Bytes + kUsnFileNameOffsetOffset);
  }
};

// Size of a version-2 record holding a name of nameUnits UTF-16 units, padded to 8 bytes.
[[nodiscard]] constexpr std::size_t UsnRecordSize(std::size_t nameUnits) {
  return (kUsnRecordHeaderSize + 2 * nameUnits + 7) & ~static_cast<std::size_t>(7);
}

// Writes one version-2 record at out (which must hold UsnRecordSize(nameUnits) bytes) with the
// name at byte 60 and every other field zero; returns the record's length.
std::size_t WriteUsnRecord(std::uint8_t* out, std::uint64_t fileReference,
                           std::uint64_t parentReference, std::uint32_t fileAttributes,
                           const char16_t* name, std::size_t nameUnits);

}  // namespace brindle
