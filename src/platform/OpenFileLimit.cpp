#include "platform/OpenFileLimit.h"

#include <sys/resource.h>

namespace brindle {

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
  return limit.rlim_cur == RLIM_INFINITY ? static_cast<long>(0x7fffffff)
                                         : static_cast<long>(limit.rlim_cur);
}

}  // namespace brindle
