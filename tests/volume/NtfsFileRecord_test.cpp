#include "volume/NtfsFileRecord.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "volume/UsnRecord.h"

namespace brindle {
namespace {

// Builds one FILE record the way the volume stores it (update sequence applied).
class TRecordBuilder {
 public:
  explicit TRecordBuilder(std::size_t size = 1024, std::uint16_t flags = kMftRecordInUse)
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
  TRecordBuilder& Base(std::uint64_t reference) {
    StoreU64(&FBytes[32], reference);
    return *this;
  }
  TRecordBuilder& StandardInformation(std::uint32_t attributes) {
    std::vector<std::uint8_t> value(72, 0);
    StoreU32(&value[32], attributes);
    return Attribute(0x10, value);
  }
  TRecordBuilder& FileName(std::uint64_t parent, std::uint8_t type, const std::u16string& name,
                           std::uint32_t attributes = 0x20) {
    std::vector<std::uint8_t> value(66 + 2 * name.size(), 0);
    StoreU64(&value[0], parent);
    StoreU32(&value[56], attributes);
    value[64] = static_cast<std::uint8_t>(name.size());
    value[65] = type;
    std::memcpy(&value[66], name.data(), 2 * name.size());
    return Attribute(0x30, value);
  }
  TRecordBuilder& Attribute(std::uint32_t type, const std::vector<std::uint8_t>& value) {
    const std::size_t length = (24 + value.size() + 7) & ~std::size_t{7};
    StoreU32(&FBytes[FEnd], type);
    StoreU32(&FBytes[FEnd + 4], static_cast<std::uint32_t>(length));
    StoreU32(&FBytes[FEnd + 16], static_cast<std::uint32_t>(value.size()));
    StoreU16(&FBytes[FEnd + 20], 24);
    std::memcpy(&FBytes[FEnd + 24], value.data(), value.size());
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

TNtfsRecordState Parse(std::vector<std::uint8_t> bytes, TNtfsFileRecord& parsed,
                       std::vector<std::u16string>* names = nullptr) {
  const TNtfsRecordState state = ParseNtfsFileRecord(bytes.data(), bytes.size(), parsed);
  if (names != nullptr) {
    for (const TNtfsFileName& name : parsed.Names)
      names->push_back(NtfsNameText(bytes.data(), name));
  }
  return state;
}

TEST(NtfsFileRecordTest, LongNamesAreKeptAndDosAliasesDropped) {
  struct TCase {
    const char* Label;
    std::vector<std::uint8_t> Bytes;
    std::vector<std::u16string> Names;
  };
  std::vector<TCase> cases;
  cases.push_back({"win32 and dos in one",
                   TRecordBuilder().StandardInformation(0x22).FileName(5, 3, u"A.TXT").Finish(),
                   {u"A.TXT"}});
  cases.push_back({"long name with an alias",
                   TRecordBuilder()
                       .StandardInformation(0x20)
                       .FileName(5, 2, u"AVERYL~1.DOC")
                       .FileName(5, 1, u"A very long name.document")
                       .Finish(),
                   {u"A very long name.document"}});
  cases.push_back({"posix name with a surrogate pair",
                   TRecordBuilder().FileName(70, 0, u"\U0001F600.bin").Finish(),
                   {u"\U0001F600.bin"}});
  cases.push_back({"two hard links",
                   TRecordBuilder().FileName(70, 0, u"a").FileName(71, 0, u"b").Finish(),
                   {u"a", u"b"}});
  cases.push_back({"4 KiB record", TRecordBuilder(4096).FileName(5, 0, u"big").Finish(), {u"big"}});
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Label);
    TNtfsFileRecord parsed;
    std::vector<std::u16string> names;
    ASSERT_EQ(Parse(c.Bytes, parsed, &names), TNtfsRecordState::nrsParsed);
    EXPECT_EQ(names, c.Names);
    EXPECT_EQ(parsed.SequenceNumber, 3);
  }
}

TEST(NtfsFileRecordTest, AttributesComeFromStandardInformation) {
  TNtfsFileRecord parsed;
  ASSERT_EQ(Parse(TRecordBuilder(1024, kMftRecordInUse | kMftRecordIsDirectory)
                      .StandardInformation(0x02)
                      .FileName(5, 1, u"hiddendir", 0x10000020)
                      .Finish(),
                  parsed),
            TNtfsRecordState::nrsParsed);
  EXPECT_TRUE(parsed.HasStandardInformation);
  EXPECT_EQ(parsed.StandardAttributes, 0x02u);
  EXPECT_EQ(parsed.Flags & kMftRecordIsDirectory, kMftRecordIsDirectory);
  EXPECT_EQ(parsed.Names.at(0).ParentReference, 5u);
}

TEST(NtfsFileRecordTest, ExtensionRecordNamesItsBase) {
  TNtfsFileRecord parsed;
  const std::uint64_t base = (4ULL << 48) | 77;
  ASSERT_EQ(Parse(TRecordBuilder().Base(base).FileName(70, 0, u"link42").Finish(), parsed),
            TNtfsRecordState::nrsParsed);
  EXPECT_EQ(parsed.BaseRecord, base);
}

TEST(NtfsFileRecordTest, UnusedAndDamagedRecordsAreRecognised) {
  struct TCase {
    const char* Label;
    std::vector<std::uint8_t> Bytes;
    TNtfsRecordState State;
  };
  std::vector<TCase> cases;
  cases.push_back({"deleted", TRecordBuilder(1024, 0).FileName(5, 0, u"ghost").Finish(),
                   TNtfsRecordState::nrsUnused});
  cases.push_back({"never used", std::vector<std::uint8_t>(1024, 0), TNtfsRecordState::nrsUnused});
  {
    std::vector<std::uint8_t> bytes = TRecordBuilder().FileName(5, 0, u"x").Finish();
    bytes[1022] ^= 0xFF;  // torn second half: the stride no longer ends in the sequence number
    cases.push_back({"bad fixup", bytes, TNtfsRecordState::nrsDamaged});
  }
  {
    TRecordBuilder builder;
    builder.FileName(5, 0, u"x");
    std::vector<std::uint8_t>& bytes = builder.Bytes();
    StoreU32(&bytes[builder.Last() + 4], 4096);
    cases.push_back(
        {"attribute longer than the record", builder.Finish(), TNtfsRecordState::nrsDamaged});
  }
  {
    TRecordBuilder builder;
    builder.FileName(5, 0, u"x");
    StoreU32(&builder.Bytes()[builder.Last() + 4], 0);
    cases.push_back({"attribute of length 0", builder.Finish(), TNtfsRecordState::nrsDamaged});
  }
  {
    TRecordBuilder builder;
    builder.FileName(5, 0, u"x");
    builder.Bytes()[builder.Last() + 24 + 64] = 200;  // 200 units in a value of 68 bytes
    cases.push_back({"name longer than its value", builder.Finish(), TNtfsRecordState::nrsDamaged});
  }
  {
    TRecordBuilder builder;
    builder.FileName(5, 0, u"x");
    builder.Bytes()[builder.Last() + 8] = 1;
    cases.push_back({"non-resident name", builder.Finish(), TNtfsRecordState::nrsDamaged});
  }
  {
    TRecordBuilder builder;
    builder.FileName(5, 0, u"x");
    StoreU16(&builder.Bytes()[builder.Last() + 20], 1000);
    cases.push_back({"value offset outside", builder.Finish(), TNtfsRecordState::nrsDamaged});
  }
  cases.push_back({"no end marker", TRecordBuilder().FileName(5, 0, u"x").Finish(false),
                   TNtfsRecordState::nrsDamaged});
  {
    std::vector<std::uint8_t> bytes = TRecordBuilder().FileName(5, 0, u"x").Finish();
    StoreU32(&bytes[24], 5000);
    cases.push_back({"bytes in use past the record", bytes, TNtfsRecordState::nrsDamaged});
  }
  {
    std::vector<std::uint8_t> bytes = TRecordBuilder().FileName(5, 0, u"x").Finish();
    StoreU16(&bytes[6], 40);
    cases.push_back({"update sequence array too long", bytes, TNtfsRecordState::nrsDamaged});
  }
  {
    std::vector<std::uint8_t> bytes = TRecordBuilder().FileName(5, 0, u"x").Finish();
    StoreU16(&bytes[6], 2);  // one stride short of the record
    cases.push_back({"update sequence array too short", bytes, TNtfsRecordState::nrsDamaged});
  }
  {
    std::vector<std::uint8_t> bytes = TRecordBuilder().FileName(5, 0, u"x").Finish();
    StoreU16(&bytes[4], 508);  // even, but the array would run into the stride's last bytes
    cases.push_back(
        {"update sequence array at the stride's end", bytes, TNtfsRecordState::nrsDamaged});
  }
  {
    std::vector<std::uint8_t> bytes = TRecordBuilder().FileName(5, 0, u"x").Finish();
    StoreU16(&bytes[20], 60);
    cases.push_back({"attributes not 8-aligned", bytes, TNtfsRecordState::nrsDamaged});
  }
  {
    std::vector<std::uint8_t> bytes = TRecordBuilder().FileName(5, 0, u"x").Finish();
    StoreU16(&bytes[20], 1016);
    cases.push_back({"attributes past bytes in use", bytes, TNtfsRecordState::nrsDamaged});
  }
  {
    std::vector<std::uint8_t> bytes = TRecordBuilder().FileName(5, 0, u"x").Finish();
    StoreU16(&bytes[20], 8);
    cases.push_back({"attributes inside the header", bytes, TNtfsRecordState::nrsDamaged});
  }
  {
    TRecordBuilder builder;
    builder.StandardInformation(0x20);
    StoreU32(&builder.Bytes()[builder.Last() + 16], 16);  // attributes at 32 lie outside
    cases.push_back(
        {"standard information too short", builder.Finish(), TNtfsRecordState::nrsDamaged});
  }
  {
    TRecordBuilder builder;
    builder.FileName(5, 0, u"x");
    StoreU32(&builder.Bytes()[builder.Last() + 16], 60);  // shorter than the fixed 66 bytes
    cases.push_back({"file name value too short", builder.Finish(), TNtfsRecordState::nrsDamaged});
  }
  {
    TRecordBuilder builder;
    builder.FileName(5, 0, u"x");
    StoreU32(&builder.Bytes()[builder.Last() + 16], 0xFFFFFFF0);
    cases.push_back({"value length wrapping past the attribute", builder.Finish(),
                     TNtfsRecordState::nrsDamaged});
  }
  {
    TRecordBuilder builder;
    builder.FileName(5, 0, u"x");
    StoreU32(&builder.Bytes()[builder.Last() + 4], 0xFFFFFFF8);
    cases.push_back({"attribute length wrapping", builder.Finish(), TNtfsRecordState::nrsDamaged});
  }
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Label);
    TNtfsFileRecord parsed;
    EXPECT_EQ(Parse(c.Bytes, parsed), c.State);
  }
}

// The table is read only as far as it was written, allocated and fits on the device, so a
// damaged or crafted $MFT header cannot ask for more than the device holds.
TEST(NtfsFileRecordTest, TableRecordCountIsBoundedByTheDeviceAndTheAllocation) {
  constexpr std::int64_t kMiB = 1 << 20;
  constexpr std::int64_t kHuge = std::int64_t{1} << 62;
  struct TCase {
    const char* Label;
    std::int64_t Initialized;
    std::int64_t Allocated;
    std::int64_t Device;
    std::size_t RecordSize;
    std::uint64_t Records;
  };
  const TCase cases[] = {
      {"sound table", 27 * 1024, 28 * 1024, 64 * kMiB, 1024, 27},
      {"4 KiB records", 8 * 4096, 8 * 4096, 64 * kMiB, 4096, 8},
      {"a part record is no record", 27 * 1024 + 1000, 28 * 1024, 64 * kMiB, 1024, 27},
      {"written past the allocation", 1 * kMiB, 64 * 1024, 64 * kMiB, 1024, 64},
      {"claims more than the device", kHuge, kHuge, 16 * kMiB, 1024, 16 * 1024},
      {"the largest sizes", INT64_MAX, INT64_MAX, INT64_MAX, 1024,
       static_cast<std::uint64_t>(INT64_MAX) / 1024},
      {"negative written size", -1, kHuge, 16 * kMiB, 1024, 0},
      {"negative allocation", kMiB, INT64_MIN, 16 * kMiB, 1024, 0},
      {"device size unknown", kMiB, kMiB, -1, 1024, 0},
      {"no record size", kMiB, kMiB, 16 * kMiB, 0, 0},
      {"empty device", kMiB, kMiB, 0, 1024, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Label);
    EXPECT_EQ(NtfsTableRecordCount(c.Initialized, c.Allocated, c.Device, c.RecordSize), c.Records);
  }
}

}  // namespace
}  // namespace brindle
