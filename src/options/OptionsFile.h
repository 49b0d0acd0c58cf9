#pragma once
// Where "options.dat" lives, reading it safely and replacing it without ever leaving a
// half-written file behind. Errors are EOptionsFileError naming the file and the system's
// error text. The file work itself is platform/SettingsFile.h, so its system calls share the
// one test seam (platform/SysCalls.h). Thread-safe.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace brindle {

inline constexpr std::string_view kOptionsFileName = "options.dat";

// The options file for a program in programFolder: programFolder/fileName when something of
// that name already exists there (a portable copy of the program brings its own settings);
// otherwise fileName in the user's settings folder, $XDG_CONFIG_HOME/brindle (default
// ~/.config/brindle). So a new file is never made beside a program installed in a system
// folder such as /usr/bin, whoever runs it. "" when no folder can be found (no home). Creates
// nothing.
[[nodiscard]] std::string OptionsPathFor(const std::string& programFolder,
                                         std::string_view fileName = kOptionsFileName);

// OptionsPathFor(the running program's folder).
[[nodiscard]] std::string DefaultOptionsPath();

// True when something has the name path, so that loading it is the right thing (a damaged or
// foreign file then gives its error instead of being replaced by the defaults unnoticed).
[[nodiscard]] bool OptionsFileExists(const std::string& path);

// The whole content of the file at path. Never follows a symbolic link at path and never
// blocks: anything but a regular file is refused, and so is a file too large to be ours.
[[nodiscard]] std::vector<std::uint8_t> ReadOptionsFile(const std::string& path);

// Replaces the file at path by bytes: missing folders of path are created (mode 0700), a new
// file in the same folder is written, flushed and renamed over path, then the folder is
// flushed. On any failure the temporary file is removed, whatever was at path stays as it was,
// and EOptionsFileError is thrown.
void ReplaceOptionsFile(const std::string& path, std::span<const std::uint8_t> bytes);

}  // namespace brindle
