/*
 * Finds the program folder through the /proc/self/exe link and the home folder through $HOME or
 * the password database, and builds the settings folder on HomeFolder.
 */
#include "platform/ProgramFolder.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace brindle {

std::string ProgramFolder() {
  std::vector<char> buffer(4096);
  const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
  // readlink writes no terminating NUL, and a result that fills the buffer may be cut off, so it
  // is refused.
  if (length <= 0 || static_cast<std::size_t>(length) >= buffer.size()) return {};
  const std::string path(buffer.data(), static_cast<std::size_t>(length));
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  // "/usr/bin/app" gives "/usr/bin"; "/app" gives "/".
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string HomeFolder() {
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') return home;
  std::vector<char> buffer(16384);
  for (int attempt = 0; attempt < 8; ++attempt) {
    passwd entry{};
    passwd* found = nullptr;
    const int error = getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found);
    if (error == ERANGE) {
      // Starts at 16 KiB and doubles on each ERANGE, for at most eight tries.
      buffer.resize(buffer.size() * 2);
      continue;
    }
    if (error == 0 && found != nullptr && found->pw_dir != nullptr && found->pw_dir[0] == '/') {
      return found->pw_dir;
    }
    break;
  }
  return {};
}

std::string UserConfigFolder() {
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && xdg[0] == '/') return xdg;
  const std::string home = HomeFolder();
  if (home.empty()) return {};
  // A home of "/" gives "/.config", not "//.config".
  return (home == "/" ? "" : home) + "/.config";
}

}  // namespace brindle
