// The slabs of the shape pools.
#include "uqvNativeShape_pool.h"

#include "qvLog.h"
#include "qvThreads.h"

#include <algorithm>
#include <atomic>
#include <new>
#include <sys/mman.h>
#include <vector>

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
// Slabs of a reserve unmapped at one turn of the event loop.
constexpr size_t SlabsReleasedPerTurn = 48;

// Every pool, for the release of their reserves.
std::mutex gPoolsLock;
std::vector<TQVShapePool*> gPools;
// A release of the reserves is queued on the main thread and has not run.
std::atomic<bool> gReleasePosted { false };
// Open TKeepEmptied scopes on this thread, and whether a slab went to a
// reserve under them.
thread_local int tKeepDepth = 0;
thread_local bool tKept = false;
// Open TKeepReserves scopes, on every thread.
std::atomic<int> gReservesKept { 0 };
// Slots a batch takes under one lock: the lock's atomic waits for the
// stores of the record read before (the marker's and its rare part's
// slots are taken twice a record).
constexpr uint32_t RunSlots = 32;
// Open TBatch scopes on this thread.
thread_local int tBatchDepth = 0;
} // namespace

// A thread's run of one pool's slots, taken under one lock and handed out
// in order (Next) without it.
struct TQVShapePool::TRun {
    TQVShapePool* Pool = nullptr;
    uint32_t Count = 0;
    uint32_t Next = 0;
    void* Slots[RunSlots];
};

namespace {
// The runs of this thread's batch: one per pool it made shapes of (a
// reader makes its kind and the rare parts); a fifth pool goes the locked
// way one slot at a time.
thread_local TQVShapePool::TRun tRuns[4];

TQVShapePool::TRun* RunOf(TQVShapePool* pool)
{
    TQVShapePool::TRun* free = nullptr;
    for (TQVShapePool::TRun& run : tRuns) {
        if (run.Pool == pool)
            return &run;
        if (!run.Pool && !free)
            free = &run;
    }
    if (free)
        free->Pool = pool;
    return free;
}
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
    std::scoped_lock guard(gPoolsLock);
    gPools.push_back(this);
}

// Slabs still in use stay mapped: their objects outlive the pool.
TQVShapePool::~TQVShapePool()
{
    {
        std::scoped_lock guard(gPoolsLock);
        gPools.erase(std::remove(gPools.begin(), gPools.end(), this), gPools.end());
    }
    // This thread's run goes back with the pool (a pool ends on the thread
    // that made it, outside any other thread's batch).
    for (TRun& run : tRuns) {
        if (run.Pool == this) {
            EmptyRun(run);
            run.Pool = nullptr;
        }
    }
    ReleaseReserve();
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
    if (TSlab* slab = FReserve) {
        // Its pages are still there: handed out again from the first slot.
        FReserve = slab->Next;
        --FReserved;
        FReserveTaken = true;
        slab->Next = nullptr;
        slab->Free = nullptr;
        slab->Fresh = FSlotsPerSlab;
        return slab;
    }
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

void* TQVShapePool::TakeLocked()
{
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

const char* TQVShapePool::NextSlotLocked() const
{
    const TSlab* slab = FAvailable;
    if (!slab)
        return nullptr;
    return slab->Free
        ? static_cast<const char*>(slab->Free)
        : reinterpret_cast<const char*>(slab) + SlabHeader + size_t(FSlotsPerSlab - slab->Fresh) * FSlotSize;
}

void TQVShapePool::Prefetch(const char* slot, size_t bytes)
{
    // The next slot's lines are asked for now, so they arrive while this
    // object is filled (a record read, say) instead of stalling its
    // constructor's first writes: a slab's memory is cold, fresh pages or
    // a reserve emptied long before.
    if (slot)
        for (size_t line = 0; line < bytes; line += 64)
            __builtin_prefetch(slot + line, 1, 3);
}

void* TQVShapePool::Allocate(size_t size)
{
    if (!Pooling() || size != FSlotSize)
        return ::operator new(size);
    if (tBatchDepth > 0) {
        if (TRun* run = RunOf(this)) {
            if (run->Next == run->Count)
                FillRun(*run);
            void* slot = run->Slots[run->Next++];
            Prefetch(run->Next < run->Count ? static_cast<const char*>(run->Slots[run->Next]) : nullptr, FSlotSize);
            return slot;
        }
    }
    std::scoped_lock guard(FLock);
    void* slot = TakeLocked();
    Prefetch(NextSlotLocked(), FSlotSize);
    return slot;
}

TQVShapePool::TSlab* TQVShapePool::GiveBackLocked(void* object)
{
    auto* slab = reinterpret_cast<TSlab*>(reinterpret_cast<uintptr_t>(object) & ~uintptr_t(SlabBytes - 1));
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
        return nullptr;
    if (slab->Prev)
        slab->Prev->Next = slab->Next;
    else
        FAvailable = slab->Next;
    if (slab->Next)
        slab->Next->Prev = slab->Prev;
    if (tKeepDepth > 0) {
        // Kept for the shapes made next; the scope's end posts its release.
        slab->Prev = nullptr;
        slab->Next = FReserve;
        FReserve = slab;
        ++FReserved;
        FReserveTaken = false;
        tKept = true;
        return nullptr;
    }
    --FSlabs;
    return slab;
}

void TQVShapePool::Free(void* object, size_t size)
{
    if (!object)
        return;
    if (!Pooling() || size != FSlotSize) {
        ::operator delete(object);
        return;
    }
    TSlab* empty = nullptr;
    {
        std::scoped_lock guard(FLock);
        empty = GiveBackLocked(object);
    }
    // Empty: unmapped, its memory back to the system.
    if (empty)
        munmap(empty, SlabBytes);
}

void TQVShapePool::FillRun(TRun& run)
{
    std::scoped_lock guard(FLock);
    for (run.Count = 0; run.Count < RunSlots; ++run.Count)
        run.Slots[run.Count] = TakeLocked();
    run.Next = 0;
}

void TQVShapePool::EmptyRun(TRun& run)
{
    std::vector<TSlab*> empty;
    {
        std::scoped_lock guard(FLock);
        // Given back last to first, so the slots are handed out again in
        // the order the run would have handed them out.
        while (run.Count > run.Next)
            if (TSlab* slab = GiveBackLocked(run.Slots[--run.Count]))
                empty.push_back(slab);
    }
    for (TSlab* slab : empty)
        munmap(slab, SlabBytes);
    run.Count = run.Next = 0;
}

TQVShapePool::TBatch::TBatch() { ++tBatchDepth; }

TQVShapePool::TBatch::~TBatch()
{
    if (--tBatchDepth > 0)
        return;
    for (TRun& run : tRuns) {
        if (run.Pool)
            run.Pool->EmptyRun(run);
        run.Pool = nullptr;
    }
}

bool TQVShapePool::ReleaseReserve(bool idleOnly)
{
    TSlab* released = nullptr;
    bool left = false;
    {
        std::scoped_lock guard(FLock);
        if (idleOnly && FReserveTaken) {
            FReserveTaken = false;
            return FReserve != nullptr;
        }
        // Unmapping a slab whose pages were used costs about a quarter of
        // a millisecond: the reserve of a million markers is given back a
        // part at each turn of the event loop, not in one long stop.
        for (size_t n = 0; FReserve && (!idleOnly || n < SlabsReleasedPerTurn); ++n) {
            TSlab* slab = FReserve;
            FReserve = slab->Next;
            slab->Next = released;
            released = slab;
            --FReserved;
            --FSlabs;
        }
        left = FReserve != nullptr;
    }
    // Unmapped outside the lock: a loader making shapes does not wait.
    while (TSlab* slab = released) {
        released = slab->Next;
        munmap(slab, SlabBytes);
    }
    return left;
}

void TQVShapePool::ReleaseReserves()
{
    std::scoped_lock guard(gPoolsLock);
    for (TQVShapePool* pool : gPools)
        pool->ReleaseReserve();
}

void TQVShapePool::ReleaseIdleReserves()
{
    // Cleared first: a reserve filled on another thread while this runs
    // posts a release of its own.
    gReleasePosted.store(false);
    // The last TKeepReserves to close posts it again.
    if (gReservesKept.load() > 0)
        return;
    bool kept = false;
    {
        std::scoped_lock guard(gPoolsLock);
        for (TQVShapePool* pool : gPools)
            kept = pool->ReleaseReserve(true) || kept;
    }
    if (kept)
        PostRelease();
}

void TQVShapePool::PostRelease()
{
    // One release queued at a time: it empties every reserve, those filled
    // after it was posted too.
    if (gReleasePosted.exchange(true))
        return;
    PostToMainThread([] { ReleaseIdleReserves(); });
}

TQVShapePool::TKeepEmptied::TKeepEmptied() { ++tKeepDepth; }

TQVShapePool::TKeepEmptied::~TKeepEmptied()
{
    if (--tKeepDepth > 0 || !tKept)
        return;
    tKept = false;
    PostRelease();
}

TQVShapePool::TKeepReserves::TKeepReserves() { ++gReservesKept; }

TQVShapePool::TKeepReserves::~TKeepReserves()
{
    if (--gReservesKept == 0)
        PostRelease();
}

size_t TQVShapePool::Slabs() const
{
    std::scoped_lock guard(FLock);
    return FSlabs;
}

size_t TQVShapePool::Reserved() const
{
    std::scoped_lock guard(FLock);
    return FReserved;
}
