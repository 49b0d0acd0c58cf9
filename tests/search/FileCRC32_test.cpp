/*
 * Tests FileCRC32, which reads a file and writes its CRC-32 into an output argument, and
 * UpdateCrc32, which extends a running CRC over a buffer. Results are checked against known
 * answers and against ReferenceCrc32 over reproducible random contents. The output may change only
 * when the call returns kCrcSuccess. Ten threads summing the same files at once must each get the
 * right values.
 */
#include "search/FileCRC32.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "support/RandomBytes.h"
#include "support/TempTree.h"
#include "support/WorkerCrcForge.h"

namespace brindle {
namespace {

using test::RandomBytes;
using test::ReferenceCrc32;
using test::TTempTree;

TEST(FileCRC32Test, KnownAnswerAndSizesAroundTheReadSize) {
  TTempTree tree;
  std::uint32_t checksum = 0;
  ASSERT_EQ(FileCRC32(tree.WriteFile("check.txt", "123456789"), 2, checksum), kCrcSuccess);
  EXPECT_EQ(checksum, 0xCBF43926U);

  const std::size_t mib = std::size_t{1} << 20;
  // The sizes sit just below, on and just above 1 MiB, plus tiny, under-4096 and uneven multi-MiB
  // cases, so files ending at and around each 1 MiB step are all summed. Each size is also its own
  // random seed, so each content can be reproduced.
  for (std::size_t size : {std::size_t{1}, std::size_t{4095}, mib - 1, mib, mib + 1, 3 * mib + 7}) {
    SCOPED_TRACE(size);
    const std::string content = RandomBytes(size, static_cast<unsigned>(size));
    checksum = 0;
    ASSERT_EQ(FileCRC32(tree.WriteFile("data.bin", content), 2, checksum), kCrcSuccess);
    EXPECT_EQ(checksum, ReferenceCrc32(content));
  }
}

TEST(FileCRC32Test, EmptyFileHasChecksumZero) {
  TTempTree tree;
  // Starting at 77 shows that success on an empty file writes 0 rather than leaving the argument
  // as it was.
  std::uint32_t checksum = 77;
  ASSERT_EQ(FileCRC32(tree.WriteFile("empty", ""), 2, checksum), kCrcSuccess);
  EXPECT_EQ(checksum, 0U);
}

TEST(FileCRC32Test, NoChecksumForWhatIsNotARegularFile) {
  TTempTree tree;
  tree.WriteFile("target", "content");
  const std::string cases[] = {
      tree.Path("missing"),
      tree.MakeDir("folder"),
      tree.SymLink("target", "link"),
      tree.Fifo("fifo"),  // must come back at once, not wait for a writer
      tree.Socket("sock"),
      "/dev/null",
  };
  for (const std::string& path : cases) {
    SCOPED_TRACE(path);
    // The sentinel must survive, since a refused path never writes the output.
    std::uint32_t checksum = 1234;
    EXPECT_EQ(FileCRC32(path, 2, checksum), kCrcNoChecksum);
    EXPECT_EQ(checksum, 1234U);
  }
}

TEST(FileCRC32Test, TenThreadsAtOnce) {
  TTempTree tree;
  std::vector<std::string> paths;
  std::vector<std::uint32_t> expected;
  for (int i = 0; i < 10; ++i) {
    const std::string content =
        RandomBytes((std::size_t{1} << 20) * 2 + static_cast<std::size_t>(i) * 977,
                    static_cast<unsigned>(i + 100));
    paths.push_back(tree.WriteFile("f" + std::to_string(i), content));
    expected.push_back(ReferenceCrc32(content));
  }
  std::vector<std::uint32_t> got(10, 0);
  // A slot still at -1 marks a thread that never finished. Each thread writes only its own slot,
  // so these vectors need no lock.
  std::vector<std::int32_t> results(10, -1);
  std::vector<std::thread> threads;
  for (int t = 0; t < 10; ++t) {
    threads.emplace_back([&, t] {
      // Each thread sums every file, so they also read the same files at the same time.
      for (int round = 0; round < 10; ++round) {
        // Thread t starts at file t and wraps around. For example, thread 3 sums f3 to f9 and then
        // f0 to f2, so every thread covers all ten files in a different order.
        const int i = (t + round) % 10;
        std::uint32_t checksum = 0;
        const std::int32_t result = FileCRC32(paths[i], 2, checksum);
        if (result != kCrcSuccess || checksum != expected[i]) {
          results[t] = result;
          got[t] = checksum;
          return;
        }
      }
      results[t] = kCrcSuccess;
    });
  }
  for (auto& thread : threads) thread.join();
  for (int t = 0; t < 10; ++t)
    EXPECT_EQ(results[t], kCrcSuccess) << "thread " << t << " got " << got[t];
}

TEST(FileCRC32Test, UpdateCrc32ContinuesARunningSum) {
  const std::string data = "The quick brown fox jumps over the lazy dog";
  const std::uint32_t whole = UpdateCrc32(0, data.data(), data.size());
  // The first 10 bytes are summed, and that result is passed back as the start for the remaining
  // 33. This must equal the one-pass sum, so a returned value can be carried from call to call.
  const std::uint32_t split =
      UpdateCrc32(UpdateCrc32(0, data.data(), 10), data.data() + 10, data.size() - 10);
  EXPECT_EQ(whole, 0x414FA339U);
  EXPECT_EQ(split, whole);
}

}  // namespace
}  // namespace brindle
