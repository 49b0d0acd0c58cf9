/*
 * Tests the duplicate-search worker, from a list of paths to published groups. BuildFileProperties
 * turns one path into a record and applies the order's size, time and attribute filters.
 * ReadCandidates runs it over the order's list, keeping each regular file once and tallying the
 * ones that vanished. RunGroupingStages splits the candidates into numbered groups by the chosen
 * name, size and content modes. CompareWorkerBody runs these steps as a task, whose messages a
 * dispatcher pumps and whose groups land in a TDuplicateFileSearchControl. KeptOpenFilesPerWorker
 * sizes how many files a worker keeps open from the process limit.
 */
#include "search/CompareWorker.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <map>

#include "search/DuplicateFileSearchControl.h"
#include "support/TempTree.h"
#include "support/WorkerCrcForge.h"

namespace brindle {
namespace {

using namespace std::chrono_literals;
using test::TTempTree;
using enum TSearchDuplicateMode;

using TShape = std::map<std::int32_t, std::vector<std::string>>;

// Reduces groups to their number and member paths, so a whole result compares in one EXPECT_EQ; a
// file's other names are left out.
TShape Shape(const TDuplicateGroupMap& groups) {
  TShape shape;
  for (const auto& [number, group] : groups) {
    for (const auto& record : group.Files) shape[number].push_back(record->FilePath);
  }
  return shape;
}

std::vector<std::string> PathsOf(const TCandidates& candidates) {
  std::vector<std::string> paths;
  for (const auto& record : candidates) paths.push_back(record->FilePath);
  return paths;
}

TEST(BuildFilePropertiesTest, ReadsTheFactsOfARegularFile) {
  TTempTree tree;
  const std::string path = tree.WriteFile("a.mp3", "12345");
  // SetTimes takes the access time and then the modification time, as the expectations below show.
  tree.SetTimes("a.mp3", 1600000000, 1500000000);
  TCompareThreadParameter order;
  const PFileProperties record = BuildFileProperties(path, order);
  ASSERT_NE(record, nullptr);
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(record->FilePath, path);
  EXPECT_EQ(record->FileSize, 5);
  EXPECT_EQ(record->FileModifieddatetime, UnixToDateTime(1500000000));
  EXPECT_EQ(record->FileLastAccessdatetime, UnixToDateTime(1600000000));
  // A freshly built record carries a check value of 0.
  EXPECT_EQ(record->FileCheckValue, 0);
  EXPECT_EQ(record->FileIdentity.Device, info.st_dev);
  EXPECT_EQ(record->FileIdentity.Inode, info.st_ino);
  EXPECT_EQ(record->FileIdentity.Size, 5);
  // Identity times are in nanoseconds: 1500000000 s becomes 1500000000 * 10^9.
  EXPECT_EQ(record->FileIdentity.ModifiedNs, 1500000000LL * 1000000000LL);
  EXPECT_EQ(record->FileIdentity.ChangeNs,
            info.st_ctim.tv_sec * 1000000000LL + info.st_ctim.tv_nsec);
}

TEST(BuildFilePropertiesTest, FactsTheIndexKnowsAreTakenAndTheRestQueried) {
  TTempTree tree;
  const std::string queried = tree.WriteFile("b.mp3", "123");
  TCompareThreadParameter order;
  order.OriginalFiles = {"/nowhere/known.mp3", queried, "/nowhere/unknown.mp3"};
  TFileFacts known;
  known.Failed = false;
  known.Kind = TFileKind::fkRegular;
  known.Size = 77;
  known.Attributes = 0;
  known.Identity = {.Device = 1, .Inode = 2, .Size = 77, .ModifiedNs = 3, .ChangeNs = 4};
  // KnownFacts runs parallel to OriginalFiles. The filled entry is used as it stands, while the
  // two default-built ones lead to querying their paths, as the results show.
  order.KnownFacts = {known, TFileFacts{}, TFileFacts{}};
  TSkipTally skips;
  const TCandidates candidates = ReadCandidates(order, TCancellationToken{}, &skips);
  // No query for the first: it does not exist, yet the index's word stands.
  EXPECT_EQ(PathsOf(candidates), (std::vector<std::string>{"/nowhere/known.mp3", queried}));
  // Size 77 comes from the given facts, not from the disk, which has no such file.
  EXPECT_EQ(candidates[0]->FileSize, 77);
  EXPECT_EQ(candidates[0]->FileIdentity, known.Identity);
  EXPECT_EQ(candidates[1]->FileSize, 3);
  // The third path was queried, found missing, and tallied as vanished.
  EXPECT_EQ(skips.Count(TSkipKind::skVanished), 1);
  // The read consumes the known facts.
  EXPECT_TRUE(order.KnownFacts.empty());
}

TEST(BuildFilePropertiesTest, Filters) {
  TTempTree tree;
  tree.WriteFilled("s0", 0, 'x');
  tree.WriteFilled("s1023", 1023, 'x');
  tree.WriteFilled("s1024", 1024, 'x');
  tree.WriteFilled("s2048", 2048, 'x');
  tree.WriteFilled(".hidden", 10, 'x');
  for (const char* name : {"s0", "s1023", "s1024", "s2048", ".hidden"}) {
    tree.SetTimes(name, 1000000000, 1000000000);
  }
  // Every file gets both times at t0 except s1024, whose modification time is t1, so the time
  // filters can single it out.
  tree.SetTimes("s1024", 1000000000, 1200000000);
  // A name too long to query: its facts are those of a failed query.
  const std::string unqueryable = tree.Path(std::string(300, 'n'));
  const std::vector<std::string> all = {tree.Path("s0"),      tree.Path("s1023"),
                                        tree.Path("s1024"),   tree.Path("s2048"),
                                        tree.Path(".hidden"), unqueryable};
  using TSet = std::vector<std::string>;
  struct TCase {
    const char* name;
    std::function<void(TCompareThreadParameter&)> set;
    TSet kept;
  };
  const auto t0 = UnixToDateTime(1000000000);
  const auto t1 = UnixToDateTime(1200000000);
  // Expected lists name files by their base names, with unq for the failed query. Both skip
  // filters drop the failed query, and only the hidden filter drops .hidden.
  const TCase cases[] = {
      {"no filter", [](auto&) {}, {"s0", "s1023", "s1024", "s2048", ".hidden", "unq"}},
      {"size = 1 KiB",
       [](auto& o) {
         o.Filter_EnabledFileSize = true;
         // Mode 1 tests equality and unit 1 counts KiB, so value 1 means exactly 1024 bytes.
         o.Filter_FileSizeCompareMode = 1;
         o.Filter_FileSizeUnitMode = 1;
         o.Filter_FileSizeValue = 1;
       },
       {"s1024"}},
      {"size > 1023 bytes",
       [](auto& o) {
         o.Filter_EnabledFileSize = true;
         // Mode 0 tests greater than, in bytes when no unit is set.
         o.Filter_FileSizeCompareMode = 0;
         o.Filter_FileSizeValue = 1023;
       },
       {"s1024", "s2048"}},
      {"size < 1 KiB keeps the unknown size",
       [](auto& o) {
         o.Filter_EnabledFileSize = true;
         // Mode 2 tests less than; the failed query's size of -1 falls below 1024, so it passes.
         o.Filter_FileSizeCompareMode = 2;
         o.Filter_FileSizeUnitMode = 1;
         o.Filter_FileSizeValue = 1;
       },
       {"s0", "s1023", ".hidden", "unq"}},
      {"unknown compare mode passes",
       [](auto& o) {
         o.Filter_EnabledFileSize = true;
         // A compare mode outside the known ones filters nothing.
         o.Filter_FileSizeCompareMode = 7;
       },
       {"s0", "s1023", "s1024", "s2048", ".hidden", "unq"}},
      {"unknown unit counts bytes",
       [](auto& o) {
         o.Filter_EnabledFileSize = true;
         o.Filter_FileSizeCompareMode = 1;
         // An unknown unit falls back to bytes, so 2048 matches only s2048.
         o.Filter_FileSizeUnitMode = 9;
         o.Filter_FileSizeValue = 2048;
       },
       {"s2048"}},
      {"modified within bounds, both inclusive",
       [&](auto& o) {
         o.Filter_EnabledFileModifieddatetime = true;
         // Less is the lower bound and More the upper, both inclusive, so [t1, t1] keeps only
         // s1024.
         o.Filter_FileModifieddatetimeLess = t1;
         o.Filter_FileModifieddatetimeMore = t1;
       },
       {"s1024"}},
      {"modified before a bound",
       [&](auto& o) {
         o.Filter_EnabledFileModifieddatetime = true;
         // The range [0, t0] keeps every file modified at t0, plus the failed query, whose
         // modification time is 0.
         o.Filter_FileModifieddatetimeLess = 0;
         o.Filter_FileModifieddatetimeMore = t0;
       },
       {"s0", "s1023", "s2048", ".hidden", "unq"}},
      {"accessed",
       [&](auto& o) {
         o.Filter_EnabledFileAccessdatetime = true;
         // Every real file was accessed at t0, and the failed query drops out of this range.
         o.Filter_FileAccessdatetimeLess = t0;
         o.Filter_FileAccessdatetimeMore = t0;
       },
       {"s0", "s1023", "s1024", "s2048", ".hidden"}},
      {"skip hidden",
       [](auto& o) { o.Filter_EnabledSkipHiddenFile = true; },
       {"s0", "s1023", "s1024", "s2048"}},
      {"skip system",
       [](auto& o) { o.Filter_EnabledSkipSystemFile = true; },
       {"s0", "s1023", "s1024", "s2048", ".hidden"}},
  };
  for (const TCase& row : cases) {
    SCOPED_TRACE(row.name);
    TCompareThreadParameter order;
    row.set(order);
    TSet kept;
    for (const std::string& path : all) {
      const PFileProperties record = BuildFileProperties(path, order);
      if (record == nullptr) continue;
      kept.push_back(path == unqueryable ? "unq" : std::string(FileNameOf(path)));
      if (path == unqueryable) {
        // A failed query yields size -1 and modification time 0.
        EXPECT_EQ(record->FileSize, -1);
        EXPECT_EQ(record->FileModifieddatetime, 0);
      }
    }
    EXPECT_EQ(kept, row.kept);
  }
}

TEST(ReadCandidatesTest, OnlyRegularFilesEachOnce) {
  TTempTree tree;
  tree.WriteFile("a.mp3", "same");
  tree.WriteFile("b.mp3", "same");
  TCompareThreadParameter order;
  order.OriginalFiles = {
      tree.Path("a.mp3"),
      tree.HardLink("a.mp3", "hard.mp3"),  // the same file again
      tree.SymLink("b.mp3", "link.mp3"),   // a link is not a copy of its target
      tree.Fifo("fifo.mp3"),               // must not hang anything
      tree.Socket("s.mp3"),
      tree.MakeDir("dir.mp3"),
      tree.Path("missing.mp3"),  // vanished since it was listed
      tree.Root() + "/./a.mp3",  // a second path to a.mp3
      tree.Path("b.mp3"),
      tree.Path("b.mp3"),                       // listed twice
      tree.WriteFile("\xFF\xFE.mp3", "bytes"),  // a name that is not UTF-8
  };
  TCancellationToken token;
  TSkipTally skips;
  const TCandidates candidates = ReadCandidates(order, token, &skips);
  // Only the first path of each file survives. The hard link, the ./ path and the second b.mp3
  // name files already met. The link, fifo, socket and directory are not regular files. The name
  // that is not UTF-8 is kept as its bytes.
  EXPECT_EQ(PathsOf(candidates), (std::vector<std::string>{tree.Path("a.mp3"), tree.Path("b.mp3"),
                                                           tree.Path("\xFF\xFE.mp3")}));
  // Only the vanished file was passed over; links, special files and repeats are no candidates.
  EXPECT_EQ(skips.Total(), 1);
  ASSERT_EQ(skips.Count(TSkipKind::skVanished), 1);
  EXPECT_EQ(skips.Examples(TSkipKind::skVanished)[0].Path, tree.Path("missing.mp3"));

  // With the token signalled before the call, the read yields no candidates.
  token.Signal();
  EXPECT_TRUE(ReadCandidates(order, token).empty());
}

TEST(ReadCandidatesTest, AFileMetAgainKeepsItsOtherNames) {
  TTempTree tree;
  tree.WriteFile("a.mp3", "same");
  TCompareThreadParameter order;
  order.OriginalFiles = {
      tree.HardLink("a.mp3", "x/hard.mp3"),  // met first: the candidate's path
      tree.Path("a.mp3"),
      tree.Path("x/hard.mp3"),   // listed twice: no other name
      tree.Root() + "/./a.mp3",  // another text for a name already met
      tree.HardLink("a.mp3", "y/second.mp3"),
  };
  const TCandidates candidates = ReadCandidates(order, TCancellationToken{});
  ASSERT_EQ(candidates.size(), 1U);
  // The first path listed becomes the record's path, even though it is the hard link.
  EXPECT_EQ(candidates[0]->FilePath, tree.Path("x/hard.mp3"));
  // Other names keep their listing order. The exact repeat of x/hard.mp3 is dropped, while
  // /./a.mp3, a different text for a.mp3, is kept.
  EXPECT_EQ(candidates[0]->FileOtherPaths,
            (std::vector<std::string>{tree.Path("a.mp3"), tree.Root() + "/./a.mp3",
                                      tree.Path("y/second.mp3")}));
}

// Two pairs of names and contents across two sizes; each criteria set gives its own groups.
TEST(RunGroupingStagesTest, EachCriteriaSet) {
  TTempTree tree;
  const std::vector<std::string> paths = {
      tree.WriteFile("d1/song.mp3", "AAAA"),  tree.WriteFile("d2/SONG.mp3", "AAAA"),
      tree.WriteFile("d3/song.mp3", "BBBB"),  tree.WriteFile("d4/other.mp3", "AAAA"),
      tree.WriteFile("d5/song.mp3", "CCCCC"), tree.WriteFile("d6/other.mp3", "DDDDD"),
  };
  struct TCase {
    TSearchDuplicateModes modes;
    TShape groups;
    int counted;
    bool proven;  // only a byte-for-byte comparison proves a group
  };
  // Turns indices into paths to build the expected groups.
  auto p = [&](std::initializer_list<int> members) {
    std::vector<std::string> out;
    for (int m : members) out.push_back(paths[static_cast<std::size_t>(m)]);
    return out;
  };
  // Names compare without case, so song.mp3 and SONG.mp3 match: by name the groups are {0,1,2,4}
  // and {3,5}, and by size they are the 4-byte {0..3} and the 5-byte {4,5}. By content only the
  // AAAA files {0,1,3} group. Combined modes keep what every mode agrees on. With no mode, the
  // size groups still form but the callback is never called.
  const TCase cases[] = {
      {{smSameFilename}, {{1, p({0, 1, 2, 4})}, {2, p({3, 5})}}, 2, false},
      {{smSameFileSize}, {{1, p({0, 1, 2, 3})}, {2, p({4, 5})}}, 2, false},
      {{smSameFileContent}, {{1, p({0, 1, 3})}}, 1, true},
      {{smSameFileContent, smSameFileSize}, {{1, p({0, 1, 3})}}, 1, true},
      {{smSameFilename, smSameFileSize}, {{1, p({0, 1, 2})}}, 1, false},
      {{smSameFilename, smSameFileContent}, {{1, p({0, 1})}}, 1, true},
      {{smSameFilename, smSameFileContent, smSameFileSize}, {{1, p({0, 1})}}, 1, true},
      {{}, {{1, p({0, 1, 2, 3})}, {2, p({4, 5})}}, 0, false},
  };
  for (const TCase& row : cases) {
    SCOPED_TRACE(row.modes.Bits());
    TCompareThreadParameter order;
    order.OriginalFiles = paths;
    TCancellationToken token;
    TCandidates candidates = ReadCandidates(order, token);
    TGroupingState state;
    int counted = 0;
    // Counts how often the stage callback fires, for comparison with the counted column.
    RunGroupingStages(candidates, row.modes, state, token, [&] { ++counted; });
    EXPECT_EQ(Shape(state.Groups), row.groups);
    EXPECT_EQ(counted, row.counted);
    for (const auto& [number, group] : state.Groups) {
      SCOPED_TRACE(number);
      EXPECT_EQ(group.ContentProven, row.proven);
    }
  }
}

// Files that go away, change or cannot be examined between the listing and the comparison are
// left out and tallied; the others still form their group.
TEST(RunGroupingStagesTest, TalliesWhatCouldNotBeCompared) {
  TTempTree tree;
  TCompareThreadParameter order;
  order.OriginalFiles = {tree.WriteFile("a.mp3", "same"), tree.WriteFile("b.mp3", "same"),
                         tree.WriteFile("deleted.mp3", "same"),
                         tree.WriteFile("rewritten.mp3", "same"),
                         tree.Path(std::string(300, 'n') + ".mp3")};  // facts cannot be read
  TCancellationToken token;
  TSkipTally skips;
  TCandidates candidates = ReadCandidates(order, token, &skips);
  // All five, the unreadable one included, are candidates before the files change.
  ASSERT_EQ(candidates.size(), 5U);
  tree.Remove("deleted.mp3");
  tree.WriteFile("rewritten.mp3", "SAME");
  // Same size but new bytes, with the modification time moved off its listed value.
  tree.SetTimes("rewritten.mp3", 1000000000, 1000000000);
  TGroupingState state;
  // Routes the grouping stage's tally into the same skips that ReadCandidates filled; no callback
  // is passed.
  state.Skips = &skips;
  RunGroupingStages(candidates, {smSameFileContent}, state, token, {});
  EXPECT_EQ(Shape(state.Groups), (TShape{{1, {tree.Path("a.mp3"), tree.Path("b.mp3")}}}));
  const auto paths = [&](TSkipKind kind) {
    std::vector<std::string> found;
    for (const TSkip& skip : skips.Examples(kind)) found.push_back(skip.Path);
    return found;
  };
  EXPECT_EQ(paths(TSkipKind::skVanished), std::vector<std::string>{tree.Path("deleted.mp3")});
  EXPECT_EQ(paths(TSkipKind::skChanged), std::vector<std::string>{tree.Path("rewritten.mp3")});
  EXPECT_EQ(paths(TSkipKind::skUnreadable),
            std::vector<std::string>{tree.Path(std::string(300, 'n') + ".mp3")});
}

TEST(RunGroupingStagesTest, NeverGroupsOneFileWithItselfOrACollision) {
  TTempTree tree;
  // Two 3000-byte files of different bytes are forged to share one CRC-32 value, so a checksum
  // alone would group them.
  const std::string first = test::ForgeCrc32(std::string(3000, 'a'), 0x12345678);
  const std::string second = test::ForgeCrc32(std::string(3000, 'b'), 0x12345678);
  TCompareThreadParameter order;
  order.OriginalFiles = {
      tree.WriteFile("x/one.bin", first), tree.HardLink("x/one.bin", "y/one.bin"),
      tree.WriteFile("z/one.bin", second), tree.SymLink("../x/one.bin", "w/one.bin")};
  TCancellationToken token;
  TCandidates candidates = ReadCandidates(order, token);
  // The hard link collapses into x/one.bin and the symlink is no candidate, which leaves two
  // candidates.
  ASSERT_EQ(candidates.size(), 2U);
  TGroupingState state;
  RunGroupingStages(candidates, {smSameFileContent}, state, token, {});
  EXPECT_TRUE(state.Groups.empty());
}

// The worker body, run as a real task and monitored like the control's slots do.
class CompareWorkerBodyTest : public ::testing::Test {
 protected:
  // What the monitor saw: each message as its id and text, and whether the end callback fired.
  struct TRun {
    std::vector<std::string> Messages;
    bool Ended = false;
  };

  // Runs CompareWorkerBody as a task, optionally with an order parameter and an already signalled
  // token. It pumps the dispatcher until the end callback fires or 30 s pass.
  TRun RunWorker(std::any parameter, bool cancelFirst = false) {
    TRun run;
    TTaskMonitor monitor(
        Dispatcher,
        [&](const TTaskPtr&, const TTaskMessage& message) {
          run.Messages.push_back(std::to_string(message.MsgID) + " " + message.AsString());
        },
        [&](const TTaskPtr&) { run.Ended = true; });
    auto task = TTask::Create(CompareWorkerBody, kCompareTaskName);
    task->MonitorWith(monitor);
    if (parameter.has_value()) task->SetParameter(kCompareParamName, std::move(parameter));
    if (cancelFirst) task->CancellationToken().Signal();
    task->Run();
    EXPECT_TRUE(Dispatcher.PumpUntil([&] { return run.Ended; }, 30s));
    // The thread may still be inside its last Post; let it leave before the dispatcher goes.
    EXPECT_TRUE(task->WaitFor(30s));
    return run;
  }

  // Reads the control's published groups for one extension under its data lock. An extension with
  // no groups gives an empty shape.
  TShape Published(const std::string& extension) {
    Control.LockDatas();
    TShape shape;
    auto& maps = Control.GetDuplicateFileMaps();
    if (auto found = maps.find(extension); found != maps.end()) shape = Shape(found->second);
    Control.UnLockDatas();
    return shape;
  }

  // Declared before Control, which is built on it, so the dispatcher is destroyed after the
  // control.
  TPumpDispatcher Dispatcher;
  TDuplicateFileSearchControl Control{Dispatcher};
  TTempTree Tree;
};

TEST_F(CompareWorkerBodyTest, PublishesCountsAndReports) {
  auto order = std::make_shared<TCompareThreadParameter>();
  order->ExtensionName = "Mp3";
  order->SearchDuplicateModes = {smSameFileContent};
  // One size group holding two pairs of equal files and a loner: both pairs are reported.
  order->OriginalFiles = {Tree.WriteFile("1.Mp3", "pairA"), Tree.WriteFile("2.Mp3", "pairB"),
                          Tree.WriteFile("3.Mp3", "alone"), Tree.WriteFile("4.Mp3", "pairB"),
                          Tree.WriteFile("5.Mp3", "pairA"), Tree.WriteFile("6.Mp3", "x")};
  const TRun run = RunWorker(order);
  // One 1001 message per group, then a 1000 message carrying the extension and the group count.
  EXPECT_EQ(run.Messages, (std::vector<std::string>{"1001 1", "1001 1", "1000 Mp3;2"}));
  EXPECT_EQ(GetGroupCount(), 2);
  EXPECT_EQ(Published("Mp3"), (TShape{{1, {Tree.Path("1.Mp3"), Tree.Path("5.Mp3")}},
                                      {2, {Tree.Path("2.Mp3"), Tree.Path("4.Mp3")}}}));
  // The worker emptied the order's path list and dropped its own reference, so the test's pointer
  // is the last one.
  EXPECT_TRUE(order->OriginalFiles.empty());
  EXPECT_EQ(order.use_count(), 1);  // the worker let go of its order
}

TEST_F(CompareWorkerBodyTest, NothingFoundNothingPublished) {
  auto order = std::make_shared<TCompareThreadParameter>();
  order->ExtensionName = "txt";
  order->SearchDuplicateModes = {smSameFileSize};
  order->OriginalFiles = {Tree.WriteFile("a.txt", "1"), Tree.WriteFile("b.txt", "22"),
                          Tree.Fifo("c.txt")};
  // Sizes 1 and 2 differ and the fifo is no candidate, so no group forms and nothing is sent.
  const TRun run = RunWorker(order);
  EXPECT_TRUE(run.Messages.empty());
  EXPECT_TRUE(Published("txt").empty());
}

TEST_F(CompareWorkerBodyTest, WithoutAnOrderOrAfterACancelItJustEnds) {
  // A missing parameter, one of another type and a null order each end the task without a message.
  EXPECT_TRUE(RunWorker({}).Messages.empty());
  EXPECT_TRUE(RunWorker(std::string("not an order")).Messages.empty());
  EXPECT_TRUE(RunWorker(std::shared_ptr<TCompareThreadParameter>()).Messages.empty());

  auto order = std::make_shared<TCompareThreadParameter>();
  order->ExtensionName = "txt";
  order->SearchDuplicateModes = {smSameFileSize};
  order->OriginalFiles = {Tree.WriteFile("a.txt", "1"), Tree.WriteFile("b.txt", "2")};
  // Cancelled before it runs, the task sends nothing and no group is counted.
  EXPECT_TRUE(RunWorker(order, true).Messages.empty());
  EXPECT_EQ(GetGroupCount(), 0);
}

TEST(KeptOpenFilesPerWorkerTest, ShareTheLimitOfTheProcess) {
  struct TCase {
    long Limit;
    std::size_t Kept;
  };
  // The expected values follow (limit - 128) / 10 - 8, capped at 256 and at least 1. For example,
  // 200 gives 72 / 10 - 8 = -1, which becomes 1, and 0 also gives 1. The values -1 and 0x7fffffff
  // give the default 256.
  const TCase cases[] = {
      {-1, 256},          // unknown: the default
      {0x7fffffff, 256},  // none: the default
      {1048576, 256},     {4096, 256},  // (4096 - 128) / 10 - 8 = 388, above the default
      {1024, 81},         // (1024 - 128) / 10 - 8
      {200, 1},           {0, 1},
  };
  for (const TCase& row : cases) {
    SCOPED_TRACE(row.Limit);
    EXPECT_EQ(KeptOpenFilesPerWorker(row.Limit), row.Kept);
  }
}

// Under a low limit on open files, a set of many files of one size is still compared whole:
// the worker keeps fewer of them open instead of failing to open the rest.
TEST_F(CompareWorkerBodyTest, ALowLimitOnOpenFilesLeavesNoFileUncompared) {
  // Read head first. The first 150 files have heads of their own and wait open for a later file
  // with the same head; each of the next 150 is a copy of one of them.
  auto order = std::make_shared<TCompareThreadParameter>();
  order->ExtensionName = "dat";
  order->SearchDuplicateModes = {smSameFileContent};
  for (int i = 0; i < 300; ++i) {
    std::string content(12000, 'c');
    // The first three characters become 100 to 249, so file i equals file i + 150 and the 150
    // heads are distinct, forming 150 pairs.
    content.replace(0, 3, std::to_string(100 + i % 150));
    order->OriginalFiles.push_back(Tree.WriteFile("f" + std::to_string(i) + ".dat", content));
  }
  struct rlimit saved {};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  struct rlimit low = saved;
  // Only 100 descriptors for the whole process, fewer than the 150 files that wait for a match.
  low.rlim_cur = 100;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
  const TRun run = RunWorker(order);
  // The limit is restored before the checks below, so a failure there cannot leave it low for
  // later tests.
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);

  // No file was skipped, and all 150 pairs are reported.
  EXPECT_EQ(Control.GetSkips().Total(), 0);
  const TShape shape = Published("dat");
  EXPECT_EQ(shape.size(), 150u);
  for (const auto& [number, paths] : shape) EXPECT_EQ(paths.size(), 2u);
}

}  // namespace
}  // namespace brindle
