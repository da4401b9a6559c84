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

   A list cleared whole is most often filled again right away (a file read
   again into its group), and fresh pages cost a fault each, which on a
   virtual machine is microseconds: 100,000 markers made again in fresh
   slabs took twice as long as the first time. So while a TKeepEmptied
   scope is open on a thread, slabs emptied there wait in their pool's
   reserve, pages and all, and new slabs are taken from it first; when the
   outermost scope closes, the release of every reserve is posted to the
   main thread, so the memory goes back at the next turn of the event loop
   (at once without an application object). A reader that fills the list
   again serves events while it reads: a reserve that gave slabs since it
   was last looked at (or filled) is kept for one more turn, and goes at
   the first turn after shapes stopped taking from it.

   A slab's life: in use (some slot handed out; on the available list
   while a slot is free) -> empty -> unmapped, or, emptied inside a scope,
   reserved -> in use again, or unmapped by the posted release.

   An object of another size (a class an application derives from the kind)
   is left to the general allocator. Under the address sanitizer the pool
   stands aside altogether, so a use after free is still reported.

   Loaders make shapes on their threads and the main thread frees them: a
   pool is taken under its lock. A reader that makes shapes by the thousand
   opens a TBatch on its thread: while it is open, slots are taken from the
   pool a run at a time under one lock and handed out from the thread's own
   run, and the run's slots left over go back when the outermost batch
   ends. Outside a batch no thread holds a slot it has not handed out, so
   a slab still empties with its last object. */
class TQVShapePool {
public:
    explicit TQVShapePool(size_t slotSize);
    ~TQVShapePool();
    TQVShapePool(const TQVShapePool&) = delete;
    TQVShapePool& operator=(const TQVShapePool&) = delete;

    void* Allocate(size_t size);
    void Free(void* object, size_t size);
    // Slabs mapped now, the reserve's included (tests of their release).
    size_t Slabs() const;
    // Emptied slabs waiting in the reserve.
    size_t Reserved() const;
    // Whether objects of the slot's size come from slabs (false under the
    // address sanitizer).
    static bool Pooling();
    // Unmaps the reserve of every pool.
    static void ReleaseReserves();

    // While one is open on this thread, slabs emptied on it are kept for
    // the shapes made next (see above). Nested scopes are one.
    class TKeepEmptied {
    public:
        TKeepEmptied();
        ~TKeepEmptied();
        TKeepEmptied(const TKeepEmptied&) = delete;
        TKeepEmptied& operator=(const TKeepEmptied&) = delete;
    };
    // While one is open on this thread, its pools' slots are taken a run at
    // a time (see above). Nested batches are one; the outermost gives back
    // what its runs did not hand out.
    class TBatch {
    public:
        TBatch();
        ~TBatch();
        TBatch(const TBatch&) = delete;
        TBatch& operator=(const TBatch&) = delete;
    };
    // While one is open (on any thread), the posted release leaves every
    // reserve as it is: a group that reads a file serves events before its
    // first shape is made, and would otherwise make them in fresh slabs.
    // The last one to close posts the release again.
    class TKeepReserves {
    public:
        TKeepReserves();
        ~TKeepReserves();
        TKeepReserves(const TKeepReserves&) = delete;
        TKeepReserves& operator=(const TKeepReserves&) = delete;
    };

    // A thread's run of slots of one pool (the pool's own bookkeeping).
    struct TRun;

private:
    struct TSlab;
    TSlab* NewSlab();
    // Hands out the next slot; the lock is held.
    void* TakeLocked();
    // The slot TakeLocked would hand out next, nil when a new slab would
    // be taken; the lock is held.
    const char* NextSlotLocked() const;
    // Takes a slot back; the slab to unmap when it emptied outside a
    // TKeepEmptied scope, else nil. The lock is held.
    TSlab* GiveBackLocked(void* object);
    // Fills the thread's run with slots of this pool.
    void FillRun(TRun& run);
    // Gives the slots the run did not hand out back.
    void EmptyRun(TRun& run);
    static void Prefetch(const char* slot, size_t bytes);
    // Unmaps the reserve; with idleOnly, only when no slab was taken from
    // it since the last look, and a part of it at a time: true when some
    // was kept.
    bool ReleaseReserve(bool idleOnly = false);
    // What the posted release runs: the idle reserves go, and the release
    // is posted again while one is kept.
    static void ReleaseIdleReserves();
    static void PostRelease();

    mutable std::mutex FLock;
    const size_t FSlotSize;
    const uint32_t FSlotsPerSlab;
    // Slabs with a slot free, most recently freed into first.
    TSlab* FAvailable = nullptr;
    // Emptied slabs kept for reuse, linked through Next.
    TSlab* FReserve = nullptr;
    size_t FSlabs = 0;
    size_t FReserved = 0;
    // FReserveTaken: a slab came from the reserve since it was last filled
    // or looked at by the posted release.
    bool FReserveTaken = false;
};
