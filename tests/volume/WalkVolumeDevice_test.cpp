/*
 * Checks a volume device that lists a folder tree as MFT-style records, driven through the same
 * CreateMftEnumData and EnumMftRecords calls a real volume uses. Enumerate collects every record
 * and rebuilds each relative path by following parent references up to a parent the walk never
 * listed. The tests cover numbering, symbolic links, unreadable or vanishing folders reported
 * through a skip tally, cancellation through a token, mounts, read-ahead, restarts and the
 * byte-to-UTF-16 name codec.
 */
#include "volume/WalkVolumeDevice.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <set>

#include "support/TempTree.h"
#include "support/TestEnvironment.h"
#include "volume/NTFSFileSearchManager.h"
#include "volume/NameCodec.h"
#include "volume/UsnJournal.h"

namespace brindle {
namespace {

// One record as handed out, with its name turned back into the raw bytes stored on disk.
struct TWalkRecord {
  std::uint64_t Reference;
  std::uint64_t Parent;
  std::uint32_t Attributes;
  std::string Name;
};

// Every record the device hands out, plus the relative paths rebuilt from them.
struct TWalkResult {
  std::vector<TWalkRecord> Records;
  std::set<std::string> Paths;
};

// Collects all records first, because a child's record may arrive before its parent's; paths can
// only be rebuilt once every record is known.
TWalkResult Enumerate(TVolumeDevice* device) {
  TWalkResult result;
  std::unique_ptr<TMftEnumData> request = CreateMftEnumData(device);
  EXPECT_TRUE(EnumMftRecords(device, request.get(), 0, [&](const TUsnRecord* r, std::int64_t) {
    result.Records.push_back({r->FileReferenceNumber(), r->ParentFileReferenceNumber(),
                              r->FileAttributes(), BytesFromUtf16(GetUsnRecordFileName(r))});
    return true;
  }));
  std::map<std::uint64_t, const TWalkRecord*> byNumber;
  // Pointers into Records stay valid because the vector no longer grows after collection.
  for (const TWalkRecord& record : result.Records) byNumber[record.Reference] = &record;
  for (const TWalkRecord& record : result.Records) {
    std::string path = record.Name;
    // Climbs the parent chain until a parent is missing from the map, which the tree root is, so
    // each path is relative to the root.
    for (auto it = byNumber.find(record.Parent); it != byNumber.end();
         it = byNumber.find(it->second->Parent)) {
      path = it->second->Name + "/" + path;
    }
    result.Paths.insert(path);
  }
  return result;
}

class WalkVolumeDeviceTest : public ::testing::Test {
 protected:
  test::TTempTree FTree;
};

TEST_F(WalkVolumeDeviceTest, ListsEveryEntryOnceWithUniqueSequentialNumbers) {
  FTree.WriteFile("a/b/c.txt", "1");
  FTree.WriteFile("top.bin", "2");
  FTree.MakeDir("empty");
  // Its bytes are not valid UTF-8, so the name must go through the codec's escape form and come
  // back unchanged.
  FTree.WriteFile("\xFF\xC3(raw).dat", "3");
  ASSERT_EQ(symlink("a", FTree.Path("link-to-a").c_str()), 0);
  ASSERT_EQ(symlink("loop", FTree.Path("loop").c_str()), 0);
  ASSERT_EQ(symlink("..", FTree.Path("a/up").c_str()), 0);
  // Enough long names to need several replies.
  for (int i = 0; i < 700; ++i)
    FTree.WriteFile("many/" + std::string(100, 'n') + std::to_string(i), "");

  std::unique_ptr<TWalkVolumeDevice> device = OpenWalkVolumeDevice(FTree.Root());
  EXPECT_STREQ(device->Kind(), "walk");
  const TWalkResult result = Enumerate(device.get());
  // 10 named entries plus 700 files under "many" make 710; the paths being distinct too shows that
  // no link was followed, since following link-to-a or a/up would repeat names under new paths.
  EXPECT_EQ(result.Records.size(), 710u);
  EXPECT_EQ(result.Paths.size(), 710u);
  for (const char* path : {"a", "a/b", "a/b/c.txt", "top.bin", "empty", "\xFF\xC3(raw).dat",
                           "link-to-a", "loop", "a/up", "many"}) {
    EXPECT_EQ(result.Paths.count(path), 1u) << path;
  }
  std::set<std::uint64_t> numbers;
  for (const TWalkRecord& record : result.Records) {
    EXPECT_GE(record.Reference, 1u);
    numbers.insert(record.Reference);
    const bool folder = (record.Attributes & kFileAttributeDirectory) != 0;
    const bool link = (record.Attributes & kFileAttributeReparsePoint) != 0;
    // Only real folders carry the directory flag; a link pointing at a folder is marked as a
    // reparse point and is not marked as a folder.
    EXPECT_EQ(folder, record.Name == "a" || record.Name == "b" || record.Name == "empty" ||
                          record.Name == "many");
    EXPECT_EQ(link, record.Name == "link-to-a" || record.Name == "loop" || record.Name == "up");
  }
  EXPECT_EQ(numbers.size(), result.Records.size());
  // 710 distinct numbers, all at least 1, with the largest equal to 710, means they run from 1
  // without gaps.
  EXPECT_EQ(*numbers.rbegin(), result.Records.size());
}

TEST_F(WalkVolumeDeviceTest, UnreadableFolderIsPassedOver) {
  if (!test::RunningAsRoot()) GTEST_SKIP() << "needs root to run the walk as another user";
  FTree.WriteFile("open/seen.txt", "1");
  FTree.WriteFile("locked/hidden.txt", "2");
  FTree.WriteFile("after/also.txt", "3");
  // Opens the root and the two readable folders to every user, so only "locked" denies access to
  // the walking user.
  ASSERT_EQ(chmod(FTree.Root().c_str(), 0755), 0);
  for (const char* folder : {"open", "after"})
    ASSERT_EQ(chmod(FTree.Path(folder).c_str(), 0755), 0);
  ASSERT_EQ(chmod(FTree.Path("locked").c_str(), 0), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  // GoogleTest failures in the child would not reach the parent, so the child reports through its
  // exit status: 2 if the user switch fails, 1 for the wrong paths or skip count, 3 for the wrong
  // skip report.
  if (child == 0) {
    // Root reads every folder, so the walk runs as "nobody".
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
    TSkipTally tally;
    std::unique_ptr<TWalkVolumeDevice> device =
        OpenWalkVolumeDevice(FTree.Root(), TScanContext{nullptr, &tally});
    const TWalkResult result = Enumerate(device.get());
    const std::set<std::string> expected{"open", "open/seen.txt", "locked", "after",
                                         "after/also.txt"};
    if (result.Paths != expected || device->SkippedFolders() != 1) _exit(1);
    // Reported with its path and the system's reason.
    const std::vector<TSkip> skips = tally.Examples(TSkipKind::skFolder);
    _exit(tally.Total() == 1 && skips.size() == 1 && skips[0].Path == FTree.Path("locked") &&
                  skips[0].Reason == SystemErrorText(EACCES)
              ? 0
              : 3);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // A child killed by a signal has no exit status to check, so a normal exit is required first.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(WalkVolumeDeviceTest, FolderThatVanishesDuringTheWalkIsReported) {
  // The top folder is read whole before its first reply, and holds more than one reply: the
  // folder removed during the first reply is gone when the walk comes to it.
  for (int i = 0; i < 1500; ++i) FTree.WriteFile("file" + std::to_string(i), "");
  FTree.MakeDir("gone");
  FTree.WriteFile("kept/x.txt", "x");
  TSkipTally tally;
  std::unique_ptr<TWalkVolumeDevice> device =
      OpenWalkVolumeDevice(FTree.Root(), TScanContext{nullptr, &tally});
  // Read ahead, the folder could be read before it goes: the walk would then list it as it was.
  device->SetReadAhead(false);
  std::unique_ptr<TMftEnumData> request = CreateMftEnumData(device.get());
  std::set<std::string> names;
  EXPECT_TRUE(
      EnumMftRecords(device.get(), request.get(), 0, [&](const TUsnRecord* r, std::int64_t) {
        // Removes the folder at the first record, which belongs to the first reply, before the
        // walk reaches "gone"; "kept" must still be walked in full.
        if (names.empty()) FTree.Remove("gone");
        names.insert(BytesFromUtf16(GetUsnRecordFileName(r)));
        return true;
      }));
  EXPECT_EQ(names.count("x.txt"), 1u);
  EXPECT_EQ(device->SkippedFolders(), 1u);
  const std::vector<TSkip> skips = tally.Examples(TSkipKind::skFolder);
  ASSERT_EQ(skips.size(), 1u);
  EXPECT_EQ(skips[0].Path, FTree.Path("gone"));
  // The vanished folder is reported with ENOENT's text, and the walk goes on.
  EXPECT_EQ(skips[0].Reason, SystemErrorText(ENOENT));
}

TEST_F(WalkVolumeDeviceTest, CancelEndsTheWalkAtTheNextReply) {
  for (int i = 0; i < 3000; ++i)
    FTree.WriteFile("d" + std::to_string(i % 30) + "/f" + std::to_string(i), "");
  // 3000 files across 30 folders need several replies. A token signalled beforehand must yield no
  // records at all, while one signalled from the first callback lets the current reply finish.
  for (bool cancelBefore : {true, false}) {
    SCOPED_TRACE(cancelBefore ? "cancelled before" : "cancelled during the first reply");
    TCancellationToken token;
    if (cancelBefore) token.Signal();
    std::unique_ptr<TWalkVolumeDevice> device =
        OpenWalkVolumeDevice(FTree.Root(), TScanContext{&token, nullptr});
    std::unique_ptr<TMftEnumData> request = CreateMftEnumData(device.get());
    std::size_t records = 0;
    EXPECT_TRUE(
        EnumMftRecords(device.get(), request.get(), 0, [&](const TUsnRecord*, std::int64_t) {
          token.Signal();
          ++records;
          return true;
        }));
    // Cancellation shows up as ECANCELED from the device while EnumMftRecords still returns true.
    EXPECT_EQ(device->LastError(), ECANCELED);
    // One reply at most: a reply holds about a thousand short names.
    EXPECT_LT(records, 1200u);
    EXPECT_EQ(records == 0, cancelBefore);
  }
  // Through the index: a cancelled search says so.
  TCancellationToken token;
  token.Signal();
  TNTFSFileSearchManager manager;
  // Through the search manager a cancelled scan returns false and keeps no records.
  EXPECT_FALSE(manager.Search(FTree.Root(), TScanContext{&token, nullptr}));
  EXPECT_EQ(manager.RecordCount(), 0u);
}

TEST_F(WalkVolumeDeviceTest, MountsInsideTheTreeAreListedButNotEntered) {
  if (!test::CanMount()) GTEST_SKIP() << "needs the right to mount (root) for a bind mount";
  test::TTempTree outside;
  outside.WriteFile("secret.txt", "x");
  FTree.WriteFile("mnt/covered.txt", "under the mount");
  FTree.WriteFile("own.txt", "y");
  // A bind mount of the same filesystem keeps st_dev: only the mount table shows it.
  ASSERT_EQ(test::RunCommand("mount --bind '" + outside.Root() + "' '" + FTree.Path("mnt") + "'"),
            0);
  std::unique_ptr<TWalkVolumeDevice> device = OpenWalkVolumeDevice(FTree.Root());
  const TWalkResult result = Enumerate(device.get());
  EXPECT_EQ(test::RunCommand("umount '" + FTree.Path("mnt") + "'"), 0);
  // The mount point itself is listed, but neither the file it covers nor the mounted folder's file
  // appears.
  EXPECT_EQ(result.Paths, (std::set<std::string>{"mnt", "own.txt"}));
}

// The helper that reads folders ahead changes nothing the walk hands out: the same records in
// the same order, with the same numbers and parents. (Skips are judged and reported by the walk
// itself, in its order, whoever read the folder.)
TEST_F(WalkVolumeDeviceTest, ReadingAheadChangesNothing) {
  for (int top = 0; top < 6; ++top) {
    for (int middle = 0; middle < 8; ++middle) {
      const std::string folder = "t" + std::to_string(top) + "/m" + std::to_string(middle);
      for (int file = 0; file < 5; ++file)
        FTree.WriteFile(folder + "/f" + std::to_string(file), "");
      if (middle % 3 == 0) FTree.MakeDir(folder + "/empty");
    }
  }
  std::vector<std::vector<TWalkRecord>> runs;
  // One plain run and two read-ahead runs; each read-ahead run must match the plain one record for
  // record.
  for (bool ahead : {false, true, true}) {
    std::unique_ptr<TWalkVolumeDevice> device = OpenWalkVolumeDevice(FTree.Root());
    device->SetReadAhead(ahead);
    runs.push_back(Enumerate(device.get()).Records);
  }
  // 6 top folders, 48 middle folders with 5 files each (6 × 8 × 6 = 288 entries) and 3 empty
  // folders per top folder (middles 0, 3 and 6, so 18) give 312 records.
  ASSERT_EQ(runs[0].size(), 6u + 6u * 8u * 6u + 6u * 3u);
  for (std::size_t run = 1; run < runs.size(); ++run) {
    ASSERT_EQ(runs[run].size(), runs[0].size());
    for (std::size_t i = 0; i < runs[0].size(); ++i) {
      EXPECT_EQ(runs[run][i].Reference, runs[0][i].Reference) << i;
      EXPECT_EQ(runs[run][i].Parent, runs[0][i].Parent) << i;
      EXPECT_EQ(runs[run][i].Attributes, runs[0][i].Attributes) << i;
      EXPECT_EQ(runs[run][i].Name, runs[0][i].Name) << i;
    }
  }
}

TEST_F(WalkVolumeDeviceTest, RestartsWhenAskedForAnEarlierStart) {
  FTree.WriteFile("x/1", "");
  FTree.WriteFile("x/2", "");
  std::unique_ptr<TWalkVolumeDevice> device = OpenWalkVolumeDevice(FTree.Root());
  const TWalkResult first = Enumerate(device.get());
  // The second enumeration asks again from start 0 on the same device after the first one ended,
  // so the walk has to start over and produce the same three paths.
  const TWalkResult second = Enumerate(device.get());
  EXPECT_EQ(first.Paths, second.Paths);
  EXPECT_EQ(first.Paths.size(), 3u);
}

TEST(NameCodecTest, LinuxNamesSurviveTheTripThroughUtf16) {
  const std::string names[] = {"plain.txt",
                               "\xC3\xA9t\xC3\xA9",
                               "\xF0\x9F\x98\x80 smile",
                               "\xFF",
                               "bad\xC3",
                               "\xED\xA0\x80 encoded surrogate",
                               "\xC0\xAF overlong",
                               "\xF4\x90\x80\x80 too big",
                               ""};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    // Any byte string, valid UTF-8 or not, must come back byte for byte after converting to UTF-16
    // and back.
    EXPECT_EQ(BytesFromUtf16(Utf16FromBytes(name)), name);
  }
  EXPECT_EQ(Utf16FromBytes("\xC3\xA9"), u"\u00e9");
  // A byte that cannot start valid UTF-8 becomes a single lone surrogate, here 0xFF mapping to
  // U+DCFF, which the reverse conversion turns back into the byte.
  EXPECT_EQ(Utf16FromBytes("\xFF"), u"\xDCFF");
  EXPECT_EQ(Utf16FromBytes("\xF0\x9F\x98\x80"), u"\U0001F600");
  // A lone surrogate outside the escape range (only NTFS has those) takes the 3-byte form.
  EXPECT_EQ(BytesFromUtf16(u"\xD800x"), "\xED\xA0\x80x");
}

}  // namespace
}  // namespace brindle
