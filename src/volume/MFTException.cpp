/*
 * Throws an EMFTException carrying the system's text for an errno.
 */
#include "volume/MFTException.h"

namespace brindle {

void RaiseMFTException(int error) { throw EMFTException(SystemErrorText(error)); }

}  // namespace brindle
