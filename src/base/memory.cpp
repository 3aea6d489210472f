/*
 * Trims the heap with malloc_trim where __GLIBC__ is defined, otherwise does nothing.
 */
#include "base/memory.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace larkspire::base {

void ReturnFreedMemory() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

}  // namespace larkspire::base
