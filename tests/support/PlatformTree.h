#pragma once
// Temporary trees for the file-operation tests: a folder that removes itself, files with
// chosen contents, a tiny tmpfs for "disk full", and the inventory that proves no content
// was lost.

#include <map>
#include <string>
#include <vector>

namespace brindle::test {

// A fresh folder below base ("/tmp", "/dev/shm"...), removed with everything in it, unless
// the running test has failed: then it stays for a look, and its path is printed.
class TPlatformTree {
 public:
  explicit TPlatformTree(const std::string& base = "/tmp");
  ~TPlatformTree();
  TPlatformTree(const TPlatformTree&) = delete;
  TPlatformTree& operator=(const TPlatformTree&) = delete;

  [[nodiscard]] const std::string& Root() const { return FRoot; }
  [[nodiscard]] std::string Path(const std::string& relative) const {
    return FRoot + "/" + relative;
  }
  // Creates the file (and its folders) with content; returns its path.
  std::string Write(const std::string& relative, const std::string& content) const;
  std::string MakeFolder(const std::string& relative) const;

 private:
  std::string FRoot;
};

[[nodiscard]] std::string ReadFile(const std::string& path);
[[nodiscard]] bool PathExists(const std::string& path);  // without following a link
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
