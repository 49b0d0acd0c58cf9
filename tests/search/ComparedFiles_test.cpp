#include "search/ComparedFiles.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "support/RandomBytes.h"
#include "support/TempTree.h"

namespace brindle {
namespace {

using test::RandomBytes;
using test::TTempTree;

TFileIdentity IdentityOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return TFileIdentity{info.st_dev, info.st_ino, info.st_size,
                       info.st_mtim.tv_sec * 1000000000LL + info.st_mtim.tv_nsec,
                       info.st_ctim.tv_sec * 1000000000LL + info.st_ctim.tv_nsec};
}

// Two equal files are read piece by piece; between the pieces the first one changes. It must be
// left out, once, with the reason that fits, whether it is kept open or closed between reads,
// and whether the change shows at a read or only when the set is done.
TEST(ComparedFilesTest, AFileThatChangesBetweenItsReadsIsLeftOutWithItsReason) {
  constexpr std::size_t kPiece = 4096;
  const std::string content = RandomBytes(3 * kPiece, 3);
  struct TCase {
    const char* name;
    bool keepOpen;
    std::function<void(const std::string& path)> change;
    TSkipKind kind;
    const char* reason;  // nullptr: not left out
  };
  const TCase cases[] = {
      {"kept open, grown", true,
       [](const std::string& path) { ASSERT_EQ(::truncate(path.c_str(), 4 * kPiece), 0); },
       TSkipKind::skChanged, "changed while it was compared"},
      {"kept open, shortened", true,
       [](const std::string& path) { ASSERT_EQ(::truncate(path.c_str(), kPiece), 0); },
       TSkipKind::skChanged, "shorter than when the search listed it"},
      {"closed, grown", false,
       [](const std::string& path) { ASSERT_EQ(::truncate(path.c_str(), 4 * kPiece), 0); },
       TSkipKind::skChanged, "changed since the search listed it"},
      {"closed, removed", false,
       [](const std::string& path) { ASSERT_EQ(::unlink(path.c_str()), 0); }, TSkipKind::skVanished,
       "no longer there"},
      // Controls: nothing changes, both files make a set.
      {"kept open, unchanged", true, [](const std::string&) {}, TSkipKind::skRoot, nullptr},
      {"closed, unchanged", false, [](const std::string&) {}, TSkipKind::skRoot, nullptr},
  };
  for (const TCase& row : cases) {
    SCOPED_TRACE(row.name);
    TTempTree tree;
    const std::vector<TContentFile> list{
        {tree.WriteFile("a", content), IdentityOf(tree.Path("a"))},
        {tree.WriteFile("b", content), IdentityOf(tree.Path("b"))}};
    TSkipTally skips;
    TComparedFiles files(list, &skips, nullptr);
    EXPECT_EQ(files.Size(), static_cast<std::int64_t>(content.size()));
    files.SetKeepOpen(row.keepOpen);
    std::vector<char> buffer(kPiece);
    for (std::size_t index : {0, 1}) {
      ASSERT_NE(files.Read(index, 0, kPiece, buffer.data(), 0), nullptr);
      EXPECT_EQ(files.Reader(index).IsOpen(), row.keepOpen);
    }
    row.change(list[0].Path);
    for (std::size_t index : {0, 1}) {
      const char* bytes = files.Read(index, kPiece, kPiece, buffer.data(), 0);
      if (index == 1 || row.reason == nullptr) {
        ASSERT_NE(bytes, nullptr) << index;
        EXPECT_EQ(std::string(bytes, kPiece), content.substr(kPiece, kPiece));
      }
    }
    std::vector<TContentClass> result;
    files.Finish({0, 1}, 0x1234, result);
    EXPECT_FALSE(files.Reader(0).IsOpen());
    EXPECT_FALSE(files.Reader(1).IsOpen());
    if (row.reason == nullptr) {
      EXPECT_EQ(skips.Total(), 0);
      ASSERT_EQ(result.size(), 1U);
      EXPECT_EQ(result[0].Members, (std::vector<std::size_t>{0, 1}));
      EXPECT_EQ(result[0].Checksum, 0x1234U);
      continue;
    }
    // Left out: the other file alone is no set.
    EXPECT_TRUE(result.empty());
    EXPECT_TRUE(files.Failed(0));
    EXPECT_FALSE(files.Failed(1));
    EXPECT_EQ(skips.Total(), 1);
    ASSERT_EQ(skips.Examples(row.kind).size(), 1U);
    EXPECT_EQ(skips.Examples(row.kind)[0].Path, list[0].Path);
    EXPECT_EQ(skips.Examples(row.kind)[0].Reason, row.reason);
    // Once left out, it is never read again.
    EXPECT_EQ(files.Read(0, 0, kPiece, buffer.data(), 0), nullptr);
    EXPECT_FALSE(files.DoneReading(0));
    EXPECT_EQ(skips.Total(), 1);
  }
}

}  // namespace
}  // namespace brindle
