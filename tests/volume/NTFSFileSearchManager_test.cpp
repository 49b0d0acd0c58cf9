/*
 * Tests TNTFSFileSearchManager, which takes volume records from a scripted device (or from a real
 * folder through Search), keys them by reference, and builds each file's path by following parent
 * references up to the top. The helpers turn lists of TVolumeTestRecord into device replies:
 * Scripted puts everything in one reply, and ScriptedInReplies splits records across as many
 * replies as the buffer size needs. The cases cover how paths, loops and very deep chains are
 * built, how device facts are matched to paths, and how cancellation and duplicate keys behave.
 * They also cover keys spread far apart, a refused journal, and extension matching on real files.
 */
#include "volume/NTFSFileSearchManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <memory>

#include "support/TempTree.h"
#include "support/VolumeReplies.h"

namespace brindle {
namespace {

using test::TScriptedVolumeDevice;
using test::TVolumeReplyBuilder;
using test::TVolumeTestRecord;

constexpr std::uint32_t kDir = kFileAttributeDirectory;

// Returns a sorted copy so that expectations do not depend on the order in which the manager lists
// its matches.
std::vector<std::string> Sorted(std::vector<std::string> paths) {
  std::sort(paths.begin(), paths.end());
  return paths;
}

// Builds one reply that holds every record, so it suits only short lists that fit in a single
// buffer.
TVolumeHandle Scripted(const std::vector<TVolumeTestRecord>& records) {
  TVolumeReplyBuilder reply(1000);
  for (const TVolumeTestRecord& record : records) reply.Add(record);
  return std::make_unique<TScriptedVolumeDevice>(
      std::vector<std::vector<std::uint8_t>>{reply.Bytes()});
}

// Records in as many replies as they need, each within the reply buffer's size.
std::unique_ptr<TScriptedVolumeDevice> ScriptedInReplies(
    const std::vector<TVolumeTestRecord>& records) {
  // Packs records greedily. Each reply starts with kEnumReplyPrefixSize bytes and takes records
  // while the total stays within kEnumReplyBufferSize, and the record that would overflow starts
  // the next reply.
  std::vector<std::vector<std::uint8_t>> replies;
  std::uint64_t nextStart = 1;
  for (std::size_t first = 0; first < records.size();) {
    std::vector<TVolumeTestRecord> batch;
    std::size_t bytes = kEnumReplyPrefixSize;
    for (; first < records.size(); ++first) {
      const std::size_t size = UsnRecordSize(records[first].Name.size());
      if (bytes + size > kEnumReplyBufferSize) break;
      bytes += size;
      batch.push_back(records[first]);
    }
    // nextStart is raised by the batch's count before it is passed, so batches of 3 and 2 records
    // give the builders 4, then 6.
    TVolumeReplyBuilder reply(nextStart += batch.size());
    for (const TVolumeTestRecord& record : batch) reply.Add(record);
    replies.push_back(reply.Bytes());
  }
  return std::make_unique<TScriptedVolumeDevice>(std::move(replies));
}

// A chain of depth folders below the top (record 100 + i is in record 100 + i - 1, the first
// in the top), and one file in the deepest.
std::vector<TVolumeTestRecord> Chain(std::uint64_t depth) {
  std::vector<TVolumeTestRecord> records;
  for (std::uint64_t i = 0; i < depth; ++i) {
    records.push_back(
        {.Reference = 100 + i, .Parent = i == 0 ? 5 : 99 + i, .Attributes = kDir, .Name = u"d"});
  }
  // Worked example with depth 2: folders 100 (in 5) and 101 (in 100) hold file 99, which is in
  // 101, giving "/v/d/d/deep.bin". The file's reference sits below every folder's, so it never
  // clashes with them.
  records.push_back({.Reference = 99, .Parent = 99 + depth, .Name = u"deep.bin"});
  return records;
}

// Before any SearchVolume there is neither an index nor a root, so even the empty extension
// matches nothing.
TEST(NTFSFileSearchManagerTest, EmptyBeforeAnySearch) {
  TNTFSFileSearchManager manager;
  EXPECT_TRUE(manager.GetFilterFiles(".txt").empty());
  EXPECT_TRUE(manager.GetFilterFiles("").empty());
  EXPECT_EQ(manager.RootDrive(), "");
}

TEST(NTFSFileSearchManagerTest, PathsFollowParentsUpToTheFirstMissingOne) {
  TNTFSFileSearchManager manager;
  // The sequence number in the top 16 bits plays no part in the keys.
  const std::uint64_t docs = (7ULL << 48) | 30;
  // docs carries extra top bits, yet a.txt's parent 30 still finds it. orphan.TXT's parent 999 is
  // absent, so its path stops at the root. x.txt is a folder, so the filter skips it.
  ASSERT_TRUE(manager.SearchVolume(
      "/mnt/c", Scripted({{.Reference = docs, .Parent = 5, .Attributes = kDir, .Name = u"docs"},
                          {.Reference = 31, .Parent = 30, .Name = u"a.txt"},
                          {.Reference = 32, .Parent = 999, .Name = u"orphan.TXT"},
                          {.Reference = 33, .Parent = 30, .Attributes = kDir, .Name = u"x.txt"}})));
  // The root comes back with a trailing slash added, and the ".txt" filter also matches ".TXT".
  EXPECT_EQ(manager.RootDrive(), "/mnt/c/");
  EXPECT_EQ(Sorted(manager.GetFilterFiles(".txt")),
            (std::vector<std::string>{"/mnt/c/docs/a.txt", "/mnt/c/orphan.TXT"}));
}

TEST(NTFSFileSearchManagerTest, LoopingParentChainsLeaveTheFileOut) {
  TNTFSFileSearchManager manager;
  // self.dat is its own parent, and in-loop.dat sits in folders 11 and 12, which contain each
  // other. Neither reaches the top, so both files are dropped, while fine.dat in 5 stays.
  ASSERT_TRUE(manager.SearchVolume(
      "/", Scripted({{.Reference = 10, .Parent = 10, .Name = u"self.dat"},
                     {.Reference = 11, .Parent = 12, .Attributes = kDir, .Name = u"a"},
                     {.Reference = 12, .Parent = 11, .Attributes = kDir, .Name = u"b"},
                     {.Reference = 13, .Parent = 11, .Name = u"in-loop.dat"},
                     {.Reference = 14, .Parent = 5, .Name = u"fine.dat"}})));
  EXPECT_EQ(manager.RootDrive(), "/");
  EXPECT_EQ(manager.GetFilterFiles(".dat"), (std::vector<std::string>{"/fine.dat"}));
}

TEST(NTFSFileSearchManagerTest, FactsTheDeviceLearnedComeWithTheirPaths) {
  TNTFSFileSearchManager manager;
  auto device = ScriptedInReplies({{.Reference = 30, .Parent = 5, .Attributes = kDir, .Name = u"d"},
                                   {.Reference = (3ULL << 48) | 31, .Parent = 30, .Name = u"a.jpg"},
                                   {.Reference = 32, .Parent = 30, .Name = u"b.jpg"}});
  TFileFacts known;
  known.Failed = false;
  known.Size = 1234;
  // Known is keyed by the full reference, top bits included, and only a.jpg's entry is filled.
  device->Known.emplace((3ULL << 48) | 31, known);
  ASSERT_TRUE(manager.SearchVolume("/v", std::move(device)));
  std::vector<TFileFacts> facts;
  // facts is filled in step with paths: entry i belongs to path i.
  const std::vector<std::string> paths = manager.GetFilterFiles(".jpg", &facts);
  ASSERT_EQ(paths.size(), 2u);
  ASSERT_EQ(facts.size(), 2u);
  // b.jpg, which the device knew nothing about, gets the default facts: Failed set and Size -1.
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const bool isA = paths[i] == "/v/d/a.jpg";
    EXPECT_EQ(facts[i].Failed, !isA) << paths[i];
    EXPECT_EQ(facts[i].Size, isA ? 1234 : -1) << paths[i];
  }
  // A device that learned nothing leaves the facts empty.
  ASSERT_TRUE(
      manager.SearchVolume("/v", Scripted({{.Reference = 40, .Parent = 5, .Name = u"c.jpg"}})));
  // The call resets facts, which still held two entries from the first query.
  EXPECT_EQ(manager.GetFilterFiles(".jpg", &facts).size(), 1u);
  EXPECT_TRUE(facts.empty());
}

// Path building walks each chain once, however deep: a quadratic loop check would take
// minutes here.
TEST(NTFSFileSearchManagerTest, DeepChainsAreBuiltAndDeepLoopsLeftOutInLinearTime) {
  constexpr std::uint64_t kDepth = 200000;
  std::string expected = "/v";
  for (std::uint64_t i = 0; i < kDepth; ++i) expected += "/d";
  expected += "/deep.bin";
  {
    TNTFSFileSearchManager manager;
    // RecordCount counts the 200000 folders plus the one file, so the whole chain arrived across
    // its many replies.
    ASSERT_TRUE(manager.SearchVolume("/v", ScriptedInReplies(Chain(kDepth))));
    EXPECT_EQ(manager.RecordCount(), kDepth + 1);
    EXPECT_EQ(manager.GetFilterFiles(".bin"), (std::vector<std::string>{expected}));
  }
  // The same chain with its top folder placed in its deepest one.
  std::vector<TVolumeTestRecord> looping = Chain(kDepth);
  // Pointing the top folder at the deepest one closes a ring of all 200000 folders, so deep.bin
  // can never reach the top.
  looping.front().Parent = 99 + kDepth;
  looping.push_back({.Reference = 98, .Parent = 5, .Name = u"fine.bin"});
  TNTFSFileSearchManager manager;
  TSkipTally tally;
  ASSERT_TRUE(
      manager.SearchVolume("/v", ScriptedInReplies(looping), TScanContext{nullptr, &tally}));
  // Asking twice checks that the second query still leaves the file out without reporting it
  // again.
  for (int query = 0; query < 2; ++query) {
    EXPECT_EQ(manager.GetFilterFiles(".BIN"), (std::vector<std::string>{"/v/fine.bin"}));
  }
  // Reported once, however often it is asked for.
  EXPECT_EQ(tally.Count(TSkipKind::skDamagedRecord), 1);
  const std::vector<TSkip> skips = tally.Examples(TSkipKind::skDamagedRecord);
  ASSERT_EQ(skips.size(), 1u);
  // The skip names the file by the root and its own name only, because its folder chain cannot be
  // built.
  EXPECT_EQ(skips[0].Path, "/v/deep.bin");
  EXPECT_EQ(skips[0].Reason, "its folder chain loops");
  // Only the file is tallied; the folders of the ring add nothing to the total.
  EXPECT_EQ(tally.Total(), 1);
}

TEST(NTFSFileSearchManagerTest, CancelStopsTheSearchAndTheLookups) {
  std::vector<TVolumeTestRecord> records;
  for (std::uint64_t i = 0; i < 5000; ++i) {
    records.push_back({.Reference = 10 + i, .Parent = 5, .Name = u"f.dat"});
  }
  // Two orders are tested. A token signalled before the scan stops indexing, and one signalled
  // after a full lookup cuts later lookups short.
  for (bool cancelBefore : {true, false}) {
    SCOPED_TRACE(cancelBefore ? "cancelled before" : "cancelled after the first lookup");
    TCancellationToken token;
    TNTFSFileSearchManager manager;
    if (cancelBefore) token.Signal();
    const bool indexed =
        manager.SearchVolume("/v", ScriptedInReplies(records), TScanContext{&token, nullptr});
    // SearchVolume reports false when cancelled before indexing, and it keeps no records.
    EXPECT_EQ(indexed, !cancelBefore);
    if (cancelBefore) {
      EXPECT_EQ(manager.RecordCount(), 0u);
    } else {
      EXPECT_EQ(manager.GetFilterFiles(".dat").size(), 5000u);
      token.Signal();
    }
    // Once the token is signalled, GetFilterFiles stops early and returns fewer than all 5000
    // matches.
    EXPECT_TRUE(manager.GetFilterFiles(".dat").size() < 5000u);
  }
  // A cancelled scan never asks its device for a reply.
  TCancellationToken token;
  token.Signal();
  std::unique_ptr<TScriptedVolumeDevice> device = ScriptedInReplies(records);
  // With the token set on the device itself, EnumMftRecords still returns true, but it leaves
  // ECANCELED in LastError and Starts stays empty.
  device->SetScanContext(TScanContext{&token, nullptr});
  std::unique_ptr<TMftEnumData> request = CreateMftEnumData(device.get());
  EXPECT_TRUE(EnumMftRecords(device.get(), request.get(), 0,
                             [](const TUsnRecord*, std::int64_t) { return true; }));
  EXPECT_EQ(device->LastError(), ECANCELED);
  EXPECT_TRUE(device->Starts.empty());
}

TEST(NTFSFileSearchManagerTest, DuplicateKeyRaisesAndKeepsWhatWasAdded) {
  TNTFSFileSearchManager manager;
  // The second reference differs from the first only in its top bits, so both map to key 1.
  // SearchVolume throws, and the record added before the clash stays.
  EXPECT_THROW(
      manager.SearchVolume(
          "/x", Scripted({{.Reference = 1, .Parent = 5, .Name = u"a.bin"},
                          {.Reference = (1ULL << 48) | 1, .Parent = 5, .Name = u"b.bin"}})),
      EDuplicateKeyError);
  EXPECT_EQ(manager.RecordCount(), 1u);
}

// Keys close together are found through a vector, keys far apart through a hash map; a table
// that starts close and then jumps far moves from one to the other without losing a record.
TEST(NTFSFileSearchManagerTest, KeysCloseAndFarApart) {
  const std::uint64_t far = 3000000000ULL;
  TNTFSFileSearchManager manager;
  // a.bin names parent far before far is added, so parents are resolved at lookup rather than as
  // records arrive. Keys start at 7 and 8, then jump to 3000000000.
  ASSERT_TRUE(manager.SearchVolume(
      "/v", Scripted({{.Reference = 7, .Parent = 5, .Attributes = kDir, .Name = u"near"},
                      {.Reference = 8, .Parent = far, .Name = u"a.bin"},
                      {.Reference = far, .Parent = 7, .Attributes = kDir, .Name = u"far"},
                      {.Reference = far + 1, .Parent = 7, .Name = u"b.bin"}})));
  EXPECT_EQ(manager.RecordCount(), 4u);
  EXPECT_EQ(Sorted(manager.GetFilterFiles(".bin")),
            (std::vector<std::string>{"/v/near/b.bin", "/v/near/far/a.bin"}));
  // This search starts far, then adds key 1, then a duplicate of far that differs only in its top
  // bits. The throw leaves those first two records, not the four from the earlier search.
  EXPECT_THROW(
      manager.SearchVolume("/v", Scripted({{.Reference = far, .Parent = 5, .Name = u"x.bin"},
                                           {.Reference = 1, .Parent = 5, .Name = u"y.bin"},
                                           {.Reference = (2ULL << 48) | far, .Name = u"z.bin"}})),
      EDuplicateKeyError);
  EXPECT_EQ(manager.RecordCount(), 2u);
}

TEST(NTFSFileSearchManagerTest, RefusedJournalGivesFalseAndAnEmptyIndex) {
  TNTFSFileSearchManager manager;
  // The first search indexes a.mp3 under "/first", so the failures that follow can be seen
  // clearing it.
  ASSERT_TRUE(manager.SearchVolume("/first", Scripted({{.Reference = 1, .Name = u"a.mp3"}})));
  for (int which = 0; which < 2; ++which) {
    SCOPED_TRACE(which);
    auto device = std::make_unique<TScriptedVolumeDevice>(std::vector<std::vector<std::uint8_t>>{});
    (which == 0 ? device->CreateError : device->QueryError) = EPERM;
    EXPECT_FALSE(manager.SearchVolume("/second", std::move(device)));
    // The root stays "/first/" while the index is emptied, so a refused scan leaves no stale
    // matches.
    EXPECT_EQ(manager.RootDrive(), "/first/");
    EXPECT_TRUE(manager.GetFilterFiles(".mp3").empty());
  }
}

// The cases of a real folder, indexed through the walk device.
class NTFSFileSearchManagerTreeTest : public ::testing::Test {
 protected:
  test::TTempTree FTree;
};

TEST_F(NTFSFileSearchManagerTreeTest, ExtensionsFollowTheLastDotOfTheName) {
  // A match depends on the text after the last dot of the name. "music.mp3" is a folder, so only
  // inside.wav counts there. "1.2/README" and "noext" have no extension and answer the empty
  // filter. archive.tar.gz answers ".gz" but not ".tar.gz", and ".hidden" counts as having the
  // extension ".hidden".
  for (const char* file :
       {"song.mp3", "SONG.Mp3", "music.mp3/inside.wav", "1.2/README", "archive.tar.gz", "noext",
        ".hidden", "x.\xC3\x89XT", "x.\xC3\xA9xt", "d/e/f/deep.Mp3", "bad\xFF\xFEname.mp3"}) {
    FTree.WriteFile(file, "x");
  }
  TNTFSFileSearchManager manager;
  ASSERT_TRUE(manager.Search(FTree.Root()));
  EXPECT_EQ(manager.RootDrive(), FTree.Root() + "/");
  const std::string r = FTree.Root() + "/";
  EXPECT_EQ(
      Sorted(manager.GetFilterFiles(".MP3")),
      Sorted({r + "song.mp3", r + "SONG.Mp3", r + "d/e/f/deep.Mp3", r + "bad\xFF\xFEname.mp3"}));
  EXPECT_EQ(manager.GetFilterFiles(".gz"), (std::vector<std::string>{r + "archive.tar.gz"}));
  EXPECT_TRUE(manager.GetFilterFiles(".tar.gz").empty());
  EXPECT_EQ(Sorted(manager.GetFilterFiles("")), Sorted({r + "1.2/README", r + "noext"}));
  EXPECT_EQ(manager.GetFilterFiles(".hidden"), (std::vector<std::string>{r + ".hidden"}));
  // Only ASCII letters are compared without case.
  EXPECT_EQ(manager.GetFilterFiles(".\xC3\xA9XT"), (std::vector<std::string>{r + "x.\xC3\xA9xt"}));
  // Each returned path names a file that exists, so every name comes back as the bytes stored on
  // disk.
  for (const std::string& path : manager.GetFilterFiles(".MP3")) {
    EXPECT_TRUE(std::filesystem::exists(path)) << path;
  }
}

TEST_F(NTFSFileSearchManagerTreeTest, SecondSearchHoldsOnlyItsOwnRecords) {
  test::TTempTree other;
  FTree.WriteFile("one.txt", "1");
  other.WriteFile("two.txt", "2");
  TNTFSFileSearchManager manager;
  ASSERT_TRUE(manager.Search(FTree.Root()));
  // The second root already ends in a slash, and RootDrive shows only one. The first tree's
  // one.txt is gone from the index.
  ASSERT_TRUE(manager.Search(other.Root() + "/"));
  EXPECT_EQ(manager.RootDrive(), other.Root() + "/");
  EXPECT_EQ(manager.GetFilterFiles(".txt"), (std::vector<std::string>{other.Root() + "/two.txt"}));
}

}  // namespace
}  // namespace brindle
