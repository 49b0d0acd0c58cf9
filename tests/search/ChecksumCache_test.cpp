/*
 * Tests a persistent cache of per-file head, tail and whole sums used by the content comparison.
 * The tests cover which files a set of known sums still requires reading, and that faults in the
 * files or in the cache file never yield a group the present bytes do not bear out. They also
 * check that a warm cache cuts the bytes read, that two instances can share one cache file at
 * once, and that old entries expire. Each test writes a five-file set of one size and runs
 * SplitByContentCached through Search with a TChecksumCache. It then calls Flush, so that a later
 * Open sees the written rows.
 */
#include "search/ChecksumCache.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <thread>

#include "platform/FileFacts.h"
#include "search/ComparedFiles.h"
#include "store/Database.h"
#include "support/RandomBytes.h"
#include "support/TempTree.h"

namespace brindle {
namespace {

using test::RandomBytes;
using test::TTempTree;

// Builds sums from ints, where a negative value marks that sum unknown: its Has flag is false and
// its value is left 0. So Sums(1, -1, 7) knows head 1 and whole 7 but no tail.
TFileSums Sums(int head, int tail, int whole) {
  TFileSums sums;
  sums.HasHead = head >= 0;
  sums.Head = static_cast<std::uint32_t>(head < 0 ? 0 : head);
  sums.HasTail = tail >= 0;
  sums.Tail = static_cast<std::uint32_t>(tail < 0 ? 0 : tail);
  sums.HasWhole = whole >= 0;
  sums.Whole = static_cast<std::uint32_t>(whole < 0 ? 0 : whole);
  return sums;
}

// The rows show the rule FilesToRead keeps: a file is read only if no known sum already sets it
// apart from every other file. Differing known heads clear both files. A file with nothing known
// forces all to be read, since it may match any of them. A file whose head matches no other is
// skipped while the pair beside it is read. One file or none needs no reading.
TEST(FilesToRead, EdgeCases) {
  // -1: that sum is not known.
  struct TCase {
    const char* Name;
    std::vector<TFileSums> Sums;
    std::vector<bool> Read;
  };
  const std::vector<TCase> cases = {
      {"nothing known", {Sums(-1, -1, -1), Sums(-1, -1, -1)}, {true, true}},
      {"heads differ", {Sums(1, -1, -1), Sums(2, -1, -1)}, {false, false}},
      {"one file unknown",
       {Sums(1, -1, -1), Sums(2, -1, -1), Sums(-1, -1, -1)},
       {true, true, true}},
      {"equal heads, tails differ", {Sums(1, 5, -1), Sums(1, 6, -1)}, {false, false}},
      {"equal heads, one tail unknown", {Sums(1, 5, -1), Sums(1, -1, -1)}, {true, true}},
      {"equal heads and tails, wholes differ", {Sums(1, 5, 7), Sums(1, 5, 8)}, {false, false}},
      {"all equal", {Sums(1, 5, 7), Sums(1, 5, 7)}, {true, true}},
      {"a head of its own beside a pair",
       {Sums(1, 5, -1), Sums(1, 5, -1), Sums(3, 5, -1)},
       {true, true, false}},
      {"whole unknown for one of three equal heads",
       {Sums(1, -1, 7), Sums(1, -1, 8), Sums(1, -1, -1)},
       {true, true, true}},
      {"a single file", {Sums(-1, -1, -1)}, {false}},
      {"none", {}, {}},
  };
  for (const TCase& row : cases) {
    SCOPED_TRACE(row.Name);
    EXPECT_EQ(FilesToRead(row.Sums), row.Read);
  }
}

// A tree of files of one size: 0 and 1 equal, 2 differs from them in its last byte, 3 in its
// first, 4 has a content of its own.
struct TSizeSet {
  std::size_t Size;
  std::vector<std::string> Paths;
};

// Builds all five files from one seeded random string. File 2 flips the low bit of the last byte
// and file 3 that of the first, so they differ from the pair only at the tail or only at the head.
// File 4 uses the next seed. Only files 0 and 1 should ever group.
TSizeSet WriteSet(TTempTree& tree, std::size_t size, unsigned seed) {
  TSizeSet set{size, {}};
  const std::string common = RandomBytes(size, seed);
  std::string last = common;
  last.back() = static_cast<char>(last.back() ^ 1);
  std::string first = common;
  first.front() = static_cast<char>(first.front() ^ 1);
  const std::string contents[] = {common, common, last, first, RandomBytes(size, seed + 1)};
  for (int i = 0; i < 5; ++i) {
    set.Paths.push_back(tree.WriteFile(
        "files/" + std::to_string(size) + "_" + std::to_string(i) + ".bin", contents[i]));
  }
  return set;
}

// Pairs each path with the identity read from disk at call time, so a file changed since the first
// search reaches the cache with its new identity.
std::vector<TContentFile> Listed(const TSizeSet& set) {
  std::vector<TContentFile> files;
  for (const std::string& path : set.Paths)
    files.push_back(TContentFile{path, ReadFileFacts(path).Identity});
  return files;
}

// The groups found, by member index, and the bytes asked for to find them.
std::vector<std::vector<std::size_t>> Search(const TSizeSet& set, TChecksumCache* cache,
                                             std::uint64_t* bytes = nullptr) {
  TContentCompareOptions options;
  options.Cache = cache;
  TCancellationToken token;
  // ContentBytesAsked is a running total; the difference taken around one search gives the bytes
  // that search requested.
  const std::uint64_t before = ContentBytesAsked();
  const std::vector<TContentClass> classes =
      SplitByContentCached(Listed(set), token, options, nullptr, nullptr);
  if (bytes != nullptr) *bytes = ContentBytesAsked() - before;
  std::vector<std::vector<std::size_t>> groups;
  for (const TContentClass& found : classes) groups.push_back(found.Members);
  return groups;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Writes content into path in place and puts its times back, as a careless tool would: only
// the change time tells.
void RewriteKeepingTimes(const std::string& path, const std::string& content) {
  struct stat before {};
  ASSERT_EQ(::stat(path.c_str(), &before), 0);
  {
    // Opening with in|out writes over the existing bytes without truncating first, so the file
    // keeps its inode.
    std::ofstream out(path, std::ios::binary | std::ios::in | std::ios::out);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
  }
  // Puts back the access and modification times taken before the write; the change time cannot be
  // set this way, so it still moves.
  const struct timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

void ReplaceWith(const std::string& path, const std::string& content) {
  // Writes a sibling file and renames it over path, so the name now leads to a new inode.
  const std::string temporary = path + ".new";
  std::ofstream(temporary, std::ios::binary) << content;
  ASSERT_EQ(::rename(temporary.c_str(), path.c_str()), 0);
}

// Removes the -wal and -shm files beside the cache first, so nothing next to the main file can
// restore its contents. Then it either cuts the file to 1000 bytes or overwrites it with 20000
// random bytes.
void Corrupt(const std::string& cachePath, bool truncate) {
  (void)::unlink((cachePath + "-wal").c_str());
  (void)::unlink((cachePath + "-shm").c_str());
  if (truncate) {
    ASSERT_EQ(::truncate(cachePath.c_str(), 1000), 0);
  } else {
    std::ofstream(cachePath, std::ios::binary | std::ios::trunc) << RandomBytes(20000, 9);
  }
}

// Opens the cache file directly as a database with an empty schema and runs raw SQL, to change
// stored rows behind the cache's back. The test fails if the open or the statement fails.
void EditRows(const std::string& cachePath, const char* sql) {
  std::string warning;
  const TDatabase::TSchema none;
  std::unique_ptr<TDatabase> database =
      TDatabase::Open(cachePath, none, TSynchronous::syNormal, warning);
  ASSERT_NE(database, nullptr) << warning;
  ASSERT_TRUE(database->Execute(sql)) << database->LastError();
}

// Each row: a first search fills the cache, the fault strikes, a second search runs. The
// groups of the second search are always those of the files' present bytes.
TEST(ChecksumCache, FaultsNeverMakeAFalseGroup) {
  struct TCase {
    const char* Name;
    // Applied between the searches; the groups expected afterwards.
    std::function<void(const TSizeSet&, const std::string&)> Fault;
    std::vector<std::vector<std::size_t>> Groups;
  };
  // The expected result whenever only files 0 and 1 hold equal bytes.
  const std::vector<std::vector<std::size_t>> pair = {{0, 1}};
  const std::vector<TCase> cases = {
      {"nothing changed", [](const TSizeSet&, const std::string&) {}, pair},
      {"an equal file rewritten to differ, its times put back",
       [](const TSizeSet& set, const std::string&) {
         std::string content = ReadAll(set.Paths[1]);
         // Flips one middle byte while keeping the size; with its times restored, file 1 then
         // equals nothing and no group is expected.
         content[content.size() / 2] = static_cast<char>(content[content.size() / 2] ^ 1);
         RewriteKeepingTimes(set.Paths[1], content);
       },
       {}},
      {"a different file rewritten to equal, its times put back",
       [](const TSizeSet& set, const std::string&) {
         // File 4 takes file 0's bytes in place. The group of three expected afterwards shows that
         // the sums cached for file 4 did not keep it out.
         RewriteKeepingTimes(set.Paths[4], ReadAll(set.Paths[0]));
       },
       {{0, 1, 4}}},
      {"a file replaced under the same name",
       [](const TSizeSet& set, const std::string&) {
         // File 2 becomes a new inode holding file 0's bytes under the old name.
         ReplaceWith(set.Paths[2], ReadAll(set.Paths[0]));
       },
       {{0, 1, 2}}},
      {"the cache truncated",
       [](const TSizeSet&, const std::string& cache) { Corrupt(cache, true); }, pair},
      {"the cache holding garbage",
       [](const TSizeSet&, const std::string& cache) { Corrupt(cache, false); }, pair},
      {"a cache whose every sum is the same",
       [](const TSizeSet&, const std::string& cache) {
         // With every cached sum equal, all files look alike to the cache. The expected pair shows
         // that files 2 to 4 are still set apart.
         EditRows(cache, "UPDATE sums SET head = 1, tail = 1, whole = 1");
       },
       pair},
      {"a cache of another machine's filesystems",
       [](const TSizeSet&, const std::string& cache) {
         // Prefixing every stored filesystem key leaves the cached rows matching no filesystem
         // seen here, so the search must behave as with an empty cache.
         EditRows(cache, "UPDATE filesystems SET key = 'uuid:' || key");
       },
       pair},
  };
  // A file read whole, one read head first, one read by samples and chunks.
  for (const std::size_t size : {std::size_t{3000}, std::size_t{20000}, std::size_t{300000}}) {
    for (const TCase& row : cases) {
      SCOPED_TRACE(std::string(row.Name) + ", size " + std::to_string(size));
      TTempTree tree;
      // The size doubles as the seed, so each size gets different bytes.
      const TSizeSet set = WriteSet(tree, size, static_cast<unsigned>(size));
      const std::string path = tree.Path("cache/cache.db");
      {
        std::string warning;
        // This first instance closes at the end of the block, before the fault, so the fault acts
        // on a file no instance holds.
        std::unique_ptr<TChecksumCache> cache = TChecksumCache::Open(path, warning);
        ASSERT_NE(cache, nullptr) << warning;
        EXPECT_EQ(Search(set, cache.get()), pair);
        EXPECT_TRUE(cache->Flush());
      }
      row.Fault(set, path);
      std::string warning;
      // After a fault, Open may return null. Search then runs with no cache and must still find
      // the right groups, which is why Flush is guarded below.
      std::unique_ptr<TChecksumCache> cache = TChecksumCache::Open(path, warning);
      EXPECT_EQ(Search(set, cache.get()), row.Groups);
      if (cache != nullptr) {
        EXPECT_TRUE(cache->Flush());
      }
    }
  }
}

// The expected 2 * Size means 40000 bytes for these 20000-byte files: only the pair is reread,
// while files 2, 3 and 4 are set apart by their cached sums.
TEST(ChecksumCache, SecondSearchReadsOnlyTheFilesThatMayBeEqual) {
  TTempTree tree;
  const TSizeSet set = WriteSet(tree, 20000, 7);
  std::string warning;
  std::unique_ptr<TChecksumCache> cache =
      TChecksumCache::Open(tree.Path("cache/cache.db"), warning);
  ASSERT_NE(cache, nullptr) << warning;
  std::uint64_t first = 0;
  std::uint64_t second = 0;
  EXPECT_EQ(Search(set, cache.get(), &first), (std::vector<std::vector<std::size_t>>{{0, 1}}));
  ASSERT_TRUE(cache->Flush());
  EXPECT_EQ(Search(set, cache.get(), &second), (std::vector<std::vector<std::size_t>>{{0, 1}}));
  // The pair is read whole again; the three others not at all.
  EXPECT_EQ(second, 2 * set.Size);
  EXPECT_LT(second, first);
}

TEST(ChecksumCache, TwoSearchesAtOnce) {
  TTempTree tree;
  const TSizeSet small = WriteSet(tree, 3000, 1);
  const TSizeSet large = WriteSet(tree, 300000, 2);
  const std::string path = tree.Path("cache/cache.db");
  // Each thread opens its own instance on the one shared file and searches its own set twenty
  // times, flushing each round. A wrong result stops the loop, so that result is the one checked.
  // A failed Open is tolerated, and the search then runs uncached.
  auto run = [&](const TSizeSet& set, std::vector<std::vector<std::size_t>>& groups) {
    std::string warning;
    std::unique_ptr<TChecksumCache> cache = TChecksumCache::Open(path, warning);
    for (int i = 0; i < 20; ++i) {
      groups = Search(set, cache.get());
      if (groups != std::vector<std::vector<std::size_t>>{{0, 1}}) return;
      if (cache != nullptr) (void)cache->Flush();
    }
  };
  std::vector<std::vector<std::size_t>> first;
  std::vector<std::vector<std::size_t>> second;
  std::thread one(run, std::cref(small), std::ref(first));
  std::thread two(run, std::cref(large), std::ref(second));
  one.join();
  two.join();
  EXPECT_EQ(first, (std::vector<std::vector<std::size_t>>{{0, 1}}));
  EXPECT_EQ(second, (std::vector<std::vector<std::size_t>>{{0, 1}}));
}

// A search keeps one read transaction open over its lookups: another instance must still be
// able to write meanwhile, and the first must write after it from its older view.
TEST(ChecksumCache, ALookupLeavesTheFileWritable) {
  TTempTree tree;
  const TSizeSet set = WriteSet(tree, 3000, 4);
  const std::string path = tree.Path("cache/cache.db");
  std::string warning;
  std::unique_ptr<TChecksumCache> reader = TChecksumCache::Open(path, warning);
  ASSERT_NE(reader, nullptr) << warning;
  std::unique_ptr<TChecksumCache> writer = TChecksumCache::Open(path, warning);
  ASSERT_NE(writer, nullptr) << warning;
  std::vector<TFileSums> sums;
  // This Lookup leaves the reader's read transaction open; the writer must still search and flush
  // while it stays open.
  reader->Lookup(Listed(set), sums);
  EXPECT_EQ(Search(set, writer.get()), (std::vector<std::vector<std::size_t>>{{0, 1}}));
  EXPECT_TRUE(writer->Flush());
  // The reader now writes from its older view, and its flush must still succeed.
  EXPECT_EQ(Search(set, reader.get()), (std::vector<std::vector<std::size_t>>{{0, 1}}));
  EXPECT_TRUE(reader->Flush());
  reader.reset();
  writer.reset();
  // A fresh instance opened after both have closed must find a head sum for every one of the five
  // files.
  std::unique_ptr<TChecksumCache> later = TChecksumCache::Open(path, warning);
  ASSERT_NE(later, nullptr) << warning;
  later->Lookup(Listed(set), sums);
  for (const TFileSums& found : sums) EXPECT_TRUE(found.HasHead);
}

TEST(ChecksumCache, EntriesUnseenForNinetyDaysAreDropped) {
  TTempTree tree;
  const TSizeSet set = WriteSet(tree, 3000, 3);
  const std::string path = tree.Path("cache/cache.db");
  std::string warning;
  {
    std::unique_ptr<TChecksumCache> cache = TChecksumCache::Open(path, warning);
    ASSERT_NE(cache, nullptr) << warning;
    // Days are plain numbers set by hand. 1000 + kKeepDays + 1 lies one day past the keep period,
    // and the Flush under that day drops the rows written on day 1000.
    cache->SetToday(1000);
    (void)Search(set, cache.get());
    ASSERT_TRUE(cache->Flush());
  }
  std::unique_ptr<TChecksumCache> cache = TChecksumCache::Open(path, warning);
  ASSERT_NE(cache, nullptr) << warning;
  cache->SetToday(1000 + TChecksumCache::kKeepDays + 1);
  ASSERT_TRUE(cache->Flush());
  std::vector<TFileSums> sums;
  cache->Lookup(Listed(set), sums);
  for (const TFileSums& found : sums) EXPECT_FALSE(found.HasHead);
}

}  // namespace
}  // namespace brindle
