#include "search/FolderSet.h"

#include <algorithm>
#include <cerrno>

#include "platform/SystemError.h"

namespace brindle {

bool TFolderSet::Add(const std::string& folder, TFolderPlaces& places, std::string& error) {
  int code = 0;
  const TFileSystemPlace* place = folder.empty() ? nullptr : places.FolderPlace(folder, code);
  if (place == nullptr) {
    error =
        folder + ": " + (code == ENOTDIR ? "not a folder" : SystemErrorText(code ? code : ENOENT));
    return false;
  }
  if (std::find(FPlaces.begin(), FPlaces.end(), *place) != FPlaces.end()) return true;
  FCanonical.push_back(places.CanonicalOf(folder));
  FPlaces.push_back(*place);
  return true;
}

bool TFolderSet::ContainsFolder(const TFileSystemPlace& folderPlace) const {
  return std::any_of(FPlaces.begin(), FPlaces.end(), [&](const TFileSystemPlace& folder) {
    return IsPlaceWithin(folderPlace, folder);
  });
}

void TFolderSet::FindLinkedNames(std::vector<std::uint64_t> inodes) {
  std::sort(inodes.begin(), inodes.end());
  inodes.erase(std::unique(inodes.begin(), inodes.end()), inodes.end());
  // A folder nested in another is walked on its own too: the outer walk may not reach it (a
  // mount in the way, or a bind mount that shows it elsewhere).
  for (const std::string& folder : FCanonical) {
    int error = 0;
    const std::vector<TInodeKey> found = FindFilesWithInodes(folder, inodes, error);
    FLinkedNames.insert(FLinkedNames.end(), found.begin(), found.end());
  }
  std::sort(FLinkedNames.begin(), FLinkedNames.end());
  FLinkedNames.erase(std::unique(FLinkedNames.begin(), FLinkedNames.end()), FLinkedNames.end());
}

bool TFolderSet::IsLinkedName(const TFileIdentity& identity) const {
  return !FLinkedNames.empty() && std::binary_search(FLinkedNames.begin(), FLinkedNames.end(),
                                                     TInodeKey{identity.Device, identity.Inode});
}

bool TFolderSet::ContainsFile(const std::string& path, const TFileIdentity& identity,
                              TFolderPlaces& places) const {
  if (FPlaces.empty()) return false;
  if (IsLinkedName(identity)) return true;
  const TFileSystemPlace* folder = places.FolderPlace(FolderOfPath(path));
  return folder != nullptr && ContainsFolder(*folder);
}

}  // namespace brindle
