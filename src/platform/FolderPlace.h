#pragma once
// Where a folder lies, decided on the filesystem rather than on the text of a path: the
// filesystem that holds it, as the mount table names it, and its path below that filesystem's
// own top. Every path that reaches one folder gives one place, whether through a symbolic
// link, a bind mount of the folder or of a folder above it, or a second mount of a btrfs
// subvolume. The mount is found from the folder itself (statx's mount id, matched against the
// mount table), never from a file's st_dev, which on btrfs subvolumes and overlayfs is not the
// device the mount table shows.
//
// TFolderPlaces resolves folders and remembers each answer by the folder's text, and resolves
// a folder through its parent's answer: one statx per folder of a result, however many files
// it holds. It reads the mount table once when made (again only for a mount made since).
// Owned by one thread at a time; never throws but std::bad_alloc.

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "platform/FolderTextIndex.h"
#include "platform/Mounts.h"

namespace brindle {

struct TFileSystemPlace {
  std::uint64_t FileSystem = 0;  // makedev(major, minor) of the filesystem's mount table lines
  std::string Path;              // below the filesystem's top: "/" or "/a/b", no trailing "/"

  bool operator==(const TFileSystemPlace&) const = default;
};

// True when place is folder itself or lies below it: same filesystem, and place's path is
// folder's path or continues it after a "/".
[[nodiscard]] bool IsPlaceWithin(const TFileSystemPlace& place, const TFileSystemPlace& folder);

// The text of the folder that holds the file at path: everything before the last "/" ("/" for
// "/name", "." for a path without "/").
[[nodiscard]] std::string_view FolderOfPath(std::string_view path);

class TFolderPlaces {
 public:
  TFolderPlaces();
  // With a mount table of the caller's (tests): lines it lacks are not read from the system.
  explicit TFolderPlaces(std::vector<TMountEntry> mounts);
  ~TFolderPlaces();
  TFolderPlaces(const TFolderPlaces&) = delete;
  TFolderPlaces& operator=(const TFolderPlaces&) = delete;

  // The place of the folder at path (absolute or relative to the working folder; symbolic
  // links followed, "." and ".." and repeated or trailing "/" allowed). nullptr when it does
  // not exist, is not a folder or cannot be examined (errno-like code in error, ENOTDIR for
  // something that is no folder), or when no line of the mount table holds it. The pointer
  // stays valid as long as this object.
  [[nodiscard]] const TFileSystemPlace* FolderPlace(std::string_view path, int& error);
  [[nodiscard]] const TFileSystemPlace* FolderPlace(std::string_view path);

  // The canonical path of a folder FolderPlace has resolved ("" for any other).
  [[nodiscard]] std::string CanonicalOf(std::string_view path);

 private:
  struct TEntry {
    int Error = 0;  // 0: resolved
    std::string Canonical;
    std::uint64_t MountId = 0;  // 0 where the kernel does not tell it
    TFileSystemPlace Place;
  };

  const TEntry* Resolve(std::string_view path, int depth);
  const TEntry* ResolveCanonical(std::string_view canonical, int depth);
  const TMountEntry* MountWithId(std::uint64_t mountId);
  const TMountEntry* MountHolding(std::string_view canonical) const;
  const TEntry* Find(std::string_view text) const;
  const TEntry* Remember(std::string_view text, TEntry entry);

  std::vector<TMountEntry> FMounts;
  bool FReadsMountTable = true;
  // The answers, each under every text that asked for it; a deque keeps them where they are.
  std::deque<TEntry> FEntries;
  TFolderTextIndex FIndex;
};

}  // namespace brindle
