// The slabs of the shape pools.
#include "uqvNativeShape_pool.h"

#include "qvLog.h"

#include <new>
#include <sys/mman.h>

#if defined(__SANITIZE_ADDRESS__)
#define QV_POOL_ASIDE 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QV_POOL_ASIDE 1
#endif
#endif

namespace {
// A slab: 256 KB, mapped on its own boundary so that a slot finds its slab
// by masking its address.
constexpr size_t SlabBytes = size_t(256) * 1024;
constexpr size_t SlabHeader = 64;
} // namespace

struct TQVShapePool::TSlab {
    TSlab* Prev = nullptr;
    TSlab* Next = nullptr;
    // Slots given back, linked through their first 8 bytes.
    void* Free = nullptr;
    // Slots in use, and slots never handed out yet (the last ones).
    uint32_t Used = 0;
    uint32_t Fresh = 0;
};
TQVShapePool::TQVShapePool(size_t slotSize)
    : FSlotSize((slotSize + 7) & ~size_t(7))
    , FSlotsPerSlab(uint32_t((SlabBytes - SlabHeader) / ((slotSize + 7) & ~size_t(7))))
{
    static_assert(sizeof(TSlab) <= SlabHeader);
}

bool TQVShapePool::Pooling()
{
#ifdef QV_POOL_ASIDE
    return false;
#else
    return true;
#endif
}

TQVShapePool::TSlab* TQVShapePool::NewSlab()
{
    // Twice the size, then the parts before and after the aligned slab go.
    void* raw = mmap(nullptr, 2 * SlabBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) {
        qCWarning(lcShapes) << "shape pool: no memory for a slab";
        throw std::bad_alloc();
    }
    const uintptr_t start = reinterpret_cast<uintptr_t>(raw);
    const uintptr_t aligned = (start + SlabBytes - 1) & ~uintptr_t(SlabBytes - 1);
    if (aligned > start)
        munmap(raw, aligned - start);
    if (const uintptr_t end = start + 2 * SlabBytes; end > aligned + SlabBytes)
        munmap(reinterpret_cast<void*>(aligned + SlabBytes), end - aligned - SlabBytes);
#ifdef MADV_POPULATE_WRITE
    // The slab's pages in one call rather than one fault each (a fault on a
    // virtual machine costs microseconds): a group read again after it was
    // cleared makes its shapes in fresh slabs. An older kernel refuses the
    // advice; its pages then come one fault at a time as before.
    madvise(reinterpret_cast<void*>(aligned), SlabBytes, MADV_POPULATE_WRITE);
#endif
    auto* slab = new (reinterpret_cast<void*>(aligned)) TSlab();
    slab->Fresh = FSlotsPerSlab;
    ++FSlabs;
    return slab;
}

void* TQVShapePool::Allocate(size_t size)
{
    if (!Pooling() || size != FSlotSize)
        return ::operator new(size);
    std::scoped_lock guard(FLock);
    if (!FAvailable)
        FAvailable = NewSlab();
    TSlab* slab = FAvailable;
    void* slot = nullptr;
    if (slab->Free) {
        slot = slab->Free;
        slab->Free = *static_cast<void**>(slot);
    } else {
        slot = reinterpret_cast<char*>(slab) + SlabHeader + size_t(FSlotsPerSlab - slab->Fresh) * FSlotSize;
        --slab->Fresh;
    }
    ++slab->Used;
    if (!slab->Free && slab->Fresh == 0) {
        // Full: off the list until a slot comes back.
        FAvailable = slab->Next;
        if (FAvailable)
            FAvailable->Prev = nullptr;
        slab->Next = nullptr;
    }
    return slot;
}

void TQVShapePool::Free(void* object, size_t size)
{
    if (!object)
        return;
    if (!Pooling() || size != FSlotSize) {
        ::operator delete(object);
        return;
    }
    auto* slab = reinterpret_cast<TSlab*>(reinterpret_cast<uintptr_t>(object) & ~uintptr_t(SlabBytes - 1));
    std::scoped_lock guard(FLock);
    const bool wasFull = !slab->Free && slab->Fresh == 0;
    *static_cast<void**>(object) = slab->Free;
    slab->Free = object;
    --slab->Used;
    if (wasFull) {
        slab->Prev = nullptr;
        slab->Next = FAvailable;
        if (FAvailable)
            FAvailable->Prev = slab;
        FAvailable = slab;
    }
    if (slab->Used != 0)
        return;
    // Empty: unmapped, its memory back to the system.
    if (slab->Prev)
        slab->Prev->Next = slab->Next;
    else
        FAvailable = slab->Next;
    if (slab->Next)
        slab->Next->Prev = slab->Prev;
    --FSlabs;
    munmap(slab, SlabBytes);
}

size_t TQVShapePool::Slabs() const
{
    std::scoped_lock guard(FLock);
    return FSlabs;
}
