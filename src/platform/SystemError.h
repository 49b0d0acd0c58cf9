#pragma once
// The system's own words for an errno value, for messages that report why something failed.

#include <string>

namespace brindle {

// The system's text for error ("No such file or directory"); "error N" for a value the system
// has no text for. Thread-safe: it never uses strerror's shared buffer.
[[nodiscard]] std::string SystemErrorText(int error);

}  // namespace brindle
