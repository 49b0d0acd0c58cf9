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
// The device number of the mounted filesystem with that UUID; 0 when none is.
[[nodiscard]] std::uint64_t DeviceOfFilesystemUuid(const std::string& uuid);

}  // namespace brindle
