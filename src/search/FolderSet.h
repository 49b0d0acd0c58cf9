#pragma once
// TFolderSet: folders the user named (the reference folders, the folder of an "in:" rule),
// resolved once on the filesystem, and the test whether a file of a result lies inside one.
//
// Inside means: the file's folder is on the filesystem of one of the set's folders and its
// path below that filesystem's top lies under that folder's (platform/FolderPlace.h). So every
// path that reaches a file answers alike: through a symbolic link, a bind mount of the folder
// or of a folder below it, a folder given twice, nested or with a trailing "/". Once
// FindLinkedNames has looked, a file whose inode has another name inside (a hard link, which a
// result lists under one name only) counts as inside too. A filesystem mounted below a folder
// is another filesystem: its files are not inside.
//
// Filled on one thread; once filled, the const members may be called from any thread.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/FileIdentity.h"
#include "platform/FolderPlace.h"
#include "platform/LinkedNames.h"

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

  // Looks below each folder for names of the given inode numbers (the inodes of a result's
  // files); after that IsLinkedName knows each regular file found, by device and inode.
  void FindLinkedNames(std::vector<std::uint64_t> inodes);
  [[nodiscard]] bool IsLinkedName(const TFileIdentity& identity) const;

  // The whole test for one file: its folder is inside (resolved through places, which answer
  // once per folder), or it is a linked name. A file whose folder cannot be resolved any more
  // is not inside.
  [[nodiscard]] bool ContainsFile(const std::string& path, const TFileIdentity& identity,
                                  TFolderPlaces& places) const;

 private:
  std::vector<std::string> FCanonical;
  std::vector<TFileSystemPlace> FPlaces;
  std::vector<TInodeKey> FLinkedNames;  // sorted
};

}  // namespace brindle
