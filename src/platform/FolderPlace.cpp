#include "platform/FolderPlace.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/RealPath.h"

namespace brindle {
namespace {

// Symbolic links followed on the way to one folder before it counts as a loop (the kernel's
// own limit).
constexpr int kMaxLinkHops = 40;

bool StartsPath(std::string_view prefix, std::string_view path) {
  if (prefix == "/") return !path.empty() && path.front() == '/';
  return path.size() >= prefix.size() && path.compare(0, prefix.size(), prefix) == 0 &&
         (path.size() == prefix.size() || path[prefix.size()] == '/');
}

// An absolute path whose every part is a name: no empty part, no "." or "..", no trailing "/".
// Such a text names its folder's parent by dropping its last part.
bool IsPlainAbsolute(std::string_view path) {
  if (path.empty() || path.front() != '/') return false;
  if (path == "/") return true;
  std::size_t start = 1;
  for (;;) {
    const std::size_t end = path.find('/', start);
    const std::string_view part =
        path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (part.empty() || part == "." || part == "..") return false;
    if (end == std::string_view::npos) return true;
    start = end + 1;
  }
}

std::string JoinName(const std::string& folder, std::string_view name) {
  std::string joined;
  joined.reserve(folder.size() + 1 + name.size());
  joined = folder;
  if (joined != "/") joined += '/';
  joined += name;
  return joined;
}

// The place of canonical on mount: the mount's root field followed by the part of canonical
// below the mount point.
TFileSystemPlace PlaceOn(const TMountEntry& mount, std::string_view canonical) {
  TFileSystemPlace place;
  place.FileSystem = mount.DeviceNumber;
  const std::string& root = mount.FileSystemRoot.empty() ? std::string("/") : mount.FileSystemRoot;
  std::string_view below;
  if (StartsPath(mount.MountPoint, canonical) && mount.MountPoint != "/") {
    below = canonical.substr(mount.MountPoint.size());
  } else if (mount.MountPoint == "/") {
    below = canonical == "/" ? std::string_view() : canonical;
  }
  place.Path = root == "/" ? std::string(below.empty() ? "/" : below) : root + std::string(below);
  return place;
}

}  // namespace

bool IsPlaceWithin(const TFileSystemPlace& place, const TFileSystemPlace& folder) {
  return place.FileSystem == folder.FileSystem && StartsPath(folder.Path, place.Path);
}

std::string_view FolderOfPath(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

TFolderPlaces::TFolderPlaces() : FMounts(ReadMountTable()) {}

TFolderPlaces::TFolderPlaces(std::vector<TMountEntry> mounts)
    : FMounts(std::move(mounts)), FReadsMountTable(false) {}

TFolderPlaces::~TFolderPlaces() = default;

const TFileSystemPlace* TFolderPlaces::FolderPlace(std::string_view path, int& error) {
  const TEntry* entry = Resolve(path, 0);
  error = entry->Error;
  return entry->Error == 0 ? &entry->Place : nullptr;
}

const TFileSystemPlace* TFolderPlaces::FolderPlace(std::string_view path) {
  int error = 0;
  return FolderPlace(path, error);
}

std::string TFolderPlaces::CanonicalOf(std::string_view path) {
  const TEntry* entry = Find(path);
  return entry != nullptr && entry->Error == 0 ? entry->Canonical : "";
}

const TFolderPlaces::TEntry* TFolderPlaces::Find(std::string_view text) const {
  const std::uint32_t found = FIndex.Find(text);
  return found == TFolderTextIndex::kNone ? nullptr : &FEntries[found];
}

const TFolderPlaces::TEntry* TFolderPlaces::Remember(std::string_view text, TEntry entry) {
  FIndex.Insert(text, static_cast<std::uint32_t>(FEntries.size()));
  FEntries.push_back(std::move(entry));
  return &FEntries.back();
}

const TFolderPlaces::TEntry* TFolderPlaces::Resolve(std::string_view path, int depth) {
  if (const TEntry* found = Find(path)) return found;
  TEntry entry;
  if (depth > kMaxLinkHops) {
    entry.Error = ELOOP;
    return Remember(path, std::move(entry));
  }
  if (!IsPlainAbsolute(path)) {
    // Rare in a result (its paths are built from canonical roots): the system resolves the
    // text once, and the answer is remembered under both texts.
    const std::string canonical = RealPath(std::string(path));
    if (canonical.empty()) {
      entry.Error = errno != 0 ? errno : ENOENT;
      return Remember(path, std::move(entry));
    }
    entry = *Resolve(canonical, depth + 1);
    return Remember(path, std::move(entry));
  }
  return ResolveCanonical(path, depth);
}

// path is plain and absolute, not known yet, and its last part may still be a link or a mount
// point.
const TFolderPlaces::TEntry* TFolderPlaces::ResolveCanonical(std::string_view path, int depth) {
  const std::string text(path);
  TEntry entry;
  struct statx info {};
  if (::statx(AT_FDCWD, text.c_str(), AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_MNT_ID, &info) != 0) {
    entry.Error = errno;
    return Remember(path, std::move(entry));
  }
  if (S_ISLNK(info.stx_mode)) {
    const std::string target = RealPath(text);
    if (target.empty()) {
      entry.Error = errno != 0 ? errno : ENOENT;
    } else {
      entry = *Resolve(target, depth + 1);
    }
    return Remember(path, std::move(entry));
  }
  if (!S_ISDIR(info.stx_mode)) {
    entry.Error = ENOTDIR;
    return Remember(path, std::move(entry));
  }
  const bool hasMountId = (info.stx_mask & STATX_MNT_ID) != 0;
  if (path == "/") {
    entry.Canonical = "/";
  } else {
    // Its parent is plain too, and holds no link any more once resolved.
    const TEntry* parent = Resolve(FolderOfPath(path), depth);
    if (parent->Error != 0) {
      entry.Error = parent->Error;
      return Remember(path, std::move(entry));
    }
    const std::string_view name = path.substr(path.rfind('/') + 1);
    entry.Canonical = JoinName(parent->Canonical, name);
    if (hasMountId && parent->MountId != 0 && info.stx_mnt_id == parent->MountId) {
      // Same mount as its parent: the place goes on from the parent's.
      entry.MountId = parent->MountId;
      entry.Place.FileSystem = parent->Place.FileSystem;
      entry.Place.Path = JoinName(parent->Place.Path, name);
      return Remember(path, std::move(entry));
    }
  }
  const TMountEntry* mount =
      hasMountId ? MountWithId(info.stx_mnt_id) : MountHolding(entry.Canonical);
  if (mount == nullptr) {
    entry.Error = ENOENT;
    return Remember(path, std::move(entry));
  }
  entry.MountId = hasMountId ? info.stx_mnt_id : 0;
  entry.Place = PlaceOn(*mount, entry.Canonical);
  return Remember(path, std::move(entry));
}

const TMountEntry* TFolderPlaces::MountWithId(std::uint64_t mountId) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    for (const TMountEntry& mount : FMounts) {
      if (mount.MountId == mountId) return &mount;
    }
    // Mounted after the table was read: read it again, once.
    if (attempt > 0 || !FReadsMountTable) break;
    FMounts = ReadMountTable();
  }
  return nullptr;
}

const TMountEntry* TFolderPlaces::MountHolding(std::string_view canonical) const {
  // Later lines mount over earlier ones at the same place, so the last longest match wins.
  const TMountEntry* best = nullptr;
  for (const TMountEntry& mount : FMounts) {
    if (!StartsPath(mount.MountPoint, canonical)) continue;
    if (best == nullptr || mount.MountPoint.size() >= best->MountPoint.size()) best = &mount;
  }
  return best;
}

}  // namespace brindle
