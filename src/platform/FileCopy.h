#pragma once
// The cross-filesystem half of a move: copy, verify, publish without replacing, and only then
// remove the original. Internal to the platform layer (MoveFileChecked calls it on EXDEV).

#include <cstddef>
#include <string>

#include "platform/FileIdentity.h"
#include "platform/FileOperations.h"

namespace brindle::fileops {

struct TCrossDeviceMove {
  int SourceFolderFd;        // folder of the original, opened by the caller
  std::string SourceFolder;  // its path, for messages
  std::string SourceName;    // its name in that folder
  TFileIdentity Source;      // what the search saw
  int DestFolderFd;          // target folder, opened by the caller
  std::string DestFolder;    // its path, for NewPath
  unsigned FirstNumber;      // first "_N" candidate to try for the final name
  std::size_t NameLimit;     // longest name the target folder takes
  std::string DestName{};    // the name to give it there; empty: SourceName
};

// Copies into an unnamed file in the target folder (O_TMPFILE; where the filesystem has none, a
// hidden ".brindle-move-<pid>-<n>.tmp"), short writes and ENOSPC handled; compares the copy
// with the original byte for byte, copies mode, owner (when root) and times, flushes it, gives
// it a free name without replacing, flushes the folder, then removes the original with
// RemoveChecked. Any failure before publishing leaves no trace of the copy and keeps the
// original; a failure after it gives Done = false, NewPath set and "copied, original kept: ...".
[[nodiscard]] TActionOutcome MoveAcrossFileSystems(const TCrossDeviceMove& move);

}  // namespace brindle::fileops
