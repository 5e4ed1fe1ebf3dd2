/*
 * Trims the glibc heap; a no-op on other C libraries.
 */
#include "platform/FreedMemory.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace platform {

void releaseFreedMemory()
{
#if defined(__GLIBC__)
    // Zero keeps no extra padding at the heap's top.
    malloc_trim(0);
#endif
}

} // namespace platform
