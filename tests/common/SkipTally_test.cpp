/*
 * Checks TSkipTally, which counts skipped items per TSkipKind and keeps example paths with their
 * reasons. It keeps at most kMaxSkipExamples per kind, except skRoot, which keeps every one.
 * AddCount raises a count without adding an example. Merge folds another tally in while several
 * threads also add to the same tally.
 */
#include "common/SkipTally.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace brindle {
namespace {

TEST(SkipTallyTest, CountsEverySkipKeepsASampleAndEveryRoot) {
  TSkipTally tally;
  for (std::size_t i = 0; i < kMaxSkipExamples + 5; ++i) {
    tally.Add(TSkipKind::skFolder, "/f" + std::to_string(i), "Permission denied");
    tally.Add(TSkipKind::skRoot, "/r" + std::to_string(i), "No such file or directory");
  }
  tally.AddCount(TSkipKind::skDamagedRecord, 3);
  EXPECT_EQ(tally.Count(TSkipKind::skFolder), static_cast<std::int64_t>(kMaxSkipExamples + 5));
  EXPECT_EQ(tally.Examples(TSkipKind::skFolder).size(), kMaxSkipExamples);
  // The cap keeps the earliest examples and drops the later ones.
  EXPECT_EQ(tally.Examples(TSkipKind::skFolder).front().Path, "/f0");
  EXPECT_EQ(tally.Examples(TSkipKind::skRoot).size(), kMaxSkipExamples + 5);
  EXPECT_EQ(tally.Count(TSkipKind::skDamagedRecord), 3);
  EXPECT_TRUE(tally.Examples(TSkipKind::skDamagedRecord).empty());
  EXPECT_EQ(tally.Total(), static_cast<std::int64_t>(2 * (kMaxSkipExamples + 5) + 3));
}

TEST(SkipTallyTest, MergeAndConcurrentAdds) {
  TSkipTally tally;
  std::vector<std::thread> workers;
  for (int t = 0; t < 4; ++t) {
    // Each of four threads adds 1000 skVanished entries directly and 1000 skChanged entries to its
    // own tally before merging it, so both counts reach 4000 while the merged examples stay
    // capped.
    workers.emplace_back([&tally] {
      TSkipTally own;
      for (int i = 0; i < 1000; ++i) {
        tally.Add(TSkipKind::skVanished, "/v", "no longer there");
        own.Add(TSkipKind::skChanged, "/c", "changed since the search");
      }
      tally.Merge(own);
    });
  }
  for (auto& worker : workers) worker.join();
  EXPECT_EQ(tally.Count(TSkipKind::skVanished), 4000);
  EXPECT_EQ(tally.Count(TSkipKind::skChanged), 4000);
  EXPECT_EQ(tally.Examples(TSkipKind::skChanged).size(), kMaxSkipExamples);
  tally.Clear();
  EXPECT_EQ(tally.Total(), 0);
}

}  // namespace
}  // namespace brindle
