#include "platform/SystemError.h"

#include <string.h>

namespace brindle {

std::string SystemErrorText(int error) {
  char buffer[256] = {};
  // The GNU strerror_r may hand back a static text and leave the buffer alone; both are
  // private to this call, unlike strerror's buffer.
  const char* text = strerror_r(error, buffer, sizeof buffer);
  if (text == nullptr || text[0] == '\0') return "error " + std::to_string(error);
  return text;
}

}  // namespace brindle
