/*
 * Maps between device numbers and filesystem UUIDs by scanning /dev/disk/by-uuid, where each
 * entry's name is a UUID and the link leads to a block device. FilesystemUuidOf and
 * DeviceOfFilesystemUuid both drive EachUuid with a predicate that stops the scan at the first
 * match. FilesystemKeyOf builds a key from the btrfs fsid, else the UUID, else the raw device
 * number.
 */
#include "platform/FilesystemUuid.h"

#include <dirent.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>

#include <cstdio>
#include <string_view>

namespace brindle {
namespace {

constexpr const char* kByUuid = "/dev/disk/by-uuid";

// Calls found(uuid, device) for each link until it returns true.
template <typename TFound>
void EachUuid(TFound found) {
  DIR* folder = ::opendir(kByUuid);
  if (folder == nullptr) return;
  while (const dirent* entry = ::readdir(folder)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat info {};
    const std::string link = std::string(kByUuid) + "/" + std::string(name);
    // stat follows the link, so st_rdev is the number of the block device it points at. Entries
    // that do not lead to a block device are skipped.
    if (::stat(link.c_str(), &info) != 0 || !S_ISBLK(info.st_mode)) continue;
    if (found(std::string(name), static_cast<std::uint64_t>(info.st_rdev))) break;
  }
  ::closedir(folder);
}

}  // namespace

std::string FilesystemUuidOf(std::uint64_t device) {
  std::string uuid;
  EachUuid([&](const std::string& name, std::uint64_t rdev) {
    if (rdev != device) return false;
    uuid = name;
    return true;
  });
  return uuid;
}

std::string FilesystemKeyOf(const std::string& path, std::uint64_t device) {
  struct statfs info {};
  if (::statfs(path.c_str(), &info) != 0) return "";
  char text[64];
  if (static_cast<unsigned long>(info.f_type) == BTRFS_SUPER_MAGIC) {
    unsigned int halves[2];
    static_assert(sizeof(halves) == sizeof(info.f_fsid));
    __builtin_memcpy(halves, &info.f_fsid, sizeof(halves));
    // Each 32-bit half becomes eight hex digits, so a btrfs key always has the same length.
    std::snprintf(text, sizeof(text), "btrfs:%08x%08x", halves[0], halves[1]);
    return text;
  }
  const std::string uuid = FilesystemUuidOf(device);
  if (!uuid.empty()) return "uuid:" + uuid;
  std::snprintf(text, sizeof(text), "dev:%llu", static_cast<unsigned long long>(device));
  return text;
}

std::uint64_t DeviceOfFilesystemUuid(const std::string& uuid) {
  std::uint64_t device = 0;
  // A name read from the folder never contains '/', and an empty one never occurs, so such input
  // returns 0 without scanning.
  if (uuid.empty() || uuid.find('/') != std::string::npos) return 0;
  EachUuid([&](const std::string& name, std::uint64_t rdev) {
    if (name != uuid) return false;
    device = rdev;
    return true;
  });
  return device;
}

}  // namespace brindle
