/*
 * Answers what the test machine allows: root rights, mounting and FUSE, plus a shell runner used
 * by the other helpers. CanMount runs its probe once and caches the answer for the rest of the
 * process.
 */
#include "support/TestEnvironment.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sys/wait.h>

namespace brindle::test {

bool RunningAsRoot() { return geteuid() == 0; }

int RunCommand(const std::string& command) {
  const int status = std::system(command.c_str());
  // A shell that could not start, or a command ended by a signal, gives -1; otherwise the exit
  // code, so "exit 3" gives 3.
  if (status == -1 || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

bool CanMount() {
  // A function-local static is initialised once, even across threads; the probe mounts a 64 KiB
  // tmpfs, then unmounts it and removes its folder.
  static const bool allowed = [] {
    if (!RunningAsRoot()) return false;
    char dir[] = "/tmp/brindle-mountprobe-XXXXXX";
    if (mkdtemp(dir) == nullptr) return false;
    const std::string path = dir;
    const bool mounted =
        RunCommand("mount -t tmpfs -o size=64k brindle-probe " + path + " 2>/dev/null") == 0;
    if (mounted) RunCommand("umount " + path + " 2>/dev/null");
    rmdir(dir);
    return mounted;
  }();
  return allowed;
}

bool HasFuse() { return std::filesystem::exists("/dev/fuse") && access("/dev/fuse", R_OK | W_OK) == 0; }

}  // namespace brindle::test
