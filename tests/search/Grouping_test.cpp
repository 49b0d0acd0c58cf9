/*
 * Tests the grouping stages that turn a flat candidate list into numbered groups in a
 * TGroupingState. GroupByFileSize and GroupByFileName move matching records out of the candidates
 * into groups, while RefineByFileName and RefineByContent split groups that already exist. Each
 * stage takes a cancellation token and a callback, and the tests expect one callback per resulting
 * group. Record and Records build in-memory candidates, and Shape flattens the state for
 * comparison. NaiveGroups restates the size and name stages as a plain scan, and the hashed stages
 * are checked against it on random input.
 */
#include "search/Grouping.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <random>

#include "support/TempTree.h"

namespace brindle {
namespace {

PFileProperties Record(std::string path, std::int64_t size) {
  auto record = std::make_unique<TFileProperties>();
  record->FilePath = std::move(path);
  record->FileSize = size;
  return record;
}

TCandidates Records(std::initializer_list<std::pair<const char*, std::int64_t>> rows) {
  TCandidates candidates;
  for (const auto& [path, size] : rows) candidates.push_back(Record(path, size));
  return candidates;
}

// The group map as number -> member paths, ordered by number.
std::map<std::int32_t, std::vector<std::string>> Shape(const TGroupingState& state) {
  std::map<std::int32_t, std::vector<std::string>> shape;
  for (const auto& [number, group] : state.Groups) {
    for (const auto& record : group.Files) shape[number].push_back(record->FilePath);
  }
  return shape;
}

using TShape = std::map<std::int32_t, std::vector<std::string>>;

TEST(GroupingTest, FileNames) {
  EXPECT_EQ(FileNameOf("/a/b/c.txt"), "c.txt");
  EXPECT_EQ(FileNameOf("c.txt"), "c.txt");
  // A path ending in a separator yields an empty name.
  EXPECT_EQ(FileNameOf("/a/b/"), "");
  struct TCase {
    const char* a;
    const char* b;
    bool same;
  };
  const TCase cases[] = {
      {"Song.MP3", "song.mp3", true},
      {"a", "A", true},
      {"\xC3\x84.txt", "\xC3\xA4.txt", false},  // Ä and ä: no folding beyond a-z
      {"\xC3\x84.txt", "\xC3\x84.TXT", true},
      {"ab", "abc", false},
      {"[", "{", false},               // 0x5B and 0x7B are not a letter pair
      {"\xFF\xFE", "\xFF\xFE", true},  // not UTF-8: compared as bytes
  };
  // Taken together, the rows show that SameFileName folds only ASCII letters; every other byte,
  // valid UTF-8 or not, must match exactly.
  for (const TCase& row : cases) {
    SCOPED_TRACE(std::string(row.a) + " / " + row.b);
    EXPECT_EQ(SameFileName(row.a, row.b), row.same);
  }
}

TEST(GroupingTest, GroupByFileSizeOrdersAndNumbersByFirstMember) {
  // Trace: size 10 is first seen at /1/a and becomes group 1, size 20 at /2/b becomes group 2, and
  // size 0 at /9/i becomes group 3. The two -1 records never group, even with each other, and 30
  // has no partner, so these three stay in the candidates in their original order.
  TCandidates candidates = Records({{"/1/a", 10},
                                    {"/2/b", 20},
                                    {"/3/c", 10},
                                    {"/4/d", -1},
                                    {"/5/e", -1},
                                    {"/6/f", 30},
                                    {"/7/g", 20},
                                    {"/8/h", 10},
                                    {"/9/i", 0},
                                    {"/10/j", 0}});
  TGroupingState state;
  TCancellationToken token;
  int counted = 0;
  GroupByFileSize(candidates, state, token, [&] { ++counted; });
  EXPECT_EQ(Shape(state),
            (TShape{{1, {"/1/a", "/3/c", "/8/h"}}, {2, {"/2/b", "/7/g"}}, {3, {"/9/i", "/10/j"}}}));
  // The callback ran once for each group formed.
  EXPECT_EQ(counted, 3);
  std::vector<std::string> left;
  for (const auto& record : candidates) left.push_back(record->FilePath);
  EXPECT_EQ(left, (std::vector<std::string>{"/4/d", "/5/e", "/6/f"}));
  // This is one past the last number handed out, so later stages continue from it.
  EXPECT_EQ(state.NextGroupNumber, 4);
}

TEST(GroupingTest, GroupByFileNameIgnoresSizeAndFoldsOnlyAsciiLetters) {
  // The sizes differ on purpose. The two song files group although sized 1 and 3, while the two
  // umlaut files, both size 2, stay apart.
  TCandidates candidates = Records(
      {{"/x/Song.mp3", 1}, {"/y/\xC3\x84.mp3", 2}, {"/z/song.MP3", 3}, {"/w/\xC3\xA4.mp3", 2}});
  TGroupingState state;
  TCancellationToken token;
  GroupByFileName(candidates, state, token, {});
  EXPECT_EQ(Shape(state), (TShape{{1, {"/x/Song.mp3", "/z/song.MP3"}}}));
}

TEST(GroupingTest, RefineByFileNameYieldsEveryNameSharedTwiceWithNumbersAfterTheLast) {
  TGroupingState state;
  TCancellationToken token;
  TCandidates candidates = Records({{"/1/a", 5},
                                    {"/1/b", 5},
                                    {"/2/b", 5},
                                    {"/2/a", 5},
                                    {"/3/c", 5},
                                    {"/1/x", 7},
                                    {"/2/y", 7},
                                    {"/1/p", 9},
                                    {"/2/p", 9}});
  GroupByFileSize(candidates, state, token, {});
  ASSERT_EQ(state.Groups.size(), 3U);
  int counted = 0;
  // Before refining, group 1 holds /1/a, /1/b, /2/b, /2/a and /3/c, group 2 holds /1/x and /2/y,
  // group 3 holds the two p files, and NextGroupNumber is 4. The lone c file is dropped.
  RefineByFileName(state, token, [&] { ++counted; });
  // Size group 1 holds two name sets: the first (by first member) keeps 1, the second takes
  // the next number; size group 2 has no shared name and leaves a gap.
  EXPECT_EQ(Shape(state),
            (TShape{{1, {"/1/a", "/2/a"}}, {3, {"/1/p", "/2/p"}}, {4, {"/1/b", "/2/b"}}}));
  EXPECT_EQ(counted, 3);
}

TEST(GroupingTest, RefineByContentSplitsEverySetOfEqualFiles) {
  test::TTempTree tree;
  TCandidates candidates;
  auto add = [&](const char* name, const std::string& content) {
    const std::string path = tree.WriteFile(name, content);
    // The identity comes from the real file: device, inode, size, and modification and change
    // times in nanoseconds.
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    auto record = Record(path, info.st_size);
    record->FileIdentity = TFileIdentity{info.st_dev, info.st_ino, info.st_size,
                                         info.st_mtim.tv_sec * 1000000000LL + info.st_mtim.tv_nsec,
                                         info.st_ctim.tv_sec * 1000000000LL + info.st_ctim.tv_nsec};
    candidates.push_back(std::move(record));
  };
  // Size 4: two pairs and a loner; size 5: nothing equal; size 6: one pair.
  add("a1", "AAAA");
  add("b1", "BBBB");
  add("n1", "12345");
  add("a2", "AAAA");
  add("n2", "12346");
  add("c1", "CCCC");
  add("b2", "BBBB");
  add("d1", "DDDDDD");
  add("d2", "DDDDDD");
  TGroupingState state;
  TCancellationToken token;
  GroupByFileSize(candidates, state, token, {});
  ASSERT_EQ(state.Groups.size(), 3U);
  int counted = 0;
  // Size group 1 is a1, b1, a2, c1, b2: AAAA keeps number 1 from a1, BBBB takes NextGroupNumber 4,
  // and c1 is dropped. Group 2 (12345 and 12346) has no equal pair and vanishes, while group 3
  // stays whole.
  RefineByContent(state, token, [&] { ++counted; });
  EXPECT_EQ(Shape(state), (TShape{{1, {tree.Path("a1"), tree.Path("a2")}},
                                  {3, {tree.Path("d1"), tree.Path("d2")}},
                                  {4, {tree.Path("b1"), tree.Path("b2")}}}));
  EXPECT_EQ(counted, 3);
  EXPECT_EQ(state.Groups.at(1).Files.front()->FileCheckValue, 0x9B0D08F1);  // CRC-32 of "AAAA"
  for (const auto& [number, group] : state.Groups) {
    // Every member left in a group carries a check value, not only the first.
    for (const auto& record : group.Files) EXPECT_NE(record->FileCheckValue, 0);
  }
}

// The stages as first described: take the first candidate, scan all others for it. The hashed
// stages must give exactly these groups, numbers and member orders.
template <typename TSame>
TShape NaiveGroups(std::vector<std::pair<std::string, std::int64_t>> rows, TSame same) {
  // Takes the first remaining row, pulls out every later row that matches it, and keeps the set
  // only if it has two or more members. Kept sets are numbered 1, 2 and onward, which pins down
  // both numbering by first member and member order by listing.
  TShape shape;
  std::int32_t next = 1;
  while (!rows.empty()) {
    auto first = rows.front();
    rows.erase(rows.begin());
    std::vector<std::string> group{first.first};
    for (auto it = rows.begin(); it != rows.end();) {
      if (same(first, *it)) {
        group.push_back(it->first);
        it = rows.erase(it);
      } else {
        ++it;
      }
    }
    if (group.size() >= 2) shape[next++] = group;
  }
  return shape;
}

TEST(GroupingTest, HashedStagesMatchTheScanningStagesOnRandomInput) {
  // A fixed seed makes failures repeat. Each round has up to 59 rows, with ASCII case pairs, a
  // multibyte case pair and sizes from -1 to 4, so collisions and -1 rows are frequent.
  std::mt19937 random(7);
  const char* names[] = {"a", "A", "b", "B.txt", "b.TXT", "\xC3\x84", "\xC3\xA4", "c"};
  for (int round = 0; round < 50; ++round) {
    SCOPED_TRACE(round);
    std::vector<std::pair<std::string, std::int64_t>> rows;
    const int count = static_cast<int>(random() % 60);
    for (int i = 0; i < count; ++i) {
      // The numbered folder keeps every path distinct, so only the name part decides name matches.
      rows.emplace_back("/" + std::to_string(i) + "/" + names[random() % 8],
                        static_cast<std::int64_t>(random() % 6) - 1);
    }
    // Each stage gets a fresh list, since grouping moves records out of the list it is given.
    auto candidatesOf = [&] {
      TCandidates candidates;
      for (const auto& [path, size] : rows) candidates.push_back(Record(path, size));
      return candidates;
    };
    TCancellationToken token;
    TGroupingState bySize;
    TCandidates candidates = candidatesOf();
    GroupByFileSize(candidates, bySize, token, {});
    EXPECT_EQ(Shape(bySize), NaiveGroups(rows, [](const auto& a, const auto& b) {
                return a.second != -1 && a.second == b.second;
              }));
    TGroupingState byName;
    candidates = candidatesOf();
    GroupByFileName(candidates, byName, token, {});
    EXPECT_EQ(Shape(byName), NaiveGroups(rows, [](const auto& a, const auto& b) {
                return SameFileName(FileNameOf(a.first), FileNameOf(b.first));
              }));
  }
}

TEST(GroupingTest, CancelStopsTheStage) {
  TCancellationToken token;
  token.Signal();
  TCandidates candidates = Records({{"/a", 1}, {"/b", 1}});
  TGroupingState state;
  int counted = 0;
  // The token is signalled before the call, so the stage must do nothing at all.
  GroupByFileSize(candidates, state, token, [&] { ++counted; });
  EXPECT_TRUE(state.Groups.empty());
  EXPECT_EQ(candidates.size(), 2U);  // left for the worker to release

  TCancellationToken running;
  // A live token forms group 1 from /a and /b, which gives the cancelled refinements below
  // something to leave alone.
  GroupByFileSize(candidates, state, running, {});
  RefineByFileName(state, token, [&] { ++counted; });
  EXPECT_EQ(state.Groups.size(), 1U);  // untouched by the cancelled refinement
  RefineByContent(state, token, [&] { ++counted; });
  ASSERT_EQ(state.Groups.size(), 1U);
  EXPECT_FALSE(state.Groups.at(1).ContentProven);  // left uncompared: not proven
  // No callback fired in any cancelled stage.
  EXPECT_EQ(counted, 0);
}

}  // namespace
}  // namespace brindle
