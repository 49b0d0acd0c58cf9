#pragma once
// TLoopFileSystem: a fresh filesystem of a chosen type (btrfs, xfs, ext4) made in a sparse image
// file and loop-mounted on a temporary folder, unmounted and removed again when the object goes.
// Needs root, a loop device and the type's mkfs (Debian packages btrfs-progs, xfsprogs,
// e2fsprogs); Ready() is false otherwise and SkipReason() says why. "tmpfs" mounts a tmpfs of
// that size instead. Also the measurements the link tests make on it.

#include <cstdint>
#include <string>

namespace brindle::test {

class TLoopFileSystem {
 public:
  TLoopFileSystem(const std::string& type, int sizeMiB);
  ~TLoopFileSystem();
  TLoopFileSystem(const TLoopFileSystem&) = delete;
  TLoopFileSystem& operator=(const TLoopFileSystem&) = delete;

  [[nodiscard]] bool Ready() const { return FMounted; }
  [[nodiscard]] const std::string& SkipReason() const { return FSkipReason; }
  [[nodiscard]] const std::string& Root() const { return FMountPoint; }
  [[nodiscard]] const std::string& Type() const { return FType; }
  // Remounts it read-only or read-write; false when refused.
  [[nodiscard]] bool Remount(bool readOnly);
  // Free bytes (statfs) once every change has reached the disk (syncfs).
  [[nodiscard]] std::int64_t FreeBytesAfterSync() const;

 private:
  std::string FType;
  std::string FFolder;
  std::string FImage;
  std::string FMountPoint;
  std::string FSkipReason;
  bool FMounted = false;
};

// True when every byte of the file lies in extents the filesystem reports as shared (FIEMAP).
[[nodiscard]] bool AllExtentsShared(const std::string& path);

}  // namespace brindle::test
