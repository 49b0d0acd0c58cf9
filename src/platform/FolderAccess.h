#pragma once
// Whether a folder can be searched or written into, asked before work starts, so that a
// mistyped root or target is reported with the system's reason instead of showing up later as
// an empty result or a batch of failures. Stateless, thread-safe, never throws.

#include <string>

namespace brindle {

// 0 when path (symbolic links followed) is a folder that this process can open and list;
// otherwise the errno value that says why: ENOTDIR when it exists but is not a folder, else
// the system's value from opening it (ENOENT, EACCES...). Empty path: ENOENT.
[[nodiscard]] int CheckOpenableFolder(const std::string& path);

// True when path (symbolic links followed) exists and is a folder.
[[nodiscard]] bool IsExistingFolder(const std::string& path);

}  // namespace brindle
