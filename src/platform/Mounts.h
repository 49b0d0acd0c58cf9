#pragma once
// The mount table of this process's mount namespace: which mounted filesystems count as
// volumes ("drives"), and which mount holds a given folder. This is the only code that reads
// the mount table (through libmount) or probes devices for a filesystem type (libblkid).
// All functions are stateless and safe to call from any thread; failures give "", an empty
// list or std::nullopt, never an exception.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace brindle {

// One line of the mount table, escapes decoded.
struct TMountEntry {
  std::string MountPoint;      // where it is mounted ("/mnt/data")
  std::string Source;          // device, image or whatever the filesystem reports ("/dev/sda1")
  std::string FileSystemType;  // "ext4", "fuseblk", "fuse", "ntfs3"...
  std::string FileSystemRoot;  // folder of the filesystem shown at MountPoint ("/" unless a bind)
  std::uint64_t DeviceNumber = 0;  // makedev(major, minor) of the mount table line
  std::uint64_t MountId = 0;       // the mount's unique id (statx's stx_mnt_id names the same)
};

// Every line of the mount table, in mount order; empty when it cannot be read.
[[nodiscard]] std::vector<TMountEntry> ReadMountTable();

// Roots of the listed volumes, alphabetical by mount point, each filesystem once.
// Listed: the root filesystem whatever its type, and filesystems that hold user data on a
// block device or image (ext2/3/4, xfs, btrfs, f2fs, ntfs, ntfs3, fuseblk, vfat, exfat...,
// and FUSE mounts whose source is a device or image holding such a filesystem).
// Not listed: pseudo and network filesystems, tmpfs, squashfs, optical media (iso9660, udf),
// and mount points that contain ";". Bind and repeated mounts of one filesystem collapse to
// one root (the one showing the filesystem's own top, else the shortest mount point).
[[nodiscard]] std::vector<std::string> ListVolumeRoots();

// The same roots joined by ";" ("/;/mnt/data"); "" when none.
[[nodiscard]] std::string GetNTFSDriveLetters();

// File-system type name of the filesystem holding root ("ext4", "ntfs3", "fuseblk"...);
// "" when root does not exist or no mount holds it.
[[nodiscard]] std::string GetFileSystemName(const std::string& root);

// The mount that holds path (the last-mounted of the longest mount points that are a prefix
// of path's canonical form); std::nullopt when path does not exist.
[[nodiscard]] std::optional<TMountEntry> FindMountOf(const std::string& path);

// The same for a path that is already canonical (RealPath), without resolving it again.
[[nodiscard]] std::optional<TMountEntry> FindMountOfCanonical(const std::string& canonicalPath);

// Mount points strictly below canonicalFolder (itself canonical), in mount order.
[[nodiscard]] std::vector<std::string> ListMountPointsBelow(const std::string& canonicalFolder);

// Filesystem type found by libblkid on a block device or image file ("ntfs", "ext4"...);
// "" when it cannot be opened or holds nothing known.
[[nodiscard]] std::string ProbeFileSystemType(const std::string& deviceOrImage);

// Canonical absolute form of path with symbolic links resolved; "" when it does not exist.
[[nodiscard]] std::string CanonicalPath(const std::string& path);

}  // namespace brindle
