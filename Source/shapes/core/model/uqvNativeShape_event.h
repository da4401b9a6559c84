// TQVShapeEvent: an event slot of a shape that holds nothing until a
// handler is given.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <type_traits>
#include <utility>
#include <vector>

/* A shape has eighteen events and almost every shape has no handler in any
   of them: as std::function members they were 32 bytes each, more than half
   of a marker. A slot is the 4-byte number of an entry in its signature's
   table of handlers, 0 while empty. It reads and writes like the
   std::function it holds: assigned a callable or nullptr, tested as a bool,
   called. A copy shares the entry (counted), and assigning a slot always
   takes a fresh entry, never writes into a shared one: so a caller that
   copies a slot before calling out is safe from a handler that replaces or
   clears it, and the hook a list gives each of its shapes is one entry for
   all of them. Function() gives the handler as the std::function itself
   (an empty one for an empty slot).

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
    TQVShapeEvent(TQVShapeEvent&& other) noexcept
        : FEntry(std::exchange(other.FEntry, 0))
    {
    }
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
            FEntry = std::exchange(other.FEntry, 0);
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

    explicit operator bool() const { return FEntry != 0; }
    // The handler; an empty std::function for an empty slot.
    const F& Function() const
    {
        if (FEntry == 0)
            return Empty();
        TTable& table = Table();
        std::scoped_lock guard(table.Lock);
        return table.Entries[FEntry - 1].Handler;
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

private:
    struct TEntry {
        F Handler;
        // Slots holding the entry; 0: free.
        uint32_t Users = 0;
    };
    struct TTable {
        std::mutex Lock;
        std::deque<TEntry> Entries;
        // Numbers of entries given back, taken again first.
        std::vector<uint32_t> Free;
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

    void Assign(F handler)
    {
        Release();
        // An empty callable (a null function pointer, an empty std::function)
        // leaves the slot empty, so testing it stays the std::function's test.
        if (!handler)
            return;
        TTable& table = Table();
        std::scoped_lock guard(table.Lock);
        if (!table.Free.empty()) {
            FEntry = table.Free.back();
            table.Free.pop_back();
        } else {
            table.Entries.emplace_back();
            FEntry = uint32_t(table.Entries.size());
        }
        TEntry& entry = table.Entries[FEntry - 1];
        entry.Handler = std::move(handler);
        entry.Users = 1;
    }
    // Takes other's entry, the slot being empty.
    void Share(const TQVShapeEvent& other)
    {
        if (other.FEntry == 0)
            return;
        TTable& table = Table();
        std::scoped_lock guard(table.Lock);
        ++table.Entries[other.FEntry - 1].Users;
        FEntry = other.FEntry;
    }
    void Release()
    {
        if (FEntry == 0)
            return;
        TTable& table = Table();
        // The last user's handler is freed after the lock is left: it may
        // hold anything, even another slot.
        F old;
        std::scoped_lock guard(table.Lock);
        TEntry& entry = table.Entries[FEntry - 1];
        if (--entry.Users == 0) {
            old = std::move(entry.Handler);
            entry.Handler = nullptr;
            table.Free.push_back(FEntry);
        }
        FEntry = 0;
    }

    uint32_t FEntry = 0;
};
