#include "volume/NTFSFileSearchManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "support/PlatformTree.h"
#include "support/VolumeReplies.h"

namespace brindle {
namespace {

using test::TScriptedVolumeDevice;
using test::TVolumeReplyBuilder;
using test::TVolumeTestRecord;

constexpr std::uint32_t kDir = kFileAttributeDirectory;

std::vector<std::string> Sorted(std::vector<std::string> paths) {
  std::sort(paths.begin(), paths.end());
  return paths;
}

TVolumeHandle Scripted(const std::vector<TVolumeTestRecord>& records) {
  TVolumeReplyBuilder reply(1000);
  for (const TVolumeTestRecord& record : records) reply.Add(record);
  return std::make_unique<TScriptedVolumeDevice>(
      std::vector<std::vector<std::uint8_t>>{reply.Bytes()});
}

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
  ASSERT_TRUE(manager.SearchVolume(
      "/mnt/c", Scripted({{.Reference = docs, .Parent = 5, .Attributes = kDir, .Name = u"docs"},
                          {.Reference = 31, .Parent = 30, .Name = u"a.txt"},
                          {.Reference = 32, .Parent = 999, .Name = u"orphan.TXT"},
                          {.Reference = 33, .Parent = 30, .Attributes = kDir, .Name = u"x.txt"}})));
  EXPECT_EQ(manager.RootDrive(), "/mnt/c/");
  EXPECT_EQ(Sorted(manager.GetFilterFiles(".txt")),
            (std::vector<std::string>{"/mnt/c/docs/a.txt", "/mnt/c/orphan.TXT"}));
}

TEST(NTFSFileSearchManagerTest, LoopingParentChainsLeaveTheFileOut) {
  TNTFSFileSearchManager manager;
  ASSERT_TRUE(manager.SearchVolume(
      "/", Scripted({{.Reference = 10, .Parent = 10, .Name = u"self.dat"},
                     {.Reference = 11, .Parent = 12, .Attributes = kDir, .Name = u"a"},
                     {.Reference = 12, .Parent = 11, .Attributes = kDir, .Name = u"b"},
                     {.Reference = 13, .Parent = 11, .Name = u"in-loop.dat"},
                     {.Reference = 14, .Parent = 5, .Name = u"fine.dat"}})));
  EXPECT_EQ(manager.RootDrive(), "/");
  EXPECT_EQ(manager.GetFilterFiles(".dat"), (std::vector<std::string>{"/fine.dat"}));
}

TEST(NTFSFileSearchManagerTest, DuplicateKeyRaisesAndKeepsWhatWasAdded) {
  TNTFSFileSearchManager manager;
  EXPECT_THROW(manager.SearchVolume(
                   "/x", Scripted({{.Reference = 1, .Parent = 5, .Name = u"a.bin"},
                                   {.Reference = (1ULL << 48) | 1, .Parent = 5, .Name = u"b.bin"}})),
               EDuplicateKeyError);
  EXPECT_EQ(manager.RecordCount(), 1u);
}

TEST(NTFSFileSearchManagerTest, RefusedJournalGivesFalseAndAnEmptyIndex) {
  TNTFSFileSearchManager manager;
  ASSERT_TRUE(manager.SearchVolume("/first", Scripted({{.Reference = 1, .Name = u"a.mp3"}})));
  for (int which = 0; which < 2; ++which) {
    SCOPED_TRACE(which);
    auto device = std::make_unique<TScriptedVolumeDevice>(std::vector<std::vector<std::uint8_t>>{});
    (which == 0 ? device->CreateError : device->QueryError) = EPERM;
    EXPECT_FALSE(manager.SearchVolume("/second", std::move(device)));
    EXPECT_EQ(manager.RootDrive(), "/first/");
    EXPECT_TRUE(manager.GetFilterFiles(".mp3").empty());
  }
}

// The cases of a real folder, indexed through the walk device.
class NTFSFileSearchManagerTreeTest : public ::testing::Test {
 protected:
  test::TPlatformTree FTree;
};

TEST_F(NTFSFileSearchManagerTreeTest, ExtensionsFollowTheLastDotOfTheName) {
  for (const char* file : {"song.mp3", "SONG.Mp3", "music.mp3/inside.wav", "1.2/README",
                           "archive.tar.gz", "noext", ".hidden", "x.\xC3\x89XT", "x.\xC3\xA9xt",
                           "d/e/f/deep.Mp3", "bad\xFF\xFEname.mp3"}) {
    FTree.Write(file, "x");
  }
  TNTFSFileSearchManager manager;
  ASSERT_TRUE(manager.Search(FTree.Root()));
  EXPECT_EQ(manager.RootDrive(), FTree.Root() + "/");
  const std::string r = FTree.Root() + "/";
  EXPECT_EQ(Sorted(manager.GetFilterFiles(".MP3")),
            Sorted({r + "song.mp3", r + "SONG.Mp3", r + "d/e/f/deep.Mp3",
                    r + "bad\xFF\xFEname.mp3"}));
  EXPECT_EQ(manager.GetFilterFiles(".gz"), (std::vector<std::string>{r + "archive.tar.gz"}));
  EXPECT_TRUE(manager.GetFilterFiles(".tar.gz").empty());
  EXPECT_EQ(Sorted(manager.GetFilterFiles("")), Sorted({r + "1.2/README", r + "noext"}));
  EXPECT_EQ(manager.GetFilterFiles(".hidden"), (std::vector<std::string>{r + ".hidden"}));
  // Only ASCII letters are compared without case.
  EXPECT_EQ(manager.GetFilterFiles(".\xC3\xA9XT"), (std::vector<std::string>{r + "x.\xC3\xA9xt"}));
  for (const std::string& path : manager.GetFilterFiles(".MP3")) {
    EXPECT_TRUE(test::PathExists(path)) << path;
  }
}

TEST_F(NTFSFileSearchManagerTreeTest, SecondSearchHoldsOnlyItsOwnRecords) {
  test::TPlatformTree other;
  FTree.Write("one.txt", "1");
  other.Write("two.txt", "2");
  TNTFSFileSearchManager manager;
  ASSERT_TRUE(manager.Search(FTree.Root()));
  ASSERT_TRUE(manager.Search(other.Root() + "/"));
  EXPECT_EQ(manager.RootDrive(), other.Root() + "/");
  EXPECT_EQ(manager.GetFilterFiles(".txt"), (std::vector<std::string>{other.Root() + "/two.txt"}));
}

}  // namespace
}  // namespace brindle
