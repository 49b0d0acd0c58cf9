/*
 * Checks how USN journal replies are parsed and how MFT enumeration loops over them, using replies
 * built byte by byte and a scripted volume device. A reply holds a next-start reference followed
 * by records. WalkUsnReply visits those records in order and ends quietly at the first record it
 * cannot trust. EnumMftRecords keeps asking the device from each reply's next start until a reply
 * brings no progress or the callback says stop. The journal requests and OpenVolume report failure
 * as false or as an EMFTException carrying the system's error text.
 */
#include "volume/UsnJournal.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "support/VolumeReplies.h"

namespace brindle {
namespace {

using test::TScriptedVolumeDevice;
using test::TVolumeReplyBuilder;
using test::TVolumeTestRecord;

// What the walk saw in one record: its reference and the name decoded at the record's own name
// offset.
struct TSeen {
  std::uint64_t Reference;
  std::u16string Name;
};

// Runs WalkUsnReply over the whole buffer with user data 7, so the callback can check that the
// value reaches every record unchanged. The walk status goes to the caller only when it asks for
// it.
std::vector<TSeen> Walk(const std::vector<std::uint8_t>& reply, TReplyWalk* result = nullptr) {
  std::vector<TSeen> seen;
  const TReplyWalk walk = WalkUsnReply(reply.data(), reply.size(), 7,
                                       [&](const TUsnRecord* record, std::int64_t userData) {
                                         EXPECT_EQ(userData, 7);
                                         seen.push_back({record->FileReferenceNumber(),
                                                         GetUsnRecordFileName(record)});
                                         // Returning true keeps the walk going, so every record
                                         // the walk accepts is collected.
                                         return true;
                                       });
  if (result != nullptr) *result = walk;
  return seen;
}

TEST(UsnReplyWalkTest, WellFormedRecordsAreAllVisitedInOrder) {
  // The builder's argument is the next start the reply announces; the walk itself ignores it.
  TVolumeReplyBuilder reply(99);
  reply.Add({.Reference = 1, .Name = u"a.txt"})
      .Add({.Reference = 2, .Name = u""})
      .Add({.Reference = 3, .Name = u"\u65e5\u672c.mp3"});
  const std::vector<TSeen> seen = Walk(reply.Bytes());
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].Name, u"a.txt");
  // An empty name must still count as a record rather than end the walk.
  EXPECT_EQ(seen[1].Name, u"");  // a name of 0 bytes
  EXPECT_EQ(seen[2].Reference, 3u);
  EXPECT_EQ(seen[2].Name, u"\u65e5\u672c.mp3");
}

TEST(UsnReplyWalkTest, NameIsTakenFromItsOffsetNotFromByte60) {
  TVolumeReplyBuilder reply(2);
  // The 96-byte record puts its name at byte 72, so reading from the usual byte 60 would give the
  // wrong characters.
  reply.Add({.Reference = 1, .Name = u"moved.doc", .RecordLength = 96, .NameOffset = 72});
  const std::vector<TSeen> seen = Walk(reply.Bytes());
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].Name, u"moved.doc");
}

TEST(UsnReplyWalkTest, MalformedRecordsEndTheWalkOfTheReply) {
  struct TCase {
    const char* Label;
    TVolumeTestRecord Bad;
  };
  // Each bad record breaks one size or offset rule: a zero length, a length under the header, a
  // length past the bytes sent, a name or name offset past the record, or a header cut off after
  // 59 bytes.
  const TCase cases[] = {
      {"length 0", {.Reference = 5, .Name = u"x", .RecordLength = 0}},
      {"length below the fixed header", {.Reference = 5, .Name = u"x", .RecordLength = 40}},
      {"length past the bytes returned",
       {.Reference = 5, .Name = u"x", .RecordLength = 4096, .EmittedBytes = 64}},
      {"name past the record", {.Reference = 5, .Name = u"x", .NameLength = 200}},
      {"name offset past the record", {.Reference = 5, .Name = u"", .NameOffset = 4000,
                                       .EmittedBytes = 64}},
      {"header cut short", {.Reference = 5, .Name = u"x", .EmittedBytes = 59}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Label);
    TVolumeReplyBuilder reply(10);
    // A good record sits before the bad one and another after it; only the first may be seen,
    // since nothing past a bad length can be located.
    reply.Add({.Reference = 1, .Name = u"good"}).Add(c.Bad).Add({.Reference = 9, .Name = u"after"});
    // Preset to rwStopped so the check proves the walk reports rwDone, not a callback stop, when
    // it ends at a malformed record.
    TReplyWalk result = TReplyWalk::rwStopped;
    const std::vector<TSeen> seen = Walk(reply.Bytes(), &result);
    EXPECT_EQ(result, TReplyWalk::rwDone);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].Reference, 1u);
  }
}

TEST(UsnReplyWalkTest, PrefixOnlyOrShorterRepliesVisitNothing) {
  // Filled with 0xFF so that no size could pass as a record with zero-length checks; every size
  // stays below a prefix plus one full record header.
  for (std::size_t size : {0u, 3u, 8u, 60u, 67u}) {
    SCOPED_TRACE(size);
    std::vector<std::uint8_t> reply(size, 0xFF);
    EXPECT_TRUE(Walk(reply).empty());
  }
}

TEST(GetUsnRecordFileNameTest, AbsentOrInconsistentRecordsGiveAnEmptyName) {
  EXPECT_EQ(GetUsnRecordFileName(nullptr), u"");
  std::vector<std::uint8_t> bytes(64, 0);
  WriteUsnRecord(bytes.data(), 1, 0, 0, u"ab", 2);
  // The name "ab" takes 4 bytes from offset 60 and ends at byte 64, so a checked length of 61
  // cannot hold it while 64 holds it exactly.
  TUsnRecord cut{bytes.data(), 61};  // claims a name that does not fit in its checked length
  EXPECT_EQ(GetUsnRecordFileName(&cut), u"");
  TUsnRecord whole{bytes.data(), 64};
  EXPECT_EQ(GetUsnRecordFileName(&whole), u"ab");
}

TEST(EnumMftRecordsTest, AsksAgainFromEachReplysStartUntilTheVolumeSaysNoMore) {
  TVolumeReplyBuilder first(100);
  first.Add({.Reference = 40, .Name = u"one"}).Add({.Reference = 41, .Name = u"two"});
  TVolumeReplyBuilder prefixOnly(200);
  TVolumeReplyBuilder last(300);
  last.Add({.Reference = 250, .Name = u"three"});
  // The device replays the three replies in turn and records every start it is asked for; the
  // middle reply carries no records but still moves the start on to 200.
  TScriptedVolumeDevice device({first.Bytes(), prefixOnly.Bytes(), last.Bytes()});

  std::unique_ptr<TMftEnumData> request = CreateMftEnumData(&device);
  EXPECT_EQ(request->StartFileReferenceNumber, 0u);
  EXPECT_EQ(request->LowUsn, 0);
  EXPECT_EQ(request->HighUsn, 1234);
  std::vector<std::uint64_t> references;
  EXPECT_TRUE(EnumMftRecords(&device, request.get(), 0, [&](const TUsnRecord* r, std::int64_t) {
    references.push_back(r->FileReferenceNumber());
    return true;
  }));
  EXPECT_EQ(references, (std::vector<std::uint64_t>{40, 41, 250}));
  // Starts trace 0, then each reply's next start: 100, 200 and 300. The fourth request, at 300,
  // finds the script spent, and the enumeration ends with true.
  EXPECT_EQ(device.Starts, (std::vector<std::uint64_t>{0, 100, 200, 300}));
  EXPECT_EQ(request->StartFileReferenceNumber, 300u);
}

TEST(EnumMftRecordsTest, CallbackThatStopsAtOnceEndsWithFalseAfterOneRecord) {
  TVolumeReplyBuilder reply(100);
  reply.Add({.Reference = 1, .Name = u"a"}).Add({.Reference = 2, .Name = u"b"});
  TScriptedVolumeDevice device({reply.Bytes(), reply.Bytes()});
  TMftEnumData request{};
  int calls = 0;
  // A false from the callback stops both the walk of the current reply and the loop, so record 2
  // and the second scripted reply go unused.
  EXPECT_FALSE(EnumMftRecords(&device, &request, 0, [&](const TUsnRecord*, std::int64_t) {
    ++calls;
    return false;
  }));
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(device.Starts.size(), 1u);
}

TEST(EnumMftRecordsTest, MissingHandleOrRequestNeverCallsTheVolume) {
  TScriptedVolumeDevice device({});
  TMftEnumData request{};
  auto never = [](const TUsnRecord*, std::int64_t) {
    ADD_FAILURE();
    return true;
  };
  EXPECT_FALSE(EnumMftRecords(nullptr, &request, 0, never));
  EXPECT_FALSE(EnumMftRecords(&device, nullptr, 0, never));
  EXPECT_TRUE(device.Starts.empty());
}

TEST(EnumMftRecordsTest, ReplyThatDoesNotMoveForwardEndsTheEnumeration) {
  // The reply's next start of 0 equals the start asked for, so asking again could never progress.
  TVolumeReplyBuilder stuck(0);
  stuck.Add({.Reference = 1, .Name = u"a"});
  TScriptedVolumeDevice device({stuck.Bytes(), stuck.Bytes(), stuck.Bytes()});
  TMftEnumData request{};
  int calls = 0;
  EXPECT_TRUE(EnumMftRecords(&device, &request, 0, [&](const TUsnRecord*, std::int64_t) {
    ++calls;
    return true;
  }));
  // One record means one reply; the stall ends the enumeration with true, not as a failure.
  EXPECT_EQ(calls, 1);
}

TEST(JournalRequestsTest, FailuresReportFalseOrRaiseTheSystemText) {
  TScriptedVolumeDevice device({});
  // The device fails creation with EPERM and the journal query with EACCES.
  device.CreateError = EPERM;
  EXPECT_FALSE(CreateUsnJournal(&device, 0, 0));
  EXPECT_FALSE(CreateUsnJournal(nullptr, 0, 0));
  device.QueryError = EACCES;
  TUsnJournalData data{};
  EXPECT_FALSE(QueryUsnJournal(&device, data));
  try {
    // CreateMftEnumData needs the journal query, so the EACCES failure surfaces as an exception
    // with the system text instead of a false.
    static_cast<void>(CreateMftEnumData(&device));
    FAIL() << "no exception";
  } catch (const EMFTException& error) {
    EXPECT_STREQ(error.what(), "Permission denied");
  }
}

TEST(OpenVolumeTest, RootsThatAreNoFolderRaiseTheSystemText) {
  struct TCase {
    std::string Root;
    const char* Text;
  };
  // The empty root fails like a missing path.
  const TCase cases[] = {{"/no/such/volume", "No such file or directory"},
                         {"/etc/hostname", "Not a directory"},
                         {"", "No such file or directory"}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Root);
    try {
      static_cast<void>(OpenVolume(c.Root, false, false));
      ADD_FAILURE() << "no exception";
    } catch (const EMFTException& error) {
      EXPECT_STREQ(error.what(), c.Text);
    }
  }
  // With its third argument true, OpenVolume raises even for an existing folder.
  EXPECT_THROW(static_cast<void>(OpenVolume("/tmp", false, true)), EMFTException);
}

}  // namespace
}  // namespace brindle
