/*
 * Moves a file into the freedesktop.org trash of its own mount. FindTrashFor picks the trash by
 * mount point: the home trash when the home data folder is on the same mount, else
 * $topdir/.Trash/$uid under a sticky shared .Trash, else $topdir/.Trash-$uid. Each trash folder
 * must be a real folder owned by the effective user on that mount. TrashChecked resolves the
 * file's folder once, writes and flushes a numbered .trashinfo entry, checks the file again, and
 * renames it into files/ without replacing anything. On any failure after the entry exists, that
 * entry is removed again.
 */
#include "platform/Trash.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <vector>

#include "platform/FileOperations.h"
#include "platform/FileOpsSupport.h"
#include "platform/Mounts.h"
#include "platform/RealPath.h"
#include "platform/SysCalls.h"

namespace brindle {

using namespace fileops;

namespace {

constexpr std::string_view kInfoSuffix = ".trashinfo";

// "/a/b" gives "/a", "/a" gives "/", and a name without any slash gives ".".
std::string ParentOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// The mount that holds path, or its nearest existing ancestor (the data folder may not exist
// yet).
std::optional<TMountEntry> MountOfNearest(std::string path) {
  // Climbs one parent at a time until RealPath resolves something. For example, a missing
  // "/home/u/.local/share" is tried as "/home/u/.local", then "/home/u". It gives up at "/", "."
  // or an empty path.
  for (;;) {
    const std::string real = RealPath(path);
    if (!real.empty()) return FindMountOfCanonical(real);
    if (path == "/" || path == "." || path.empty()) return std::nullopt;
    path = ParentOf(path);
  }
}

// mkdir -p with mode for the components that are missing.
bool MakeFolders(const std::string& path, mode_t mode) {
  // The search starts at index 1 so that a leading "/" is never tried as an empty prefix: "/a/b"
  // tries "/a" and then "/a/b". EEXIST is accepted at each step, so only missing components are
  // created with mode.
  for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const std::string prefix = slash == std::string::npos ? path : path.substr(0, slash);
    if (Sys().MkdirAt(AT_FDCWD, prefix.c_str(), mode) != 0 && errno != EEXIST) return false;
    if (slash == std::string::npos) return true;
  }
}

// A folder of ours that a trash may use: a real folder (not a link), owned by us.
bool IsOwnFolder(const std::string& path) {
  struct stat info {};
  // AT_SYMLINK_NOFOLLOW makes a symbolic link to a folder fail S_ISDIR, so a link is never
  // accepted. The owner is compared with the effective uid.
  return Sys().FStatAt(AT_FDCWD, path.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
         S_ISDIR(info.st_mode) && info.st_uid == geteuid();
}

// Creates path with mode when missing and accepts it only as our own real folder.
bool EnsureOwnFolder(const std::string& path, mode_t mode) {
  // EEXIST lets an existing folder pass on to the ownership check instead of being refused.
  if (Sys().MkdirAt(AT_FDCWD, path.c_str(), mode) != 0 && errno != EEXIST) return false;
  return IsOwnFolder(path);
}

// True when folder exists and lies on the mount whose mount point is mountPoint: a rename
// from that mount into it cannot fail with EXDEV.
bool OnMount(const std::string& folder, const std::string& mountPoint) {
  // The folder is compared by mount point, not by device, matching the way FindTrashFor chooses
  // top.
  const std::string real = RealPath(folder);
  if (real.empty()) return false;
  const std::optional<TMountEntry> mount = FindMountOfCanonical(real);
  return mount && mount->MountPoint == mountPoint;
}

bool HasTrashFolders(const std::string& trash) {
  return EnsureOwnFolder(trash + "/files", 0700) && EnsureOwnFolder(trash + "/info", 0700);
}

// Local time without a zone, as year-month-dayThour:minute:second. localtime_r fills a struct of
// its own rather than the shared one that localtime uses.
std::string DeletionDateNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32] = {};
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
  return text;
}

// Only Reason is set; every other field keeps its default.
TActionOutcome NotDone(std::string reason) {
  TActionOutcome outcome;
  outcome.Reason = std::move(reason);
  return outcome;
}

}  // namespace

std::string HomeDataFolder() {
  const char* dataHome = std::getenv("XDG_DATA_HOME");
  // A relative XDG_DATA_HOME is ignored, as is a relative HOME. Without either, the passwd entry
  // of the effective uid is used. If the 16384-byte buffer is too small, the lookup fails and the
  // result is empty.
  if (dataHome != nullptr && dataHome[0] == '/') return dataHome;
  std::string home;
  if (const char* env = std::getenv("HOME"); env != nullptr && env[0] == '/') {
    home = env;
  } else {
    struct passwd entry {};
    struct passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
        found != nullptr && found->pw_dir != nullptr) {
      home = found->pw_dir;
    }
  }
  if (home.empty()) return {};
  // One trailing slash is dropped, so "/home/u/" gives "/home/u/.local/share" and HOME="/" gives
  // "/.local/share".
  if (home.back() == '/') home.pop_back();
  return home + "/.local/share";
}

bool FindTrashFor(const std::string& canonicalFolder, TTrashLocation& location,
                  std::string& reason) {
  // location is cleared first, so a false return leaves nothing from an earlier call.
  location = {};
  const std::optional<TMountEntry> mount = FindMountOfCanonical(canonicalFolder);
  if (!mount) {
    reason = "the mount that holds it cannot be found";
    return false;
  }
  const std::string& top = mount->MountPoint;
  const std::string dataHome = HomeDataFolder();
  // MountOfNearest is used because the data folder itself may not exist yet.
  const std::optional<TMountEntry> homeMount =
      dataHome.empty() ? std::nullopt : MountOfNearest(dataHome);
  // When the home data folder shares the mount, the home trash is the only choice. If it cannot be
  // used, no trash at the mount's top is tried.
  if (homeMount && homeMount->MountPoint == top) {
    const std::string trash = dataHome + "/Trash";
    // OnMount is checked again after creation, so the trash folder itself must resolve to the same
    // mount and the final rename cannot cross mounts.
    if (MakeFolders(dataHome, 0700) && EnsureOwnFolder(trash, 0700) && OnMount(trash, top) &&
        HasTrashFolders(trash)) {
      location.Folder = trash;
      location.IsHomeTrash = true;
      return true;
    }
    reason = "the home trash cannot be used";
    return false;
  }

  // base is empty for the root mount, so the paths become "/.Trash" rather than "//.Trash".
  const std::string base = top == "/" ? std::string() : top;
  const std::string uid = std::to_string(geteuid());
  // An administrator's shared .Trash counts only as a real folder with the sticky bit;
  // anything else there must be ignored, and our own .Trash-$uid used instead.
  struct stat shared {};
  const std::string sharedTrash = base + "/.Trash";
  // If the shared .Trash is not a sticky real folder, or its per-uid folder fails any check, the
  // code falls through to .Trash-$uid.
  if (Sys().FStatAt(AT_FDCWD, sharedTrash.c_str(), &shared, AT_SYMLINK_NOFOLLOW) == 0 &&
      S_ISDIR(shared.st_mode) && (shared.st_mode & S_ISVTX) != 0) {
    const std::string trash = sharedTrash + "/" + uid;
    if (EnsureOwnFolder(trash, 0700) && OnMount(trash, top) && HasTrashFolders(trash)) {
      location.Folder = trash;
      location.PathBase = top;
      return true;
    }
  }
  const std::string trash = base + "/.Trash-" + uid;
  if (EnsureOwnFolder(trash, 0700) && OnMount(trash, top) && HasTrashFolders(trash)) {
    location.Folder = trash;
    location.PathBase = top;
    return true;
  }
  reason = "no usable trash on its filesystem";
  return false;
}

std::string EncodeTrashPath(std::string_view path) {
  // Bytes are read as unsigned char so that bytes above 127 index kHex through their two nibbles:
  // a space becomes "%20" and byte 0xE9 becomes "%E9".
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  encoded.reserve(path.size());
  for (const char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    const bool plain = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                       (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' ||
                       byte == '~' || byte == '/';
    if (plain) {
      encoded += c;
    } else {
      encoded += '%';
      encoded += kHex[byte >> 4];
      encoded += kHex[byte & 0x0F];
    }
  }
  return encoded;
}

std::string TrashInfoText(std::string_view encodedPath, std::string_view deletionDate) {
  // Produces "[Trash Info]\nPath=<encoded>\nDeletionDate=<date>\n".
  std::string text = "[Trash Info]\nPath=";
  text.append(encodedPath);
  text += "\nDeletionDate=";
  text.append(deletionDate);
  text += '\n';
  return text;
}

namespace {

// The trash operation itself; TrashFileChecked guards it.
TActionOutcome TrashChecked(const TSeenFile& target, const TSeenFile* keep) {
  const TCheckOutcome check = CheckBeforeAction(target, keep);
  if (!check.Passed()) return NotDone(check.Reason);
  std::string folder;
  std::string name;
  if (!SplitPath(target.Path, folder, name)) return NotDone(Failure("not a file path", EINVAL));
  // Resolved once: the folder descriptor, the mount, the trash and the Path= value all follow
  // from this one answer, even if the folder is renamed while we work.
  const std::string realFolder = RealPath(folder);
  if (realFolder.empty()) return NotDone(Failure("cannot resolve its folder", errno));
  // The open descriptor pins the folder, so the later fstatat and rename act on this folder even
  // if its path is renamed meanwhile.
  const TFileDescriptor sourceFd = OpenFolder(realFolder, true);
  if (!sourceFd.Valid()) return NotDone(Failure("cannot open its folder", errno));

  TTrashLocation location;
  std::string reason;
  if (!FindTrashFor(realFolder, location, reason)) return NotDone("cannot trash: " + reason);
  const TFileDescriptor filesFd = OpenFolder(location.Folder + "/files", true);
  const TFileDescriptor infoFd = OpenFolder(location.Folder + "/info", true);
  if (!filesFd.Valid() || !infoFd.Valid()) return NotDone(Failure("cannot open the trash", errno));

  // The Path= value is made relative for a trash at a mount's top. With a prefix of "/mnt/d/",
  // "/mnt/d/x/f" becomes "x/f", and a folder outside that prefix is refused.
  std::string original = JoinPath(realFolder, name);
  if (!location.PathBase.empty()) {
    const std::string prefix = JoinPath(location.PathBase, "");
    if (original.compare(0, prefix.size(), prefix) != 0) {
      return NotDone("cannot trash: its folder is not below " + location.PathBase);
    }
    original.erase(0, prefix.size());
  }
  const std::string info = TrashInfoText(EncodeTrashPath(original), DeletionDateNow());

  const std::size_t filesLimit = NameLimit(filesFd.Get());
  const std::size_t infoFolderLimit = NameLimit(infoFd.Get());
  // Both the files entry and its info name (the entry plus ".trashinfo") must fit. With a limit of
  // 255 in both folders, infoLimit is 245 and so limit is 245.
  const std::size_t infoLimit =
      infoFolderLimit > kInfoSuffix.size() ? infoFolderLimit - kInfoSuffix.size() : 1;
  const std::size_t limit = filesLimit < infoLimit ? filesLimit : infoLimit;
  for (unsigned n = 0; n < kMaxNameAttempts; ++n) {
    const std::string entry = NumberedName(name, n, limit);
    struct stat existing {};
    // A name already taken in files/ moves on to the next number.
    if (Sys().FStatAt(filesFd.Get(), entry.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0) continue;
    const std::string infoName = entry + std::string(kInfoSuffix);
    // O_EXCL claims the info name atomically. EEXIST means another entry holds it, so the next
    // number is tried.
    TFileDescriptor infoFile(Sys().OpenAt(infoFd.Get(), infoName.c_str(),
                                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600));
    if (!infoFile.Valid()) {
      if (errno == EEXIST) continue;
      return NotDone(Failure("cannot write the trash entry", errno));
    }
    // The entry must be complete on disk before the file goes, so that it is never lost in
    // the trash without a record of where it came from.
    int error = WriteAll(infoFile.Get(), info.data(), info.size());
    // error keeps the first failure: from writing, then from fsync, then from closing.
    if (error == 0 && Sys().FSync(infoFile.Get()) != 0) error = errno;
    if (infoFile.Reset() != 0 && error == 0) error = errno;
    if (error != 0) {
      // Removing the entry on failure keeps the trash from holding a record for a file that is not
      // there.
      Sys().UnlinkAt(infoFd.Get(), infoName.c_str(), 0);
      return NotDone(Failure("cannot write the trash entry", error));
    }
    struct stat current {};
    // The file is checked through the pinned folder right before the rename, so a file replaced or
    // removed since the search is left alone.
    const bool present =
        Sys().FStatAt(sourceFd.Get(), name.c_str(), &current, AT_SYMLINK_NOFOLLOW) == 0;
    if (!present || !MatchesIdentity(current, target.Identity)) {
      Sys().UnlinkAt(infoFd.Get(), infoName.c_str(), 0);
      return NotDone(present ? "changed since the search" : "no longer there");
    }
    // The rename never replaces an entry that appeared in files/ meanwhile. EEXIST removes this
    // info file and retries with the next number, and any other error stops.
    error = RenameNoReplace(sourceFd.Get(), name.c_str(), filesFd.Get(), entry.c_str());
    if (error == 0) {
      TActionOutcome outcome;
      outcome.Done = true;
      outcome.NewPath = location.Folder + "/files/" + entry;
      return outcome;
    }
    Sys().UnlinkAt(infoFd.Get(), infoName.c_str(), 0);
    if (error != EEXIST) return NotDone(Failure("cannot move to the trash", error));
  }
  // Reached only when every one of the kMaxNameAttempts names was taken.
  return NotDone(Failure("cannot move to the trash", EEXIST));
}

}  // namespace

TActionOutcome TrashFileChecked(const TSeenFile& target, const TSeenFile* keep) {
  return Guarded([&] { return TrashChecked(target, keep); });
}

}  // namespace brindle
