/*
 * Closing, moving and releasing all leave FFd at -1, so a later Reset or the destructor never
 * closes a descriptor twice.
 */
#include "platform/FileDescriptor.h"

#include "platform/SysCalls.h"

namespace brindle {

TFileDescriptor& TFileDescriptor::operator=(TFileDescriptor&& other) noexcept {
  // Without this guard, a self-move would close the descriptor it keeps.
  if (this != &other) {
    Reset();
    FFd = other.FFd;
    other.FFd = -1;
  }
  return *this;
}

int TFileDescriptor::Reset() {
  if (FFd < 0) return 0;
  const int result = Sys().Close(FFd);
  FFd = -1;
  return result;
}

int TFileDescriptor::Release() {
  const int fd = FFd;
  FFd = -1;
  return fd;
}

}  // namespace brindle
