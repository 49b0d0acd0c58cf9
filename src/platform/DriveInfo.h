#pragma once
// Caption, free space and removability of a volume root (a mount point or any folder),
// as the drive list and brindle-cli show them. Stateless; any thread. Queries return "",
// false or -1 on failure and never throw.

#include <cstdint>
#include <string>

namespace brindle {

// "label (root)" when the filesystem has a label (udev's /dev/disk/by-label, else libblkid
// on its device, or on the image file a FUSE mount such as ntfs-3g names as its source); else
// "Removable Disk (root)" on a removable disk and "Local Disk (root)" otherwise (a fixed disk, and
// also a filesystem on no disk at all: overlay, tmpfs).
[[nodiscard]] std::string GetDriveCaption(const std::string& root);

// Space available to the user (f_bavail) and the filesystem's size, in bytes. False with both
// set to -1 when root cannot be examined.
[[nodiscard]] bool GetDiskSpace(const std::string& root, std::int64_t& freeBytes,
                                std::int64_t& totalBytes);

// True when the filesystem of root sits on a disk that the system reports as removable, or
// that is attached through USB.
[[nodiscard]] bool IsRemovableDrive(const std::string& root);

// The label of the filesystem holding root; "" when it has none or it cannot be read. Only a
// block device or a regular file is probed, opened with this process's rights and without
// waiting, so a mount whose source names something else gives "" and never blocks.
[[nodiscard]] std::string GetVolumeLabel(const std::string& root);

// The removability test on one block device number, reading sysfs under sysRoot (a
// parameter so that tests can give a tree of their own): the device, or the disk of a
// partition, has removable = 1, or sits below a USB device.
[[nodiscard]] bool IsRemovableBlockDevice(std::uint64_t deviceNumber,
                                          const std::string& sysRoot = "/sys");

}  // namespace brindle
