#include "platform/FolderAccess.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/FileDescriptor.h"

namespace brindle {

int CheckOpenableFolder(const std::string& path) {
  if (path.empty()) return ENOENT;
  // Opening for reading is what listing needs; O_DIRECTORY turns anything else into ENOTDIR
  // without the race of a stat before the open.
  const TFileDescriptor folder(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder.Valid()) return errno != 0 ? errno : EIO;
  return 0;
}

bool IsExistingFolder(const std::string& path) {
  struct stat info {};
  return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace brindle
