#pragma once
// What the machine running the tests allows: root rights, mounting, FUSE.

#include <string>

namespace brindle::test {

[[nodiscard]] bool RunningAsRoot();
// True when this process may mount filesystems (root with a working mount of a tmpfs).
[[nodiscard]] bool CanMount();
[[nodiscard]] bool HasFuse();
// Runs a shell command; returns its exit status (-1 when it could not run).
int RunCommand(const std::string& command);

}  // namespace brindle::test
