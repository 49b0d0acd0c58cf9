/*
 * Tests of ReadFileFacts and TFileReader. ReadFileFacts reports the kind, size, identity, times
 * and an attribute word for one path, with an optional TFolderCache. It marks failures and tells
 * vanished paths apart from other failures. TFileReader opens only regular files, reads at an
 * offset and reports whether the file changed since it was opened. The hidden bit comes from a
 * leading dot on ordinary filesystems and from the NTFS attribute word under ntfs-3g.
 */
#include "platform/FileFacts.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include "platform/FileReader.h"
#include "support/TempTree.h"
#include "support/TestEnvironment.h"

namespace brindle {
namespace {

using test::TTempTree;

TEST(FileFactsTest, RegularFile) {
  TTempTree tree;
  const std::string path = tree.WriteFile("a.bin", "hello");
  // The later time is the access time and the earlier one the modification time, as the checks
  // below show.
  tree.SetTimes("a.bin", 1600000000, 1500000000);
  const TFileFacts facts = ReadFileFacts(path);
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_FALSE(facts.Failed);
  EXPECT_EQ(facts.Kind, TFileKind::fkRegular);
  EXPECT_EQ(facts.Size, 5);
  EXPECT_EQ(facts.Identity.Device, info.st_dev);
  EXPECT_EQ(facts.Identity.Inode, info.st_ino);
  EXPECT_EQ(facts.Identity.Size, facts.Size);
  // ChangeNs holds the status-change time in nanoseconds: seconds times 10^9 plus the nanosecond
  // part.
  EXPECT_EQ(facts.Identity.ChangeNs, info.st_ctim.tv_sec * 1000000000LL + info.st_ctim.tv_nsec);
  EXPECT_EQ(facts.Modified, UnixToDateTime(1500000000));
  EXPECT_EQ(facts.Accessed, UnixToDateTime(1600000000));
  EXPECT_EQ(facts.Identity.ModifiedNs, 1500000000LL * 1000000000LL);
  // A birth time, where the filesystem keeps one, is now-ish; otherwise 0.
  if (facts.Created != 0) {
    EXPECT_NEAR(facts.Created, NowUtc(), 1.0);
  }
  // A plain name without a leading dot carries no attribute bits.
  EXPECT_EQ(facts.Attributes, 0);
}

TEST(FileFactsTest, KindsHiddenNamesAndFailures) {
  TTempTree tree;
  tree.WriteFile(".dot", "x");
  struct TCase {
    std::string path;
    bool failed;
    bool vanished;
    TFileKind kind;
    std::int32_t attributes;
  };
  const TCase cases[] = {
      {tree.Path(".dot"), false, false, TFileKind::fkRegular, kFileAttributeHidden},
      {tree.MakeDir(".folder"), false, false, TFileKind::fkDirectory, kFileAttributeHidden},
      {tree.WriteFile(".folder/.in", "y"), false, false, TFileKind::fkRegular,
       kFileAttributeHidden},
      {tree.Path(".folder/missing"), true, true, TFileKind::fkOther, kFileAttributesUnknown},
      {tree.SymLink(".dot", "link"), false, false, TFileKind::fkSymlink, kFileAttributesUnknown},
      {tree.Fifo("fifo"), false, false, TFileKind::fkOther, kFileAttributesUnknown},
      {tree.Path("missing"), true, true, TFileKind::fkOther, kFileAttributesUnknown},
      {tree.Path(".dot/below"), true, true, TFileKind::fkOther, kFileAttributesUnknown},
      {tree.Path(std::string(300, 'n')), true, false, TFileKind::fkOther, kFileAttributesUnknown},
  };
  // The same through one folder cache, whose folder changes from row to row and back.
  TFolderCache folders;
  // Null means no cache. The same table then runs through one shared cache, whose folder switches
  // between the tree and .folder and back.
  for (TFolderCache* cache : {static_cast<TFolderCache*>(nullptr), &folders})
    for (const TCase& row : cases) {
      SCOPED_TRACE(row.path + (cache != nullptr ? " (cached folder)" : ""));
      const TFileFacts facts = ReadFileFacts(row.path, cache);
      EXPECT_EQ(facts.Failed, row.failed);
      EXPECT_EQ(facts.Vanished, row.vanished);
      EXPECT_EQ(facts.Kind, row.kind);
      EXPECT_EQ(facts.Attributes, row.attributes);
      // A failed read leaves the size at -1 and every time at 0.
      if (row.failed) {
        EXPECT_EQ(facts.Size, -1);
        EXPECT_EQ(facts.Created, 0);
        EXPECT_EQ(facts.Modified, 0);
        EXPECT_EQ(facts.Accessed, 0);
      }
    }
}

TEST(FileReaderTest, RefusesWhatIsNotARegularFileAndNoticesChanges) {
  TTempTree tree;
  const std::string path = tree.WriteFile("f", "0123456789");
  TFileReader reader;
  for (const std::string& other :
       {tree.Fifo("fifo"), tree.SymLink("f", "link"), tree.MakeDir("dir"), tree.Path("missing")}) {
    EXPECT_FALSE(reader.Open(other)) << other;
  }
  ASSERT_TRUE(reader.Open(path));
  EXPECT_EQ(reader.Identity().Size, 10);
  char buffer[4] = {};
  ASSERT_TRUE(reader.ReadAt(6, buffer, 4));
  EXPECT_EQ(std::string(buffer, 4), "6789");
  // Offset 8 plus 4 bytes runs past the 10-byte end, so the read fails rather than returning fewer
  // bytes.
  EXPECT_FALSE(reader.ReadAt(8, buffer, 4));  // past the end
  EXPECT_TRUE(reader.Unchanged());
  tree.WriteFile("f", "0123456789ab");  // same inode, new size
  EXPECT_FALSE(reader.Unchanged());
}

// The NTFS attribute word through ntfs-3g on a small image.
TEST(FileFactsTest, NtfsAttributeWord) {
  if (!test::RunningAsRoot() || !test::HasFuse()) GTEST_SKIP() << "needs root and /dev/fuse";
  if (test::RunCommand("command -v mkntfs >/dev/null && command -v ntfs-3g >/dev/null") != 0) {
    GTEST_SKIP() << "needs mkntfs and ntfs-3g";
  }
  TTempTree tree;
  const std::string image = tree.Path("ntfs.img");
  const std::string mount = tree.MakeDir("mnt");
  ASSERT_EQ(test::RunCommand("truncate -s 8M " + image + " && mkntfs -F -Q -q " + image +
                             " >/dev/null 2>&1"),
            0);
  if (test::RunCommand("ntfs-3g " + image + " " + mount + " 2>/dev/null") != 0) {
    GTEST_SKIP() << "ntfs-3g cannot mount here";
  }
  // The destructor unmounts when the test ends, however it leaves after mounting.
  struct TUnmount {
    std::string Path;
    ~TUnmount() { test::RunCommand("umount " + Path); }
  } unmount{mount};

  auto write = [&](const std::string& name, std::uint8_t low) {
    const std::string path = mount + "/" + name;
    // Longer than a byte: ntfs-3g shows tiny system files as FIFOs and sockets (Interix).
    tree.WriteFile("mnt/" + name, "some content");
    // The attribute is a big-endian 32-bit word, so the bits under test go in its last byte.
    const unsigned char word[4] = {0, 0, 0, low};
    EXPECT_EQ(::setxattr(path.c_str(), "system.ntfs_attrib_be", word, 4, 0), 0);
    return path;
  };
  const struct {
    const char* name;
    std::uint8_t word;
    std::int32_t expected;
  } cases[] = {
      {"plain.txt", 0x20, 0x20},
      {"hidden.txt", 0x22, 0x22},
      {"system.txt", 0x24, 0x24},
      {".dotted.txt", 0x20, 0x20},  // on NTFS the attribute decides, not the name
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    const std::string path = write(row.name, row.word);
    const TFileFacts facts = ReadFileFacts(path);
    EXPECT_EQ(facts.Kind, TFileKind::fkRegular);
    EXPECT_EQ(facts.Attributes, row.expected);
  }
}

}  // namespace
}  // namespace brindle
