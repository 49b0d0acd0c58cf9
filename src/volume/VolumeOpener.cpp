#include "volume/VolumeOpener.h"

#include <cerrno>
#include <optional>

#include "common/DebugTrace.h"
#include "platform/DeviceFile.h"
#include "platform/DirectoryWalk.h"
#include "platform/FileFacts.h"
#include "platform/Mounts.h"
#include "volume/MFTException.h"
#include "volume/NtfsVolumeDevice.h"
#include "volume/WalkVolumeDevice.h"

namespace brindle {
namespace {

constexpr std::uint64_t kNtfsRootRecord = 5;

bool IsFuse(const std::string& type) {
  return type == "fuseblk" || type == "fuse" || type.rfind("fuse.", 0) == 0;
}

// How the files look through an ntfs-3g mount: the mount's device, and whether it reports
// creation times (a FUSE mount gives them only when its server answers statx). Only ntfs-3g's
// way of showing records is known well enough to stand in for a query; the kernel's drivers
// get no view, and neither does a mount whose top cannot be read.
std::optional<TNtfsMountView> MountView(const std::string& root) {
  const std::optional<TMountEntry> mount = FindMountOf(root);
  if (!mount || !IsFuse(mount->FileSystemType)) return std::nullopt;
  const TFileFacts top = ReadFileFacts(mount->MountPoint);
  if (top.Failed || top.Kind != TFileKind::fkDirectory || top.Identity.Inode != kNtfsRootRecord) {
    return std::nullopt;
  }
  return TNtfsMountView{top.Identity.Device, top.Created != 0};
}

}  // namespace

std::string FindNtfsSource(const std::string& root) {
  const std::optional<TMountEntry> mount = FindMountOf(root);
  if (!mount || mount->FileSystemRoot != "/" || CanonicalPath(root) != mount->MountPoint) {
    return {};
  }
  const std::string& type = mount->FileSystemType;
  const bool kernelNtfs = type == "ntfs" || type == "ntfs3";
  const bool fuse = IsFuse(type);
  if ((!kernelNtfs && !fuse) || !IsDeviceOrImage(mount->Source)) return {};
  // A FUSE source is whatever the filesystem chose to report: accept it only when it really
  // holds NTFS and the mount shows that filesystem's root folder (record 5 is its inode there).
  if (fuse && ProbeFileSystemType(mount->Source) != "ntfs") return {};
  TFileIdentity top;
  if (!IdentifyPath(mount->MountPoint, top) || top.Inode != kNtfsRootRecord) return {};
  return mount->Source;
}

TVolumeHandle OpenVolumeDevice(const std::string& root, const TScanContext& context) {
  // The walk device is opened first: it is the one that says whether root exists at all, and
  // it is the fallback whenever the table cannot be read (a user who may not read the disk).
  std::unique_ptr<TWalkVolumeDevice> walk = OpenWalkVolumeDevice(root, context);
  const std::string source = FindNtfsSource(root);
  if (!source.empty() && !context.Cancelled()) {
    int error = 0;
    const std::optional<TNtfsMountView> view = MountView(root);
    std::unique_ptr<TNtfsVolumeDevice> ntfs =
        TNtfsVolumeDevice::Open(source, error, context, view ? &*view : nullptr);
    if (ntfs) return ntfs;
    if (error != ECANCELED) {
      DebugTrace("volume: %s: table of %s not readable (%s); walking the folders instead",
                 root.c_str(), source.c_str(), SystemErrorText(error).c_str());
    }
  }
  return walk;
}

}  // namespace brindle
