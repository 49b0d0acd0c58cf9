#pragma once
// Parsing of one NTFS FILE record (an entry of the Master File Table) from raw bytes. Nothing
// here trusts the record: every offset and length is checked against the record before it is
// followed, and a record that fails a check is reported as damaged, never read past its end.
//
// FILE record header, byte offsets:
//   0 u32 magic "FILE"   4 u16 usa_ofs   6 u16 usa_count   8 u64 lsn
//  16 u16 sequence_number   18 u16 link_count   20 u16 attrs_offset   22 u16 flags
//  24 u32 bytes_in_use   28 u32 bytes_allocated   32 u64 base_mft_record
// Attribute record: 0 u32 type   4 u32 length   8 u8 non_resident   9 u8 name_length
//   12 u16 flags (0x00ff compressed, 0x4000 encrypted, 0x8000 sparse)
//   (resident:) 16 u32 value_length   20 u16 value_offset
//   (non-resident:) 16 s64 lowest_vcn   24 s64 highest_vcn   32 u16 mapping_pairs_offset
//   40 s64 allocated_size   48 s64 data_size   56 s64 initialized_size.
// $STANDARD_INFORMATION value: 0 s64 creation_time   8 s64 last_data_change_time
//   16 s64 last_mft_change_time   24 s64 last_access_time   32 u32 file_attributes.
//   Times count 100 ns since 1601-01-01 UTC.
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
inline constexpr std::uint16_t kAttributeFlagsEncrypted = 0x4000;

// A file reference: the record number in the low 48 bits, the record's sequence number in the
// top 16.
[[nodiscard]] constexpr std::uint64_t NtfsRecordNumber(std::uint64_t reference) {
  return reference & 0x0000FFFFFFFFFFFFULL;
}
[[nodiscard]] constexpr std::uint16_t NtfsSequenceNumber(std::uint64_t reference) {
  return static_cast<std::uint16_t>(reference >> 48);
}

// The times of $STANDARD_INFORMATION, in the volume's units.
struct TNtfsTimes {
  std::int64_t Created = 0;
  std::int64_t Modified = 0;  // last change of the data
  std::int64_t Changed = 0;   // last change of the record
  std::int64_t Accessed = 0;
};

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
  TNtfsTimes Times;                      // with HasStandardInformation
  std::vector<TNtfsFileName> Names;      // every name except DOS 8.3 aliases
  bool HasAttributeList = false;         // parts of the file may sit in other records
  bool HasReparsePoint = false;
  // The unnamed $DATA attribute, from its first extent in this record: DataKnown when exactly
  // one such extent is here and it is sound (a malformed or repeated one leaves it false;
  // unlike the attributes above, it does not make the record damaged).
  bool DataKnown = false;
  std::int64_t DataSize = 0;
  std::uint16_t DataFlags = 0;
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

// An NTFS time as seconds and nanoseconds since the Unix epoch, the way ntfs-3g shows it
// through its mount: seconds rounded toward zero, and nanoseconds 0 where the remainder
// would be negative (before 1970).
struct TNtfsUnixTime {
  std::int64_t Seconds = 0;
  std::uint32_t Nanoseconds = 0;
};
[[nodiscard]] TNtfsUnixTime NtfsTimeToUnix(std::int64_t ntfsTime);

// The text of a name of the record at record.
[[nodiscard]] std::u16string NtfsNameText(const std::uint8_t* record, const TNtfsFileName& name);

}  // namespace brindle
