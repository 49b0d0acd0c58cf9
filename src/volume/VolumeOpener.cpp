#include "volume/VolumeOpener.h"

#include <cerrno>

#include "common/DebugTrace.h"
#include "platform/DeviceFile.h"
#include "platform/DirectoryWalk.h"
#include "platform/Mounts.h"
#include "volume/MFTException.h"
#include "volume/NtfsVolumeDevice.h"
#include "volume/WalkVolumeDevice.h"

namespace brindle {
namespace {

constexpr std::uint64_t kNtfsRootRecord = 5;

}  // namespace

std::string FindNtfsSource(const std::string& root) {
  const std::optional<TMountEntry> mount = FindMountOf(root);
  if (!mount || mount->FileSystemRoot != "/" || CanonicalPath(root) != mount->MountPoint) {
    return {};
  }
  const std::string& type = mount->FileSystemType;
  const bool kernelNtfs = type == "ntfs" || type == "ntfs3";
  const bool fuse = type == "fuseblk" || type == "fuse" || type.rfind("fuse.", 0) == 0;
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
    std::unique_ptr<TNtfsVolumeDevice> ntfs = TNtfsVolumeDevice::Open(source, error, context);
    if (ntfs) return ntfs;
    if (error != ECANCELED) {
      DebugTrace("volume: %s: table of %s not readable (%s); walking the folders instead",
                 root.c_str(), source.c_str(), SystemErrorText(error).c_str());
    }
  }
  return walk;
}

}  // namespace brindle
