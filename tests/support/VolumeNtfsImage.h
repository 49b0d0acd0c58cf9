#pragma once
// A small NTFS image made with mkntfs and mounted with ntfs-3g (in the foreground, so that it
// holds its lock on the image and its end can be waited for). Needs root, /dev/fuse, mkntfs and
// ntfs-3g; Ready() is false otherwise and SkipReason() says why.

#include <sys/types.h>

#include <cstddef>
#include <string>

namespace brindle::test {

class TVolumeNtfsImage {
 public:
  // extraOptions are added to the ntfs-3g options ("allow_other"); the image has sizeMiB MiB.
  explicit TVolumeNtfsImage(const std::string& extraOptions = "", std::size_t sizeMiB = 64);
  ~TVolumeNtfsImage();
  TVolumeNtfsImage(const TVolumeNtfsImage&) = delete;
  TVolumeNtfsImage& operator=(const TVolumeNtfsImage&) = delete;

  [[nodiscard]] bool Ready() const { return FMounted; }
  [[nodiscard]] const std::string& SkipReason() const { return FSkipReason; }
  [[nodiscard]] const std::string& Image() const { return FImage; }
  [[nodiscard]] const std::string& MountPoint() const { return FMountPoint; }
  [[nodiscard]] const std::string& Folder() const { return FFolder; }
  // Unmounts and waits for ntfs-3g to finish writing the image; true when it ended cleanly.
  bool Unmount();

 private:
  std::string FFolder;
  std::string FImage;
  std::string FMountPoint;
  std::string FSkipReason;
  pid_t FDaemon = -1;
  bool FMounted = false;
};

// Makes an empty NTFS image of sizeMiB MiB at image with mkntfs (no mount, no root needed).
// Returns "" or why it could not.
[[nodiscard]] std::string MakeNtfsImage(const std::string& image, std::size_t sizeMiB);

}  // namespace brindle::test
