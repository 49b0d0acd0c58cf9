#include "platform/FileReader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "support/RandomBytes.h"
#include "support/TempTree.h"

namespace brindle {
namespace {

using test::RandomBytes;

// Views placed side by side in an arena show their files' bytes, stay until the arena's Reset,
// and are placed again after it; a view that does not fit gets a mapping of its own.
TEST(FileReaderTest, ViewsInAnArenaShowTheirBytesUntilItIsReset) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a ThreadSanitizer build has no views";
#endif
  test::TTempTree tree;
  const std::size_t mib = std::size_t{1} << 20;
  const std::string first = RandomBytes(3 * mib + 123, 1);
  const std::string second = RandomBytes(5 * mib, 2);
  TFileReader a;
  TFileReader b;
  ASSERT_TRUE(a.Open(tree.WriteFile("a", first)));
  ASSERT_TRUE(b.Open(tree.WriteFile("b", second)));
  TViewArena arena(8 * mib);

  // Offsets that are not whole pages or pieces of the page cache, windows of odd sizes.
  const char* viewA = a.View(4097, mib, 2 * mib + 5, &arena);
  ASSERT_NE(viewA, nullptr);
  EXPECT_EQ(std::memcmp(viewA, first.data() + 4097, mib), 0);
  EXPECT_TRUE(a.Covers(4097 + mib, mib));
  // A window of a whole piece of the page cache or more maps whole pieces: from the start of
  // the piece that holds the offset.
  EXPECT_TRUE(a.Covers(0, 4096));
  const char* viewB = b.View(3 * mib + 7, mib, mib, &arena);
  ASSERT_NE(viewB, nullptr);
  EXPECT_EQ(std::memcmp(viewB, second.data() + 3 * mib + 7, mib), 0);
  EXPECT_GT(arena.Used(), 2 * mib);
  EXPECT_LE(arena.Used(), arena.Size());
  // Placed where the file's own pieces line up: at the same place within a megabyte (the
  // power of two below its length) as in the file.
  const auto address = reinterpret_cast<std::uintptr_t>(viewB) - (3 * mib + 7);
  EXPECT_EQ(address % mib, 0u);
  // The earlier view is still whole.
  EXPECT_EQ(std::memcmp(viewA, first.data() + 4097, mib), 0);

  // No room left for this one: a mapping of its own, with the same bytes.
  const char* big = b.View(0, 5 * mib, 5 * mib, &arena);
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(std::memcmp(big, second.data(), 5 * mib), 0);

  arena.Reset();
  EXPECT_EQ(arena.Used(), 0u);
  EXPECT_FALSE(a.Covers(4097, mib));
  EXPECT_TRUE(b.Covers(0, 5 * mib));  // its own mapping is not the arena's
  viewA = a.View(4097, mib, mib, &arena);
  ASSERT_NE(viewA, nullptr);
  EXPECT_EQ(std::memcmp(viewA, first.data() + 4097, mib), 0);
  a.Close();
  b.Close();
  arena.Reset();
}

// A mapping that fails (here: a pipe, which has none) ends the arena's use: nothing more is
// placed there, and what was placed before stays readable.
TEST(FileReaderTest, AnArenaPlacesNothingAfterAMappingFailed) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a ThreadSanitizer build has no views";
#endif
  test::TTempTree tree;
  const std::string bytes = RandomBytes(std::size_t{1} << 20, 3);
  TFileReader reader;
  ASSERT_TRUE(reader.Open(tree.WriteFile("a", bytes)));
  TViewArena arena(std::size_t{8} << 20);
  const char* view = reader.View(0, bytes.size(), bytes.size(), &arena);
  ASSERT_NE(view, nullptr);
  int pipe[2] = {-1, -1};
  ASSERT_EQ(::pipe(pipe), 0);
  EXPECT_EQ(arena.Place(pipe[0], 0, 4096), nullptr);
  ::close(pipe[0]);
  ::close(pipe[1]);
  const int fd = ::open(tree.Path("a").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(arena.Place(fd, 0, 4096), nullptr);
  ::close(fd);
  EXPECT_EQ(std::memcmp(view, bytes.data(), bytes.size()), 0);
  // Reset leaves the views of a broken arena alone; readers place theirs elsewhere.
  arena.Reset();
  EXPECT_EQ(std::memcmp(view, bytes.data(), bytes.size()), 0);
  const char* again = reader.View(4096, 4096, 4096, &arena);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(std::memcmp(again, bytes.data() + 4096, 4096), 0);
}

}  // namespace
}  // namespace brindle
