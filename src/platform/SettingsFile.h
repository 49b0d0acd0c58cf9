#pragma once
// Reading and replacing a small settings file without ever leaving a half-written one behind
// and without ever blocking on something that is not a regular file. Every system call goes
// through Sys() (SysCalls.h), so tests can fail any of them. Nothing here throws but
// std::bad_alloc; a failure is returned as what was being done and the errno value, which the
// caller turns into its own message. Any thread.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace brindle {

struct TSettingsFileFailure {
  std::string What;  // "cannot open", "is not a regular file"...
  int Error = 0;     // errno value; 0 when What says it all

  // What, followed by ": " and the system's text when there is an errno value.
  [[nodiscard]] std::string Text() const;
};

// True when something (of any kind, a dangling symbolic link too) has the name path.
[[nodiscard]] bool SettingsPathExists(const std::string& path);

// The whole content of the regular file at path, at most maxSize bytes. Refuses a symbolic
// link at path ("is a symbolic link, which is not followed"), anything that is not a regular
// file ("is not a regular file", checked on the open descriptor, opened without waiting for a
// FIFO's writer) and a larger file ("is too large"). A file that shrinks while it is read
// gives what was there.
[[nodiscard]] bool ReadSettingsFile(const std::string& path, std::size_t maxSize,
                                    std::vector<std::uint8_t>& bytes,
                                    TSettingsFileFailure& failure);

// Replaces the file at path by bytes: a new file in the same folder (a name starting with "."
// and the file's name) is written, flushed and renamed over path, then the folder is flushed.
// An existing regular file keeps its permission bits; a new one is made 0600. On any failure
// the temporary file is removed and whatever was at path stays as it was.
[[nodiscard]] bool ReplaceSettingsFile(const std::string& path, std::span<const std::uint8_t> bytes,
                                       TSettingsFileFailure& failure);

// Creates folder and its missing parents, each new one with mode 0700. True when folder is a
// folder at the end.
[[nodiscard]] bool CreateSettingsFolder(const std::string& folder, TSettingsFileFailure& failure);

}  // namespace brindle
