/*
 * Exercises the search task, which splits a request into extension masks and root folders and
 * gathers the matching files. It hands one compare order per extension to a worker body run under
 * TDuplicateFileSearchControl. Several tests swap in their own worker through MakeSearchTaskBody,
 * either to capture the orders or to hold workers open. Others run the default worker and read the
 * finished duplicate groups between LockDatas and UnLockDatas. Progress comes through
 * OnPendingItemCount as count and total, and the end through OnExecuteOver. Each test pumps the
 * dispatcher until the control is no longer busy.
 */
#include "search/SearchTask.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <mutex>

#include "platform/SystemError.h"
#include "search/DuplicateFileSearchControl.h"
#include "support/TempTree.h"

namespace brindle {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The cases refuse "*" and "*." alone, a mask without the dot, a backslash or hyphen right after
// the dot, the empty string, and anything not starting with "*.". A hyphen later in the extension
// is allowed.
TEST(SearchMaskTest, AcceptsOnlyStarDotAndAThirdCharacter) {
  struct Case {
    const char* mask;
    bool accepted;
  };
  const Case cases[] = {{"*.wav", true}, {"*.7z", true},  {"*.7-zip", true}, {"*", false},
                        {"*mp3", false}, {"*.", false},   {"*.\\x", false},  {"*.-x", false},
                        {"", false},     {"a.mp3", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mask);
    EXPECT_EQ(IsAcceptedMask(c.mask), c.accepted);
  }
}

class SearchTaskTest : public ::testing::Test {
 protected:
  fs::path Write(const fs::path& relative, const std::string& content) {
    return Tree.WriteFile(relative.string(), content);
  }

  PSearchParameters Request(const std::string& extensions, const std::string& folders) {
    auto request = std::make_unique<TSearchParameters>();
    request->Extensions = extensions;
    request->Folders = folders;
    request->SearchDuplicateModes = {TSearchDuplicateMode::smSameFileContent};
    return request;
  }

  // Records each progress report as "count/total" and marks the end, so a test can compare the
  // whole progress sequence.
  void Watch(TDuplicateFileSearchControl& control) {
    control.OnPendingItemCount = [this](TDuplicateFileSearchControl&, std::int32_t count,
                                        std::int32_t total) {
      Pending.push_back(std::to_string(count) + "/" + std::to_string(total));
    };
    control.OnExecuteOver = [this](TDuplicateFileSearchControl&) { Over = true; };
  }

  void RunToEnd(TDuplicateFileSearchControl& control) {
    ASSERT_TRUE(Dispatcher.PumpUntil([&] { return !control.Busy(); }, 60s));
  }

  test::TTempTree Tree;
  // Members are built in declaration order, so Tree exists before Top reads its root.
  const fs::path Top = Tree.Root();
  TPumpDispatcher Dispatcher;
  std::vector<std::string> Pending;
  bool Over = false;
};

// What the fake worker saw of each order.
struct TSeenOrders {
  std::mutex Lock;
  // Keyed by extension name, so a second order for the same extension would overwrite the first.
  std::map<std::string, TCompareThreadParameter> Orders;

  TTask::TBody Body() {
    return [this](TTask& task) {
      auto* param = task.Param(kCompareParamName);
      ASSERT_NE(param, nullptr);
      // The parameter holds a shared_ptr to the order, which is copied under the lock because
      // workers run at the same time.
      auto order = std::any_cast<std::shared_ptr<TCompareThreadParameter>>(*param);
      std::lock_guard lock(Lock);
      Orders[order->ExtensionName] = *order;
    };
  }
};

TEST_F(SearchTaskTest, CollectsEachExtensionOverAllRootsOnce) {
  Write("a/x.mp3", "1");
  Write("a/sub/z.Mp3", "2");
  Write("b/y.mp3", "3");
  Write("b/notes.txt.bak", "4");
  TSeenOrders seen;
  TDuplicateFileSearchControl control(Dispatcher, MakeSearchTaskBody(seen.Body()));
  Watch(control);
  // "*.mp3" twice and "*.MP3" fold into one mp3 order. The other masks either fail IsAcceptedMask
  // or match no files. The folder list mixes two real roots with a missing root and an empty
  // entry.
  auto request = Request(
      "*.mp3;*.MP3;*.mp3;*.txt;*;*.;*.\\x;*.-x;x.y;;*.mp3.bak",
      (Top / "a").string() + ";" + (Top / "missing").string() + ";;" + (Top / "b").string());
  // All four filter switches are set, but only the size one should reach the order, since only the
  // size filter mode is selected.
  request->SEarchDuplicateFilterModes = {TSearchDuplicateFilterMode::sfmFileSize};
  request->Filter_EnabledSkipHiddenFile = true;
  request->Filter_EnabledSkipSystemFile = true;
  request->Filter_EnabledFileSize = true;
  request->Filter_EnabledFileModifieddatetime = true;
  control.Execute(std::move(request));
  RunToEnd(control);

  // "*.mp3" and "*.MP3" list the same files: one worker, under the first spelling. txt and
  // mp3.bak find nothing.
  ASSERT_EQ(seen.Orders.size(), 1u);
  {
    const auto& order = seen.Orders.at("mp3");
    auto files = order.OriginalFiles;
    ASSERT_EQ(files.size(), 3u);
    // The first root's files come first, each path once although "*.mp3" is asked twice.
    std::sort(files.begin(), files.begin() + 2);
    EXPECT_EQ(files[0], (Top / "a/sub/z.Mp3").string());
    EXPECT_EQ(files[1], (Top / "a/x.mp3").string());
    EXPECT_EQ(files[2], (Top / "b/y.mp3").string());
    // Only the size group was switched on.
    EXPECT_TRUE(order.Filter_EnabledFileSize);
    EXPECT_FALSE(order.Filter_EnabledSkipHiddenFile);
    EXPECT_FALSE(order.Filter_EnabledSkipSystemFile);
    EXPECT_FALSE(order.Filter_EnabledFileModifieddatetime);
  }
  // Three distinct masks pass the test; one worker ends; the end reports 0.
  EXPECT_EQ(Pending, (std::vector<std::string>{"3/3", "2/3", "0/3"}));
  EXPECT_TRUE(Over);
  // The root that does not exist is tallied with the system's reason; the empty one is no root.
  const TSkipTally& skips = control.GetSkips();
  EXPECT_EQ(skips.Total(), 1);
  const std::vector<TSkip> roots = skips.Examples(TSkipKind::skRoot);
  ASSERT_EQ(roots.size(), 1u);
  EXPECT_EQ(roots[0].Path, (Top / "missing").string());
  EXPECT_EQ(roots[0].Reason, SystemErrorText(ENOENT));
}

TEST_F(SearchTaskTest, AnUnreadableCandidateIsTalliedAndTheOthersStillProven) {
  // Root can read a file of mode 000, so the locked file would not be tallied and the counts would
  // differ.
  if (::geteuid() == 0) GTEST_SKIP() << "root reads a file of mode 000";
  Write("a.mp3", "same content");
  Write("b.MP3", "same content");
  const fs::path locked = Write("locked.mp3", "same content");
  // locked.mp3 is listed but cannot be opened. The sealed folder cannot be listed, so inside.mp3
  // is never seen.
  ASSERT_EQ(::chmod(locked.c_str(), 0), 0);
  const fs::path sealed = Write("sealed/inside.mp3", "same content").parent_path();
  ASSERT_EQ(::chmod(sealed.c_str(), 0), 0);
  TDuplicateFileSearchControl control(Dispatcher);
  std::vector<TSkip> unreadable;
  // The skips are captured when the search ends, before the test touches the control again.
  control.OnExecuteOver = [&](TDuplicateFileSearchControl& sender) {
    unreadable = sender.GetSkips().Examples(TSkipKind::skUnreadable);
  };
  control.Execute(Request("*.mp3;*.MP3", Top.string()));
  RunToEnd(control);
  ASSERT_EQ(unreadable.size(), 1u);
  EXPECT_EQ(unreadable[0].Path, locked.string());
  EXPECT_EQ(unreadable[0].Reason, SystemErrorText(EACCES));
  // The index tallies into the same record: the folder it could not open.
  const std::vector<TSkip> folders = control.GetSkips().Examples(TSkipKind::skFolder);
  ASSERT_EQ(folders.size(), 1u);
  EXPECT_EQ(folders[0].Path, sealed.string());
  // One unreadable file plus one unopened folder.
  EXPECT_EQ(control.GetSkips().Total(), 2);
  control.LockDatas();
  auto& maps = control.GetDuplicateFileMaps();
  ASSERT_EQ(maps.size(), 1u);
  ASSERT_EQ(maps["mp3"].size(), 1u);  // once, although two masks name it
  const TDuplicateGroup& group = maps["mp3"].begin()->second;
  EXPECT_EQ(group.Files.size(), 2u);
  EXPECT_TRUE(group.ContentProven);
  control.UnLockDatas();

  // The next search starts with an empty tally.
  ASSERT_EQ(::chmod(locked.c_str(), 0644), 0);
  ASSERT_EQ(::chmod(sealed.c_str(), 0755), 0);
  control.Execute(Request("*.mp3", Top.string()));
  RunToEnd(control);
  EXPECT_EQ(control.GetSkips().Total(), 0);
}

// Eleven extensions give eleven orders. Each worker blocks until it takes a ticket or its task is
// cancelled, so ten workers fill every slot and the eleventh has to wait.
TEST_F(SearchTaskTest, AtMostTenWorkersRunAtOnce) {
  std::string masks;
  for (int i = 0; i < 11; ++i) {
    Write("f" + std::to_string(i) + ".e" + std::to_string(i), "x");
    // Builds "*.e0;*.e1;...;*.e10".
    masks += (i ? ";*.e" : "*.e") + std::to_string(i);
  }
  std::atomic<int> started{0};
  std::atomic<int> tickets{0};
  auto worker = [&](TTask& task) {
    ++started;
    for (;;) {
      int available = tickets.load();
      // A ticket is taken only while the count is positive; contention just retries.
      if (available > 0 && tickets.compare_exchange_weak(available, available - 1)) return;
      if (task.CancellationToken().IsSignalled()) return;
      std::this_thread::sleep_for(1ms);
    }
  };
  TDuplicateFileSearchControl control(Dispatcher, MakeSearchTaskBody(worker));
  control.Execute(Request(masks, Top.string()));
  ASSERT_TRUE(Dispatcher.PumpUntil([&] { return started == 10; }, 30s));
  // Waiting for a slot, the search task resets the slot event, looks for a slot, and sleeps
  // until the event is set. Two looks woken here after the tenth start show that it found no
  // room: the second begins only after the first came back empty, and a worker it starts is
  // counted as running before it runs.
  for (int look = 0; look < 2; ++look) {
    SlotFreedEvent().Set();
    // WaitFor(0ms) returning false means the search task has reset the event again, after its look
    // for a slot.
    ASSERT_TRUE(Dispatcher.PumpUntil([] { return !SlotFreedEvent().WaitFor(0ms); }, 30s));
  }
  EXPECT_EQ(GetRunningTaskCount(), 10);
  EXPECT_EQ(started.load(), 10);
  // One ticket lets exactly one running worker finish, which frees the slot the eleventh needs.
  tickets = 1;
  ASSERT_TRUE(Dispatcher.PumpUntil([&] { return started == 11; }, 30s));
  // Enough tickets for every remaining worker to return, so the search can end.
  tickets = 100;
  RunToEnd(control);
}

TEST_F(SearchTaskTest, FindsDuplicatesAcrossRoots) {
  Write("one/song.mp3", "same content");
  Write("two/copy.mp3", "same content");
  Write("two/other.mp3", "different!!!");
  TDuplicateFileSearchControl control(Dispatcher);
  Watch(control);
  control.Execute(Request("*.mp3", (Top / "one").string() + ";" + (Top / "two").string()));
  RunToEnd(control);
  control.LockDatas();
  auto& maps = control.GetDuplicateFileMaps();
  ASSERT_EQ(maps.size(), 1u);
  ASSERT_EQ(maps["mp3"].size(), 1u);
  const auto& group = maps["mp3"].begin()->second;
  ASSERT_EQ(group.Files.size(), 2u);
  // other.mp3 has the same twelve-byte size as the pair but different bytes, so it drops out.
  // Files keep the order of the roots.
  EXPECT_EQ(group.Files[0]->FilePath, (Top / "one/song.mp3").string());
  EXPECT_EQ(group.Files[1]->FilePath, (Top / "two/copy.mp3").string());
  EXPECT_TRUE(group.ContentProven);
  control.UnLockDatas();
  EXPECT_EQ(Pending.back(), "0/1");
}

// The top root is given twice and its inner folder once more as a root. Each file must still be
// reported once, giving one group of two.
TEST_F(SearchTaskTest, RootInsideAnotherRootReportsNoFileTwice) {
  Write("top/a.dat", "payload");
  Write("top/inner/b.dat", "payload");
  TDuplicateFileSearchControl control(Dispatcher);
  control.Execute(Request("*.dat", (Top / "top").string() + ";" + (Top / "top/inner").string() +
                                       ";" + (Top / "top").string()));
  RunToEnd(control);
  control.LockDatas();
  auto& maps = control.GetDuplicateFileMaps();
  ASSERT_EQ(maps["dat"].size(), 1u);
  EXPECT_EQ(maps["dat"].begin()->second.Files.size(), 2u);
  control.UnLockDatas();
}

// With the cancel already signalled, no worker starts and no groups are made. The final "0/1"
// report and the end event must still arrive.
TEST_F(SearchTaskTest, CancelBeforeCollectionStartsNoWorkerAndLeavesNothing) {
  Write("a.mp3", "same");
  Write("b.mp3", "same");
  std::atomic<int> started{0};
  // The cancel arrives as the search starts: signalled before the body looks at anything.
  auto search = MakeSearchTaskBody([&](TTask&) { ++started; });
  TDuplicateFileSearchControl control(Dispatcher, [&search](TTask& task) {
    task.CancellationToken().Signal();
    search(task);
  });
  Watch(control);
  control.Execute(Request("*.mp3", Top.string()));
  RunToEnd(control);
  EXPECT_EQ(started.load(), 0);
  // The search is over here, so the maps are read without taking the lock.
  EXPECT_TRUE(control.GetDuplicateFileMaps().empty());
  ASSERT_FALSE(Pending.empty());
  EXPECT_EQ(Pending.back(), "0/1");
  EXPECT_TRUE(Over);
}

TEST_F(SearchTaskTest, RequestsThatYieldNothingStillEnd) {
  // Empty masks, an empty folder list, and masks that are all refused must each still end. Unlike
  // a cancelled search, none of them sends any progress report.
  for (auto [extensions, folders] :
       {std::pair{"", "/tmp"}, std::pair{"*.mp3", ""}, std::pair{"*;x", "/tmp"}}) {
    TDuplicateFileSearchControl control(Dispatcher);
    Watch(control);
    Over = false;
    Pending.clear();
    control.Execute(Request(extensions, folders));
    RunToEnd(control);
    EXPECT_TRUE(Over);
    EXPECT_TRUE(Pending.empty());
  }
}

}  // namespace
}  // namespace brindle
