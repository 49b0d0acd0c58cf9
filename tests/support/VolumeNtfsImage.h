#pragma once
// A small NTFS image made with mkntfs and mounted with ntfs-3g (in the foreground, so that it
// holds its lock on the image and its end can be waited for). Needs root, /dev/fuse, mkntfs and
// ntfs-3g; Ready() is false otherwise and SkipReason() says why.

#include <string>
#include <sys/types.h>

namespace brindle::test {

class TVolumeNtfsImage {
 public:
  // extraOptions are added to the ntfs-3g options ("allow_other").
  explicit TVolumeNtfsImage(const std::string& extraOptions = "");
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

}  // namespace brindle::test
