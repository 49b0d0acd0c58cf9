/*
 * Creates a fresh filesystem of a chosen type in a sparse image file, loop-mounts it on a new
 * folder below /var/tmp, and takes it down again in the destructor. The constructor runs its steps
 * in order (root check, mkfs present, temporary folder, image and mkfs, mount). The first step
 * that fails stores a skip reason and returns, so FMounted stays false and tests check Ready()
 * before using Root(). Remount and FreeBytesAfterSync act on the mounted tree, while
 * AllExtentsShared asks FIEMAP about any file. The shell steps go through RunCommand, and only its
 * exit status decides success.
 */
#include "support/LoopFileSystem.h"

#include <fcntl.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "support/TestEnvironment.h"

namespace brindle::test {
namespace {

// "command -v" succeeds only when the shell can resolve the name; all output is discarded, so only
// exit status 0 counts.
bool HasProgram(const std::string& name) {
  return RunCommand("command -v " + name + " >/dev/null 2>&1") == 0;
}

// Any type other than btrfs or xfs falls through to ext4; each tool gets its own force flag (-f or
// -F) so that it formats a plain file without asking.
std::string MakeCommand(const std::string& type, const std::string& image) {
  if (type == "btrfs") return "mkfs.btrfs -q -f '" + image + "'";
  if (type == "xfs") return "mkfs.xfs -q -f '" + image + "'";
  return "mkfs.ext4 -q -F '" + image + "'";
}

// Falls back to e2fsprogs just as MakeCommand falls back to mkfs.ext4, so the skip message names
// the package of the program actually run.
const char* PackageOf(const std::string& type) {
  if (type == "btrfs") return "btrfs-progs";
  if (type == "xfs") return "xfsprogs";
  return "e2fsprogs";
}

}  // namespace

TLoopFileSystem::TLoopFileSystem(const std::string& type, int sizeMiB) : FType(type) {
  if (!RunningAsRoot()) {
    FSkipReason = "mounting a " + type + " image needs root";
    return;
  }
  const std::string mkfs = "mkfs." + type;
  // tmpfs needs no mkfs, so only the other types are checked for their program.
  if (type != "tmpfs" && !HasProgram(mkfs)) {
    FSkipReason = mkfs + " (Debian package " + PackageOf(type) + ") is not installed";
    return;
  }
  // mkdtemp overwrites the XXXXXX in place, so the pattern must be a writable array.
  char folder[] = "/var/tmp/brindle-loopfs-XXXXXX";
  if (mkdtemp(folder) == nullptr) {
    FSkipReason = "cannot make a temporary folder";
    return;
  }
  // FFolder is set only once the folder exists, so the destructor removes it even when a later
  // step fails.
  FFolder = folder;
  FImage = FFolder + "/volume.img";
  FMountPoint = FFolder + "/mnt";
  std::filesystem::create_directory(FMountPoint);
  std::string mount;
  // For tmpfs no image is made: sizeMiB becomes the size option, so 64 gives "size=64m", and
  // "brindle-test" is the source name the mount table shows.
  if (type == "tmpfs") {
    mount = "mount -t tmpfs -o size=" + std::to_string(sizeMiB) + "m brindle-test '" + FMountPoint +
            "'";
  } else {
    // truncate makes a sparse file of sizeMiB mebibytes (300 gives "300M"), and && runs mkfs only
    // when that worked; the redirection silences mkfs only.
    if (RunCommand("truncate -s " + std::to_string(sizeMiB) + "M '" + FImage + "' && " +
                   MakeCommand(type, FImage) + " >/dev/null 2>&1") != 0) {
      FSkipReason = mkfs + " failed";
      return;
    }
    // "-o loop" lets mount attach a free loop device to the image file.
    mount = "mount -o loop '" + FImage + "' '" + FMountPoint + "'";
  }
  if (RunCommand(mount + " >/dev/null 2>&1") != 0) {
    FSkipReason = "cannot mount the " + type + " image (no loop device here?)";
    return;
  }
  // The only place FMounted becomes true, so Ready() means every step succeeded.
  FMounted = true;
}

TLoopFileSystem::~TLoopFileSystem() {
  // A lazy unmount when the plain one finds it busy, so that no image stays mounted.
  if (FMounted) {
    RunCommand("umount '" + FMountPoint + "' 2>/dev/null || umount -l '" + FMountPoint +
               "' 2>/dev/null");
  }
  // The error_code overload reports failure instead of throwing, which a destructor must not do.
  if (!FFolder.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(FFolder, ignored);
  }
}

// Returns false without running anything when nothing is mounted; "remount" changes the flags of
// the existing mount in place.
bool TLoopFileSystem::Remount(bool readOnly) {
  return FMounted && RunCommand(std::string("mount -o remount,") + (readOnly ? "ro" : "rw") + " '" +
                                FMountPoint + "' 2>/dev/null") == 0;
}

std::int64_t TLoopFileSystem::FreeBytesAfterSync() const {
  // The mount point is opened only to get a descriptor on that filesystem for syncfs and fstatfs;
  // failure gives -1.
  const int fd = open(FMountPoint.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return -1;
  syncfs(fd);
  // btrfs frees the extents it no longer needs when the transaction commits: a second sync
  // makes sure the commit that frees them is the one waited for.
  syncfs(fd);
  struct statfs info {};
  const int result = fstatfs(fd, &info);
  close(fd);
  if (result != 0) return -1;
  // f_bavail counts the blocks free to unprivileged users; both factors are cast to 64 bits before
  // multiplying, so 1000 blocks of 4096 bytes give 4096000.
  return static_cast<std::int64_t>(info.f_bavail) * static_cast<std::int64_t>(info.f_bsize);
}

bool AllExtentsShared(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return false;
  constexpr unsigned kExtents = 256;
  // Room for the fiemap header plus 256 extent entries directly behind it, where the kernel writes
  // the extents it reports.
  std::vector<unsigned char> buffer(sizeof(fiemap) + kExtents * sizeof(fiemap_extent));
  auto* map = reinterpret_cast<fiemap*>(buffer.data());
  map->fm_start = 0;
  // Maps the whole file from offset 0; FIEMAP_FLAG_SYNC writes the file out first so that data not
  // yet placed has real extents.
  map->fm_length = ~0ULL;
  map->fm_flags = FIEMAP_FLAG_SYNC;
  map->fm_extent_count = kExtents;
  const bool mapped = ioctl(fd, FS_IOC_FIEMAP, map) == 0;
  close(fd);
  // A failed ioctl (a filesystem without FIEMAP) or a file with no extents, such as an empty one,
  // gives false.
  if (!mapped || map->fm_mapped_extents == 0) return false;
  auto* extents = reinterpret_cast<fiemap_extent*>(buffer.data() + sizeof(fiemap));
  // fm_mapped_extents never exceeds fm_extent_count, so the loop stays inside the buffer; one
  // extent without the shared flag gives false.
  for (unsigned i = 0; i < map->fm_mapped_extents; ++i) {
    if ((extents[i].fe_flags & FIEMAP_EXTENT_SHARED) == 0) return false;
  }
  return true;
}

}  // namespace brindle::test
