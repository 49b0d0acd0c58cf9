#pragma once
// TFileIdentity: what the program saw of a regular file, enough to tell later that a path
// still names the very same file in the very same state. The search records it for every
// candidate; content comparison and every delete, trash or move check it again.
//
// The change time is part of it on purpose: a program that rewrites a file can put its
// modification time back, but only the kernel sets the change time. Plain value; no path.

#include <cstdint>

struct stat;

namespace brindle {

struct TFileIdentity {
  std::uint64_t Device = 0;  // st_dev of the file
  std::uint64_t Inode = 0;
  std::int64_t Size = -1;
  std::int64_t ModifiedNs = 0;  // last write, nanoseconds since the Unix epoch
  std::int64_t ChangeNs = 0;    // last status change (ctime), nanoseconds since the Unix epoch

  bool operator==(const TFileIdentity&) const = default;
};

// The identity in what stat, lstat, fstat or fstatat reported.
[[nodiscard]] TFileIdentity IdentityOf(const struct stat& info);

}  // namespace brindle
