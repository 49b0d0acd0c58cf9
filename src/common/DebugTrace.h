#pragma once
// Debug trace lines: written to standard error only when BRINDLE_DEBUG is set.

namespace brindle {

[[nodiscard]] bool DebugTraceEnabled();
// printf-style; one line, a newline is added.
void DebugTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace brindle
