#include "platform/DriveInfo.h"

#include <blkid/blkid.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>

#include <cstdlib>
#include <fstream>
#include <memory>

#include "platform/FileDescriptor.h"
#include "platform/Mounts.h"
#include "platform/RealPath.h"

namespace brindle {
namespace {

// udev writes unsafe characters of a label as "\xNN".
std::string DecodeUdevName(const std::string& name) {
  std::string decoded;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x') {
      const std::string hex = name.substr(i + 2, 2);
      char* end = nullptr;
      const long value = std::strtol(hex.c_str(), &end, 16);
      if (end == hex.c_str() + 2) {
        decoded += static_cast<char>(value);
        i += 3;
        continue;
      }
    }
    decoded += name[i];
  }
  return decoded;
}

// The block device that holds root's filesystem: st_dev itself, or, where the filesystem
// reports a device number of its own (btrfs), the block device named as its mount source.
bool BlockDeviceOf(const std::string& root, dev_t& device) {
  struct stat info {};
  if (stat(root.c_str(), &info) != 0) return false;
  device = info.st_dev;
  if (major(device) != 0) return true;
  if (const auto mount = FindMountOf(root)) {
    struct stat source {};
    if (!mount->Source.empty() && mount->Source.front() == '/' &&
        stat(mount->Source.c_str(), &source) == 0 && S_ISBLK(source.st_mode)) {
      device = source.st_rdev;
      return true;
    }
  }
  return false;
}

std::string LabelFromUdev(dev_t device) {
  const char* folder = "/dev/disk/by-label";
  std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(folder), closedir);
  if (!dir) return {};
  while (const dirent* entry = readdir(dir.get())) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat info {};
    const std::string link = std::string(folder) + "/" + name;
    if (stat(link.c_str(), &info) == 0 && S_ISBLK(info.st_mode) && info.st_rdev == device) {
      return DecodeUdevName(name);
    }
  }
  return {};
}

// The label libblkid reads from a block device or an image file. The path is opened here,
// without waiting (a FIFO named as a mount's source must not hang the drive list) and with
// this process's own rights, and only a block device or a regular file is probed.
std::string ProbeLabel(const std::string& path) {
  TFileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  struct stat info {};
  if (!fd.Valid() || ::fstat(fd.Get(), &info) != 0) return {};
  if (!S_ISBLK(info.st_mode) && !S_ISREG(info.st_mode)) return {};
  std::string label;
  if (blkid_probe probe = blkid_new_probe()) {
    const char* value = nullptr;
    if (blkid_probe_set_device(probe, fd.Get(), 0, 0) == 0 &&
        blkid_probe_enable_superblocks(probe, 1) == 0 &&
        blkid_probe_set_superblocks_flags(probe, BLKID_SUBLKS_LABEL) == 0 &&
        blkid_do_safeprobe(probe) == 0 &&
        blkid_probe_lookup_value(probe, "LABEL", &value, nullptr) == 0 && value != nullptr) {
      label = value;
    }
    blkid_free_probe(probe);
  }
  return label;
}

std::string LabelFromBlkid(dev_t device) {
  char* name = blkid_devno_to_devname(device);
  if (name == nullptr) return {};
  const std::string path = name;
  std::free(name);
  return ProbeLabel(path);
}

std::string ReadFirstLine(const std::string& path) {
  std::ifstream file(path);
  std::string line;
  std::getline(file, line);
  return line;
}

bool Exists(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0;
}

// Resolves a sysfs link to its path below sysRoot ("/sys/devices/pci.../usb1/.../sdb/sdb1").
std::string ResolvedSysPath(const std::string& path) {
  return RealPath(path);
}

// A folder of the device path named "usb1", "usb2"...: a USB host controller's root hub.
bool IsBelowUsb(const std::string& devicePath) {
  for (std::size_t at = devicePath.find("/usb"); at != std::string::npos;
       at = devicePath.find("/usb", at + 1)) {
    const std::size_t next = at + 4;
    if (next < devicePath.size() && devicePath[next] >= '0' && devicePath[next] <= '9') return true;
  }
  return false;
}

std::string Caption(const std::string& name, const std::string& root) {
  return name + " (" + root + ")";
}

}  // namespace

bool IsRemovableBlockDevice(std::uint64_t deviceNumber, const std::string& sysRoot) {
  const dev_t device = static_cast<dev_t>(deviceNumber);
  const std::string link =
      sysRoot + "/dev/block/" + std::to_string(major(device)) + ":" + std::to_string(minor(device));
  std::string path = ResolvedSysPath(link);
  if (path.empty()) return false;
  // A partition's own folder has a "partition" file and sits inside its disk's folder.
  if (Exists(path + "/partition")) path = path.substr(0, path.rfind('/'));
  if (ReadFirstLine(path + "/removable") == "1") return true;
  return IsBelowUsb(path);
}

std::string GetVolumeLabel(const std::string& root) {
  dev_t device = 0;
  if (BlockDeviceOf(root, device)) {
    std::string label = LabelFromUdev(device);
    if (label.empty()) label = LabelFromBlkid(device);
    return label;
  }
  // On no block device of its own: ntfs-3g, for one, mounts an image file directly (a FUSE
  // mount whose source is the image), and the label is in the image.
  if (const auto mount = FindMountOf(root);
      mount && !mount->Source.empty() && mount->Source.front() == '/') {
    return ProbeLabel(mount->Source);
  }
  return {};
}

bool IsRemovableDrive(const std::string& root) {
  dev_t device = 0;
  return BlockDeviceOf(root, device) && IsRemovableBlockDevice(static_cast<std::uint64_t>(device));
}

std::string GetDriveCaption(const std::string& root) {
  if (const std::string label = GetVolumeLabel(root); !label.empty()) return Caption(label, root);
  return Caption(IsRemovableDrive(root) ? "Removable Disk" : "Local Disk", root);
}

bool GetDiskSpace(const std::string& root, std::int64_t& freeBytes, std::int64_t& totalBytes) {
  struct statvfs info {};
  if (root.empty() || statvfs(root.c_str(), &info) != 0) {
    freeBytes = -1;
    totalBytes = -1;
    return false;
  }
  const auto unit = static_cast<std::uint64_t>(info.f_frsize != 0 ? info.f_frsize : info.f_bsize);
  freeBytes = static_cast<std::int64_t>(static_cast<std::uint64_t>(info.f_bavail) * unit);
  totalBytes = static_cast<std::int64_t>(static_cast<std::uint64_t>(info.f_blocks) * unit);
  return true;
}

}  // namespace brindle
