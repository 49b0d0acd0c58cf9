#pragma once
// Choice of the volume device for a root (see OpenVolume in UsnJournal.h).

#include <string>

#include "volume/VolumeDevice.h"

namespace brindle {

// The NTFS device when root is the mount point of an NTFS filesystem (ntfs, ntfs3, or ntfs-3g
// through FUSE) whose device or image can be read and shows the mount's root folder; otherwise
// the walk device. The device reports to context and stops when its token is signalled (a
// cancel while the NTFS table is read gives the walk device, which then ends at once). Raises
// EMFTException with the system's text when root cannot be opened as a folder. On an ntfs-3g
// mount the NTFS device also learns the facts of the files as that mount shows them.
[[nodiscard]] TVolumeHandle OpenVolumeDevice(const std::string& root,
                                             const TScanContext& context = {});

// The device or image holding the NTFS filesystem mounted at root, or "" when root is not the
// top of such a mount.
[[nodiscard]] std::string FindNtfsSource(const std::string& root);

}  // namespace brindle
