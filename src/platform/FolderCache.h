#pragma once
// TFolderCache: the folder of the last path asked about, kept open, so that a run of paths in
// one folder costs one lookup of the folder and then a lookup of one name per path instead of
// a walk of every component. A search lists each extension's files folder by folder, so most
// queries of a compare worker land in the folder of the one before.
//
// The descriptor names the folder as it was when it was opened: a folder renamed or replaced
// meanwhile is still the one asked about. So a cache lives for one short run of queries (one
// worker's reading of its list), and whatever it finds is checked again before any action, as
// every fact the search records is. One thread; not thread-safe.

#include <string>
#include <string_view>

namespace brindle {

class TFolderCache {
 public:
  TFolderCache() = default;
  ~TFolderCache();
  TFolderCache(const TFolderCache&) = delete;
  TFolderCache& operator=(const TFolderCache&) = delete;

  // A descriptor of the folder that holds path's last component (AT_FDCWD for a path without
  // "/"), and in name that component, a view into path. -1 when the folder cannot be opened:
  // the caller then asks by the full path, and learns the system's reason from that.
  [[nodiscard]] int FolderOf(const std::string& path, const char*& name);

 private:
  std::string FFolder;
  int FDescriptor = -1;
};

}  // namespace brindle
