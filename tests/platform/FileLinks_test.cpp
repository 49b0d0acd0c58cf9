/*
 * Tests the checked link operations, sharing extents and hard linking, against loop-mounted
 * filesystems and plain temporary trees. The parameterized fixture runs each test once per
 * filesystem type and skips a type whose mount is not ready. The tests check that the free space
 * grows and that every path keeps its bytes. A hard link changes the kept file's identity, so the
 * next link call must be given the identity the previous call reported. Other tests cover the
 * refusals, with TFaultySysCalls standing in for a link-count limit, and the format of the private
 * temporary names.
 */
#include "platform/FileLinks.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>

#include "LinkTestSupport.h"
#include "platform/LinkLeftovers.h"
#include "support/FaultySysCalls.h"
#include "support/LoopFileSystem.h"
#include "support/PlatformTree.h"
#include "support/RandomBytes.h"
#include "support/TempTree.h"

namespace brindle {
namespace {

namespace fs = std::filesystem;
using test::TCall;
using test::TFaultySysCalls;
using enum TLinkResult;
using test::FileSystem;
using test::LinkNames;
using test::Seen;
using test::StatOf;

// The parameter is a filesystem type name, and each test runs once for each value listed in
// INSTANTIATE_TEST_SUITE_P.
class TFileLinksOn : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    test::TLoopFileSystem& fileSystem = FileSystem(GetParam());
    // A type that cannot be provided here is skipped with its own reason rather than failed.
    if (!fileSystem.Ready()) GTEST_SKIP() << fileSystem.SkipReason();
    FFileSystem = &fileSystem;
    FTree = std::make_unique<test::TTempTree>(fileSystem.Root());
  }
  // Of the four instantiated types only btrfs and xfs are expected to share extents; the tests use
  // this to choose between expecting lrDone and lrSkipped.
  [[nodiscard]] bool CanShare() const {
    return FFileSystem->Type() == "btrfs" || FFileSystem->Type() == "xfs";
  }
  test::TLoopFileSystem* FFileSystem = nullptr;
  std::unique_ptr<test::TTempTree> FTree;
};

INSTANTIATE_TEST_SUITE_P(FileSystems, TFileLinksOn,
                         ::testing::Values("btrfs", "xfs", "ext4", "tmpfs"));

TEST_P(TFileLinksOn, SharedExtentsFreeTheSpaceAndKeepEveryPathAndIdentity) {
  // 4 << 20 is 4194304 bytes per file.
  constexpr std::size_t kSize = std::size_t{4} << 20;
  const std::string content = test::RandomBytes(kSize, 1);
  const std::string keep = FTree->WriteFile("keep.bin", content);
  const std::string copies[] = {FTree->WriteFile("a/copy.bin", content),
                                FTree->WriteFile("b/copy.bin", content)};
  // Measured before any linking; the end of the test compares it with a second sync-and-measure.
  const std::int64_t freeBefore = FFileSystem->FreeBytesAfterSync();
  for (const std::string& copy : copies) {
    SCOPED_TRACE(copy);
    const TSeenFile target = Seen(copy);
    const struct stat before = StatOf(copy);
    // The dry check runs on the same inputs first, so that a mismatch between its prediction and
    // the real outcome shows up with the check's reason.
    const TLinkOutcome check = CheckLinkable(TLinkKind::lkSharedExtents, target, Seen(keep));
    const TLinkOutcome outcome = ShareExtentsChecked(target, Seen(keep));
    EXPECT_EQ(check.Result, outcome.Result) << check.Reason;
    if (!CanShare()) {
      EXPECT_EQ(outcome.Result, lrSkipped);
      EXPECT_NE(outcome.Reason.find("cannot share extents"), std::string::npos) << outcome.Reason;
      // Types that cannot share skip only the identity checks; the content check below still runs
      // for them.
      continue;
    }
    ASSERT_EQ(outcome.Result, lrDone) << outcome.Reason;
    // The whole file, all 4194304 bytes, must be reported as shared.
    EXPECT_EQ(outcome.SharedBytes, static_cast<std::int64_t>(kSize));
    // Same inode, owner, mode and times: the file is still the one the search saw.
    const TSeenFile after = Seen(copy);
    // Sharing must leave the copy's own inode and identity in place, unlike a hard link.
    EXPECT_EQ(after.Identity, target.Identity);
    EXPECT_EQ(StatOf(copy).st_mode, before.st_mode);
    EXPECT_EQ(StatOf(copy).st_uid, before.st_uid);
    EXPECT_TRUE(test::AllExtentsShared(copy));
  }
  for (const std::string& path : {keep, copies[0], copies[1]}) {
    EXPECT_EQ(test::ReadFile(path), content) << path;
  }
  if (CanShare()) {
    EXPECT_TRUE(test::AllExtentsShared(keep));
    const std::int64_t freed = FFileSystem->FreeBytesAfterSync() - freeBefore;
    // Two copies of 4194304 bytes make 8388608; the threshold 2 * kSize * 8 / 10 is 6710886 bytes,
    // which leaves room for metadata.
    EXPECT_GE(freed, static_cast<std::int64_t>(2 * kSize * 8 / 10)) << freed;
  }
}

TEST_P(TFileLinksOn, HardLinksFreeTheSpaceAndKeepEveryPath) {
  constexpr std::size_t kSize = std::size_t{4} << 20;
  const std::string content = test::RandomBytes(kSize, 2);
  const std::string keep = FTree->WriteFile("keep.bin", content);
  const std::string first = FTree->WriteFile("copy1.bin", content);
  const std::string second = FTree->WriteFile("sub/copy2.bin", content);
  const TSeenFile keepSeen = Seen(keep);
  const std::int64_t freeBefore = FFileSystem->FreeBytesAfterSync();

  const TLinkOutcome linked = HardLinkChecked(Seen(first), keepSeen);
  ASSERT_EQ(linked.Result, lrDone) << linked.Reason;
  // KeepMoved reports that the kept file's identity changed, and KeepNow carries its new value.
  ASSERT_TRUE(linked.KeepMoved);
  EXPECT_EQ(linked.KeepNow.Inode, keepSeen.Identity.Inode);
  // link() moved the kept file's change time: the identity seen before no longer passes...
  EXPECT_EQ(HardLinkChecked(Seen(second), keepSeen).Result, lrSkipped);
  // ...the one the first link reported does.
  const TLinkOutcome again = HardLinkChecked(Seen(second), TSeenFile{keep, linked.KeepNow});
  ASSERT_EQ(again.Result, lrDone) << again.Reason;

  for (const std::string& path : {keep, first, second}) {
    EXPECT_EQ(test::ReadFile(path), content) << path;
    // All three names must now share the kept file's inode.
    EXPECT_EQ(StatOf(path).st_ino, keepSeen.Identity.Inode) << path;
  }
  EXPECT_EQ(StatOf(keep).st_nlink, 3u);
  // No private link names may remain in either folder once both links are done.
  EXPECT_TRUE(LinkNames(FTree->Root()).empty());
  EXPECT_TRUE(LinkNames(FTree->Path("sub")).empty());
  const std::int64_t freed = FFileSystem->FreeBytesAfterSync() - freeBefore;
  EXPECT_GE(freed, static_cast<std::int64_t>(2 * kSize * 8 / 10)) << freed;
}

// What makes two files unfit for one inode, and the link-count limit.
TEST(TFileLinks, HardLinksAreRefusedBetweenFilesThatCannotShareOneInode) {
  // Not parameterized: the second tree lives under /dev/shm so that it may sit on another
  // filesystem.
  test::TTempTree tree;
  test::TTempTree other("/dev/shm");
  struct TCase {
    const char* Name;
    std::function<void(const std::string& keep, const std::string& copy)> Prepare;
    bool CopyElsewhere;
    const char* Reason;
  };
  const TCase cases[] = {
      {"mode", [](auto&, auto& copy) { fs::permissions(copy, fs::perms::owner_read); }, false,
       "owner, group or mode differs"},
      {"owner",
       [](auto&, auto& copy) {
         // Changing the owner to another id needs root; the loop below skips this row for other
         // users.
         if (geteuid() == 0) {
           ASSERT_EQ(chown(copy.c_str(), 4242, 4242), 0);
         }
       },
       false, "owner, group or mode differs"},
      {"filesystem", [](auto&, auto&) {}, true, "not on the same filesystem"},
  };
  int row = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    if (std::string(c.Name) == "owner" && geteuid() != 0) continue;
    // Without a second filesystem the cross-filesystem row has nothing to test.
    if (c.CopyElsewhere && StatOf(tree.Root()).st_dev == StatOf(other.Root()).st_dev) continue;
    // A row number keeps the names of the rows apart in the shared tree.
    const std::string name = "r" + std::to_string(row++) + ".bin";
    const std::string keep = tree.WriteFile("keep" + name, "same bytes");
    const std::string copy = (c.CopyElsewhere ? other : tree).WriteFile(name, "same bytes");
    // Prepare runs before Seen, so the identity the search records already includes the
    // difference.
    c.Prepare(keep, copy);
    const TSeenFile target = Seen(copy);
    const TLinkOutcome outcome = HardLinkChecked(target, Seen(keep));
    EXPECT_EQ(outcome.Result, lrSkipped);
    EXPECT_NE(outcome.Reason.find(c.Reason), std::string::npos) << outcome.Reason;
    // A refused link must leave the copy's identity exactly as it was seen.
    EXPECT_EQ(Seen(copy).Identity, target.Identity);
    EXPECT_EQ(CheckLinkable(TLinkKind::lkHardLink, target, Seen(keep)).Reason, outcome.Reason);
  }
  // The limit on links is only met by tens of thousands of names; the filesystem's answer is
  // what the operation goes by.
  const std::string keep = tree.WriteFile("limit/keep.bin", "same bytes");
  const std::string copy = tree.WriteFile("limit/copy.bin", "same bytes");
  TFaultySysCalls faults;
  // Fails the first linkat with EMLINK instead of creating tens of thousands of names.
  faults.FailOn(TCall::LinkAt, 1, EMLINK);
  const TLinkOutcome outcome = HardLinkChecked(Seen(copy), Seen(keep));
  EXPECT_EQ(outcome.Result, lrSkipped);
  EXPECT_NE(outcome.Reason.find("as many hard links"), std::string::npos) << outcome.Reason;
  // Only the two original names remain, so no private name is left behind after the refusal.
  EXPECT_EQ(test::ListFolder(tree.Path("limit")),
            (std::vector<std::string>{"copy.bin", "keep.bin"}));
}

TEST(TFileLinks, PrivateNamesCarryTheCopysNameWhereItFits) {
  // The second argument is the longest name allowed in the folder.
  const std::string shortName = fileops::NextLinkTemporaryName("photo.jpg", 255);
  const auto parsed = fileops::ParseLinkTemporary(shortName);
  ASSERT_TRUE(parsed.has_value()) << shortName;
  // The private name records the process that created it.
  EXPECT_EQ(parsed->Owner, getpid());
  EXPECT_EQ(parsed->CopyName, "photo.jpg");
  // 250 bytes of copy name cannot fit beside the prefix within 255, so the name still parses but
  // carries an empty CopyName.
  const std::string longName = fileops::NextLinkTemporaryName(std::string(250, 'x'), 255);
  EXPECT_LE(longName.size(), 255u);
  ASSERT_TRUE(fileops::ParseLinkTemporary(longName).has_value());
  EXPECT_EQ(fileops::ParseLinkTemporary(longName)->CopyName, "");
  // Among these: the prefix alone, missing parts, a non-numeric or zero owner, empty trailing
  // parts, ".." as the copy name and the prefix of a move temporary; none may parse.
  for (const char* other : {".brindle-link-", ".brindle-link-12", ".brindle-link-x-1-a",
                            ".brindle-link-12-", ".brindle-link-12-3-", ".brindle-link-0-1-a",
                            ".brindle-link-12-3-..", ".brindle-move-12-3.tmp"}) {
    EXPECT_FALSE(fileops::ParseLinkTemporary(other).has_value()) << other;
  }
}

}  // namespace
}  // namespace brindle
