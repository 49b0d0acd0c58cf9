#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "support/PlatformTree.h"
#include "support/VolumeNtfsImage.h"
#include "volume/NTFSFileSearchManager.h"
#include "volume/NtfsVolumeDevice.h"
#include "volume/UsnJournal.h"
#include "volume/VolumeOpener.h"

namespace brindle {
namespace {

namespace fs = std::filesystem;

void WriteFile(const std::string& path, const std::string& content) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path) << content;
}

// The tree every test here fills the volume with.
void FillTree(const std::string& top) {
  for (const char* file :
       {"song.mp3", "SONG.Mp3", "1.2/README", "music.mp3/inside.wav", "archive.tar.gz",
        "noext", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E.txt", "\xF0\x9F\x98\x80 smile.bin",
        "\xC3\x9Cn\xC3\xAF" "c\xC3\xB8" "d\xC3\xA9 dir/x.txt", "a/b/c/d/deep.txt", "hard/orig.dat",
        "A very long file name here.document", "damaged-me.txt", "case/File.TXT",
        "case/file.txt"}) {
    WriteFile(top + "/" + file, file);
  }
  fs::create_directories(top + "/empty dir");
  fs::create_hard_link(top + "/hard/orig.dat", top + "/a/link.dat");
  const std::string alias = "AVERYL~1.DOC";
  ASSERT_EQ(setxattr((top + "/A very long file name here.document").c_str(),
                     "system.ntfs_dos_name", alias.data(), alias.size(), 0),
            0);
}

std::string ExtensionOf(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot);
}

// Every path the index lists, over the extensions of every file below top (and "").
std::vector<std::string> AllListed(const TNTFSFileSearchManager& manager, const std::string& top) {
  std::set<std::string> extensions{""};
  for (const auto& entry : fs::recursive_directory_iterator(top)) {
    std::string extension = ExtensionOf(entry.path().filename().string());
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    extensions.insert(extension);  // the index ignores ASCII case: ask once per extension
  }
  std::vector<std::string> listed;
  for (const std::string& extension : extensions) {
    for (std::string& path : manager.GetFilterFiles(extension)) listed.push_back(std::move(path));
  }
  return listed;
}

class NtfsVolumeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!FImage.Ready()) GTEST_SKIP() << FImage.SkipReason();
    FillTree(FImage.MountPoint());
  }
  test::TVolumeNtfsImage FImage{"allow_other"};
};

TEST_F(NtfsVolumeTest, IndexListsEachRegularFileOnceWithARealPath) {
  const std::string top = FImage.MountPoint();
  ASSERT_EQ(FindNtfsSource(top), FImage.Image());
  EXPECT_STREQ(OpenVolume(top, false, false)->Kind(), "ntfs");

  TNTFSFileSearchManager manager;
  ASSERT_TRUE(manager.Search(top));
  EXPECT_EQ(manager.RootDrive(), top + "/");
  const std::vector<std::string> listed = AllListed(manager, top);

  std::map<ino_t, int> timesListed;
  for (const std::string& path : listed) {
    struct stat info {};
    ASSERT_EQ(lstat(path.c_str(), &info), 0) << path;
    EXPECT_TRUE(S_ISREG(info.st_mode)) << path;
    ++timesListed[info.st_ino];
  }
  std::set<ino_t> regular;
  for (const auto& entry : fs::recursive_directory_iterator(top)) {
    struct stat info {};
    if (lstat(entry.path().c_str(), &info) == 0 && S_ISREG(info.st_mode)) regular.insert(info.st_ino);
  }
  EXPECT_EQ(timesListed.size(), regular.size());
  for (ino_t inode : regular) EXPECT_EQ(timesListed[inode], 1) << "inode " << inode;

  // The long name, never the 8.3 alias; metafiles and the root never appear.
  EXPECT_EQ(manager.GetFilterFiles(".document"),
            (std::vector<std::string>{top + "/A very long file name here.document"}));
  EXPECT_TRUE(manager.GetFilterFiles(".DOC").empty());
  for (const std::string& path : listed) EXPECT_EQ(path.find('$'), std::string::npos) << path;
  EXPECT_EQ(manager.GetFilterFiles(".MP3").size(), 2u);
  EXPECT_EQ(manager.GetFilterFiles(".gz"), (std::vector<std::string>{top + "/archive.tar.gz"}));
  EXPECT_EQ(manager.GetFilterFiles(".bin"),
            (std::vector<std::string>{top + "/\xF0\x9F\x98\x80 smile.bin"}));
}

TEST_F(NtfsVolumeTest, UserWhoMayNotReadTheImageGetsTheFolderWalk) {
  const std::string top = FImage.MountPoint();
  ASSERT_EQ(chmod(FImage.Image().c_str(), 0600), 0);
  ASSERT_EQ(chmod(FImage.Folder().c_str(), 0755), 0);
  TNTFSFileSearchManager asRoot;
  ASSERT_TRUE(asRoot.Search(top));
  const std::vector<std::string> expected = AllListed(asRoot, top);
  std::set<std::string> expectedSet(expected.begin(), expected.end());
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
    try {
      if (std::string(OpenVolume(top, false, false)->Kind()) != "walk") _exit(3);
      TNTFSFileSearchManager manager;
      if (!manager.Search(top)) _exit(4);
      const std::vector<std::string> listed = AllListed(manager, top);
      std::set<std::string> listedSet(listed.begin(), listed.end());
      // The walk lists both names of the hard link; everything else is the same.
      listedSet.erase(top + "/a/link.dat");
      listedSet.erase(top + "/hard/orig.dat");
      expectedSet.erase(top + "/a/link.dat");
      expectedSet.erase(top + "/hard/orig.dat");
      _exit(listedSet == expectedSet ? 0 : 5);
    } catch (...) {
      _exit(6);
    }
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(NtfsVolumeTest, DamagedRecordIsPassedOverAndTheRestIsRead) {
  struct stat victim {};
  ASSERT_EQ(stat((FImage.MountPoint() + "/damaged-me.txt").c_str(), &victim), 0);
  ASSERT_TRUE(FImage.Unmount());

  int error = 0;
  std::unique_ptr<TNtfsVolumeDevice> clean = TNtfsVolumeDevice::Open(FImage.Image(), error);
  ASSERT_TRUE(clean) << error;
  EXPECT_EQ(clean->DamagedRecords(), 0u);

  // Find the table: the 1 KiB-aligned "FILE" block after which the victim's record follows.
  const int fd = open(FImage.Image().c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  const off_t size = lseek(fd, 0, SEEK_END);
  std::string image(static_cast<std::size_t>(size), '\0');
  ASSERT_EQ(pread(fd, image.data(), image.size(), 0), size);
  const std::u16string name = u"damaged-me.txt";
  const std::string nameBytes(reinterpret_cast<const char*>(name.data()), name.size() * 2);
  off_t victimOffset = -1;
  for (std::size_t at = 0; at + 1024 <= image.size() && victimOffset < 0; at += 1024) {
    if (image.compare(at, 4, "FILE") != 0 || std::string_view(image.data() + at, 1024).find(
                                                  std::string_view("$\0M\0F\0T\0", 8)) ==
                                                  std::string_view::npos) {
      continue;
    }
    const std::size_t record = at + 1024 * victim.st_ino;
    if (record + 1024 <= image.size() && image.compare(record, 4, "FILE") == 0 &&
        std::string_view(image.data() + record, 1024).find(nameBytes) != std::string_view::npos) {
      victimOffset = static_cast<off_t>(record);
    }
  }
  ASSERT_GE(victimOffset, 0);
  // Break the update sequence at the end of the record's first 512 bytes: the fixup fails.
  const char broken[2] = {0x5A, 0x5A};
  ASSERT_EQ(pwrite(fd, broken, 2, victimOffset + 510), 2);
  close(fd);

  std::unique_ptr<TNtfsVolumeDevice> damaged = TNtfsVolumeDevice::Open(FImage.Image(), error);
  ASSERT_TRUE(damaged) << error;
  EXPECT_EQ(damaged->DamagedRecords(), 1u);
  EXPECT_EQ(damaged->RecordCount() + 1, clean->RecordCount());
}

TEST(NtfsVolumeDeviceTest, SomethingThatIsNoNtfsImageIsRefused) {
  test::TPlatformTree tree;
  const std::string junk = tree.Write("junk.img", std::string(1 << 20, 'j'));
  for (const std::string& path : {junk, std::string("/no/such/image"), tree.Root()}) {
    SCOPED_TRACE(path);
    int error = 0;
    EXPECT_FALSE(TNtfsVolumeDevice::Open(path, error));
    EXPECT_NE(error, 0);
  }
  EXPECT_EQ(FindNtfsSource(tree.Root()), "");
  EXPECT_STREQ(OpenVolume(tree.Root(), false, false)->Kind(), "walk");
}

}  // namespace
}  // namespace brindle
