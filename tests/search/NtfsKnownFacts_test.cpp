// A search from the mount point of an ntfs-3g volume reads the table and takes each file's
// facts from it; what it records must pass the checks of a later delete through the mount.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>

#include "platform/FileFacts.h"
#include "platform/FileOperations.h"
#include "search/ActionService.h"
#include "search/DuplicateFileSearchControl.h"
#include "search/SearchTask.h"
#include "support/VolumeNtfsImage.h"
#include "volume/UsnJournal.h"

namespace brindle {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Each test starts from a mounted ntfs image holding four .mp3 files and a hard link to one of
// them. When the image cannot be made ready, the test is skipped rather than failed.
class NtfsKnownFactsSearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // GTEST_SKIP inside SetUp also stops the test body from running.
    if (!FImage.Ready()) GTEST_SKIP() << FImage.SkipReason();
    Top = FImage.MountPoint();
    Write("music/a.mp3", "the same tune");
    Write("music/copy/a.mp3", "the same tune");
    Write("music/other.mp3", "the same tunE");  // same size, other bytes
    Write("music/single.mp3", "a tune of a size of its own");
    // The link shares a.mp3's identity, so a search that lists the folder should report that file
    // under one path, not two.
    fs::create_hard_link(Top + "/music/a.mp3", Top + "/music/link.mp3");
    // OpenVolume with both flags false must report the kind "ntfs"; otherwise the tests below
    // would not exercise the ntfs volume at all.
    ASSERT_STREQ(OpenVolume(Top, false, false)->Kind(), "ntfs");
  }

  void Write(const std::string& relative, const std::string& content) {
    fs::create_directories(fs::path(Top + "/" + relative).parent_path());
    // The ofstream temporary is flushed and closed at the end of the statement, before the next
    // file or the link is made.
    std::ofstream(Top + "/" + relative, std::ios::binary) << content;
  }

  // Asks for *.mp3 under the mount point, grouped by identical content.
  PSearchParameters Request() const {
    auto request = std::make_unique<TSearchParameters>();
    request->Extensions = "*.mp3";
    request->Folders = Top;
    request->SearchDuplicateModes = {TSearchDuplicateMode::smSameFileContent};
    return request;
  }

  test::TVolumeNtfsImage FImage{"allow_other"};
  std::string Top;
  TPumpDispatcher Dispatcher;
};

// A replacement compare body records the facts carried by each worker order, keyed by path. Each
// recorded fact is then checked against what ReadFileFacts reads through the mount afterwards.
TEST_F(NtfsKnownFactsSearchTest, WorkersGetTheFactsOfEveryFileFromTheTable) {
  std::mutex lock;
  std::map<std::string, TFileFacts> seen;
  // This runs on worker threads, so the map is guarded by the mutex. An ASSERT failure here
  // returns only from the lambda.
  auto compare = [&](TTask& task) {
    auto order =
        std::any_cast<std::shared_ptr<TCompareThreadParameter>>(*task.Param(kCompareParamName));
    std::lock_guard guard(lock);
    // KnownFacts runs parallel to OriginalFiles: entry i of one describes entry i of the other.
    ASSERT_EQ(order->KnownFacts.size(), order->OriginalFiles.size());
    for (std::size_t i = 0; i < order->OriginalFiles.size(); ++i) {
      seen[order->OriginalFiles[i]] = order->KnownFacts[i];
    }
  };
  TDuplicateFileSearchControl control(Dispatcher, MakeSearchTaskBody(compare));
  control.Execute(Request());
  // Pumps the dispatcher on this thread until the control is no longer busy, and fails after 60
  // seconds.
  ASSERT_TRUE(Dispatcher.PumpUntil([&] { return !control.Busy(); }, 60s));
  // One path per file: the hard link is listed under one of its names.
  ASSERT_EQ(seen.size(), 4u);
  for (const auto& [path, facts] : seen) {
    SCOPED_TRACE(path);
    ASSERT_FALSE(facts.Failed);
    const TFileFacts mount = ReadFileFacts(path);
    EXPECT_EQ(facts.Identity, mount.Identity);
    EXPECT_EQ(facts.Size, mount.Size);
    EXPECT_EQ(facts.Attributes, mount.Attributes);
  }
}

// Runs the default search, copies the single group out under the lock, and confirms each file's
// stored identity still matches the disk. It then acts on one file through TActionService.
TEST_F(NtfsKnownFactsSearchTest, ADuplicateFoundThroughTheTableIsDeletedAfterTheChecks) {
  TDuplicateFileSearchControl control(Dispatcher);
  control.Execute(Request());
  ASSERT_TRUE(Dispatcher.PumpUntil([&] { return !control.Busy(); }, 60s));
  EXPECT_EQ(control.GetSkips().Total(), 0);

  // The maps are read only between LockDatas and UnLockDatas. A deep copy lets the test keep using
  // them after the lock is released.
  control.LockDatas();
  const TDuplicateFileMaps maps = [&] {
    TDuplicateFileMaps copy;
    for (const auto& [extension, groups] : control.GetDuplicateFileMaps()) {
      for (const auto& [number, group] : groups) {
        TDuplicateGroup& into = copy[extension][number];
        into.ContentProven = group.ContentProven;
        for (const PFileProperties& file : group.Files) {
          into.Files.push_back(std::make_unique<TFileProperties>(*file));
        }
      }
    }
    return copy;
  }();
  control.UnLockDatas();

  // other.mp3 has the same size but different bytes, and single.mp3 has a size of its own. That
  // leaves one extension with one group.
  ASSERT_EQ(maps.size(), 1u);
  const TDuplicateGroupMap& groups = maps.begin()->second;
  ASSERT_EQ(groups.size(), 1u);
  const TDuplicateGroup& group = groups.begin()->second;
  ASSERT_TRUE(group.ContentProven);
  ASSERT_EQ(group.Files.size(), 2u);  // a.mp3 (or its link) and copy/a.mp3
  for (const PFileProperties& file : group.Files) {
    TFileIdentity now;
    ASSERT_TRUE(QueryFileIdentity(file->FilePath, now)) << file->FilePath;
    EXPECT_EQ(file->FileIdentity, now) << file->FilePath;
  }

  TCancellationToken cancel;
  std::vector<TActionFileOutcome> outcomes;
  TActionService service(TActionRequest{}, cancel,
                         [&](const TActionFileOutcome& outcome) { outcomes.push_back(outcome); });
  // The index list {1} picks the member to act on. Afterwards only Files[1] must be gone, while
  // Files[0] must still exist.
  service.Run(
      TActionGroup{TActionGroupKey{maps.begin()->first, groups.begin()->first}, &group, {1}});
  ASSERT_EQ(outcomes.size(), 1u);
  EXPECT_EQ(outcomes[0].Result, TActionResult::arDone) << outcomes[0].Reason;
  EXPECT_FALSE(fs::exists(group.Files[1]->FilePath));
  EXPECT_TRUE(fs::exists(group.Files[0]->FilePath));
}

}  // namespace
}  // namespace brindle
