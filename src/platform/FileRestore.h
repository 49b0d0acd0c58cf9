#pragma once
// The way back for a trashed or moved file: the file goes back to the exact path it had,
// never replacing anything that is there now. Each function checks first that the file is
// still the one the action left (device, inode, size, modification and change time as they
// were right after the action) and reports a taken place, a changed file or a failure in its
// result, with the system's text; nothing throws. Any thread; system calls go through Sys().

#include <cstdint>
#include <string>

#include "platform/FileOperations.h"

namespace brindle {

// Shared reasons, so that callers and tests can tell them apart.
inline constexpr const char* kPlaceTaken = "its place is taken";
inline constexpr const char* kChangedSinceAction = "changed or gone since the action";

// Renames trashed (a ".../files/NAME" of a trash) back to originalPath without replacing, then
// removes its ".../info/NAME.trashinfo". A trash always lies on the file's own filesystem.
[[nodiscard]] TActionOutcome RestoreFromTrashChecked(const TSeenFile& trashed,
                                                     const std::string& originalPath);

// Moves moved back to originalPath without replacing: a rename on one filesystem, else the
// verified copy of a move (FileOperations.h); NewPath says where it went.
[[nodiscard]] TActionOutcome MoveBackChecked(const TSeenFile& moved,
                                             const std::string& originalPath);

// Owner, group, mode and access time of path (not following a link); false when it cannot be
// read. What a hard link's undo gives the separate file again.
struct TFileOwnership {
  std::int64_t Owner = -1;
  std::int64_t Group = -1;
  std::int64_t Mode = 0;
  std::int64_t AccessNs = 0;
};
[[nodiscard]] bool QueryFileOwnership(const std::string& path, TFileOwnership& ownership);

}  // namespace brindle
