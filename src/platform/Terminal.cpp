#include "platform/Terminal.h"

#include <unistd.h>

namespace brindle {

bool IsTerminal(std::FILE* stream) {
  if (stream == nullptr) return false;
  // A memory or cookie stream has no descriptor: fileno gives -1 and isatty says no.
  const int descriptor = fileno(stream);
  return descriptor >= 0 && isatty(descriptor) == 1;
}

}  // namespace brindle
