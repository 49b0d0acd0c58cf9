/*
 * Tests ParseNtfsFileRecord on records built by TNtfsRecordForge, along with NtfsNameText,
 * NtfsTimeToUnix and NtfsTableRecordCount. The Parse helper runs the parser on a byte vector and
 * can read the parsed names back out of that same buffer. The cases check which names are kept,
 * where the attributes, times and unnamed data size come from, and how the extension base is read.
 * They also check which header or attribute fields, when bent out of range, make a record unused
 * or damaged, and how the table's record count is bounded.
 */
#include "volume/NtfsFileRecord.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "support/NtfsRecordForge.h"
#include "volume/UsnRecord.h"

namespace brindle {
namespace {

using test::TNtfsRecordForge;

// NtfsNameText reads each name from the buffer it is given, so the helper collects the names while
// its own copy of the bytes is alive. When names is null, it is left alone.
TNtfsRecordState Parse(std::vector<std::uint8_t> bytes, TNtfsFileRecord& parsed,
                       std::vector<std::u16string>* names = nullptr) {
  const TNtfsRecordState state = ParseNtfsFileRecord(bytes.data(), bytes.size(), parsed);
  if (names != nullptr) {
    for (const TNtfsFileName& name : parsed.Names)
      names->push_back(NtfsNameText(bytes.data(), name));
  }
  return state;
}

// A name marked as both kinds is kept, a short alias is dropped beside its long name, a POSIX name
// keeps its surrogate pair, and each hard link yields its own name in order.
TEST(NtfsFileRecordTest, LongNamesAreKeptAndDosAliasesDropped) {
  struct TCase {
    const char* Label;
    std::vector<std::uint8_t> Bytes;
    std::vector<std::u16string> Names;
  };
  std::vector<TCase> cases;
  cases.push_back({"win32 and dos in one",
                   TNtfsRecordForge().StandardInformation(0x22).FileName(5, 3, u"A.TXT").Finish(),
                   {u"A.TXT"}});
  cases.push_back({"long name with an alias",
                   TNtfsRecordForge()
                       .StandardInformation(0x20)
                       .FileName(5, 2, u"AVERYL~1.DOC")
                       .FileName(5, 1, u"A very long name.document")
                       .Finish(),
                   {u"A very long name.document"}});
  cases.push_back({"posix name with a surrogate pair",
                   TNtfsRecordForge().FileName(70, 0, u"\U0001F600.bin").Finish(),
                   {u"\U0001F600.bin"}});
  cases.push_back({"two hard links",
                   TNtfsRecordForge().FileName(70, 0, u"a").FileName(71, 0, u"b").Finish(),
                   {u"a", u"b"}});
  cases.push_back(
      {"4 KiB record", TNtfsRecordForge(4096).FileName(5, 0, u"big").Finish(), {u"big"}});
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Label);
    TNtfsFileRecord parsed;
    std::vector<std::u16string> names;
    ASSERT_EQ(Parse(c.Bytes, parsed, &names), TNtfsRecordState::nrsParsed);
    EXPECT_EQ(names, c.Names);
    // The forge's default header gives sequence number 3 in every case, so this checks that the
    // header field is read for 1 KiB and 4 KiB records alike.
    EXPECT_EQ(parsed.SequenceNumber, 3);
  }
}

TEST(NtfsFileRecordTest, AttributesComeFromStandardInformation) {
  TNtfsFileRecord parsed;
  ASSERT_EQ(Parse(TNtfsRecordForge(1024, kMftRecordInUse | kMftRecordIsDirectory)
                      .StandardInformation(0x02)
                      .FileName(5, 1, u"hiddendir", 0x10000020)
                      .Finish(),
                  parsed),
            TNtfsRecordState::nrsParsed);
  EXPECT_TRUE(parsed.HasStandardInformation);
  // StandardAttributes is 0x02 from standard information, not the 0x10000020 given with the file
  // name, while the header flags keep the directory bit.
  EXPECT_EQ(parsed.StandardAttributes, 0x02u);
  EXPECT_EQ(parsed.Flags & kMftRecordIsDirectory, kMftRecordIsDirectory);
  EXPECT_EQ(parsed.Names.at(0).ParentReference, 5u);
}

TEST(NtfsFileRecordTest, TimesAndTheUnnamedDataSizeAreRead) {
  TNtfsFileRecord parsed;
  // Times takes the four times, then the attributes. With no data attribute at all, DataKnown
  // stays false.
  ASSERT_EQ(
      Parse(TNtfsRecordForge().Times(1, 2, 3, 4, 0x820).FileName(5, 1, u"x").Finish(), parsed),
      TNtfsRecordState::nrsParsed);
  EXPECT_EQ(parsed.StandardAttributes, 0x820u);
  EXPECT_EQ(parsed.Times.Created, 1);
  EXPECT_EQ(parsed.Times.Modified, 2);
  EXPECT_EQ(parsed.Times.Changed, 3);
  EXPECT_EQ(parsed.Times.Accessed, 4);
  EXPECT_FALSE(parsed.DataKnown);  // no $DATA at all

  struct TCase {
    const char* Label;
    std::vector<std::uint8_t> Bytes;
    bool Known;
    std::int64_t Size;
  };
  std::vector<TCase> cases;
  // A resident size is the length of its value, and a non-resident first extent gives its stated
  // size. A named stream does not count, so the size is 1 from the unnamed {9}. A later extent is
  // ignored once the first has been seen.
  cases.push_back({"resident", TNtfsRecordForge().Attribute(0x80, {1, 2, 3}).Finish(), true, 3});
  cases.push_back({"resident and empty", TNtfsRecordForge().Attribute(0x80, {}).Finish(), true, 0});
  cases.push_back(
      {"non-resident", TNtfsRecordForge().NonResident(0x80, 0, 5000000).Finish(), true, 5000000});
  cases.push_back({"a named stream beside it",
                   TNtfsRecordForge().NonResident(0x80, 0, 7, 0, 3).Attribute(0x80, {9}).Finish(),
                   true, 1});
  cases.push_back({"a later extent too",
                   TNtfsRecordForge().NonResident(0x80, 0, 9000).NonResident(0x80, 4, 1).Finish(),
                   true, 9000});
  // Without a first extent, the size stays unknown at 0. Two first extents, a negative size or a
  // value running outside its attribute mark it unknown with -1.
  cases.push_back(
      {"only a later extent", TNtfsRecordForge().NonResident(0x80, 8, 9000).Finish(), false, 0});
  cases.push_back({"two first extents",
                   TNtfsRecordForge().Attribute(0x80, {1}).NonResident(0x80, 0, 9).Finish(), false,
                   -1});
  cases.push_back(
      {"negative size", TNtfsRecordForge().NonResident(0x80, 0, -5).Finish(), false, -1});
  {
    TNtfsRecordForge builder;
    builder.Attribute(0x80, {1, 2, 3});
    // Last() is the offset of the attribute just added, and +16 is its value length, which here
    // reaches past the attribute's end.
    StoreU32(&builder.Bytes()[builder.Last() + 16], 500);  // runs past its attribute
    cases.push_back({"resident value outside", builder.Finish(), false, -1});
  }
  // parsed is reused across cases, so each one also checks that parsing resets DataKnown and
  // DataSize left over from the case before.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Label);
    ASSERT_EQ(Parse(c.Bytes, parsed), TNtfsRecordState::nrsParsed);
    EXPECT_EQ(parsed.DataKnown, c.Known);
    EXPECT_EQ(parsed.DataSize, c.Size);
  }

  // The fourth NonResident argument comes back in DataFlags. Attributes of types 0x20 and 0xC0 set
  // HasAttributeList and HasReparsePoint.
  ASSERT_EQ(Parse(TNtfsRecordForge().NonResident(0x80, 0, 10, 0x8001).Finish(), parsed),
            TNtfsRecordState::nrsParsed);
  EXPECT_EQ(parsed.DataFlags, 0x8001);
  ASSERT_EQ(Parse(TNtfsRecordForge().Attribute(0x20, {}).Attribute(0xC0, {}).Finish(), parsed),
            TNtfsRecordState::nrsParsed);
  EXPECT_TRUE(parsed.HasAttributeList);
  EXPECT_TRUE(parsed.HasReparsePoint);
}

TEST(NtfsFileRecordTest, TimesConvertAsTheMountShowsThem) {
  constexpr std::int64_t kEpoch = 116444736000000000;  // 1970-01-01 in 100 ns since 1601
  struct TCase {
    const char* Label;
    std::int64_t Time;
    std::int64_t Seconds;
    std::uint32_t Nanoseconds;
  };
  // Worked example: kEpoch + 12345678 is 1.2345678 s, so Seconds is 1, and the 2345678 remaining
  // units of 100 ns become 234567800 ns. For the 2024 case, 17040672000000000 / 10^7 is 1704067200
  // s, and the extra 5000000 units give 500000000 ns.
  const TCase cases[] = {
      {"the Unix epoch", kEpoch, 0, 0},
      {"a fraction after it", kEpoch + 12345678, 1, 234567800},
      {"a fraction before it: seconds toward zero, no negative nanoseconds", kEpoch - 12345678, -1,
       0},
      {"whole seconds before it", kEpoch - 20000000, -2, 0},
      {"zero, 1601", 0, -11644473600, 0},
      {"2024-01-01 00:00:00.5", kEpoch + 17040672000000000 + 5000000, 1704067200, 500000000},
  };
  // Before 1970, -1.2345678 s truncates toward zero to -1 with 0 ns, while exact multiples such as
  // -2 s stay exact.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Label);
    const TNtfsUnixTime unix = NtfsTimeToUnix(c.Time);
    EXPECT_EQ(unix.Seconds, c.Seconds);
    EXPECT_EQ(unix.Nanoseconds, c.Nanoseconds);
  }
  // The extremes wrap as the driver's arithmetic does (the sanitizer build sees no overflow).
  EXPECT_LT(NtfsTimeToUnix(INT64_MIN).Nanoseconds, 1000000000u);
  EXPECT_LT(NtfsTimeToUnix(INT64_MAX).Nanoseconds, 1000000000u);
}

TEST(NtfsFileRecordTest, ExtensionRecordNamesItsBase) {
  TNtfsFileRecord parsed;
  const std::uint64_t base = (4ULL << 48) | 77;
  ASSERT_EQ(Parse(TNtfsRecordForge().Base(base).FileName(70, 0, u"link42").Finish(), parsed),
            TNtfsRecordState::nrsParsed);
  // BaseRecord keeps the base reference whole, including its top bits.
  EXPECT_EQ(parsed.BaseRecord, base);
}

TEST(NtfsFileRecordTest, UnusedAndDamagedRecordsAreRecognised) {
  struct TCase {
    const char* Label;
    std::vector<std::uint8_t> Bytes;
    TNtfsRecordState State;
  };
  std::vector<TCase> cases;
  // A record whose flags lack the in-use bit is unused even though it has a name, and so is an
  // all-zero record. Every other case below must come back damaged.
  cases.push_back({"deleted", TNtfsRecordForge(1024, 0).FileName(5, 0, u"ghost").Finish(),
                   TNtfsRecordState::nrsUnused});
  cases.push_back({"never used", std::vector<std::uint8_t>(1024, 0), TNtfsRecordState::nrsUnused});
  {
    std::vector<std::uint8_t> bytes = TNtfsRecordForge().FileName(5, 0, u"x").Finish();
    bytes[1022] ^= 0xFF;  // torn second half: the stride no longer ends in the sequence number
    cases.push_back({"bad fixup", bytes, TNtfsRecordState::nrsDamaged});
  }
  {
    TNtfsRecordForge builder;
    builder.FileName(5, 0, u"x");
    std::vector<std::uint8_t>& bytes = builder.Bytes();
    // Offset +4 of an attribute is its length. Here 4096 runs far past the 1 KiB record, and a
    // zero length is rejected the same way.
    StoreU32(&bytes[builder.Last() + 4], 4096);
    cases.push_back(
        {"attribute longer than the record", builder.Finish(), TNtfsRecordState::nrsDamaged});
  }
  {
    TNtfsRecordForge builder;
    builder.FileName(5, 0, u"x");
    StoreU32(&builder.Bytes()[builder.Last() + 4], 0);
    cases.push_back({"attribute of length 0", builder.Finish(), TNtfsRecordState::nrsDamaged});
  }
  {
    TNtfsRecordForge builder;
    builder.FileName(5, 0, u"x");
    builder.Bytes()[builder.Last() + 24 + 64] = 200;  // 200 units in a value of 68 bytes
    cases.push_back({"name longer than its value", builder.Finish(), TNtfsRecordState::nrsDamaged});
  }
  {
    TNtfsRecordForge builder;
    builder.FileName(5, 0, u"x");
    // Setting byte +8 marks the file name attribute as non-resident, which a name may not be.
    builder.Bytes()[builder.Last() + 8] = 1;
    cases.push_back({"non-resident name", builder.Finish(), TNtfsRecordState::nrsDamaged});
  }
  {
    TNtfsRecordForge builder;
    builder.FileName(5, 0, u"x");
    // Offset +20 holds the value offset, and 1000 puts the value outside the attribute.
    StoreU16(&builder.Bytes()[builder.Last() + 20], 1000);
    cases.push_back({"value offset outside", builder.Finish(), TNtfsRecordState::nrsDamaged});
  }
  // Finish(false) leaves off the end marker, so the attribute walk runs out without finding one.
  cases.push_back({"no end marker", TNtfsRecordForge().FileName(5, 0, u"x").Finish(false),
                   TNtfsRecordState::nrsDamaged});
  {
    std::vector<std::uint8_t> bytes = TNtfsRecordForge().FileName(5, 0, u"x").Finish();
    // Header offset 24 holds bytes in use, and 5000 exceeds the 1024-byte record.
    StoreU32(&bytes[24], 5000);
    cases.push_back({"bytes in use past the record", bytes, TNtfsRecordState::nrsDamaged});
  }
  {
    std::vector<std::uint8_t> bytes = TNtfsRecordForge().FileName(5, 0, u"x").Finish();
    // Header offset 6 holds the update sequence array's count, and offset 4 holds its position.
    // Both are checked against the record's strides.
    StoreU16(&bytes[6], 40);
    cases.push_back({"update sequence array too long", bytes, TNtfsRecordState::nrsDamaged});
  }
  {
    std::vector<std::uint8_t> bytes = TNtfsRecordForge().FileName(5, 0, u"x").Finish();
    StoreU16(&bytes[6], 2);  // one stride short of the record
    cases.push_back({"update sequence array too short", bytes, TNtfsRecordState::nrsDamaged});
  }
  {
    std::vector<std::uint8_t> bytes = TNtfsRecordForge().FileName(5, 0, u"x").Finish();
    StoreU16(&bytes[4], 508);  // even, but the array would run into the stride's last bytes
    cases.push_back(
        {"update sequence array at the stride's end", bytes, TNtfsRecordState::nrsDamaged});
  }
  {
    std::vector<std::uint8_t> bytes = TNtfsRecordForge().FileName(5, 0, u"x").Finish();
    // Header offset 20 is where attributes start. Here it is 60, which is not a multiple of 8; the
    // next cases use 1016, past bytes in use, and 8, inside the header.
    StoreU16(&bytes[20], 60);
    cases.push_back({"attributes not 8-aligned", bytes, TNtfsRecordState::nrsDamaged});
  }
  {
    std::vector<std::uint8_t> bytes = TNtfsRecordForge().FileName(5, 0, u"x").Finish();
    StoreU16(&bytes[20], 1016);
    cases.push_back({"attributes past bytes in use", bytes, TNtfsRecordState::nrsDamaged});
  }
  {
    std::vector<std::uint8_t> bytes = TNtfsRecordForge().FileName(5, 0, u"x").Finish();
    StoreU16(&bytes[20], 8);
    cases.push_back({"attributes inside the header", bytes, TNtfsRecordState::nrsDamaged});
  }
  {
    TNtfsRecordForge builder;
    builder.StandardInformation(0x20);
    // Standard information needs its value to reach the attributes field, so a 16-byte value is
    // rejected.
    StoreU32(&builder.Bytes()[builder.Last() + 16], 16);  // attributes at 32 lie outside
    cases.push_back(
        {"standard information too short", builder.Finish(), TNtfsRecordState::nrsDamaged});
  }
  {
    TNtfsRecordForge builder;
    builder.FileName(5, 0, u"x");
    StoreU32(&builder.Bytes()[builder.Last() + 16], 60);  // shorter than the fixed 66 bytes
    cases.push_back({"file name value too short", builder.Finish(), TNtfsRecordState::nrsDamaged});
  }
  {
    TNtfsRecordForge builder;
    builder.FileName(5, 0, u"x");
    // 0xFFFFFFF0 plus the value offset wraps a 32-bit sum back into a small number, yet the record
    // must still come back damaged.
    StoreU32(&builder.Bytes()[builder.Last() + 16], 0xFFFFFFF0);
    cases.push_back({"value length wrapping past the attribute", builder.Finish(),
                     TNtfsRecordState::nrsDamaged});
  }
  {
    TNtfsRecordForge builder;
    builder.FileName(5, 0, u"x");
    // Likewise, an attribute length of 0xFFFFFFF8 wraps the running offset, and the record must
    // still be refused.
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
  // The count is the smallest of the written, allocated and device sizes, divided by the record
  // size and rounded down. Examples: 27*1024+1000 gives 27, 1 MiB written over 64 KiB allocated
  // gives 64, and a 16 MiB device under claims of 2^62 gives 16384.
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
  // Any negative size, an unknown device size of -1, an empty device or a record size of 0 gives
  // 0. INT64_MAX divided by 1024 shows that the sizes are compared without overflow.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Label);
    EXPECT_EQ(NtfsTableRecordCount(c.Initialized, c.Allocated, c.Device, c.RecordSize), c.Records);
  }
}

}  // namespace
}  // namespace brindle
