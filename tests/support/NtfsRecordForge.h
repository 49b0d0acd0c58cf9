#pragma once
// TNtfsRecordForge: builds one NTFS FILE record byte by byte, the way the volume stores it
// (update sequence applied by Finish), for the tests of the record parser and of the table
// built from records. Defaults: 1024 bytes, in use, sequence number 3, no attributes. Each
// attribute is appended after the last; Last() and Bytes() let a test damage what it added.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "volume/NtfsFileRecord.h"
#include "volume/UsnRecord.h"

namespace brindle::test {

class TNtfsRecordForge {
 public:
  explicit TNtfsRecordForge(std::size_t size = 1024, std::uint16_t flags = kMftRecordInUse)
      : FBytes(size, 0) {
    std::memcpy(FBytes.data(), "FILE", 4);
    StoreU16(&FBytes[4], 48);                                          // usa_ofs
    StoreU16(&FBytes[6], static_cast<std::uint16_t>(size / 512 + 1));  // usa_count
    StoreU16(&FBytes[16], 3);                                          // sequence_number
    FEnd = (48 + 2 * (size / 512 + 1) + 7) & ~std::size_t{7};          // attributes after the array
    StoreU16(&FBytes[20], static_cast<std::uint16_t>(FEnd));           // attrs_offset
    StoreU16(&FBytes[22], flags);
    StoreU32(&FBytes[28], static_cast<std::uint32_t>(size));
  }
  TNtfsRecordForge& Base(std::uint64_t reference) {
    StoreU64(&FBytes[32], reference);
    return *this;
  }
  TNtfsRecordForge& Sequence(std::uint16_t sequence) {
    StoreU16(&FBytes[16], sequence);
    return *this;
  }
  TNtfsRecordForge& StandardInformation(std::uint32_t attributes) {
    std::vector<std::uint8_t> value(72, 0);
    StoreU32(&value[32], attributes);
    return Attribute(0x10, value);
  }
  TNtfsRecordForge& FileName(std::uint64_t parent, std::uint8_t type, const std::u16string& name,
                             std::uint32_t attributes = 0x20) {
    std::vector<std::uint8_t> value(66 + 2 * name.size(), 0);
    StoreU64(&value[0], parent);
    StoreU32(&value[56], attributes);
    value[64] = static_cast<std::uint8_t>(name.size());
    value[65] = type;
    std::memcpy(&value[66], name.data(), 2 * name.size());
    return Attribute(0x30, value);
  }
  TNtfsRecordForge& Times(std::int64_t created, std::int64_t modified, std::int64_t changed,
                          std::int64_t accessed, std::uint32_t attributes) {
    std::vector<std::uint8_t> value(72, 0);
    StoreU64(&value[0], static_cast<std::uint64_t>(created));
    StoreU64(&value[8], static_cast<std::uint64_t>(modified));
    StoreU64(&value[16], static_cast<std::uint64_t>(changed));
    StoreU64(&value[24], static_cast<std::uint64_t>(accessed));
    StoreU32(&value[32], attributes);
    return Attribute(0x10, value);
  }
  // An extent of a non-resident attribute (header only, no runs); flags at byte 12.
  TNtfsRecordForge& NonResident(std::uint32_t type, std::int64_t lowestVcn, std::int64_t dataSize,
                                std::uint16_t flags = 0, std::uint8_t nameUnits = 0) {
    const std::size_t length = 72;
    StoreU32(&FBytes[FEnd], type);
    StoreU32(&FBytes[FEnd + 4], static_cast<std::uint32_t>(length));
    FBytes[FEnd + 8] = 1;
    FBytes[FEnd + 9] = nameUnits;
    StoreU16(&FBytes[FEnd + 12], flags);
    StoreU64(&FBytes[FEnd + 16], static_cast<std::uint64_t>(lowestVcn));
    StoreU64(&FBytes[FEnd + 48], static_cast<std::uint64_t>(dataSize));
    FLast = FEnd;
    FEnd += length;
    return *this;
  }
  TNtfsRecordForge& Attribute(std::uint32_t type, const std::vector<std::uint8_t>& value) {
    const std::size_t length = (24 + value.size() + 7) & ~std::size_t{7};
    StoreU32(&FBytes[FEnd], type);
    StoreU32(&FBytes[FEnd + 4], static_cast<std::uint32_t>(length));
    StoreU32(&FBytes[FEnd + 16], static_cast<std::uint32_t>(value.size()));
    StoreU16(&FBytes[FEnd + 20], 24);
    if (!value.empty()) std::memcpy(&FBytes[FEnd + 24], value.data(), value.size());
    FLast = FEnd;
    FEnd += length;
    return *this;
  }
  // Offset of the last attribute added, for damaging it.
  [[nodiscard]] std::size_t Last() const { return FLast; }
  // Ends the attributes, sets bytes_in_use and applies the update sequence.
  std::vector<std::uint8_t> Finish(bool withEnd = true) {
    if (withEnd) StoreU32(&FBytes[FEnd], 0xFFFFFFFF);
    StoreU32(&FBytes[24], static_cast<std::uint32_t>(FEnd + 8));
    StoreU16(&FBytes[48], 0x0007);
    for (std::size_t i = 0; i < FBytes.size() / 512; ++i) {
      std::memcpy(&FBytes[50 + 2 * i], &FBytes[(i + 1) * 512 - 2], 2);
      StoreU16(&FBytes[(i + 1) * 512 - 2], 0x0007);
    }
    return FBytes;
  }
  std::vector<std::uint8_t>& Bytes() { return FBytes; }

 private:
  std::vector<std::uint8_t> FBytes;
  std::size_t FEnd;
  std::size_t FLast = 0;
};

}  // namespace brindle::test
