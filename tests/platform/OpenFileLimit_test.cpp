#include "platform/OpenFileLimit.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <fstream>
#include <string>

namespace brindle {
namespace {

TEST(OpenFileLimitTest, TheSoftLimitRisesToTheHardOne) {
  struct rlimit limit {};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
  if (limit.rlim_max == RLIM_INFINITY || limit.rlim_max < 64)
    GTEST_SKIP() << "no usable hard limit";
  struct rlimit lowered = limit;
  lowered.rlim_cur = 32;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
  EXPECT_EQ(RaiseOpenFileLimit(), static_cast<long>(limit.rlim_max));
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &lowered), 0);
  EXPECT_EQ(lowered.rlim_cur, limit.rlim_max);
  // Already there: nothing changes.
  EXPECT_EQ(RaiseOpenFileLimit(), static_cast<long>(limit.rlim_max));
}

// The size of this process's table of descriptors, as the kernel reports it; 0 if unknown.
long DescriptorTableSize() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("FDSize:", 0) == 0) return std::stol(line.substr(7));
  }
  return 0;
}

// The table is grown at start, so that many files opened later by threads do not make the
// kernel grow it (and wait) again and again.
TEST(OpenFileLimitTest, TheDescriptorTableIsReadyForManyFiles) {
  const long limit = RaiseOpenFileLimit();
  ASSERT_GT(limit, 0);
  EXPECT_GE(DescriptorTableSize(), std::min(limit, 16384L));
}

}  // namespace
}  // namespace brindle
