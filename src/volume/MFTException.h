#pragma once
// The error of volume access: raised at the boundary of the journal layer with the system's
// message text for the error of the failed call (SystemErrorText of its errno).

#include <stdexcept>
#include <string>

#include "platform/SystemError.h"

namespace brindle {

class EMFTException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

[[noreturn]] void RaiseMFTException(int error);

}  // namespace brindle
