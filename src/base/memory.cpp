// malloc_trim on glibc; Windows' heap and other C libraries return what they can on their own.
#include "base/memory.h"

#include <cstdlib>  // defines __GLIBC__ where it is glibc

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void releaseFreeMemory() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}
