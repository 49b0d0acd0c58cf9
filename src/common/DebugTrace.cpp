/*
 * Writes printf-style lines to standard error when BRINDLE_DEBUG is set, reading the environment
 * only once.
 */
#include "common/DebugTrace.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace brindle {

bool DebugTraceEnabled() {
  static const bool enabled = std::getenv("BRINDLE_DEBUG") != nullptr;
  return enabled;
}

void DebugTrace(const char* format, ...) {
  if (!DebugTraceEnabled()) return;
  char line[512];
  va_list args;
  va_start(args, format);
  // vsnprintf cuts a longer line to 511 characters.
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  std::fprintf(stderr, "%s\n", line);
}

}  // namespace brindle
