#pragma once
// What the tests of the link operations share: one loop-mounted filesystem of each type, the
// identity the search would have seen, and the rewrite that puts a file's times back.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/FileOperations.h"
#include "support/LoopFileSystem.h"
#include "support/PlatformTree.h"

namespace brindle::test {

// One filesystem of each type for the whole program: making an image costs a second or two.
inline TLoopFileSystem& FileSystem(const std::string& type) {
  static std::map<std::string, std::unique_ptr<TLoopFileSystem>> made;
  auto& slot = made[type];
  if (!slot) slot = std::make_unique<TLoopFileSystem>(type, type == "xfs" ? 320 : 256);
  return *slot;
}

inline TSeenFile Seen(const std::string& path) {
  TSeenFile seen{path, {}};
  EXPECT_TRUE(QueryFileIdentity(path, seen.Identity)) << path;
  return seen;
}

inline struct stat StatOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
  return info;
}

inline bool Later(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec > b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec > b.tv_nsec);
}

// Rewrites the file in place with other bytes of the same size and puts its times back, as a
// tagger does; first waits for a tick of the kernel's clock that the change time can show.
inline void RewriteKeepingTimes(const std::string& path) {
  const struct stat before = StatOf(path);
  const std::string probe = path + ".tick";
  struct stat now {};
  do {
    std::ofstream(probe) << "tick";
    now = StatOf(probe);
  } while (!Later(now.st_ctim, before.st_ctim));
  std::filesystem::remove(probe);
  std::string content = ReadFile(path);
  content.back() = static_cast<char>(content.back() ^ 1);
  std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
  const struct timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

// The private link names (".brindle-link-...") in a folder.
inline std::vector<std::string> LinkNames(const std::string& folder) {
  std::vector<std::string> names;
  for (const std::string& name : ListFolder(folder)) {
    if (name.rfind(".brindle-link-", 0) == 0) names.push_back(name);
  }
  return names;
}

}  // namespace brindle::test
