/*
 * Reads the mount table through libmount and answers each query from a fresh read. ListVolumeRoots
 * keeps the lines IsListed accepts, one per device number and then one per canonical source device
 * or image, chosen by IsPreferredRoot. It returns their mount points sorted and unique.
 * FindMountOfCanonical and ListMountPointsBelow compare mount points with a canonical path through
 * IsPathPrefix, so callers canonicalise first, as FindMountOf does. FUSE lines are listed only
 * after libblkid has probed their source.
 */
#include "platform/Mounts.h"

#include <blkid/blkid.h>
#include <libmount/libmount.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <map>
#include <memory>
#include <string_view>

#include "platform/RealPath.h"

namespace brindle {
namespace {

// Filesystems that keep user data on a block device or an image file.
constexpr std::array<std::string_view, 20> kDataFileSystems = {
    "ext2",  "ext3",    "ext4",   "xfs",      "btrfs", "f2fs", "ntfs",
    "ntfs3", "fuseblk", "vfat",   "msdos",    "exfat", "jfs",  "reiserfs",
    "hfs",   "hfsplus", "nilfs2", "bcachefs", "zfs",   "ufs"};

// Exact, case-sensitive match against the list above: "ext4" is listed, "EXT4" or "fuse.sshfs" is
// not.
bool IsDataFileSystem(std::string_view type) {
  return std::find(kDataFileSystems.begin(), kDataFileSystems.end(), type) !=
         kDataFileSystems.end();
}

// Deleters for unique_ptr, so the libmount table and iterator are released on every return path of
// ReadMountTable.
struct TTableDeleter {
  void operator()(libmnt_table* table) const { mnt_unref_table(table); }
};
struct TIterDeleter {
  void operator()(libmnt_iter* iter) const { mnt_free_iter(iter); }
};
using TTablePtr = std::unique_ptr<libmnt_table, TTableDeleter>;

// Maps a null field to "", since building a std::string from a null pointer is undefined.
std::string Text(const char* value) {
  return value != nullptr ? std::string(value) : std::string();
}

// Counts only an absolute path that stat, following links, finds as a block device or a regular
// file; a FUSE source such as "host:/dir" fails the first test.
bool IsDeviceOrImage(const std::string& source) {
  struct stat info {};
  return !source.empty() && source.front() == '/' && stat(source.c_str(), &info) == 0 &&
         (S_ISBLK(info.st_mode) || S_ISREG(info.st_mode));
}

bool IsListed(const TMountEntry& entry) {
  // Excluded because GetNTFSDriveLetters joins roots with ';', which such a mount point would
  // split.
  if (entry.MountPoint.find(';') != std::string::npos) return false;
  if (entry.MountPoint == "/") return true;
  const std::string& type = entry.FileSystemType;
  if (IsDataFileSystem(type)) return true;
  // ntfs-3g on an image file shows up as plain "fuse" with the image as its source; other
  // FUSE filesystems may report any source they like, so the source must really be a device
  // or image holding a filesystem we list.
  if (type == "fuse" || type.rfind("fuse.", 0) == 0) {
    // Probing opens the source with libblkid, so that cost is paid only for FUSE lines.
    return IsDeviceOrImage(entry.Source) && IsDataFileSystem(ProbeFileSystemType(entry.Source));
  }
  return false;
}

// True when a is the better root to show for one filesystem than b.
bool IsPreferredRoot(const TMountEntry& a, const TMountEntry& b) {
  // A mount showing the filesystem's top (root "/") wins first, then the shorter mount point, then
  // the alphabetically smaller: root "/" at "/media/disk" beats root "/photos" at "/p".
  const bool aTop = a.FileSystemRoot == "/";
  const bool bTop = b.FileSystemRoot == "/";
  if (aTop != bTop) return aTop;
  if (a.MountPoint.size() != b.MountPoint.size()) return a.MountPoint.size() < b.MountPoint.size();
  return a.MountPoint < b.MountPoint;
}

bool IsPathPrefix(const std::string& prefix, const std::string& path) {
  // "/" is a prefix of every path; otherwise the match must end at a '/' or at the end, so "/mnt"
  // matches "/mnt" and "/mnt/x" but not "/mntx".
  if (prefix == "/") return true;
  return path.size() >= prefix.size() && path.compare(0, prefix.size(), prefix) == 0 &&
         (path.size() == prefix.size() || path[prefix.size()] == '/');
}

}  // namespace

std::vector<TMountEntry> ReadMountTable() {
  std::vector<TMountEntry> entries;
  // mountinfo lists this process's namespace in mount order; when it cannot be read the result is
  // empty.
  TTablePtr table(mnt_new_table_from_file("/proc/self/mountinfo"));
  if (!table) return entries;
  std::unique_ptr<libmnt_iter, TIterDeleter> iter(mnt_new_iter(MNT_ITER_FORWARD));
  if (!iter) return entries;
  libmnt_fs* fs = nullptr;
  while (mnt_table_next_fs(table.get(), iter.get(), &fs) == 0) {
    TMountEntry entry;
    entry.MountPoint = Text(mnt_fs_get_target(fs));
    entry.Source = Text(mnt_fs_get_source(fs));
    entry.FileSystemType = Text(mnt_fs_get_fstype(fs));
    entry.FileSystemRoot = Text(mnt_fs_get_root(fs));
    entry.DeviceNumber = mnt_fs_get_devno(fs);
    entry.MountId = static_cast<std::uint64_t>(std::max(0, mnt_fs_get_id(fs)));
    if (!entry.MountPoint.empty()) entries.push_back(std::move(entry));
  }
  return entries;
}

std::string CanonicalPath(const std::string& path) {
  return RealPath(path);
}

std::string ProbeFileSystemType(const std::string& deviceOrImage) {
  blkid_probe probe = blkid_new_probe_from_filename(deviceOrImage.c_str());
  if (probe == nullptr) return {};
  std::string type;
  blkid_probe_enable_superblocks(probe, 1);
  // blkid_do_safeprobe returns 0 only when one filesystem is found; nothing found or an ambiguous
  // result leaves type empty.
  if (blkid_do_safeprobe(probe) == 0) {
    const char* value = nullptr;
    if (blkid_probe_lookup_value(probe, "TYPE", &value, nullptr) == 0 && value != nullptr) {
      type = value;
    }
  }
  blkid_free_probe(probe);
  return type;
}

std::vector<std::string> ListVolumeRoots() {
  // Key: the filesystem (device number, and the device or image it comes from, so that two
  // mounts of one image through FUSE, each with its own anonymous device number, collapse).
  std::map<std::uint64_t, TMountEntry> byDevice;
  for (TMountEntry& entry : ReadMountTable()) {
    if (!IsListed(entry)) continue;
    auto [it, inserted] = byDevice.try_emplace(entry.DeviceNumber, entry);
    // A later line of the same device replaces the kept one only when IsPreferredRoot prefers it;
    // on a full tie the first stays.
    if (!inserted && IsPreferredRoot(entry, it->second)) it->second = std::move(entry);
  }
  std::map<std::string, TMountEntry> bySource;
  std::vector<TMountEntry> chosen;
  for (auto& [device, entry] : byDevice) {
    // A source that is not a device or image, or cannot be canonicalised, skips the second
    // collapse and stays as chosen by device number.
    const std::string source = IsDeviceOrImage(entry.Source) ? CanonicalPath(entry.Source) : "";
    if (source.empty()) {
      chosen.push_back(entry);
      continue;
    }
    auto [it, inserted] = bySource.try_emplace(source, entry);
    if (!inserted && IsPreferredRoot(entry, it->second)) it->second = entry;
  }
  for (auto& [source, entry] : bySource) chosen.push_back(entry);

  std::vector<std::string> roots;
  roots.reserve(chosen.size());
  for (const TMountEntry& entry : chosen) roots.push_back(entry.MountPoint);
  // Two kept lines of different devices can share one mount point when one is mounted over the
  // other, so duplicates are removed.
  std::sort(roots.begin(), roots.end());
  roots.erase(std::unique(roots.begin(), roots.end()), roots.end());
  return roots;
}

std::string GetNTFSDriveLetters() {
  std::string joined;
  for (const std::string& root : ListVolumeRoots()) {
    if (!joined.empty()) joined += ';';
    joined += root;
  }
  return joined;
}

std::optional<TMountEntry> FindMountOf(const std::string& path) {
  const std::string canonical = CanonicalPath(path);
  if (canonical.empty()) return std::nullopt;
  return FindMountOfCanonical(canonical);
}

std::optional<TMountEntry> FindMountOfCanonical(const std::string& canonicalPath) {
  // A relative or empty path cannot match any mount point, so it gives nullopt at once.
  if (canonicalPath.empty() || canonicalPath.front() != '/') return std::nullopt;
  std::optional<TMountEntry> best;
  // Later lines mount over earlier ones at the same place, so the last longest match wins.
  for (TMountEntry& entry : ReadMountTable()) {
    if (!IsPathPrefix(entry.MountPoint, canonicalPath)) continue;
    if (!best || entry.MountPoint.size() >= best->MountPoint.size()) best = std::move(entry);
  }
  return best;
}

std::vector<std::string> ListMountPointsBelow(const std::string& canonicalFolder) {
  std::vector<std::string> below;
  for (TMountEntry& entry : ReadMountTable()) {
    // The folder itself is excluded; for "/" every other mount point counts as below.
    if (entry.MountPoint != canonicalFolder && IsPathPrefix(canonicalFolder, entry.MountPoint)) {
      below.push_back(std::move(entry.MountPoint));
    }
  }
  return below;
}

std::string GetFileSystemName(const std::string& root) {
  std::optional<TMountEntry> mount = FindMountOf(root);
  return mount ? mount->FileSystemType : std::string();
}

}  // namespace brindle
