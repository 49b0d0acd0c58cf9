#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>

#include "platform/FileAttributes.h"
#include "platform/FileFacts.h"
#include "support/TempTree.h"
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
       {"song.mp3", "SONG.Mp3", "1.2/README", "music.mp3/inside.wav", "archive.tar.gz", "noext",
        "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E.txt", "\xF0\x9F\x98\x80 smile.bin",
        "\xC3\x9Cn\xC3\xAF"
        "c\xC3\xB8"
        "d\xC3\xA9 dir/x.txt",
        "a/b/c/d/deep.txt", "hard/orig.dat", "A very long file name here.document",
        "damaged-me.txt", "case/File.TXT", "case/file.txt"}) {
    WriteFile(top + "/" + file, file);
  }
  fs::create_directories(top + "/empty dir");
  fs::create_hard_link(top + "/hard/orig.dat", top + "/a/link.dat");
  const std::string alias = "AVERYL~1.DOC";
  ASSERT_EQ(setxattr((top + "/A very long file name here.document").c_str(), "system.ntfs_dos_name",
                     alias.data(), alias.size(), 0),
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
    if (lstat(entry.path().c_str(), &info) == 0 && S_ISREG(info.st_mode))
      regular.insert(info.st_ino);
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

// The image's bytes.
std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Offset of the table record of inode in image, checked to hold name: the table is the
// 1 KiB-aligned "FILE" block naming "$MFT" after which that record follows; -1 if none.
std::int64_t RecordOffset(const std::string& image, ino_t inode, const std::u16string& name) {
  const std::string nameBytes(reinterpret_cast<const char*>(name.data()), name.size() * 2);
  for (std::size_t at = 0; at + 1024 <= image.size(); at += 1024) {
    if (image.compare(at, 4, "FILE") != 0 ||
        std::string_view(image.data() + at, 1024).find(std::string_view("$\0M\0F\0T\0", 8)) ==
            std::string_view::npos) {
      continue;
    }
    const std::size_t record = at + 1024 * inode;
    if (record + 1024 <= image.size() && image.compare(record, 4, "FILE") == 0 &&
        std::string_view(image.data() + record, 1024).find(nameBytes) != std::string_view::npos) {
      return static_cast<std::int64_t>(record);
    }
  }
  return -1;
}

// Breaks the update sequence at the end of the record's first 512 bytes: its fixup fails.
void BreakRecord(const std::string& image, std::int64_t offset) {
  std::fstream file(image, std::ios::binary | std::ios::in | std::ios::out);
  file.seekp(offset + 510);
  file.write("\x5A\x5A", 2);
  ASSERT_TRUE(file.good());
}

std::vector<std::string> Reasons(const TSkipTally& tally) {
  std::vector<std::string> reasons;
  for (const TSkip& skip : tally.Examples(TSkipKind::skDamagedRecord)) {
    reasons.push_back(skip.Reason);
  }
  std::sort(reasons.begin(), reasons.end());
  return reasons;
}

TEST_F(NtfsVolumeTest, DamagedRecordsAreReportedAndTheFilesBelowADamagedFolderPassedOver) {
  const std::string top = FImage.MountPoint();
  struct stat file {};
  struct stat folder {};
  struct stat deep {};
  ASSERT_EQ(stat((top + "/damaged-me.txt").c_str(), &file), 0);
  ASSERT_EQ(stat((top + "/a/b/c/d").c_str(), &folder), 0);
  ASSERT_EQ(stat((top + "/a/b/c/d/deep.txt").c_str(), &deep), 0);
  ASSERT_TRUE(FImage.Unmount());

  int error = 0;
  std::unique_ptr<TNtfsVolumeDevice> clean = TNtfsVolumeDevice::Open(FImage.Image(), error);
  ASSERT_TRUE(clean) << error;
  EXPECT_EQ(clean->DamagedRecords(), 0u);

  const std::string bytes = ReadWhole(FImage.Image());
  const std::int64_t fileRecord = RecordOffset(bytes, file.st_ino, u"damaged-me.txt");
  const std::int64_t folderRecord = RecordOffset(bytes, folder.st_ino, u"d");
  ASSERT_GE(fileRecord, 0);
  ASSERT_GE(folderRecord, 0);
  BreakRecord(FImage.Image(), fileRecord);
  BreakRecord(FImage.Image(), folderRecord);

  TSkipTally tally;
  std::unique_ptr<TNtfsVolumeDevice> damaged =
      TNtfsVolumeDevice::Open(FImage.Image(), error, TScanContext{nullptr, &tally});
  ASSERT_TRUE(damaged) << error;
  // The file, the folder, and deep.txt in that folder; the rest is read.
  EXPECT_EQ(damaged->DamagedRecords(), 3u);
  EXPECT_EQ(damaged->RecordCount() + 3, clean->RecordCount());
  EXPECT_EQ(tally.Count(TSkipKind::skDamagedRecord), 3);
  EXPECT_EQ(tally.Total(), 3);
  for (const TSkip& skip : tally.Examples(TSkipKind::skDamagedRecord)) {
    EXPECT_EQ(skip.Path, FImage.Image());
  }
  std::vector<std::string> expected{
      "record " + std::to_string(file.st_ino) + " failed its checks",
      "record " + std::to_string(folder.st_ino) + " failed its checks",
      "record " + std::to_string(deep.st_ino) +
          " \"deep.txt\" is in a folder record that is not in use or failed its checks"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Reasons(tally), expected);
}

TEST_F(NtfsVolumeTest, CancelBeforeTheTableGivesAWalkThatEndsAtOnce) {
  const std::string top = FImage.MountPoint();
  TCancellationToken token;
  token.Signal();
  int error = 0;
  EXPECT_FALSE(TNtfsVolumeDevice::Open(FImage.Image(), error, TScanContext{&token, nullptr}));
  EXPECT_EQ(error, ECANCELED);
  TVolumeHandle volume = OpenVolume(top, false, false, TScanContext{&token, nullptr});
  EXPECT_STREQ(volume->Kind(), "walk");
  TNTFSFileSearchManager manager;
  EXPECT_FALSE(manager.Search(top, TScanContext{&token, nullptr}));
  EXPECT_EQ(manager.RecordCount(), 0u);
}

// Calls patch with the bytes of the non-resident $DATA attribute of record 0 ($MFT) and of its
// copy in $MFTMirr (the boot sector gives both clusters), and the cluster size.
void PatchTableData(
    std::string& image,
    const std::function<void(std::uint8_t* attribute, std::uint64_t cluster)>& patch) {
  const auto* boot = reinterpret_cast<const std::uint8_t*>(image.data());
  const std::uint64_t cluster = std::uint64_t{LoadU16(boot + 11)} * boot[13];
  for (std::size_t field : {0x30, 0x38}) {
    const std::uint64_t record = LoadU64(boot + field) * cluster;
    ASSERT_LT(record + 1024, image.size());
    auto* bytes = reinterpret_cast<std::uint8_t*>(image.data() + record);
    std::size_t at = LoadU16(bytes + 20);
    while (at + 72 <= 1024 && LoadU32(bytes + at) != 0x80) at += LoadU32(bytes + at + 4);
    ASSERT_LE(at + 72, 1024u);
    ASSERT_EQ(bytes[at + 8], 1) << "non-resident";
    patch(bytes + at, cluster);
  }
}

// A crafted $MFT header asks for far more than the image holds: the device reads no more than
// was allocated and no more than the image's size, where a trusting reader would read and
// index gigabytes of records.
TEST(NtfsVolumeDeviceTest, CraftedTableSizesAreBoundedByTheAllocationAndTheImage) {
  test::TTempTree tree;
  const std::string blank = tree.Path("blank.img");
  const std::string why = test::MakeNtfsImage(blank, 16);
  if (!why.empty()) GTEST_SKIP() << why;
  const std::string sound = ReadWhole(blank);
  // Attribute fields: 24 last VCN, 40 allocated, 48 data and 56 initialized size, 64 runs.
  struct TCase {
    const char* Label;
    std::function<void(std::uint8_t*, std::uint64_t)> Patch;
    std::uint64_t MostRecords;
  };
  const TCase cases[] = {
      {"written a terabyte past its allocation",
       [](std::uint8_t* attribute, std::uint64_t) {
         StoreU64(attribute + 48, std::uint64_t{1} << 40);
         StoreU64(attribute + 56, std::uint64_t{1} << 40);
       },
       0},  // 0: the allocation's own record count, read below
      {"allocated 32 GiB as a hole",
       [](std::uint8_t* attribute, std::uint64_t cluster) {
         // mkntfs writes one run ("11 LL OO 00"): a sparse run of 0x7FFFFF clusters follows it.
         ASSERT_EQ(attribute[64], 0x11);
         const std::uint64_t clusters = LoadU64(attribute + 24) + 1 + 0x7FFFFF;
         const std::uint8_t hole[] = {0x03, 0xFF, 0xFF, 0x7F, 0x00};
         std::memcpy(attribute + 67, hole, sizeof hole);
         StoreU64(attribute + 24, clusters - 1);
         for (std::size_t field : {40, 48, 56}) StoreU64(attribute + field, clusters * cluster);
       },
       16 * 1024},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Label);
    std::string bytes = sound;
    std::uint64_t allocated = 0;
    PatchTableData(bytes, [&](std::uint8_t* attribute, std::uint64_t cluster) {
      allocated = LoadU64(attribute + 40);
      c.Patch(attribute, cluster);
    });
    const std::string image = tree.WriteFile("crafted.img", bytes);
    int error = 0;
    std::unique_ptr<TNtfsVolumeDevice> device = TNtfsVolumeDevice::Open(image, error);
    ASSERT_TRUE(device) << SystemErrorText(error);
    const std::uint64_t most = c.MostRecords != 0 ? c.MostRecords : allocated / 1024;
    EXPECT_LE(device->TableRecords(), most);
    EXPECT_GT(device->TableRecords(), 16u);  // the metafiles were still read
  }
}

TEST(NtfsVolumeDeviceTest, SomethingThatIsNoNtfsImageIsRefused) {
  test::TTempTree tree;
  const std::string junk = tree.WriteFile("junk.img", std::string(1 << 20, 'j'));
  for (const std::string& path : {junk, std::string("/no/such/image"), tree.Root()}) {
    SCOPED_TRACE(path);
    int error = 0;
    EXPECT_FALSE(TNtfsVolumeDevice::Open(path, error));
    EXPECT_NE(error, 0);
  }
  EXPECT_EQ(FindNtfsSource(tree.Root()), "");
  EXPECT_STREQ(OpenVolume(tree.Root(), false, false)->Kind(), "walk");
}

// Sets the NTFS attribute word of path through ntfs-3g.
void SetNtfsAttributes(const std::string& path, std::uint32_t word) {
  const unsigned char bytes[4] = {
      static_cast<unsigned char>(word >> 24), static_cast<unsigned char>(word >> 16),
      static_cast<unsigned char>(word >> 8), static_cast<unsigned char>(word)};
  ASSERT_EQ(setxattr(path.c_str(), "system.ntfs_attrib_be", bytes, 4, 0), 0) << path;
}

// Files of every kind the mount can show, beside the common tree. Returns the regular files
// whose records hold all their facts: those must get an entry.
std::set<std::string> FillKnownFactsTree(const std::string& top) {
  std::set<std::string> expected;
  auto write = [&](const std::string& name, const std::string& content) {
    WriteFile(top + "/" + name, content);
    expected.insert(top + "/" + name);
  };
  write("facts/empty.dat", "");
  write("facts/large.dat", std::string(200000, 'x'));  // its data lives outside the record
  write("facts/hidden.dat", "hidden");
  SetNtfsAttributes(top + "/facts/hidden.dat", kFileAttributeHidden);
  write("facts/plain.dat", "no attribute bit at all");  // shown as "normal"
  SetNtfsAttributes(top + "/facts/plain.dat", 0);
  write("facts/readonly.dat", "read only");
  SetNtfsAttributes(top + "/facts/readonly.dat", 0x01);
  write("facts/stream.dat", "with a named stream");  // ntfs-3g keeps user.* as named streams
  EXPECT_EQ(setxattr((top + "/facts/stream.dat").c_str(), "user.note", "0123456789", 10, 0), 0);
  {
    // Written past a hole: ntfs-3g makes it sparse.
    const std::string sparse = top + "/facts/sparse.dat";
    const int fd = open(sparse.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(pwrite(fd, "end", 3, 50 << 20), 3);
    close(fd);
    expected.insert(sparse);
  }
  fs::create_directories(top + "/facts/packed");
  SetNtfsAttributes(top + "/facts/packed", 0x10 | 0x800);  // new files inside are compressed
  write("facts/packed/compressed.dat", std::string(100000, 'c'));
  {
    // Read after writing: the access time moves on (relatime), which the record must show.
    write("facts/read.dat", "read me");
    std::ifstream in(top + "/facts/read.dat");
    std::string ignored;
    in >> ignored;
  }
  // Left to the mount: a system file (ntfs-3g shows a small one as a FIFO or socket), its
  // Interix FIFO, a symbolic link (a reparse point).
  WriteFile(top + "/facts/system.dat", "s");
  SetNtfsAttributes(top + "/facts/system.dat", kFileAttributeSystem);
  EXPECT_EQ(mkfifo((top + "/facts/pipe.dat").c_str(), 0644), 0);
  fs::create_symlink("large.dat", top + "/facts/link.dat");
  return expected;
}

class NtfsKnownFactsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!FImage.Ready()) GTEST_SKIP() << FImage.SkipReason();
    FillTree(FImage.MountPoint());
  }
  test::TVolumeNtfsImage FImage{"allow_other,compression"};
};

TEST_F(NtfsKnownFactsTest, FactsFromTheTableAreWhatTheMountReports) {
  const std::string top = FImage.MountPoint();
  const std::set<std::string> expected = FillKnownFactsTree(top);
  // No sync: ntfs-3g writes each record out as it closes the file, so what the table says
  // right after the writes is what the mount reports.

  TNTFSFileSearchManager manager;
  ASSERT_TRUE(manager.Search(top));
  std::set<std::string> extensions{"", ".dat"};
  for (const auto& entry : fs::recursive_directory_iterator(top)) {
    extensions.insert(ExtensionOf(entry.path().filename().string()));
  }
  std::set<std::string> withFacts;
  std::size_t listed = 0;
  for (const std::string& extension : extensions) {
    std::vector<TFileFacts> facts;
    const std::vector<std::string> paths = manager.GetFilterFiles(extension, &facts);
    ASSERT_EQ(facts.size(), paths.size()) << extension;
    for (std::size_t i = 0; i < paths.size(); ++i) {
      ++listed;
      if (facts[i].Failed) continue;
      SCOPED_TRACE(paths[i]);
      withFacts.insert(paths[i]);
      const TFileFacts mount = ReadFileFacts(paths[i]);
      ASSERT_FALSE(mount.Failed);
      EXPECT_EQ(facts[i].Vanished, mount.Vanished);
      EXPECT_EQ(facts[i].Kind, mount.Kind);
      EXPECT_EQ(facts[i].Size, mount.Size);
      EXPECT_EQ(facts[i].Created, mount.Created);
      EXPECT_EQ(facts[i].Modified, mount.Modified);
      EXPECT_EQ(facts[i].Accessed, mount.Accessed);
      EXPECT_EQ(facts[i].Identity, mount.Identity);
      EXPECT_EQ(facts[i].Attributes, mount.Attributes);
    }
  }
  for (const std::string& path : expected) EXPECT_TRUE(withFacts.contains(path)) << path;
  // The cases are what they claim to be.
  EXPECT_NE(ReadFileFacts(top + "/facts/packed/compressed.dat").Attributes & 0x800, 0);
  EXPECT_NE(ReadFileFacts(top + "/facts/sparse.dat").Attributes & 0x200, 0);
  EXPECT_EQ(ReadFileFacts(top + "/facts/pipe.dat").Kind, TFileKind::fkOther);
  EXPECT_EQ(ReadFileFacts(top + "/facts/link.dat").Kind, TFileKind::fkSymlink);
  // The hard link is one file with facts under whichever name the index lists.
  EXPECT_TRUE(withFacts.contains(top + "/hard/orig.dat") ||
              withFacts.contains(top + "/a/link.dat"));
  for (const char* name : {"system.dat", "pipe.dat", "link.dat"}) {
    EXPECT_FALSE(withFacts.contains(top + "/facts/" + name)) << name;
  }
  EXPECT_GT(listed, expected.size());
}

}  // namespace
}  // namespace brindle
