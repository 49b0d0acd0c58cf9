#pragma once
// Whether an output stream is a terminal, for front ends that draw progress only for a person.

#include <cstdio>

namespace brindle {

// True when stream is open on a terminal; false for files, pipes, memory streams and nullptr.
[[nodiscard]] bool IsTerminal(std::FILE* stream);

}  // namespace brindle
