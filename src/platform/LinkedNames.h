#pragma once
// Other names of files: which of a set of inodes also have a name below a folder. A result
// lists a file once, under the first path the search met; another name of it (a hard link)
// may lie elsewhere, and this finds it without a second search.
//
// Stateless; may run on any thread. Never throws but std::bad_alloc.

#include <compare>
#include <cstdint>
#include <string>
#include <vector>

namespace brindle {

// A file's device and inode, as stat reports them.
struct TInodeKey {
  std::uint64_t Device = 0;
  std::uint64_t Inode = 0;
  auto operator<=>(const TInodeKey&) const = default;
};

// Walks the folder at path the way a search does (its own filesystem only, no symbolic link
// followed, a folder that cannot be read passed over) and returns, sorted and each once, the
// device and inode of every regular file below it whose inode number is in inodes (sorted
// ascending). Only those files are asked for their device, so the walk costs little more than
// reading the folders. error is 0, or the errno value when path itself cannot be opened.
[[nodiscard]] std::vector<TInodeKey> FindFilesWithInodes(const std::string& path,
                                                         const std::vector<std::uint64_t>& inodes,
                                                         int& error);

}  // namespace brindle
