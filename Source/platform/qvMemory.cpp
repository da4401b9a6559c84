// Giving freed memory back to the system.
#include "qvMemory.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void GiveBackFreeMemory()
{
#if defined(__GLIBC__)
    // Freed blocks in the middle of the heap and of the threads' arenas stay
    // with the process until trimmed: a pan over hundreds of tiles leaves
    // hundreds of megabytes there.
    malloc_trim(0);
#endif
}
