#pragma once
// TTempTree: a temporary folder tree for tests, removed again when the object goes, unless
// the running test has failed: then it stays for a look and its path is printed. Paths given
// to its methods are relative to the root; every method returns the full path and fails the
// current test (ADD_FAILURE) when the system refuses.

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

namespace brindle::test {

class TTempTree {
 public:
  // A fresh folder below base ("/dev/shm" for a second filesystem, say); "" means $TMPDIR,
  // else /tmp.
  explicit TTempTree(const std::string& base = "");
  ~TTempTree();
  TTempTree(const TTempTree&) = delete;
  TTempTree& operator=(const TTempTree&) = delete;

  [[nodiscard]] const std::string& Root() const { return FRoot; }
  [[nodiscard]] std::string Path(std::string_view relative) const;

  // Writes a file (replacing it), creating missing parent folders.
  std::string WriteFile(std::string_view relative, std::string_view content);
  // A file of size bytes, every byte fill.
  std::string WriteFilled(std::string_view relative, std::size_t size, char fill);
  std::string MakeDir(std::string_view relative);
  std::string HardLink(std::string_view existing, std::string_view relative);
  // target is stored as given (relative targets resolve from the link's folder).
  std::string SymLink(std::string_view target, std::string_view relative);
  std::string Fifo(std::string_view relative);
  // A listening Unix socket's node (the socket itself is closed again; the node stays).
  std::string Socket(std::string_view relative);
  void Remove(std::string_view relative);
  // Sets last access and last write time (seconds since the Unix epoch, UTC).
  void SetTimes(std::string_view relative, std::time_t accessed, std::time_t modified);

 private:
  void MakeParents(const std::string& path);
  std::string FRoot;
};

}  // namespace brindle::test
