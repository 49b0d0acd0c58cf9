#include "search/ContentCompare.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/SystemError.h"
#include "support/RandomBytes.h"
#include "support/TempTree.h"
#include "support/WorkerCrcForge.h"

namespace brindle {
namespace {

using test::RandomBytes;
using test::ReferenceCrc32;
using test::TTempTree;

TFileIdentity IdentityOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return TFileIdentity{info.st_dev, info.st_ino, info.st_size,
                       info.st_mtim.tv_sec * 1000000000LL + info.st_mtim.tv_nsec,
                       info.st_ctim.tv_sec * 1000000000LL + info.st_ctim.tv_nsec};
}

std::vector<TContentFile> FilesOf(const std::vector<std::string>& paths) {
  std::vector<TContentFile> files;
  for (const auto& path : paths) files.push_back(TContentFile{path, IdentityOf(path)});
  return files;
}

// Sets as lists of input indices, for compact expectations.
std::vector<std::vector<std::size_t>> MembersOf(const std::vector<TContentClass>& classes) {
  std::vector<std::vector<std::size_t>> members;
  for (const auto& found : classes) members.push_back(found.Members);
  return members;
}

// The ways of reading a set: with samples, straight lockstep, tiny chunks, reopening each
// file for each chunk, whole files, head first, and holding a single known content at a time
// (the others are read again when a later file matches their CRC). All must give the same
// sets.
std::vector<std::pair<const char*, TContentCompareOptions>> ReadingModes() {
  TContentCompareOptions sampled;
  TContentCompareOptions plain;
  plain.Sample = false;
  TContentCompareOptions tiny;
  tiny.WholeFileBytes = 0;
  tiny.ChunkBytes = 4096;
  tiny.HeadBytes = 100;
  tiny.TailBytes = 300;
  TContentCompareOptions reopen = tiny;
  reopen.MaxOpenFiles = 1;
  TContentCompareOptions whole;
  whole.WholeFileBytes = std::size_t{1} << 20;
  whole.HeadFirstBytes = whole.WholeFileBytes;
  TContentCompareOptions headFirst;
  headFirst.WholeFileBytes = std::size_t{1} << 20;
  headFirst.HeadFirstBytes = 0;
  headFirst.HeadBytes = 100;
  // One file waits open and one head and one whole content are held: the rest are opened and
  // read again when a later file has their head.
  TContentCompareOptions headFirstTight = headFirst;
  headFirstTight.MaxOpenFiles = 1;
  headFirstTight.SampleHoldBytes = 1;
  TContentCompareOptions oneHeld = tiny;
  oneHeld.MemoryBudget = 1;
  oneHeld.SampleHoldBytes = 1;
  TContentCompareOptions oneHeldReopen = oneHeld;
  oneHeldReopen.MaxOpenFiles = 1;
  TContentCompareOptions oneHeldWhole = whole;
  oneHeldWhole.SampleHoldBytes = 1;
  return {{"sampled", sampled},
          {"plain", plain},
          {"tiny chunks", tiny},
          {"reopen", reopen},
          {"whole files", whole},
          {"head first", headFirst},
          {"head first, one open, one held", headFirstTight},
          {"one held", oneHeld},
          {"one held, reopen", oneHeldReopen},
          {"one held, whole files", oneHeldWhole}};
}

TEST(ContentCompareTest, FilesDifferingAnywhereAreSplitAndEqualOnesKeptWithTheirCrc) {
  const std::size_t size = 300000;  // several tiny chunks, a partial last one
  const std::string base = RandomBytes(size, 1);
  struct TCase {
    const char* name;
    std::size_t offset;
  };
  const TCase cases[] = {{"first byte", 0},           {"in the head", 99},
                         {"after the head", 100},     {"chunk boundary", 4096},
                         {"middle", size / 2},        {"before the tail", size - 301},
                         {"in the tail", size - 300}, {"last byte", size - 1}};
  for (const TCase& row : cases) {
    std::string other = base;
    other[row.offset] = static_cast<char>(other[row.offset] ^ 0x01);
    TTempTree tree;
    // a, other, a-copy, other-copy, lone third content
    std::string third = base;
    third[size / 3] = static_cast<char>(third[size / 3] ^ 0x80);
    const auto files =
        FilesOf({tree.WriteFile("a", base), tree.WriteFile("b", other), tree.WriteFile("c", base),
                 tree.WriteFile("d", other), tree.WriteFile("e", third)});
    for (const auto& [mode, options] : ReadingModes()) {
      SCOPED_TRACE(std::string(row.name) + ", " + mode);
      TCancellationToken token;
      const auto classes = SplitByContent(files, token, options);
      ASSERT_EQ(MembersOf(classes), (std::vector<std::vector<std::size_t>>{{0, 2}, {1, 3}}));
      EXPECT_EQ(classes[0].Checksum, ReferenceCrc32(base));
      EXPECT_EQ(classes[1].Checksum, ReferenceCrc32(other));
    }
  }
}

TEST(ContentCompareTest, EqualCrcWithDifferentBytesNeverMatches) {
  // The same head, bytes apart after it, and one CRC.
  std::string bytes = RandomBytes(5000, 2);
  const std::string first = test::ForgeCrc32(bytes, 0xDEADBEEF);
  bytes[4500] = static_cast<char>(bytes[4500] ^ 0x01);
  const std::string second = test::ForgeCrc32(bytes, 0xDEADBEEF);
  ASSERT_NE(first, second);
  ASSERT_EQ(first.size(), second.size());
  ASSERT_EQ(ReferenceCrc32(first), ReferenceCrc32(second));
  TTempTree tree;
  const auto files = FilesOf(
      {tree.WriteFile("a", first), tree.WriteFile("b", second), tree.WriteFile("c", first)});
  for (const auto& [mode, options] : ReadingModes()) {
    SCOPED_TRACE(mode);
    TCancellationToken token;
    const auto classes = SplitByContent(files, token, options);
    ASSERT_EQ(MembersOf(classes), (std::vector<std::vector<std::size_t>>{{0, 2}}));
    EXPECT_EQ(classes[0].Checksum, 0xDEADBEEFU);
  }
}

TEST(ContentCompareTest, LargeSetsSortedByCrcStillCompareBytes) {
  // A set large enough to be sorted by the CRC of each sample first: two different files with
  // one CRC land together there and must still be told apart by their bytes.
  const std::string first = test::ForgeCrc32(RandomBytes(3000, 7), 0x12345678);
  const std::string second = test::ForgeCrc32(RandomBytes(3000, 8), 0x12345678);
  TTempTree tree;
  std::vector<std::string> paths{tree.WriteFile("a", first), tree.WriteFile("b", second)};
  for (int i = 0; i < 60; ++i)
    paths.push_back(tree.WriteFile("u" + std::to_string(i), RandomBytes(3004, 100 + i)));
  paths.push_back(tree.WriteFile("c", first));
  paths.push_back(tree.WriteFile("d", second));
  for (const auto& [mode, options] : ReadingModes()) {
    SCOPED_TRACE(mode);
    TCancellationToken token;
    const auto classes = SplitByContent(FilesOf(paths), token, options);
    ASSERT_EQ(MembersOf(classes), (std::vector<std::vector<std::size_t>>{{0, 62}, {1, 63}}));
  }
}

TEST(ContentCompareTest, ManyDistinctContentsAndManyCopies) {
  // More distinct contents than the linear matcher handles, differing only in the last byte.
  TTempTree tree;
  std::vector<std::string> paths;
  std::string content = RandomBytes(20000, 4);
  for (int i = 0; i < 40; ++i) {
    content.back() = static_cast<char>(i % 20);  // contents 0..19, each twice
    paths.push_back(tree.WriteFile("f" + std::to_string(i), content));
  }
  for (const auto& [mode, options] : ReadingModes()) {
    SCOPED_TRACE(mode);
    TCancellationToken token;
    const auto classes = SplitByContent(FilesOf(paths), token, options);
    ASSERT_EQ(classes.size(), 20U);
    for (std::size_t i = 0; i < 20; ++i) {
      EXPECT_EQ(classes[i].Members, (std::vector<std::size_t>{i, i + 20}));
    }
  }
}

TEST(ContentCompareTest, WhatIsLeftOut) {
  TTempTree tree;
  // A content whose CRC-32 is 0 stands for "no checksum" and cannot form a set.
  const std::string zero = test::ForgeCrc32("zero crc content", 0);
  ASSERT_EQ(ReferenceCrc32(zero), 0U);
  TCancellationToken token;
  EXPECT_TRUE(
      SplitByContent(FilesOf({tree.WriteFile("z1", zero), tree.WriteFile("z2", zero)}), token)
          .empty());
  // Empty files have CRC 0 too.
  EXPECT_TRUE(
      SplitByContent(FilesOf({tree.WriteFile("e1", ""), tree.WriteFile("e2", "")}), token).empty());

  // A file rewritten, replaced by a FIFO, removed or locked after its facts were read: each is
  // left out and tallied with its reason; equal files and files that match nothing are not.
  const std::string same(10000, 'x');
  const std::string locked = tree.WriteFile("locked", same);
  ASSERT_EQ(::chmod(locked.c_str(), 0), 0);  // before its identity is taken: chmod sets ctime
  auto files = FilesOf({tree.WriteFile("keep1", same), tree.WriteFile("changed", same),
                        tree.WriteFile("fifo", same), tree.WriteFile("gone", same),
                        tree.WriteFile("keep2", same), locked,
                        tree.WriteFile("other", std::string(10000, 'y'))});
  files[1].Identity.ModifiedNs += 1;
  tree.Remove("fifo");
  tree.Fifo("fifo");
  tree.Remove("gone");
  const bool root = ::geteuid() == 0;  // root reads the locked file all the same
  TSkipTally skips;
  const auto classes = SplitByContent(files, token, {}, &skips);
  EXPECT_EQ(MembersOf(classes), (root ? std::vector<std::vector<std::size_t>>{{0, 4, 5}}
                                      : std::vector<std::vector<std::size_t>>{{0, 4}}));
  const auto skipped = [&](TSkipKind kind) {
    std::vector<std::string> found;
    for (const TSkip& skip : skips.Examples(kind)) found.push_back(skip.Path + ": " + skip.Reason);
    return found;
  };
  EXPECT_EQ(skipped(TSkipKind::skChanged),
            (std::vector<std::string>{tree.Path("changed") + ": changed since the search listed it",
                                      tree.Path("fifo") + ": no longer a regular file"}));
  EXPECT_EQ(skipped(TSkipKind::skVanished),
            (std::vector<std::string>{tree.Path("gone") + ": no longer there"}));
  EXPECT_EQ(skipped(TSkipKind::skUnreadable),
            root ? std::vector<std::string>{}
                 : std::vector<std::string>{tree.Path("locked") + ": " + SystemErrorText(EACCES)});
  EXPECT_EQ(skips.Total(), root ? 3 : 4);

  // A file whose size differs from the set's never matches.
  auto mixed = FilesOf(
      {tree.WriteFile("s1", "abc"), tree.WriteFile("s2", "abcd"), tree.WriteFile("s3", "abc")});
  EXPECT_EQ(MembersOf(SplitByContent(mixed, token)),
            (std::vector<std::vector<std::size_t>>{{0, 2}}));
}

TEST(ContentCompareTest, AViewOfAFileShortenedMeanwhileFaultsInsideTheGuardOnly) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a ThreadSanitizer build has no views";
#endif
  TTempTree tree;
  const std::size_t size = std::size_t{3} << 20;
  const std::string path = tree.WriteFile("big", RandomBytes(size, 9));
  TFileReader reader;
  ASSERT_TRUE(reader.Open(path));
  const char* view = reader.View(std::int64_t{1} << 20, std::size_t{1} << 20, std::size_t{2} << 20);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(reader.View(static_cast<std::int64_t>(size) - 10, 11, 4096), nullptr);  // past the end
  struct TTouch {
    const char* Bytes;
    std::size_t Length;
    unsigned Sum;
  } touch{view, std::size_t{1} << 20, 0};
  const auto sum = [](void* data) {
    auto& t = *static_cast<TTouch*>(data);
    for (std::size_t i = 0; i < t.Length; i += 4096)
      t.Sum += static_cast<unsigned char>(t.Bytes[i]);
  };
  EXPECT_TRUE(RunGuarded(sum, &touch));
  // Shortened below the view: touching it faults, the guard says so, and the thread goes on.
  ASSERT_EQ(::truncate(path.c_str(), 4096), 0);
  EXPECT_FALSE(RunGuarded(sum, &touch));
  EXPECT_FALSE(RunGuarded(sum, &touch));
  EXPECT_FALSE(reader.Unchanged());

  // The whole comparison through views, across windows: a file shortened after its identity
  // was taken is left out, one differing in its last byte is told apart.
  const std::string content = RandomBytes(size, 10);
  std::string other = content;
  other.back() = static_cast<char>(other.back() ^ 0x01);
  auto files = FilesOf({tree.WriteFile("a", content), tree.WriteFile("b", content),
                        tree.WriteFile("c", content), tree.WriteFile("d", other)});
  ASSERT_EQ(::truncate(files[1].Path.c_str(), 1 << 20), 0);
  TSkipTally skips;
  TCancellationToken token;
  const auto classes = SplitByContent(files, token, {}, &skips);
  EXPECT_EQ(MembersOf(classes), (std::vector<std::vector<std::size_t>>{{0, 2}}));
  ASSERT_EQ(classes.size(), 1U);
  EXPECT_EQ(classes[0].Checksum, ReferenceCrc32(content));
  EXPECT_EQ(skips.Count(TSkipKind::skChanged), 1);
}

TEST(ContentCompareTest, CancelGivesNoSet) {
  TTempTree tree;
  const auto files = FilesOf({tree.WriteFile("a", "same"), tree.WriteFile("b", "same")});
  TCancellationToken token;
  token.Signal();
  EXPECT_TRUE(SplitByContent(files, token).empty());
}

}  // namespace
}  // namespace brindle
