/*
 * Resolves user-named folders to filesystem places once and tests folders and files against those
 * places. RootsWithReferences uses the same test to add each reference folder that no search root
 * already covers.
 */
#include "search/FolderSet.h"

#include <algorithm>
#include <cerrno>

#include "platform/SystemError.h"

namespace brindle {

bool TFolderSet::Add(const std::string& folder, TFolderPlaces& places, std::string& error) {
  int code = 0;
  const TFileSystemPlace* place = folder.empty() ? nullptr : places.FolderPlace(folder, code);
  if (place == nullptr) {
    // A folder that resolves to nothing without an error code is reported as missing.
    error = folder + ": " +
            (code == ENOTDIR ? std::string("not a folder") : SystemErrorText(code ? code : ENOENT));
    return false;
  }
  // Duplicates are matched by place, not by path, so a link and its target count once; FCanonical
  // and FPlaces stay index-aligned.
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

bool TFolderSet::ContainsFile(const TFileProperties& file, TFolderPlaces& places) const {
  // An empty set holds nothing, so no folder is resolved at all.
  if (FPlaces.empty()) return false;
  const auto inside = [&](const std::string& path) {
    const TFileSystemPlace* folder = places.FolderPlace(FolderOfPath(path));
    return folder != nullptr && ContainsFolder(*folder);
  };
  return inside(file.FilePath) ||
         std::any_of(file.FileOtherPaths.begin(), file.FileOtherPaths.end(), inside);
}

// A folder inside another reference folder that is added is searched with that one.
std::vector<std::string> RootsWithReferences(const std::vector<std::string>& roots,
                                             const TFolderSet& references) {
  std::vector<std::string> all = roots;
  if (references.Empty()) return all;
  TFolderPlaces places;
  TFolderSet searched;
  std::string ignored;  // a root that cannot be searched is reported with the others
  // A root that fails to resolve adds no place and so covers no reference folder.
  for (const std::string& root : roots) (void)searched.Add(root, places, ignored);
  const auto& placed = references.Places();
  for (std::size_t i = 0; i < placed.size(); ++i) {
    if (searched.ContainsFolder(placed[i])) continue;
    // A reference folder nested in another reference folder that will itself be added is skipped,
    // since searching the outer one reaches it. With references /a and /a/b and root /c, only /a
    // is added.
    const bool inOther = std::any_of(placed.begin(), placed.end(), [&](const auto& other) {
      return other != placed[i] && !searched.ContainsFolder(other) &&
             IsPlaceWithin(placed[i], other);
    });
    if (!inOther) all.push_back(references.CanonicalFolders()[i]);
  }
  return all;
}

}  // namespace brindle
