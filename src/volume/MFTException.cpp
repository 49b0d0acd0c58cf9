#include "volume/MFTException.h"

#include <system_error>

namespace brindle {

std::string SystemErrorText(int error) {
  // std::system_category gives strerror's text without strerror's shared buffer.
  return std::system_category().message(error);
}

void RaiseMFTException(int error) { throw EMFTException(SystemErrorText(error)); }

}  // namespace brindle
