#pragma once
// Parsing of one NTFS FILE record (an entry of the Master File Table) from raw bytes. Nothing
// here trusts the record: every offset and length is checked against the record before it is
// followed, and a record that fails a check is reported as damaged, never read past its end.
//
// FILE record header, byte offsets:
//   0 u32 magic "FILE"   4 u16 usa_ofs   6 u16 usa_count   8 u64 lsn
//  16 u16 sequence_number   18 u16 link_count   20 u16 attrs_offset   22 u16 flags
//  24 u32 bytes_in_use   28 u32 bytes_allocated   32 u64 base_mft_record
// Attribute record: 0 u32 type   4 u32 length   8 u8 non_resident   (resident:) 16 u32
//   value_length   20 u16 value_offset.
// $STANDARD_INFORMATION value: 32 u32 file_attributes.
// $FILE_NAME value: 0 u64 parent_directory   56 u32 file_attributes   64 u8 file_name_length
//   (UTF-16 units)   65 u8 file_name_type (0 POSIX, 1 WIN32, 2 DOS, 3 WIN32_AND_DOS)   66 name.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace brindle {

inline constexpr std::uint16_t kMftRecordInUse = 0x0001;
inline constexpr std::uint16_t kMftRecordIsDirectory = 0x0002;
inline constexpr std::uint16_t kMftRecordIsViewIndex = 0x0008;
inline constexpr std::uint8_t kFileNameDos = 2;

// A long name, as a place in the parsed record's bytes (valid while those bytes are).
struct TNtfsFileName {
  std::uint64_t ParentReference = 0;  // sequence number in the top 16 bits
  std::uint8_t NameType = 0;
  std::uint32_t NameOffset = 0;  // from the start of the record
  std::uint8_t NameUnits = 0;    // UTF-16 units
};

struct TNtfsFileRecord {
  std::uint16_t SequenceNumber = 0;
  std::uint16_t Flags = 0;
  std::uint64_t BaseRecord = 0;  // full reference of the base record; 0 for a base record
  bool HasStandardInformation = false;
  std::uint32_t StandardAttributes = 0;
  std::uint32_t FileNameAttributes = 0;  // of the first name, for records without SI
  std::vector<TNtfsFileName> Names;      // every name except DOS 8.3 aliases
};

enum class TNtfsRecordState : std::uint8_t {
  nrsUnused,   // not a FILE record, or not in use
  nrsDamaged,  // in use but failing a check (fixup, attribute bounds)
  nrsParsed,
};

// Applies the update-sequence fixup to record (size bytes, a multiple of 512) in place;
// false when the array does not fit or a stride does not end in the sequence number.
[[nodiscard]] bool ApplyNtfsFixup(std::uint8_t* record, std::size_t size);

// Checks, fixes up (in place) and parses one record of size bytes. parsed is overwritten (its
// name list keeps its capacity, so one object can serve a whole table).
[[nodiscard]] TNtfsRecordState ParseNtfsFileRecord(std::uint8_t* record, std::size_t size,
                                                   TNtfsFileRecord& parsed);

// The number of whole records of recordSize bytes in a table whose $DATA attribute claims
// initializedSize bytes written and allocatedSize bytes allocated, on a device of deviceSize
// bytes: never more than was written, than was allocated, or than the device can hold, so a
// damaged or crafted header cannot ask for a larger read or allocation than the device itself.
// 0 when any size is negative or recordSize is 0.
[[nodiscard]] std::uint64_t NtfsTableRecordCount(std::int64_t initializedSize,
                                                 std::int64_t allocatedSize,
                                                 std::int64_t deviceSize, std::size_t recordSize);

// The text of a name of the record at record.
[[nodiscard]] std::u16string NtfsNameText(const std::uint8_t* record, const TNtfsFileName& name);

}  // namespace brindle
