#pragma once
// What the file-operation tests need beside a temporary tree (TempTree.h): a tiny tmpfs for
// "disk full", bind mounts, the inventory that proves no content was lost, and small looks at
// files and filesystems.

#include <map>
#include <string>
#include <vector>

#include "platform/FileOperations.h"

namespace brindle::test {

[[nodiscard]] std::string ReadFile(const std::string& path);
[[nodiscard]] bool PathExists(const std::string& path);  // without following a link
// True when both paths exist and lie on one filesystem (following links).
[[nodiscard]] bool SameDevice(const std::string& a, const std::string& b);
// The file as a search would have seen it now; a failed look fails the test.
[[nodiscard]] TSeenFile SeenOf(const std::string& path);
// Names of the entries of a folder, sorted; empty when it cannot be read.
[[nodiscard]] std::vector<std::string> ListFolder(const std::string& folder);

// Every regular file's content below the given folders, with how often it occurs.
using TContentInventory = std::map<std::string, int>;
[[nodiscard]] TContentInventory TakeInventory(const std::vector<std::string>& folders);
// Contents of before that no longer exist anywhere in after (empty when nothing was lost).
[[nodiscard]] std::vector<std::string> LostContents(const TContentInventory& before,
                                                    const TContentInventory& after);

// A tmpfs of the given size mounted on a fresh folder; Mounted() is false where mounting is
// not allowed (then the test skips).
class TTinyTmpfs {
 public:
  explicit TTinyTmpfs(const std::string& size);
  ~TTinyTmpfs();
  TTinyTmpfs(const TTinyTmpfs&) = delete;
  TTinyTmpfs& operator=(const TTinyTmpfs&) = delete;
  [[nodiscard]] bool Mounted() const { return FMounted; }
  [[nodiscard]] const std::string& Root() const { return FRoot; }
  // Remounts it read-only; false when that is refused.
  [[nodiscard]] bool MakeReadOnly();

 private:
  std::string FRoot;
  bool FMounted = false;
};

// A bind mount of folder on the existing folder mountPoint, undone when the object goes;
// Mounted() is false where mounting is not allowed. Declare it after the trees it uses, so
// that it goes first.
class TBindMount {
 public:
  TBindMount(const std::string& folder, const std::string& mountPoint);
  ~TBindMount();
  TBindMount(const TBindMount&) = delete;
  TBindMount& operator=(const TBindMount&) = delete;
  [[nodiscard]] bool Mounted() const { return FMounted; }

 private:
  std::string FMountPoint;
  bool FMounted = false;
};

}  // namespace brindle::test
