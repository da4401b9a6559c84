// TQVShapePool: slabs of equal slots for the objects of one kind of shape.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>

/* Markers and points of interest are made by the hundred thousand. From the
   general allocator each costs its size rounded up to 16 bytes plus the
   allocator's own 8; a pool hands out slots of exactly the kind's size from
   slabs mapped from the system, with nothing beside them. A slab whose last
   slot comes back is unmapped at once, so freed shapes give their memory
   back as the allocator's would.

   An object of another size (a class an application derives from the kind)
   is left to the general allocator. Under the address sanitizer the pool
   stands aside altogether, so a use after free is still reported.

   Loaders make shapes on their threads and the main thread frees them: a
   pool is taken under its lock. */
class TQVShapePool {
public:
    explicit TQVShapePool(size_t slotSize);
    TQVShapePool(const TQVShapePool&) = delete;
    TQVShapePool& operator=(const TQVShapePool&) = delete;

    void* Allocate(size_t size);
    void Free(void* object, size_t size);
    // Slabs mapped now (tests of their release).
    size_t Slabs() const;
    // Whether objects of the slot's size come from slabs (false under the
    // address sanitizer).
    static bool Pooling();

private:
    struct TSlab;
    TSlab* NewSlab();

    mutable std::mutex FLock;
    const size_t FSlotSize;
    const uint32_t FSlotsPerSlab;
    // Slabs with a slot free, most recently freed into first.
    TSlab* FAvailable = nullptr;
    size_t FSlabs = 0;
};
