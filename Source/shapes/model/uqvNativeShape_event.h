// TQVShapeEvent: an event slot of a shape that holds nothing until a
// handler is given.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

/* The entry numbers of far slots (see TQVShapeEvent) by the slot's address:
   open addressing in one block (linear probing, a power-of-two number of
   cells at most half full, a removed cell's followers shifted back), so a
   far slot allocates nothing of its own. A map of a thousand groups gives
   most of its shapes a far hook: a node allocated and hashed for each made
   a shape of the thousandth group dearer than one of the first. The block
   shrinks again once it is mostly empty. */
class TQVFarSlots {
public:
    size_t size() const { return FCount; }
    // The number kept under key, which is there.
    uint32_t Find(const void* key) const { return FCells[IndexOf(key)].Entry; }
    void Insert(const void* key, uint32_t entry)
    {
        if (2 * (FCount + 1) > FCells.size())
            Rehash(std::max<size_t>(MinCells, 2 * FCells.size()));
        Place(key, entry);
        ++FCount;
    }
    // Removes key, which is there, and gives its number; never allocates.
    uint32_t Erase(const void* key) noexcept
    {
        size_t hole = IndexOf(key);
        const uint32_t entry = FCells[hole].Entry;
        // A follower moves into the hole unless its home lies after the
        // hole (cyclically), where a search for it starts past the hole.
        for (size_t j = (hole + 1) & FMask; FCells[j].Key; j = (j + 1) & FMask) {
            const size_t home = Home(FCells[j].Key);
            if (((j - home) & FMask) >= ((j - hole) & FMask)) {
                FCells[hole] = FCells[j];
                hole = j;
            }
        }
        FCells[hole] = TCell {};
        --FCount;
        return entry;
    }
    // A block at most an eighth full goes down to a quarter full; without
    // memory for the smaller one it stays as it is.
    void ShrinkIfSparse() noexcept
    {
        if (FCells.size() <= MinCells || 8 * FCount >= FCells.size())
            return;
        try {
            Rehash(std::max<size_t>(MinCells, std::bit_ceil(4 * FCount)));
        } catch (const std::bad_alloc&) {
        }
    }

private:
    struct TCell {
        const void* Key = nullptr;
        uint32_t Entry = 0;
    };
    static constexpr size_t MinCells = 16;

    size_t Home(const void* key) const
    {
        return size_t((uint64_t(reinterpret_cast<uintptr_t>(key)) * 0x9E3779B97F4A7C15ull) >> FShift);
    }
    size_t IndexOf(const void* key) const
    {
        size_t i = Home(key);
        while (FCells[i].Key != key)
            i = (i + 1) & FMask;
        return i;
    }
    void Place(const void* key, uint32_t entry)
    {
        size_t i = Home(key);
        while (FCells[i].Key)
            i = (i + 1) & FMask;
        FCells[i] = TCell { key, entry };
    }
    void Rehash(size_t cells)
    {
        std::vector<TCell> old = std::exchange(FCells, std::vector<TCell>(cells));
        FMask = cells - 1;
        FShift = 64 - std::countr_zero(cells);
        for (const TCell& cell : old)
            if (cell.Key)
                Place(cell.Key, cell.Entry);
    }

    std::vector<TCell> FCells;
    size_t FCount = 0;
    size_t FMask = 0;
    int FShift = 63;
};

/* A shape has eighteen events and almost every shape has no handler in any
   of them: as std::function members they were 32 bytes each, more than half
   of a marker. A slot is one byte naming an entry in its signature's table
   of handlers, 0 while empty. It reads and writes like the std::function it
   holds: assigned a callable or nullptr, tested as a bool, called. A copy
   shares the entry (counted), and assigning a slot always takes a fresh
   entry, never writes into a shared one: so a caller that copies a slot
   before calling out is safe from a handler that replaces or clears it, and
   the hook a list gives each of its shapes is one entry for all of them.
   Function() gives the handler as the std::function itself (an empty one
   for an empty slot).

   The first 254 entries of a table are named by the byte itself; past them
   (an application giving thousands of shapes handlers of their own) the
   byte says "far" and the table keeps the entry's number under the slot's
   address, moved with the slot. So there is no limit on the handlers, only
   a lookup more for the far ones; free entries with a near number are taken
   again first, so the shared hooks stay near.

   The table is shared by every thread (a loader's worker gives handlers to
   the shapes it builds): its entries are taken, given back and looked up
   under its lock; an entry never moves (a deque grown at its end), so a
   handler is called outside the lock. Using one slot from two threads at
   once is no more allowed than using one std::function so. */
template <class F> class TQVShapeEvent {
public:
    TQVShapeEvent() = default;
    TQVShapeEvent(std::nullptr_t) { }
    template <class G,
        class = std::enable_if_t<!std::is_same_v<std::decay_t<G>, TQVShapeEvent> && std::is_constructible_v<F, G&&>>>
    TQVShapeEvent(G&& handler)
    {
        Assign(F(std::forward<G>(handler)));
    }
    TQVShapeEvent(const TQVShapeEvent& other) { Share(other); }
    TQVShapeEvent(TQVShapeEvent&& other) noexcept { Take(other); }
    ~TQVShapeEvent() { Release(); }

    TQVShapeEvent& operator=(const TQVShapeEvent& other)
    {
        if (this != &other) {
            Release();
            Share(other);
        }
        return *this;
    }
    TQVShapeEvent& operator=(TQVShapeEvent&& other) noexcept
    {
        if (this != &other) {
            Release();
            Take(other);
        }
        return *this;
    }
    TQVShapeEvent& operator=(std::nullptr_t)
    {
        Release();
        return *this;
    }
    template <class G,
        class = std::enable_if_t<!std::is_same_v<std::decay_t<G>, TQVShapeEvent> && std::is_constructible_v<F, G&&>>>
    TQVShapeEvent& operator=(G&& handler)
    {
        Assign(F(std::forward<G>(handler)));
        return *this;
    }

    explicit operator bool() const { return FSlot != 0; }
    // The handler; an empty std::function for an empty slot.
    const F& Function() const
    {
        if (FSlot == 0)
            return Empty();
        TTable& table = Table();
        std::scoped_lock guard(table.Lock);
        return table.Entries[EntryLocked(table) - 1].Handler;
    }
    // Reading a slot into a std::function takes the handler itself. Each
    // kind of reference has its own overload: a callable slot also fits the
    // std::function's converting constructor, which would wrap the slot
    // (an empty slot into a non-empty function); an exact non-template
    // conversion is preferred to it.
    operator const F&() const& { return Function(); }
    operator const F&() & { return Function(); }
    operator const F&() const&& { return Function(); }
    operator const F&() && { return Function(); }

    // Calls the handler; throws std::bad_function_call when empty, as the
    // std::function would.
    template <class... A> decltype(auto) operator()(A&&... args) const { return Function()(std::forward<A>(args)...); }

    /* Copies of one slot handed out a run at a time, for a reader giving
       thousands of shapes the same hook: the table's lock is taken once a
       run of RunCopies to count them as users, not once a copy. What the
       last run did not hand out is given back when the object goes. One
       thread's; the slot copied outlives it and keeps its handler meanwhile.
       A far or empty slot is copied the usual way. */
    class TCopies {
    public:
        explicit TCopies(const TQVShapeEvent& from)
            : FFrom(from)
        {
        }
        ~TCopies()
        {
            if (FLeft == 0)
                return;
            TTable& table = Table();
            std::scoped_lock guard(table.Lock);
            table.Entries[FFrom.FSlot - 1].Users -= FLeft;
        }
        TCopies(const TCopies&) = delete;
        TCopies& operator=(const TCopies&) = delete;

        // to holds what a copy of the slot would.
        void CopyTo(TQVShapeEvent& to)
        {
            if (FFrom.FSlot == 0 || FFrom.FSlot == Far || &to == &FFrom) {
                to = FFrom;
                return;
            }
            to.Release();
            if (FLeft == 0) {
                TTable& table = Table();
                std::scoped_lock guard(table.Lock);
                table.Entries[FFrom.FSlot - 1].Users += RunCopies;
                FLeft = RunCopies;
            }
            --FLeft;
            to.FSlot = FFrom.FSlot;
        }

    private:
        static constexpr uint32_t RunCopies = 64;
        const TQVShapeEvent& FFrom;
        uint32_t FLeft = 0;
    };

    // Slots whose entry is named through the table (tests of the far road).
    static size_t FarSlots()
    {
        TTable& table = Table();
        std::scoped_lock guard(table.Lock);
        return table.Far.size();
    }

private:
    // The byte of a slot whose entry number the table keeps.
    static constexpr uint8_t Far = 255;
    struct TEntry {
        F Handler;
        // Slots holding the entry; 0: free.
        uint32_t Users = 0;
    };
    struct TTable {
        std::mutex Lock;
        std::deque<TEntry> Entries;
        // Numbers of entries given back, taken again first: near (the
        // byte names them) before far.
        std::vector<uint32_t> FreeNear;
        std::vector<uint32_t> FreeFar;
        // Far slots: the slot's address -> its entry's number.
        TQVFarSlots Far;
    };
    // One table per signature for the process; never freed, so a slot
    // released while static objects go still finds it.
    static TTable& Table()
    {
        static TTable* table = new TTable();
        return *table;
    }
    static const F& Empty()
    {
        static const F empty;
        return empty;
    }

    // The entry's number of a slot that holds one; the lock is held.
    uint32_t EntryLocked(const TTable& table) const
    {
        if (FSlot != Far)
            return FSlot;
        return table.Far.Find(this);
    }
    // Names entry number n in the empty slot; the lock is held.
    void BindLocked(TTable& table, uint32_t n)
    {
        if (n < Far) {
            FSlot = uint8_t(n);
            return;
        }
        table.Far.Insert(this, n);
        FSlot = Far;
    }

    void Assign(F handler)
    {
        Release();
        // An empty callable (a null function pointer, an empty std::function)
        // leaves the slot empty, so testing it stays the std::function's test.
        if (!handler)
            return;
        TTable& table = Table();
        std::scoped_lock guard(table.Lock);
        uint32_t n = 0;
        if (!table.FreeNear.empty()) {
            n = table.FreeNear.back();
            table.FreeNear.pop_back();
        } else if (table.Entries.size() >= Far - 1 && !table.FreeFar.empty()) {
            n = table.FreeFar.back();
            table.FreeFar.pop_back();
        } else {
            table.Entries.emplace_back();
            n = uint32_t(table.Entries.size());
        }
        TEntry& entry = table.Entries[n - 1];
        entry.Handler = std::move(handler);
        entry.Users = 1;
        BindLocked(table, n);
    }
    // Takes other's entry, the slot being empty.
    void Share(const TQVShapeEvent& other)
    {
        if (other.FSlot == 0)
            return;
        TTable& table = Table();
        std::scoped_lock guard(table.Lock);
        const uint32_t n = other.EntryLocked(table);
        ++table.Entries[n - 1].Users;
        BindLocked(table, n);
    }
    // Takes other's entry over, the slot being empty; other is left empty.
    // A far entry's number moves to this slot's address: one cell freed and
    // one taken, so the block never grows (nothing is allocated).
    void Take(TQVShapeEvent& other) noexcept
    {
        if (other.FSlot == Far) {
            TTable& table = Table();
            std::scoped_lock guard(table.Lock);
            table.Far.Insert(this, table.Far.Erase(&other));
        }
        FSlot = std::exchange(other.FSlot, 0);
    }
    void Release()
    {
        if (FSlot == 0)
            return;
        TTable& table = Table();
        // The last user's handler is freed after the lock is left: it may
        // hold anything, even another slot.
        F old;
        std::scoped_lock guard(table.Lock);
        uint32_t n = FSlot;
        if (FSlot == Far) {
            n = table.Far.Erase(this);
            table.Far.ShrinkIfSparse();
        }
        TEntry& entry = table.Entries[n - 1];
        if (--entry.Users == 0) {
            old = std::move(entry.Handler);
            entry.Handler = nullptr;
            (n < Far ? table.FreeNear : table.FreeFar).push_back(n);
        }
        FSlot = 0;
    }

    uint8_t FSlot = 0;
};
