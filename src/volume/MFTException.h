#pragma once
// The error of volume access: raised at the boundary of the journal layer with the system's
// message text for the error of the failed call (strerror of its errno).

#include <stdexcept>
#include <string>

namespace brindle {

class EMFTException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The system's message text for an errno value ("Permission denied").
[[nodiscard]] std::string SystemErrorText(int error);

[[noreturn]] void RaiseMFTException(int error);

}  // namespace brindle
