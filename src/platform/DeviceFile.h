#pragma once
// Read-only access to the block device or image file that holds a filesystem, for the volume
// devices that read a filesystem's own structures. Nothing here ever opens for writing.
// Stateless; any thread; nothing throws.

#include <cstdint>
#include <string>

namespace brindle {

// True when path (symbolic links followed) is a block device or a regular file: something a
// filesystem can live in.
[[nodiscard]] bool IsDeviceOrImage(const std::string& path);

// An open device or image.
struct TDeviceFile {
  int Descriptor = -1;
  bool IsBlockDevice = false;
  std::int64_t Size = -1;  // bytes; -1 when the system cannot say
  int SizeError = 0;       // why Size is -1
};

// Opens path read-only. openFlags are the flags a caller's library asked for (open(2) flags):
// any request to write fails with EROFS without opening anything. Returns false with error
// set (an errno value) on failure; on success the caller closes file with CloseDeviceFile.
[[nodiscard]] bool OpenDeviceFile(const std::string& path, int openFlags, TDeviceFile& file,
                                  int& error);
void CloseDeviceFile(TDeviceFile& file);

// The size in bytes of the device or image at path; -1 with error set (an errno value) when it
// cannot be opened or measured.
[[nodiscard]] std::int64_t DeviceFileSize(const std::string& path, int& error);

}  // namespace brindle
