#include "platform/FolderCache.h"

#include <fcntl.h>
#include <unistd.h>

namespace brindle {

TFolderCache::~TFolderCache() {
  if (FDescriptor >= 0) ::close(FDescriptor);
}

int TFolderCache::FolderOf(const std::string& path, const char*& name) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    name = path.c_str();
    return AT_FDCWD;
  }
  name = path.c_str() + slash + 1;
  // "/name": the folder is "/" itself.
  const std::string_view folder(path.data(), slash == 0 ? 1 : slash);
  if (FDescriptor >= 0 && folder == FFolder) return FDescriptor;
  if (FDescriptor >= 0) {
    ::close(FDescriptor);
    FDescriptor = -1;
  }
  FFolder.assign(folder);
  // O_PATH: only a place to look names up in; no right to read the folder is needed, just as a
  // lookup by the full path needs none.
  FDescriptor = ::open(FFolder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (FDescriptor < 0) FFolder.clear();
  return FDescriptor;
}

}  // namespace brindle
