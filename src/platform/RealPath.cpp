#include "platform/RealPath.h"

#include <cerrno>
#include <cstdlib>
#include <memory>

namespace brindle {

std::string RealPath(const std::string& path) {
  if (path.empty()) {
    errno = ENOENT;
    return {};
  }
  // The allocating form: a fixed PATH_MAX buffer is too small for some real paths.
  const std::unique_ptr<char, decltype(&std::free)> resolved(realpath(path.c_str(), nullptr),
                                                             &std::free);
  return resolved ? std::string(resolved.get()) : std::string();
}

}  // namespace brindle
