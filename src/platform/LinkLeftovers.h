#pragma once
// The private names of the hard-link exchange and what a run that died leaves under them.
// Internal to the platform layer; every system call goes through Sys().

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brindle::fileops {

// ".brindle-link-<pid>-<n>-<copyName>", or ".brindle-link-<pid>-<n>" when that would be longer
// than limit bytes. n counts up within the process.
[[nodiscard]] std::string NextLinkTemporaryName(const std::string& copyName, std::size_t limit);

struct TLinkTemporary {
  pid_t Owner = 0;
  std::string CopyName;  // empty when the name did not fit
};

// The parts of one of our private link names; nullopt for any other name.
[[nodiscard]] std::optional<TLinkTemporary> ParseLinkTemporary(std::string_view name);

// 1 when the two open files hold the same size bytes, 0 when they differ (or either holds
// more or fewer), -errno when a read failed.
[[nodiscard]] int CompareContents(int firstFd, int secondFd, std::int64_t size);

// Looks once per run through the folder for private link names of processes that no longer
// run. Such a name is removed only when it is proven redundant: its inode still has another
// name (the dead run linked the kept file under it), or its bytes equal those of the regular
// file now under the copy's name (the dead run had exchanged them). Every other leftover, and
// every one whose copy's name did not fit, is kept; their paths (folder + "/" + name) are
// appended to kept. Best effort otherwise: a folder that cannot be listed is left alone.
void CleanLinkLeftovers(int folderFd, const std::string& folder, std::vector<std::string>& kept);

}  // namespace brindle::fileops
