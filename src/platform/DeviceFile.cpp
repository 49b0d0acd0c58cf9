/*
 * Opens a device or image strictly read-only and works out its size: fstat decides whether the
 * size comes from the BLKGETSIZE64 ioctl (block device) or st_size (regular file). DeviceFileSize
 * chains open, read size and close.
 */
#include "platform/DeviceFile.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace brindle {

bool IsDeviceOrImage(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && (S_ISBLK(info.st_mode) || S_ISREG(info.st_mode));
}

bool OpenDeviceFile(const std::string& path, int openFlags, TDeviceFile& file, int& error) {
  // Reset first, so a failed open leaves file closed with Size -1.
  file = TDeviceFile{};
  if ((openFlags & O_ACCMODE) != O_RDONLY) {
    error = EROFS;
    return false;
  }
  // Caller's other flags are dropped.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = errno;
    return false;
  }
  struct stat info {};
  if (fstat(fd, &info) != 0) {
    error = errno;
    close(fd);
    return false;
  }
  file.Descriptor = fd;
  file.IsBlockDevice = S_ISBLK(info.st_mode);
  if (file.IsBlockDevice) {
    // A block device's st_size is 0: the kernel says its size through an ioctl.
    std::uint64_t bytes = 0;
    if (ioctl(fd, BLKGETSIZE64, &bytes) == 0) {
      file.Size = static_cast<std::int64_t>(bytes);
    } else {
      file.SizeError = errno;
    }
  } else if (S_ISREG(info.st_mode)) {
    file.Size = info.st_size;
  } else {
    // The open still succeeds; only Size stays -1.
    file.SizeError = ENOTBLK;
  }
  error = 0;
  return true;
}

void CloseDeviceFile(TDeviceFile& file) {
  if (file.Descriptor >= 0) close(file.Descriptor);
  file = TDeviceFile{};
}

std::int64_t DeviceFileSize(const std::string& path, int& error) {
  TDeviceFile file;
  if (!OpenDeviceFile(path, O_RDONLY, file, error)) return -1;
  const std::int64_t size = file.Size;
  // On success error is 0 when Size is known, else the size failure's errno.
  error = file.SizeError;
  CloseDeviceFile(file);
  return size;
}

}  // namespace brindle
