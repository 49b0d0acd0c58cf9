#include "platform/MemoryRelease.h"

#include <cstdlib>  // defines __GLIBC__ on glibc

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace brindle {

void ReturnFreeMemory() {
#if defined(__GLIBC__)
  // Besides the top of each heap, glibc releases the whole free pages inside it, which is
  // where a freed index sits: the paths built from it were allocated after it and stay.
  malloc_trim(0);
#endif
}

}  // namespace brindle
