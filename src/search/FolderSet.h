#pragma once
// TFolderSet: folders the user named (the reference folders, the folder of an "in:" rule),
// resolved once on the filesystem, and the test whether a file of a result lies inside one.
//
// Inside means: the file's folder is on the filesystem of one of the set's folders and its
// path below that filesystem's top lies under that folder's (platform/FolderPlace.h). So every
// path that reaches a file answers alike: through a symbolic link, a bind mount of the folder
// or of a folder below it, a folder given twice, nested or with a trailing "/". A file the
// search also met under another name (TFileProperties::FileOtherPaths: a hard link, a second
// root) is inside when any of its names is. A filesystem mounted below a folder is another
// filesystem: its files are not inside.
//
// Filled on one thread; once filled, the const members may be called from any thread.

#include <string>
#include <vector>

#include "platform/FolderPlace.h"
#include "search/SearchTypes.h"

namespace brindle {

class TFolderSet {
 public:
  // Resolves folder now (symbolic links followed) and adds it; a folder whose place the set
  // already has is not added again. False, with error "FOLDER: reason" and nothing added,
  // when it does not exist, is not a folder or cannot be examined.
  [[nodiscard]] bool Add(const std::string& folder, TFolderPlaces& places, std::string& error);

  [[nodiscard]] bool Empty() const { return FPlaces.empty(); }
  // The canonical path and the place of each folder, in the order added.
  [[nodiscard]] const std::vector<std::string>& CanonicalFolders() const { return FCanonical; }
  [[nodiscard]] const std::vector<TFileSystemPlace>& Places() const { return FPlaces; }

  // True when the folder at folderPlace is one of the set's folders or lies below one.
  [[nodiscard]] bool ContainsFolder(const TFileSystemPlace& folderPlace) const;

  // The whole test for one file: the folder of its path or of one of its other paths is
  // inside (resolved through places, which answer once per folder). A folder that cannot be
  // resolved any more holds nothing inside.
  [[nodiscard]] bool ContainsFile(const TFileProperties& file, TFolderPlaces& places) const;

 private:
  std::vector<std::string> FCanonical;
  std::vector<TFileSystemPlace> FPlaces;
};

// The roots to search: the given ones, then each reference folder that none of them holds
// (canonical path), so that the copies of its files are found; its own files are only ever
// kept. A root that cannot be resolved holds nothing here; the search reports it.
[[nodiscard]] std::vector<std::string> RootsWithReferences(const std::vector<std::string>& roots,
                                                           const TFolderSet& references);

}  // namespace brindle
