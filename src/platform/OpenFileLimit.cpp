#include "platform/OpenFileLimit.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>

namespace brindle {
namespace {

// Descriptors the table is made ready for at start: the compare workers' open files and the
// folders they keep, with room to spare.
constexpr rlim_t kPresizedDescriptors = 16384;

// The kernel grows a process's table of descriptors by doubling it whenever a descriptor past
// its end is opened, and in a process with threads every growth waits for an RCU grace period:
// milliseconds each, in the middle of a search. Grown once now, while only one thread runs, it
// waits for nothing. The table never shrinks, so opening one high descriptor is enough.
void PresizeDescriptorTable(rlim_t soft) {
  const rlim_t wanted = std::min(soft, kPresizedDescriptors);
  if (wanted < 2) return;
  const int probe = ::open("/", O_PATH | O_CLOEXEC);
  if (probe < 0) return;
  const int high = ::fcntl(probe, F_DUPFD_CLOEXEC, static_cast<int>(wanted - 1));
  if (high >= 0) ::close(high);
  ::close(probe);
}

// A limit as a count: "unlimited" as the largest.
long CountOf(rlim_t limit) {
  return limit == RLIM_INFINITY ? static_cast<long>(0x7fffffff) : static_cast<long>(limit);
}

}  // namespace

long RaiseOpenFileLimit() {
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return -1;
  if (limit.rlim_cur < limit.rlim_max) {
    struct rlimit raised = limit;
    raised.rlim_cur = limit.rlim_max;
    // select() cannot watch descriptors past 1,023, but nothing here uses it; the hard limit
    // itself may be "unlimited", which some kernels refuse as a soft limit: then stay put.
    if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
  }
  PresizeDescriptorTable(limit.rlim_cur);
  return CountOf(limit.rlim_cur);
}

long OpenFileLimit() {
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return -1;
  return CountOf(limit.rlim_cur);
}

}  // namespace brindle
