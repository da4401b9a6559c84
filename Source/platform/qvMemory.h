// Giving freed memory back to the system.
#pragma once

// Returns the free memory the allocator holds to the system where the
// platform allows it (glibc's malloc_trim); nothing elsewhere. Costs a walk
// of the heap: called after a large release, not per object.
void GiveBackFreeMemory();
