#include "platform/FolderCache.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

namespace brindle {
namespace {

constexpr int kFolderFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;

void CloseIfOpen(int& descriptor) {
  if (descriptor >= 0) ::close(descriptor);
  descriptor = -1;
}

// True when path lies below folder, and then rest is the part of path below it.
bool IsBelow(std::string_view path, std::string_view folder, std::string_view& rest) {
  if (folder.empty() || path.size() <= folder.size() || path.substr(0, folder.size()) != folder)
    return false;
  if (folder == "/") {
    rest = path.substr(1);
    return true;
  }
  if (path[folder.size()] != '/') return false;
  rest = path.substr(folder.size() + 1);
  return !rest.empty();
}

// The longest run of whole components that a and b both begin with ("/" for two absolute
// paths with nothing else in common, "" for relative ones with nothing in common).
std::string_view CommonFolder(std::string_view a, std::string_view b) {
  const std::size_t limit = std::min(a.size(), b.size());
  std::size_t i = 0;
  while (i < limit && a[i] == b[i]) ++i;
  auto boundary = [&](std::size_t k) {
    return (k == a.size() || a[k] == '/') && (k == b.size() || b[k] == '/');
  };
  while (i > 0 && !boundary(i)) --i;
  if (i == 0) return !a.empty() && a[0] == '/' && !b.empty() && b[0] == '/' ? a.substr(0, 1) : "";
  return a.substr(0, i);
}

}  // namespace

TFolderCache::~TFolderCache() {
  CloseIfOpen(FDescriptor);
  CloseIfOpen(FAnchorDescriptor);
}

void TFolderCache::Widen(std::string_view folder) {
  if (!FAnchorSeen) {
    FAnchor.assign(folder);
    FAnchorSeen = true;
    return;
  }
  std::string_view rest;
  if (FAnchor.empty() || folder == FAnchor || IsBelow(folder, FAnchor, rest)) return;
  FAnchor.assign(CommonFolder(FAnchor, folder));
  CloseIfOpen(FAnchorDescriptor);
  FAnchorTried = false;
}

int TFolderCache::Anchor() {
  if (FAnchorDescriptor >= 0) return FAnchorDescriptor;
  // "/" saves no lookup at all, and "" stands for no common folder.
  if (FAnchorTried || FAnchor.empty() || FAnchor == "/") return -1;
  FAnchorTried = true;
  // O_PATH: only a place to look names up in; no right to read the folder is needed, just as a
  // lookup by the full path needs none.
  FAnchorDescriptor = ::open(FAnchor.c_str(), kFolderFlags);
  return FAnchorDescriptor;
}

int TFolderCache::FolderOf(const std::string& path, const char*& name) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    name = path.c_str();
    return AT_FDCWD;
  }
  name = path.c_str() + slash + 1;
  const std::string_view folder(path.data(), slash == 0 ? 1 : slash);
  if (FDescriptor >= 0 && folder == FFolder) return FDescriptor;
  CloseIfOpen(FDescriptor);
  Widen(folder);
  FFolder.assign(folder);
  std::string_view below;
  const int anchor = Anchor();
  if (anchor >= 0 && IsBelow(FFolder, FAnchor, below)) {
    FDescriptor = ::openat(anchor, std::string(below).c_str(), kFolderFlags);
  } else {
    FDescriptor = ::open(FFolder.c_str(), kFolderFlags);
  }
  if (FDescriptor < 0) FFolder.clear();
  return FDescriptor;
}

int TFolderCache::PlaceOf(const std::string& path, const char*& rest) {
  rest = path.c_str();
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return AT_FDCWD;
  const std::string_view folder(path.data(), slash == 0 ? 1 : slash);
  if (FDescriptor >= 0 && folder == FFolder) {
    rest = path.c_str() + slash + 1;
    return FDescriptor;
  }
  Widen(folder);
  std::string_view below;
  const int anchor = Anchor();
  if (anchor >= 0 && IsBelow(path, FAnchor, below)) {
    rest = below.data();
    return anchor;
  }
  return AT_FDCWD;
}

}  // namespace brindle
