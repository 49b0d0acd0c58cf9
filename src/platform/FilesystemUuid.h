#pragma once
// The filesystem UUID of a device number and back, as the desktop's /dev/disk/by-uuid links
// name them: a saved result names a file's filesystem by its UUID, which survives a reboot and
// a change of device numbers where the device number alone does not. Without those links (no
// udev) every query answers "" or 0, and callers fall back to the device number. Any thread;
// nothing throws.

#include <cstdint>
#include <string>

namespace brindle {

// The UUID of the filesystem on device (st_dev of a file on it); "" when none is known.
[[nodiscard]] std::string FilesystemUuidOf(std::uint64_t device);
// A name of the filesystem that path (a file on device) is on, for keeping facts about its
// files between runs: "uuid:" and its UUID, or "dev:" and the device number where it has
// none; on btrfs "btrfs:" and the filesystem id statfs gives, which folds in the subvolume,
// whose inode numbers repeat those of the others. "" when path cannot be queried.
[[nodiscard]] std::string FilesystemKeyOf(const std::string& path, std::uint64_t device);
// The device number of the mounted filesystem with that UUID; 0 when none is.
[[nodiscard]] std::uint64_t DeviceOfFilesystemUuid(const std::string& uuid);

}  // namespace brindle
