/*
 * Tests the builder that turns raw 1024-byte file-table records into a flat table of listed files.
 * Helpers forge records with TNtfsRecordForge and feed them to Build, which calls Reserve, then
 * Take for each record (PassOver when Take refuses it), and finally Finish. The tests then check
 * the resulting entries and names, the damage reasons gathered in a TSkipTally, and, when a mount
 * view is given, the facts kept for each file. Record numbers in a reference sit in the low 48
 * bits and the sequence number in the top 16.
 */
#include "volume/NtfsTableBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "common/DateTime.h"
#include "common/Task.h"
#include "support/NtfsRecordForge.h"
#include "volume/NameCodec.h"

namespace brindle {
namespace {

using test::TNtfsRecordForge;

// Record number of the root folder: a listed record's folder chain has to end here, and the record
// itself is never listed.
constexpr std::uint64_t kRoot = 5;
// Record number of $Extend; neither it nor anything in its tree is listed.
constexpr std::uint64_t kExtend = 11;
// A folder record needs both flags: the "folder deleted" case sets only the directory flag, and
// files inside it are reported as missing.
constexpr std::uint16_t kFolderFlags = kMftRecordInUse | kMftRecordIsDirectory;
// Set in folder attributes by Folder but never listed: folders come out as 0x10.
constexpr std::uint32_t kIndexPresent = 0x10000000;
// Times below are built as kEpoch plus multiples of 10,000,000 ticks, one second each.
constexpr std::int64_t kEpoch = 116444736000000000;  // 1970-01-01 in 100 ns since 1601

// A reference with the sequence number the forge gives every record unless told otherwise.
constexpr std::uint64_t Ref(std::uint64_t number, std::uint16_t sequence = 3) {
  // For example, Ref(16) is 0x0003000000000010, and Ref(kRoot, 5) is the root with sequence 5.
  return (std::uint64_t{sequence} << 48) | number;
}

// One record as the device would hand it over: its number in the table and its raw bytes.
struct TRecord {
  std::uint64_t Number;
  std::vector<std::uint8_t> Bytes;
};

// A live folder record whose name uses namespace 1, a long name.
TRecord Folder(std::uint64_t number, std::uint64_t parent, const std::u16string& name) {
  return {number, TNtfsRecordForge(1024, kFolderFlags)
                      .StandardInformation(kFileAttributeDirectory | kIndexPresent)
                      .FileName(parent, 1, name)
                      .Finish()};
}
TRecord File(std::uint64_t number, std::uint64_t parent, const std::u16string& name) {
  // A plain file record; 0x20 is carried into the listing unchanged.
  return {number, TNtfsRecordForge().StandardInformation(0x20).FileName(parent, 1, name).Finish()};
}
// Finishes a forge the caller has already set up, so a test can add attributes or flags that the
// short helpers lack.
TRecord Forged(std::uint64_t number, TNtfsRecordForge& forge) {
  return {number, forge.Finish()};
}
// A record whose second half was torn while it was written: it fails its fixup.
TRecord Torn(std::uint64_t number, std::uint64_t parent, const std::u16string& name) {
  TRecord record = File(number, parent, name);
  // This byte lies in the last word of the second 512-byte sector, which no longer matches the
  // update sequence number, so Take refuses the record.
  record.Bytes[1022] ^= 0xFF;
  return record;
}

// What one Build returns: Finish's error code, the table, and what the tally recorded about
// damaged records.
struct TBuilt {
  int Error = 0;
  TNtfsTable Table;
  std::vector<std::string> Damaged;  // the tally's reasons, in the order they were reported
  // The tally's own count, which the tests check against both Damaged and the table's
  // DamagedRecords.
  std::int64_t Tallied = 0;
};

// Feeds the records in the order given, as the device does: a record that fails its checks is
// passed over (the device reads it once more first).
TBuilt Build(std::vector<TRecord> records, const TNtfsMountView* view = nullptr,
             const TCancellationToken* cancel = nullptr) {
  // Every reported skip must name this path; the loop after Finish checks that.
  const std::string source = "/dev/sdz1";
  TSkipTally tally;
  const TScanContext context{cancel, &tally};
  // With a null view the builder keeps no KnownFacts.
  TNtfsTableBuilder builder(source, context, view);
  builder.Reserve(records.size());
  for (TRecord& record : records) {
    // A false result stands for a record that failed its checks; PassOver makes the builder report
    // it as "record N failed its checks".
    if (!builder.Take(record.Number, record.Bytes.data(), record.Bytes.size())) {
      builder.PassOver(record.Number);
    }
  }
  TBuilt built;
  // Zero on success; the cancelled test expects ECANCELED.
  built.Error = builder.Finish(built.Table);
  for (const TSkip& skip : tally.Examples(TSkipKind::skDamagedRecord)) {
    EXPECT_EQ(skip.Path, source);
    built.Damaged.push_back(skip.Reason);
  }
  built.Tallied = tally.Count(TSkipKind::skDamagedRecord);
  return built;
}

// Each entry as "number name in parent-number, attributes".
std::vector<std::string> Listed(const TNtfsTable& table) {
  std::vector<std::string> listed;
  for (const TNtfsTableEntry& entry : table.Entries) {
    // Entries do not own their names: each one is a slice of the shared UTF-16 buffer Names, given
    // by NameStart and NameUnits, converted here to UTF-8.
    const std::string name =
        BytesFromUtf16(std::u16string_view(table.Names).substr(entry.NameStart, entry.NameUnits));
    char text[160];
    // Only the record numbers are printed; the sequence bits are dropped, so "17 a.txt in 16,
    // 0x20" says nothing about reuse.
    std::snprintf(text, sizeof text, "%llu %s in %llu, 0x%x",
                  static_cast<unsigned long long>(NtfsRecordNumber(entry.Reference)), name.c_str(),
                  static_cast<unsigned long long>(NtfsRecordNumber(entry.ParentReference)),
                  entry.Attributes);
    listed.push_back(text);
  }
  return listed;
}

// Entries come out in record-number order whatever the feed order, and they keep full references,
// sequence numbers included.
TEST(NtfsTableBuilderTest, ATreeIsListedInRecordOrderWithFullReferences) {
  std::vector<TRecord> records;
  // Out of order, as when a record read a second time comes after the others.
  records.push_back(File(19, Ref(18), u"\U0001F600.bin"));
  records.push_back(Folder(16, Ref(kRoot, 5), u"docs"));
  records.push_back(File(17, Ref(16), u"a.txt"));
  records.push_back(Folder(18, Ref(16), u"deep"));
  TNtfsRecordForge system;
  // The system bit shows up in the listing next to 0x20 (0x24); leaving files out for this bit
  // only concerns KnownFacts.
  system.StandardInformation(kFileAttributeSystem | 0x20).FileName(Ref(kRoot), 1, u"pagefile");
  records.push_back(Forged(20, system));
  TNtfsRecordForge noStandardInformation;  // the attributes of its name stand in
  // Namespace 3 counts as a long name, and with no standard information the name's 0x21 becomes
  // the entry's attributes.
  noStandardInformation.FileName(Ref(kRoot), 3, u"LEGACY.TXT", 0x21);
  records.push_back(Forged(21, noStandardInformation));
  TNtfsRecordForge folderBitOnAFile;  // only the record's flag makes a folder
  // 0x30 carries the folder bit, but the record lacks the directory flag, so the entry shows only
  // 0x20.
  folderBitOnAFile.StandardInformation(0x30).FileName(Ref(kRoot), 1, u"odd");
  records.push_back(Forged(22, folderBitOnAFile));
  TNtfsRecordForge reused;
  // Sequence 9 must survive into the entry's Reference (checked as Ref(23, 9)).
  reused.Sequence(9).StandardInformation(0x20).FileName(Ref(kRoot), 1, u"again");
  records.push_back(Forged(23, reused));

  const TBuilt built = Build(std::move(records));
  ASSERT_EQ(built.Error, 0);
  EXPECT_EQ(Listed(built.Table), (std::vector<std::string>{
                                     "16 docs in 5, 0x10",
                                     "17 a.txt in 16, 0x20",
                                     "18 deep in 16, 0x10",
                                     "19 \xF0\x9F\x98\x80.bin in 18, 0x20",
                                     "20 pagefile in 5, 0x24",
                                     "21 LEGACY.TXT in 5, 0x21",
                                     "22 odd in 5, 0x20",
                                     "23 again in 5, 0x20",
                                 }));
  ASSERT_EQ(built.Table.Entries.size(), 8u);
  EXPECT_EQ(built.Table.Entries[0].Reference, Ref(16));
  EXPECT_EQ(built.Table.Entries[0].ParentReference, Ref(kRoot, 5));
  EXPECT_EQ(built.Table.Entries[7].Reference, Ref(23, 9));
  EXPECT_EQ(built.Table.DamagedRecords, 0u);
  EXPECT_TRUE(built.Damaged.empty());
  EXPECT_TRUE(built.Table.KnownFacts.empty());  // no mount view
}

// Records left out on purpose: nothing is listed and nothing is reported.
TEST(NtfsTableBuilderTest, RecordsLeftOutOnPurposeAreNotReported) {
  struct TCase {
    const char* Label;
    std::vector<TRecord> Records;
  };
  std::vector<TCase> cases;
  cases.push_back(
      {"deleted", {{20, TNtfsRecordForge(1024, 0).FileName(Ref(kRoot), 1, u"gone").Finish()}}});
  // A record of all zero bytes is skipped without a damage report, unlike a torn one.
  cases.push_back({"never used", {{20, std::vector<std::uint8_t>(1024, 0)}}});
  // Records 0, 5, 11 and 15 are never listed, even though they hold valid names.
  cases.push_back({"metafiles and reserved records",
                   {Folder(kRoot, Ref(kRoot, 5), u"."), File(0, Ref(kRoot), u"$MFT"),
                    Folder(kExtend, Ref(kRoot), u"$Extend"), File(15, Ref(kRoot), u"reserved")}});
  // Records 24 to 26 are ordinary numbers but reach the root only through 11, so they are dropped
  // without a report.
  cases.push_back(
      {"the $Extend tree",
       {Folder(kExtend, Ref(kRoot), u"$Extend"), Folder(24, Ref(kExtend), u"$RmMetadata"),
        File(25, Ref(24), u"$Repair"), File(26, Ref(kExtend), u"$Quota")}});
  {
    TNtfsRecordForge viewIndex(1024, kMftRecordInUse | kMftRecordIsViewIndex);
    viewIndex.StandardInformation(0x20).FileName(Ref(kRoot), 1, u"view");
    cases.push_back({"a view index", {Forged(20, viewIndex)}});
  }
  {
    TNtfsRecordForge nameless;
    nameless.StandardInformation(0x20);
    TNtfsRecordForge aliasOnly;
    // A name in namespace 2 alone does not give the record a listed name.
    aliasOnly.StandardInformation(0x20).FileName(Ref(kRoot), 2, u"ALIAS~1.TXT");
    cases.push_back({"no long name", {Forged(20, nameless), Forged(21, aliasOnly)}});
  }
  {
    TNtfsRecordForge extension;
    // A record with a base reference only lends attributes to its base; here base 30 is absent, so
    // nothing is listed.
    extension.Base(Ref(30)).FileName(Ref(kRoot), 1, u"second name");
    cases.push_back({"an extension record is never an entry of its own", {Forged(20, extension)}});
  }
  for (TCase& c : cases) {
    SCOPED_TRACE(c.Label);
    const TBuilt built = Build(std::move(c.Records));
    ASSERT_EQ(built.Error, 0);
    EXPECT_TRUE(built.Table.Entries.empty());
    EXPECT_TRUE(built.Table.Names.empty());
    EXPECT_EQ(built.Table.DamagedRecords, 0u);
    EXPECT_TRUE(built.Damaged.empty());
  }
}

// A record whose folder chain does not reach the root is passed over and reported, with every
// record below it; the rest of the table is listed.
TEST(NtfsTableBuilderTest, BrokenFolderChainsArePassedOverAndReported) {
  // The "missing" reason covers a parent that was never fed, one that is not in use, and one that
  // failed its checks.
  const std::string missing = "is in a folder record that is not in use or failed its checks";
  const std::string passedOver = "is in a folder that was passed over";
  const std::string notAFolder = "is in a record that is no folder";
  const std::string loops = "has a folder chain that loops";
  struct TCase {
    const char* Label;
    std::vector<TRecord> Records;
    std::vector<std::string> Damaged;
    std::vector<std::string> Listed;
  };
  std::vector<TCase> cases;
  cases.push_back({"folder never in the table",
                   {File(20, Ref(30), u"f"), File(21, Ref(kRoot), u"ok")},
                   {"record 20 \"f\" " + missing},
                   {"21 ok in 5, 0x20"}});
  cases.push_back({"folder deleted",
                   {{16, TNtfsRecordForge(1024, kMftRecordIsDirectory)
                             .StandardInformation(0x10)
                             .FileName(Ref(kRoot), 1, u"old")
                             .Finish()},
                    File(20, Ref(16), u"f")},
                   {"record 20 \"f\" " + missing},
                   {}});
  // The folder is live with sequence 3, but the file points at sequence 2, so the file is reported
  // as in a reused folder.
  cases.push_back({"folder freed and reused",
                   {Folder(16, Ref(kRoot), u"new"), File(20, Ref(16, 2), u"stale")},
                   {"record 20 \"stale\" is in a folder record that was freed and reused"},
                   {"16 new in 5, 0x10"}});
  cases.push_back({"parent is a file",
                   {File(16, Ref(kRoot), u"plain"), File(20, Ref(16), u"f")},
                   {"record 20 \"f\" " + notAFolder},
                   {"16 plain in 5, 0x20"}});
  cases.push_back(
      {"parent is a metafile",
       {File(0, Ref(kRoot), u"$MFT"), File(20, Ref(0), u"f"), File(21, Ref(7, 7), u"g")},
       {"record 20 \"f\" " + notAFolder, "record 21 \"g\" " + notAFolder},
       {}});
  {
    TNtfsRecordForge nameless(1024, kFolderFlags);
    nameless.StandardInformation(0x10);
    cases.push_back({"parent is a folder without a name",
                     {Forged(16, nameless), File(20, Ref(16), u"f")},
                     {"record 20 \"f\" " + notAFolder},
                     {}});
  }
  // A loop member is reported as looping; anything below it is reported as passed over.
  cases.push_back({"folder loops to itself",
                   {Folder(16, Ref(16), u"self"), File(20, Ref(16), u"f")},
                   {"record 16 \"self\" " + loops, "record 20 \"f\" " + passedOver},
                   {}});
  cases.push_back(
      {"two folders in each other, a file below",
       {Folder(16, Ref(17), u"x"), Folder(17, Ref(16), u"y"), File(20, Ref(17), u"f"),
        File(21, Ref(kRoot), u"ok")},
       {"record 16 \"x\" " + loops, "record 17 \"y\" " + loops, "record 20 \"f\" " + passedOver},
       {"21 ok in 5, 0x20"}});
  cases.push_back(
      {"a file met first on a loop's walk",
       {File(16, Ref(17), u"f"), Folder(17, Ref(18), u"x"), Folder(18, Ref(17), u"y")},
       {"record 16 \"f\" " + loops, "record 17 \"x\" " + loops, "record 18 \"y\" " + loops},
       {}});
  cases.push_back(
      {"a chain below a missing folder",
       {Folder(16, Ref(40), u"top"), Folder(17, Ref(16), u"mid"), File(18, Ref(17), u"leaf")},
       {"record 16 \"top\" " + missing, "record 17 \"mid\" " + passedOver,
        "record 18 \"leaf\" " + passedOver},
       {}});
  cases.push_back(
      {"records that failed their checks, and a file in one of them",
       {Torn(16, Ref(kRoot), u"torn folder"), File(17, Ref(16), u"f"),
        Torn(18, Ref(kRoot), u"torn file"), File(19, Ref(kRoot), u"ok")},
       {"record 16 failed its checks", "record 18 failed its checks", "record 17 \"f\" " + missing},
       {"19 ok in 5, 0x20"}});
  // Names in reasons are quoted as UTF-8.
  cases.push_back({"a name that is not ASCII in the reason",
                   {File(20, Ref(30), u"\u00E9t\u00E9")},
                   {"record 20 \"\xC3\xA9t\xC3\xA9\" " + missing},
                   {}});
  for (TCase& c : cases) {
    SCOPED_TRACE(c.Label);
    const TBuilt built = Build(std::move(c.Records));
    ASSERT_EQ(built.Error, 0);
    EXPECT_EQ(built.Damaged, c.Damaged);
    EXPECT_EQ(built.Table.DamagedRecords, c.Damaged.size());
    EXPECT_EQ(built.Tallied, static_cast<std::int64_t>(c.Damaged.size()));
    EXPECT_EQ(Listed(built.Table), c.Listed);
  }
}

// A base record whose name or standard information sits in an extension record (its attributes
// spread over several records) takes them from there, but only from an extension of this very
// record (same sequence number) and only what the base itself lacks.
TEST(NtfsTableBuilderTest, ExtensionRecordsLendTheirBaseWhatItLacks) {
  struct TCase {
    const char* Label;
    std::vector<TRecord> Records;
    std::vector<std::string> Listed;
  };
  std::vector<TCase> cases;
  {
    TNtfsRecordForge base;
    base.StandardInformation(0x22);
    TNtfsRecordForge extension;
    // The name and parent come from the extension, but its 0x4 is ignored because the base has its
    // own standard information.
    extension.Base(Ref(20)).StandardInformation(0x4).FileName(Ref(16), 1, u"from extension");
    cases.push_back({"name from the extension, in a folder; the base's attributes kept",
                     {Folder(16, Ref(kRoot), u"docs"), Forged(20, base), Forged(40, extension)},
                     {"16 docs in 5, 0x10", "20 from extension in 16, 0x22"}});
  }
  {
    TNtfsRecordForge base;
    base.StandardInformation(0x20);
    TNtfsRecordForge extension;
    extension.Base(Ref(20)).FileName(Ref(kRoot), 1, u"early");
    // Extension 17 comes both before its base in the feed and below it in number, and it still
    // applies.
    cases.push_back({"extension before its base",
                     {Forged(17, extension), Forged(20, base)},
                     {"20 early in 5, 0x20"}});
  }
  {
    TNtfsRecordForge base;
    // Standard information from the extension overrides the base name's 0x20: the entry shows 0x2,
    // with the index bit removed.
    base.FileName(Ref(kRoot), 1, u"mine", 0x20);
    TNtfsRecordForge extension;
    extension.Base(Ref(20))
        .StandardInformation(0x2 | kIndexPresent)
        .FileName(Ref(kRoot), 1, u"other");
    cases.push_back({"attributes from the extension, the base's own name kept",
                     {Forged(20, base), Forged(40, extension)},
                     {"20 mine in 5, 0x2"}});
  }
  {
    TNtfsRecordForge base;
    base.StandardInformation(0x20).FileName(Ref(kRoot), 1, u"whole");
    TNtfsRecordForge extension;
    extension.Base(Ref(20)).StandardInformation(0x4).FileName(Ref(kRoot), 1, u"other");
    cases.push_back({"a base with both keeps its own",
                     {Forged(20, base), Forged(40, extension)},
                     {"20 whole in 5, 0x20"}});
  }
  {
    TNtfsRecordForge base;
    base.StandardInformation(0x20);
    TNtfsRecordForge first;
    first.Base(Ref(20)).FileName(Ref(kRoot), 1, u"first");
    TNtfsRecordForge second;
    second.Base(Ref(20)).FileName(Ref(kRoot), 1, u"second");
    // Between two extensions that both offer a name, the one fed first wins.
    cases.push_back({"the first name found wins",
                     {Forged(20, base), Forged(40, first), Forged(41, second)},
                     {"20 first in 5, 0x20"}});
  }
  {
    TNtfsRecordForge base;
    base.Sequence(4).StandardInformation(0x20);
    TNtfsRecordForge extension;
    // The base now has sequence 4 while the extension points at sequence 3, so nothing is lent;
    // the base has no name and is not listed.
    extension.Base(Ref(20, 3)).FileName(Ref(kRoot), 1, u"stale");
    cases.push_back({"an extension of the record before it was reused",
                     {Forged(20, base), Forged(40, extension)},
                     {}});
  }
  for (TCase& c : cases) {
    SCOPED_TRACE(c.Label);
    const TBuilt built = Build(std::move(c.Records));
    ASSERT_EQ(built.Error, 0);
    EXPECT_EQ(Listed(built.Table), c.Listed);
    EXPECT_TRUE(built.Damaged.empty());
  }
}

// With a mount view, a listed regular file whose record holds all the mount shows gets its facts
// as the mount would report them; everything else is left for the mount to answer.
TEST(NtfsTableBuilderTest, FactsAreKeptOnlyForFilesTheMountShowsAsRecorded) {
  // One second in 100 ns ticks.
  const std::int64_t second = 10000000;
  auto file = [&](std::uint32_t attributes) {
    TNtfsRecordForge forge;
    // The order is created, modified, changed, accessed, then attributes. For example, kEpoch + 15
    // * second + 5 becomes 15 s and 500 ns (ModifiedNs 15'000'000'500).
    forge.Times(kEpoch + 1 * second, kEpoch + 15 * second + 5, kEpoch + 20 * second,
                kEpoch + 30 * second, attributes);
    return forge;
  };
  std::vector<TRecord> records;
  records.push_back(
      Forged(16, file(0x20).FileName(Ref(kRoot), 1, u"plain").Attribute(0x80, {1, 2, 3})));
  records.push_back(
      Forged(17, file(0).FileName(Ref(kRoot), 1, u"no bits").NonResident(0x80, 0, 5000000)));
  records.push_back(Forged(
      18, file(kFileAttributeSystem).FileName(Ref(kRoot), 1, u"system").Attribute(0x80, {1})));
  records.push_back(Forged(
      19, file(0x20).FileName(Ref(kRoot), 1, u"link").Attribute(0x80, {}).Attribute(0xC0, {})));
  records.push_back(Forged(
      20, file(0x20).FileName(Ref(kRoot), 1, u"spread").Attribute(0x80, {}).Attribute(0x20, {})));
  records.push_back(Forged(21, file(0x20).FileName(Ref(kRoot), 1, u"no data")));
  records.push_back(Forged(22, file(0x20)
                                   .FileName(Ref(kRoot), 1, u"sealed")
                                   .NonResident(0x80, 0, 9, kAttributeFlagsEncrypted)));
  records.push_back(Forged(23, file(0x20).FileName(Ref(40), 1, u"lost").Attribute(0x80, {})));
  {
    TNtfsRecordForge far;
    far.Times(0, kEpoch, kEpoch, kEpoch, 0x20).FileName(Ref(kRoot), 1, u"1601").Attribute(0x80, {});
    // Created 0 cannot be expressed in nanoseconds since 1970, so the file has no facts, but only
    // while birth times are shown.
    records.push_back(Forged(24, far));  // created 1601: nanoseconds since 1970 overflow
  }
  TNtfsRecordForge folder(1024, kFolderFlags);
  folder.Times(kEpoch, kEpoch, kEpoch, kEpoch, 0x10).FileName(Ref(kRoot), 1, u"folder");
  records.push_back(Forged(25, folder));

  // Device 77 becomes Identity.Device; true means the mount shows birth times.
  const TNtfsMountView view{77, true};
  const TBuilt built = Build(records, &view);
  ASSERT_EQ(built.Error, 0);
  std::vector<std::uint64_t> withFacts;
  for (const auto& [reference, facts] : built.Table.KnownFacts) withFacts.push_back(reference);
  std::sort(withFacts.begin(), withFacts.end());
  // Only records 16 and 17 qualify; the folder at 25 is no regular file.
  EXPECT_EQ(withFacts, (std::vector<std::uint64_t>{Ref(16), Ref(17)}));

  const TFileFacts& plain = built.Table.KnownFacts.at(Ref(16));
  EXPECT_FALSE(plain.Failed);
  EXPECT_FALSE(plain.Vanished);
  EXPECT_EQ(plain.Kind, TFileKind::fkRegular);
  EXPECT_EQ(plain.Size, 3);
  EXPECT_EQ(plain.Created, UnixToDateTime(1));
  EXPECT_EQ(plain.Modified, UnixToDateTime(15, 500));
  EXPECT_EQ(plain.Accessed, UnixToDateTime(30));
  EXPECT_EQ(plain.Identity.Device, 77u);
  // The inode is the record number with the sequence bits removed.
  EXPECT_EQ(plain.Identity.Inode, 16u);
  EXPECT_EQ(plain.Identity.Size, 3);
  EXPECT_EQ(plain.Identity.ModifiedNs, 15'000'000'500);
  EXPECT_EQ(plain.Identity.ChangeNs, 20'000'000'000);
  EXPECT_EQ(plain.Attributes, 0x20);
  const TFileFacts& noBits = built.Table.KnownFacts.at(Ref(17));
  EXPECT_EQ(noBits.Size, 5000000);
  EXPECT_EQ(noBits.Attributes, static_cast<std::int32_t>(kFileAttributeNormal));

  // Without birth times the creation time is neither shown nor a reason to leave a file out.
  const TNtfsMountView noBirth{77, false};
  const TBuilt withoutBirth = Build(records, &noBirth);
  EXPECT_EQ(withoutBirth.Table.KnownFacts.at(Ref(16)).Created, 0);
  // Record 24 is kept once creation time plays no part.
  EXPECT_TRUE(withoutBirth.Table.KnownFacts.contains(Ref(24)));
}

TEST(NtfsTableBuilderTest, ACancelledScanEndsWithoutATable) {
  TCancellationToken token;
  // Signalled before Build, so Finish gives up with ECANCELED.
  token.Signal();
  const TBuilt built = Build({File(16, Ref(kRoot), u"a")}, nullptr, &token);
  EXPECT_EQ(built.Error, ECANCELED);
}

}  // namespace
}  // namespace brindle
