// Giving freed memory back to the system, and huge pages for large buffers.
#include "qvMemory.h"

#include <cstdint>

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#if defined(__linux__)
#include <sys/mman.h>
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

void AdviseLargeBuffer(void* data, size_t bytes)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    if (!data || bytes < LargeBufferBytes)
        return;
    constexpr uintptr_t HugePage = uintptr_t(2) << 20;
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + HugePage - 1) & ~(HugePage - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(HugePage - 1);
    // Refused where huge pages are off: the buffer then fills page by page,
    // as it would without the advice.
    if (end > begin)
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)data;
    (void)bytes;
#endif
}
