/*
 * Checks the path first as a file, then as a folder after stripping trailing slashes, and splits
 * the item at its last '/'.
 */
#include "platform/RevealPath.h"

#include <sys/stat.h>

namespace brindle {
namespace {

bool IsExistingFile(const std::string& path) {
  struct stat info {};
  // stat follows symbolic links, so a link to a folder counts as a folder here.
  return !path.empty() && ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

bool IsExistingFolder(const std::string& path) {
  struct stat info {};
  return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

bool ResolveRevealPath(const std::string& path, std::string& folder, std::string& name) {
  std::string item = path;
  if (!IsExistingFile(item)) {
    // "//" is the root as much as "/" is: stripping it to nothing would lose it.
    const auto last = item.find_last_not_of('/');
    if (last == std::string::npos) {
      if (!item.empty()) item = "/";
    } else {
      item.erase(last + 1);
    }
    // An empty path stays empty and fails here.
    if (!IsExistingFolder(item)) return false;
  }
  const auto slash = item.rfind('/');
  const std::size_t split = slash == std::string::npos ? 0 : slash + 1;
  folder = item.substr(0, split);
  name = item.substr(split);
  return true;
}

}  // namespace brindle
