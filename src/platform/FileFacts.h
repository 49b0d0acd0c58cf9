#pragma once
// The facts a compare worker reads about one file: size, times, identity, type and the
// hidden/system attribute bits. Thread-safe: compare workers call these at the same time.

#include <cstdint>
#include <string>

#include "common/DateTime.h"
#include "platform/FileAttributes.h"
#include "platform/FileIdentity.h"
#include "platform/FolderCache.h"

namespace brindle {

enum class TFileKind : std::uint8_t { fkRegular, fkDirectory, fkSymlink, fkOther };

// Attributes of a file whose attribute word cannot be read: every bit set.
inline constexpr std::int32_t kFileAttributesUnknown = -1;

struct TFileFacts {
  // The query failed; every other field then holds its "unknown" value.
  bool Failed = true;
  // The query failed because the path no longer names anything (ENOENT, ENOTDIR).
  bool Vanished = false;
  TFileKind Kind = TFileKind::fkOther;
  std::int64_t Size = -1;
  // UTC day counts; 0 when unknown (a filesystem without birth times gives Created 0).
  TDateTime Created = 0;
  TDateTime Modified = 0;
  TDateTime Accessed = 0;
  // Device, inode, size, mtime and ctime: what later checks compare against.
  TFileIdentity Identity;
  // kFileAttributeHidden / kFileAttributeSystem bits, or kFileAttributesUnknown (all bits).
  std::int32_t Attributes = kFileAttributesUnknown;
};

// Reads the facts of path without following a final symbolic link (a link reports its own
// facts with Kind fkSymlink). Attributes are read only for regular files and directories:
// from the NTFS attribute word (ntfs-3g "system.ntfs_attrib_be", ntfs3 "system.dos_attrib"),
// the FAT attribute ioctl on vfat, and otherwise hidden = the name begins with ".".
// With folders, the name is looked up in the folder the cache holds open (see TFolderCache).
[[nodiscard]] TFileFacts ReadFileFacts(const std::string& path, TFolderCache* folders = nullptr);

// The attribute bits of path alone (see ReadFileFacts); device is the file's st_dev, used to
// pick the method once per filesystem.
[[nodiscard]] std::int32_t ReadFileAttributes(const std::string& path, std::uint64_t device);

}  // namespace brindle
