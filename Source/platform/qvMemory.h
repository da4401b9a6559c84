// Giving freed memory back to the system, and huge pages for large buffers.
#pragma once

#include <cstddef>

// Returns the free memory the allocator holds to the system where the
// platform allows it (glibc's malloc_trim); nothing elsewhere. Costs a walk
// of the heap: called after a large release, not per object.
void GiveBackFreeMemory();

// Asks the system to back the whole 2 MB pages inside a large buffer with
// huge pages where it can (Linux transparent huge pages): the first write to
// fresh memory then costs one page fault per 2 MB instead of one per 4 KB,
// which on a virtual machine is most of the cost of filling a buffer of tens
// of megabytes. Buffers under LargeBufferBytes, and other platforms, are left
// as they are. Only advice: nothing is touched or allocated.
inline constexpr size_t LargeBufferBytes = size_t(4) << 20;
void AdviseLargeBuffer(void* data, size_t bytes);
