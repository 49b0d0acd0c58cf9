#pragma once
// The freedesktop.org trash: where a file's trash is, and how its entry is written.
// TrashFileChecked (FileOperations.h) is the operation; this header adds what callers and
// tests may want to know about the trash itself. Stateless; any thread.

#include <cstdint>
#include <string>
#include <string_view>

namespace brindle {

// The trash folder that holds trashed files of one filesystem.
struct TTrashLocation {
  std::string Folder;    // ".../Trash", "$topdir/.Trash/$uid" or "$topdir/.Trash-$uid"
  std::string PathBase;  // Path= values are relative to this folder; "" = absolute paths
  bool IsHomeTrash = false;
};

// The home data folder: $XDG_DATA_HOME when set to an absolute path, else ~/.local/share.
[[nodiscard]] std::string HomeDataFolder();

// Finds, and creates where the rules allow, the trash (with folders "files" and "info") for
// files in canonicalFolder, a folder's real path. The trash is chosen by the mount that holds
// the folder, not by its device, so that the final rename never crosses mounts: the home trash
// when the home data folder lies on that same mount, else the trash at that mount's top
// ($topdir/.Trash/$uid or $topdir/.Trash-$uid), which also serves a bind mount. False with a
// reason when that mount has no usable trash.
[[nodiscard]] bool FindTrashFor(const std::string& canonicalFolder, TTrashLocation& location,
                                std::string& reason);

// A path's bytes as a .trashinfo Path= value: every byte except A-Z a-z 0-9 - . _ ~ and "/"
// as %XX (upper-case hex).
[[nodiscard]] std::string EncodeTrashPath(std::string_view path);

// The contents of a .trashinfo file.
[[nodiscard]] std::string TrashInfoText(std::string_view encodedPath,
                                        std::string_view deletionDate);

}  // namespace brindle
