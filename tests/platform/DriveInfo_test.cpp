/*
 * Tests of drive information: free and total space, volume label, caption and removability, first
 * on the running system and then on filesystems the tests build. A caption is the label followed
 * by the mount point in parentheses, or "Local Disk" or "Removable Disk" with it when there is no
 * label. Mount tests need root and tools such as mkfs.ext4, mkntfs and ntfs-3g, and skip when any
 * of them is missing. TFakeSysfs builds a small sysfs tree in a temporary folder, so removability
 * can be checked for made-up device numbers without real hardware.
 */
#include "platform/DriveInfo.h"

#include <gtest/gtest.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/TempTree.h"
#include "support/TestEnvironment.h"
#include "support/VolumeNtfsImage.h"

namespace brindle {
namespace {

namespace fs = std::filesystem;

TEST(DriveInfo, DiskSpaceOfTheRootFolder) {
  std::int64_t freeBytes = 0;
  std::int64_t totalBytes = 0;
  ASSERT_TRUE(GetDiskSpace("/", freeBytes, totalBytes));
  EXPECT_GT(totalBytes, 0);
  EXPECT_GE(freeBytes, 0);
  EXPECT_LE(freeBytes, totalBytes);
}

// A failed lookup sets both outputs to -1 rather than leaving them untouched.
TEST(DriveInfo, DiskSpaceOfAMissingRootIsMinusOne) {
  std::int64_t freeBytes = 0;
  std::int64_t totalBytes = 0;
  EXPECT_FALSE(GetDiskSpace("/no/such/brindle/root", freeBytes, totalBytes));
  EXPECT_EQ(freeBytes, -1);
  EXPECT_EQ(totalBytes, -1);
  // An empty root fails as well.
  EXPECT_FALSE(GetDiskSpace("", freeBytes, totalBytes));
}

TEST(DriveInfo, CaptionOfTheRootFolderHasOneOfTheForms) {
  const std::string caption = GetDriveCaption("/");
  const std::string label = GetVolumeLabel("/");
  // The root's caption depends on the host, so the expected form follows its label and its
  // removability.
  if (!label.empty()) {
    EXPECT_EQ(caption, label + " (/)");
  } else {
    EXPECT_TRUE(caption == "Local Disk (/)" || caption == "Removable Disk (/)") << caption;
    EXPECT_EQ(caption == "Removable Disk (/)", IsRemovableDrive("/"));
  }
}

TEST(DriveInfo, CaptionOfAFolderOnNoDiskIsLocalDisk) {
  // /dev/shm is a tmpfs: no label, no disk behind it.
  if (!fs::is_directory("/dev/shm")) GTEST_SKIP() << "no /dev/shm here";
  EXPECT_EQ(GetDriveCaption("/dev/shm"), "Local Disk (/dev/shm)");
  EXPECT_FALSE(IsRemovableDrive("/dev/shm"));
}

TEST(DriveInfo, ALabelledFilesystemShowsItsLabel) {
  if (!test::CanMount()) GTEST_SKIP() << "cannot mount here (needs root)";
  test::TTempTree tree;
  const std::string image = tree.Path("labelled.img");
  const std::string mountPoint = tree.MakeDir("mnt");
  // A sparse 8 MiB image gets a label containing a space, to show the caption keeps it as it is.
  if (test::RunCommand("truncate -s 8M " + image + " && mkfs.ext4 -q -L 'Holiday Photos' " + image +
                       " >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "mkfs.ext4 is not available";
  }
  if (test::RunCommand("mount -o loop " + image + " " + mountPoint + " 2>/dev/null") != 0) {
    GTEST_SKIP() << "cannot mount a loop device here";
  }
  const std::string caption = GetDriveCaption(mountPoint);
  std::int64_t freeBytes = 0;
  std::int64_t totalBytes = 0;
  const bool space = GetDiskSpace(mountPoint, freeBytes, totalBytes);
  // Caption and space are read while the image is mounted, and the image is unmounted before any
  // check.
  test::RunCommand("umount " + mountPoint);
  EXPECT_EQ(caption, "Holiday Photos (" + mountPoint + ")");
  EXPECT_TRUE(space);
  // Filesystem overhead keeps the total below the 8 MiB image, yet above half of it.
  EXPECT_GT(totalBytes, 4 * 1024 * 1024);
  EXPECT_LT(totalBytes, 8 * 1024 * 1024);
}

// ntfs-3g mounts an image file as "fuse" with the image as its source, on no block device.
TEST(DriveInfo, AnNtfsImageMountedWithNtfs3gShowsItsLabel) {
  test::TVolumeNtfsImage volume;
  if (!volume.Ready()) GTEST_SKIP() << volume.SkipReason();
  EXPECT_EQ(GetVolumeLabel(volume.MountPoint()), "BrindleTest");
  EXPECT_EQ(GetDriveCaption(volume.MountPoint()), "BrindleTest (" + volume.MountPoint() + ")");
  EXPECT_TRUE(volume.Unmount());
}

// The same image through a loop device is a "fuseblk" mount of that device.
TEST(DriveInfo, AnNtfsLoopDeviceMountedWithNtfs3gShowsItsLabel) {
  if (!test::RunningAsRoot()) GTEST_SKIP() << "loop devices and FUSE mounts need root";
  if (!test::HasFuse()) GTEST_SKIP() << "/dev/fuse is missing or not usable";
  if (test::RunCommand("command -v mkntfs >/dev/null && command -v ntfs-3g >/dev/null") != 0) {
    GTEST_SKIP() << "mkntfs and ntfs-3g (Debian package ntfs-3g) are not installed";
  }
  test::TTempTree tree;
  const std::string image = tree.Path("ntfs.img");
  const std::string mountPoint = tree.MakeDir("mnt");
  ASSERT_EQ(
      test::RunCommand("truncate -s 16M " + image + " && mkntfs -F -Q -q -L 'Holiday Photos' " +
                       image + " >/dev/null 2>&1"),
      0);
  const std::string loopFile = tree.Path("loop");
  // --show prints the chosen loop device, which the shell writes to a file that is read back
  // below.
  if (test::RunCommand("losetup -f --show " + image + " > " + loopFile + " 2>/dev/null") != 0) {
    GTEST_SKIP() << "no loop device available here";
  }
  std::ifstream loopText(loopFile);
  std::string loop;
  std::getline(loopText, loop);
  ASSERT_FALSE(loop.empty());
  if (test::RunCommand("ntfs-3g " + loop + " " + mountPoint + " >/dev/null 2>&1") != 0) {
    // The loop device is detached before skipping, so it isn't left behind.
    test::RunCommand("losetup -d " + loop);
    GTEST_SKIP() << "ntfs-3g could not mount the loop device here";
  }
  const std::string label = GetVolumeLabel(mountPoint);
  const std::string caption = GetDriveCaption(mountPoint);
  // Unmount comes before detaching, since the device stays busy while it is mounted.
  test::RunCommand("umount " + mountPoint + " && losetup -d " + loop);
  EXPECT_EQ(label, "Holiday Photos");
  EXPECT_EQ(caption, "Holiday Photos (" + mountPoint + ")");
}

// The source of a FUSE mount is whatever its owner names: a FIFO there must not hang the
// caption, and a file holding no filesystem gives no label.
TEST(DriveInfo, AFuseSourceThatIsNoImageGivesNoLabelAndNeverBlocks) {
  test::TVolumeNtfsImage volume;
  if (!volume.Ready()) GTEST_SKIP() << volume.SkipReason();
  // ntfs-3g keeps the image open, so its name can be given to a FIFO and to a text file.
  test::TTempTree tree;
  const std::string image = volume.Image();
  const std::string kept = tree.Path("kept.img");
  // The image is moved aside rather than deleted, so it can be put back for a clean unmount.
  ASSERT_EQ(std::rename(image.c_str(), kept.c_str()), 0);
  tree.Fifo("fifo");
  // The image's path now leads to a FIFO. Opening that for reading waits for a writer, so the
  // label lookup must not block on it.
  ASSERT_EQ(::symlink(tree.Path("fifo").c_str(), image.c_str()), 0);
  EXPECT_EQ(GetVolumeLabel(volume.MountPoint()), "");
  EXPECT_EQ(GetDriveCaption(volume.MountPoint()), "Local Disk (" + volume.MountPoint() + ")");
  ::unlink(image.c_str());
  // Next the path leads to a plain text file, which holds no filesystem and so gives no label.
  tree.WriteFile("text", "no filesystem here");
  ASSERT_EQ(::symlink(tree.Path("text").c_str(), image.c_str()), 0);
  EXPECT_EQ(GetVolumeLabel(volume.MountPoint()), "");
  ::unlink(image.c_str());
  // Putting the image back lets volume.Unmount work on the mount as it was made.
  ASSERT_EQ(std::rename(kept.c_str(), image.c_str()), 0);
  EXPECT_TRUE(volume.Unmount());
}

// A sysfs of our own: a fixed disk, a removable card reader with a partition, and a USB
// disk that reports removable = 0 like USB hard disks and SSDs do.
class TFakeSysfs : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each disk gets one partition, named by major:minor pairs the way sysfs names its dev/block
    // links.
    AddDisk("devices/pci0000:00/0000:00:1f.2/ata1/host0/target0:0:0/0:0:0:0/block/sda", "8:0", "0",
            "8:1");
    AddDisk("devices/pci0000:00/0000:00:14.0/mmc_host/mmc0/mmc0:0001/block/mmcblk0", "179:0", "1",
            "179:1");
    // This disk's folder lies under a USB path, but its removable file says 0.
    AddDisk("devices/pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host6/target6:0:0/6:0:0:0/block/sdb",
            "8:16", "0", "8:17");
  }

  void AddDisk(const std::string& diskPath, const std::string& disk, const std::string& removable,
               const std::string& partition) {
    // Each disk folder holds a removable file, and its part1 subfolder holds a partition file.
    const std::string diskFolder = FTree.MakeDir("sys/" + diskPath);
    FTree.WriteFile("sys/" + diskPath + "/removable", removable + "\n");
    const std::string partFolder = FTree.MakeDir("sys/" + diskPath + "/part1");
    FTree.WriteFile("sys/" + diskPath + "/part1/partition", "1\n");
    fs::create_directories(FTree.Path("sys/dev/block"));
    // The dev/block links point at the device folders, as sysfs maps a major:minor pair to a
    // device.
    fs::create_symlink(diskFolder, FTree.Path("sys/dev/block/" + disk));
    fs::create_symlink(partFolder, FTree.Path("sys/dev/block/" + partition));
  }

  [[nodiscard]] bool Removable(unsigned major, unsigned minor) const {
    // makedev packs major and minor into one device number, which IsRemovableBlockDevice looks up
    // under the fake sys root.
    return IsRemovableBlockDevice(static_cast<std::uint64_t>(makedev(major, minor)),
                                  FTree.Path("sys"));
  }

  test::TTempTree FTree;
};

TEST_F(TFakeSysfs, RemovableComesFromTheDiskOfAPartition) {
  EXPECT_FALSE(Removable(8, 0));
  // A partition has no removable file of its own, so its answer follows its disk: 8:1 like sda,
  // and 179:1 like mmcblk0.
  EXPECT_FALSE(Removable(8, 1));
  EXPECT_TRUE(Removable(179, 0));
  EXPECT_TRUE(Removable(179, 1));
}

TEST_F(TFakeSysfs, UsbDisksAreRemovableEvenWhenTheyDoNotSaySo) {
  EXPECT_TRUE(Removable(8, 16));
  EXPECT_TRUE(Removable(8, 17));
}

TEST_F(TFakeSysfs, UnknownDeviceIsNotRemovable) {
  // 9:9 has no dev/block link, so nothing can be read and the answer is no.
  EXPECT_FALSE(Removable(9, 9));
}

}  // namespace
}  // namespace brindle
