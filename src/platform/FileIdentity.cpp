/*
 * Builds a TFileIdentity from a stat result, folding each seconds-and-nanoseconds time into one
 * nanosecond count so identities compare by plain equality.
 */
#include "platform/FileIdentity.h"

#include <sys/stat.h>

namespace brindle {
namespace {

std::int64_t Nanoseconds(const struct timespec& time) {
  // Cast first so the multiply is done in 64 bits; 2 s and 5 ns give 2000000005.
  return static_cast<std::int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
}

}  // namespace

TFileIdentity IdentityOf(const struct stat& info) {
  TFileIdentity identity;
  identity.Device = static_cast<std::uint64_t>(info.st_dev);
  identity.Inode = static_cast<std::uint64_t>(info.st_ino);
  identity.Size = static_cast<std::int64_t>(info.st_size);
  identity.ModifiedNs = Nanoseconds(info.st_mtim);
  identity.ChangeNs = Nanoseconds(info.st_ctim);
  return identity;
}

}  // namespace brindle
