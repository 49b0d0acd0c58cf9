#pragma once
// TFolderCache: folders kept open so that a run of lookups of paths below them walks fewer
// components. Two are kept: the folder of the last path asked about (a search lists each
// extension's files folder by folder, so most queries of a compare worker land in the folder
// of the one before), and the anchor, the deepest folder that holds every path asked about so
// far (in practice the root of the search), from which other paths are looked up.
//
// A descriptor names a folder as it was when it was opened: a folder renamed or replaced
// meanwhile is still the one asked about. So a cache lives for one short run of lookups (one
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

  // A descriptor to look path up from, and in rest the part of path to look up from it (a
  // view into path): the folder of the last path when path is in it, else the anchor when
  // path is below it, else AT_FDCWD with all of path. Opens nothing but the anchor.
  [[nodiscard]] int PlaceOf(const std::string& path, const char*& rest);

 private:
  // Narrows the anchor to the folder that holds both it and folder.
  void Widen(std::string_view folder);
  // The anchor's descriptor, opened on first use; -1 when there is none.
  int Anchor();

  std::string FFolder;
  int FDescriptor = -1;
  std::string FAnchor;  // "/" or "": no folder worth keeping holds every path seen
  bool FAnchorSeen = false;
  int FAnchorDescriptor = -1;
  bool FAnchorTried = false;
};

}  // namespace brindle
