#pragma once
// The canonical form of a path, the way the system resolves it.

#include <string>

namespace brindle {

// The absolute path with every symbolic link, "." and ".." resolved (realpath); "" when path
// is empty or cannot be resolved (errno then says why). Thread-safe.
[[nodiscard]] std::string RealPath(const std::string& path);

}  // namespace brindle
