#include "platform/LinkedNames.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <set>
#include <utility>

#include "platform/DirectoryWalk.h"

namespace brindle {

std::vector<TInodeKey> FindFilesWithInodes(const std::string& path,
                                           const std::vector<std::uint64_t>& inodes, int& error) {
  std::vector<TInodeKey> found;
  const TWalkFolder top = TWalkFolder::OpenTop(path, error);
  if (!top.IsOpen() || inodes.empty()) return found;
  TFileIdentity topIdentity;
  if (!top.Identify(topIdentity, error)) return found;
  // Where the kernel cannot refuse links and mount points on the way itself, the device and
  // the folders seen keep the walk on its filesystem and end any loop.
  std::set<std::pair<std::uint64_t, std::uint64_t>> visited;
  TFolderEntryReader reader;
  // Folders still to read, as paths below the top: each is opened from the top without
  // following a link or crossing into another mount (see TWalkFolder::OpenBelow).
  std::vector<std::string> pending{""};
  while (!pending.empty()) {
    const std::string relative = std::move(pending.back());
    pending.pop_back();
    int openError = 0;
    const TWalkFolder folder = top.OpenBelow(relative, openError);
    TFileIdentity identity;
    if (!folder.IsOpen() || !folder.Identify(identity, openError) ||
        identity.Device != topIdentity.Device ||
        !visited.emplace(identity.Device, identity.Inode).second)
      continue;
    reader.Start(folder);
    TFolderEntry entry;
    while (reader.Next(entry)) {
      TEntryType type = entry.Type;
      if (type == TEntryType::etUnknown) {
        int typeError = 0;
        type = EntryTypeAt(folder, entry.Name, typeError);
      }
      if (type == TEntryType::etFolder) {
        pending.push_back(relative.empty() ? std::string(entry.Name) : relative + '/' + entry.Name);
        continue;
      }
      // The folder's inode number is a hint; the file's own answer decides.
      if (type != TEntryType::etRegular ||
          !std::binary_search(inodes.begin(), inodes.end(), entry.Inode))
        continue;
      struct stat info {};
      if (fstatat(folder.Descriptor(), entry.Name, &info, AT_SYMLINK_NOFOLLOW) != 0 ||
          !S_ISREG(info.st_mode))
        continue;
      found.push_back(
          {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)});
    }
  }
  std::sort(found.begin(), found.end());
  found.erase(std::unique(found.begin(), found.end()), found.end());
  return found;
}

}  // namespace brindle
