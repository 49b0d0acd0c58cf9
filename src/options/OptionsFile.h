#pragma once
// Where "options.dat" lives, reading it safely and replacing it without ever leaving a
// half-written file behind. Errors are EOptionsFileError naming the file and the system's
// error text. Thread-safe apart from the test seam below.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace brindle {

inline constexpr std::string_view kOptionsFileName = "options.dat";

// Folder of the running executable ("" when it cannot be found).
[[nodiscard]] std::string ExecutableFolder();

// The folder for the options file: the executable's folder when this process may write
// there, otherwise $XDG_CONFIG_HOME/brindle (default ~/.config/brindle), which is created
// (mode 0700) when missing; a failure to create it shows only when the file is written.
[[nodiscard]] std::string OptionsFolder();

// The same choice for a given executable folder.
[[nodiscard]] std::string OptionsFolderFor(const std::string& executableFolder);

// OptionsFolder() + "/options.dat".
[[nodiscard]] std::string DefaultOptionsPath();

// The whole content of the file at path. Never follows a symbolic link at path and never
// blocks: anything but a regular file is refused, and so is a file too large to be ours.
[[nodiscard]] std::vector<std::uint8_t> ReadOptionsFile(const std::string& path);

// Replaces the file at path by bytes: a new file in the same folder is written, flushed and
// renamed over path, then the folder is flushed. On any failure the temporary file is removed,
// whatever was at path stays as it was, and EOptionsFileError is thrown.
void ReplaceOptionsFile(const std::string& path, std::span<const std::uint8_t> bytes);

// Test seam: the system calls that can fail half-way through ReplaceOptionsFile. Tests swap
// an entry and restore it afterwards; not for use while another thread saves.
struct TOptionsFileSystemCalls {
  std::ptrdiff_t (*Write)(int fd, const void* data, std::size_t size);
  int (*Fsync)(int fd);
  int (*RenameAt)(int fromDirFd, const char* from, int toDirFd, const char* to);
};
[[nodiscard]] TOptionsFileSystemCalls& OptionsFileSystemCalls();

}  // namespace brindle
