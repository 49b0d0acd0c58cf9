/*
 * Builds an NTFS image with mkntfs and mounts it through ntfs-3g, which runs in a forked child.
 * The child is kept in the foreground with no_detach, so the object owns the pid of the FUSE
 * daemon. The constructor polls until the mount shows up or the child exits. Unmount and the
 * destructor reap the child so that no process or mount outlives the object.
 */
#include "support/VolumeNtfsImage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "support/TestEnvironment.h"

namespace brindle::test {
namespace {

bool HasProgram(const char* name) {
  return RunCommand(std::string("command -v ") + name + " >/dev/null 2>&1") == 0;
}

}  // namespace

std::string MakeNtfsImage(const std::string& image, std::size_t sizeMiB) {
  // Returns "" on success and a reason otherwise, so callers can use the result as a skip reason.
  if (!HasProgram("mkntfs")) return "mkntfs (Debian package ntfs-3g) is not installed";
  // A sparse file of sizeMiB mebibytes, then a forced, quick, quiet format with the label
  // BrindleTest.
  if (RunCommand("truncate -s " + std::to_string(sizeMiB) + "M '" + image +
                 "' && mkntfs -F -Q -q -L BrindleTest '" + image + "' >/dev/null 2>&1") != 0) {
    return "mkntfs failed";
  }
  return "";
}

TVolumeNtfsImage::TVolumeNtfsImage(const std::string& extraOptions, std::size_t sizeMiB) {
  if (!RunningAsRoot()) {
    FSkipReason = "mounting an NTFS image with ntfs-3g needs root";
    return;
  }
  if (!HasFuse()) {
    FSkipReason = "/dev/fuse is missing or not usable";
    return;
  }
  if (!HasProgram("mkntfs") || !HasProgram("ntfs-3g")) {
    FSkipReason = "mkntfs and ntfs-3g (Debian package ntfs-3g) are not installed";
    return;
  }
  char folder[] = "/tmp/brindle-ntfs-XXXXXX";
  if (mkdtemp(folder) == nullptr) {
    FSkipReason = "cannot make a temporary folder";
    return;
  }
  FFolder = folder;
  FImage = FFolder + "/volume.img";
  FMountPoint = FFolder + "/mnt";
  std::filesystem::create_directory(FMountPoint);
  FSkipReason = MakeNtfsImage(FImage, sizeMiB);
  if (!FSkipReason.empty()) return;
  // no_detach keeps ntfs-3g in the foreground, so the forked pid stays the daemon; extra options
  // follow after a comma.
  const std::string options = extraOptions.empty() ? "no_detach" : "no_detach," + extraOptions;
  FDaemon = fork();
  // In the child, stdout and stderr go to /dev/null before exec; 127 is the exit code when exec
  // fails. A failed fork leaves FDaemon at -1, and the wait loop below is skipped.
  if (FDaemon == 0) {
    const int quiet = open("/dev/null", O_WRONLY);
    if (quiet >= 0) {
      dup2(quiet, 1);
      dup2(quiet, 2);
    }
    execlp("ntfs-3g", "ntfs-3g", "-o", options.c_str(), FImage.c_str(), FMountPoint.c_str(),
           static_cast<char*>(nullptr));
    _exit(127);
  }
  // Mounted once the mount point shows the volume's root folder (record 5).
  for (int i = 0; i < 200 && FDaemon > 0; ++i) {
    // Up to 200 tries 25 ms apart, about 5 seconds in all.
    struct stat info {};
    if (stat(FMountPoint.c_str(), &info) == 0 && info.st_ino == 5) {
      FMounted = true;
      return;
    }
    int status = 0;
    // WNOHANG reaps a child that already exited, so a refused mount stops the wait at once.
    if (waitpid(FDaemon, &status, WNOHANG) == FDaemon) {
      FDaemon = -1;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  // Reached on timeout, on an early exit of the daemon, or when fork failed.
  FSkipReason = "ntfs-3g could not mount the image (FUSE not allowed here?)";
}

bool TVolumeNtfsImage::Unmount() {
  if (!FMounted) return false;
  // FMounted is cleared first, so a second call, as from the destructor, returns false and does
  // nothing.
  FMounted = false;
  const bool unmounted = RunCommand("umount '" + FMountPoint + "'") == 0;
  int status = 0;
  // The blocking wait reaps ntfs-3g, which exits once its mount is gone; success needs both a
  // clean umount and an exit status of 0.
  if (FDaemon > 0 && waitpid(FDaemon, &status, 0) == FDaemon) FDaemon = -1;
  return unmounted && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TVolumeNtfsImage::~TVolumeNtfsImage() {
  Unmount();
  // A daemon that was never reaped (after a timeout, say) gets SIGTERM and is then waited for, so
  // no zombie is left.
  if (FDaemon > 0) {
    kill(FDaemon, SIGTERM);
    waitpid(FDaemon, nullptr, 0);
  }
  if (!FFolder.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(FFolder, ignored);
  }
}

}  // namespace brindle::test
