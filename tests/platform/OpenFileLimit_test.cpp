#include "platform/OpenFileLimit.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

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

}  // namespace
}  // namespace brindle
