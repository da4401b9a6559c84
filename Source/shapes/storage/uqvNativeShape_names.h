// TQVShapeNames: the name index of a shape list.
#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class TQVShape;

/* A list's names, found in any case: a name's key (the name itself when it
   is ASCII without capitals, else its lower case) leads to the first shape
   entered under it; a key already held refuses every later shape.

   A file of 100,000 named markers enters 100,000 names at random places of
   the index. So the index keeps, for each slot (open addressing, linear
   probing, at most three quarters full), one byte: 0 for an empty slot,
   else seven bits of the key's hash; the entries' numbers lie in a second
   array of slots. A probe compares the bytes it passes and reads an entry's
   key only when they agree, so entering a new name reads a byte array a
   quarter of a megabyte long for 100,000 names (where the cache keeps it)
   and writes an entry's number, and touches no other name's text. The
   entries (key, hash and shape) lie in a third array in the order entered;
   a removed one's place takes the last entry. A removed slot is filled by
   shifting back the slots after it, so no tombstones pile up.

   The hash is seeded per process (Qt's global seed), so the names of a file
   cannot be chosen to pile onto one slot. One thread at a time: the list's
   own rule (its group's worker while the group loads, the main thread
   after). */
class TQVShapeNames {
public:
    // The key a name is held under.
    static QString Key(const QString& name);

    // The shape whose key the name's is; nil when none (or the name is empty).
    TQVShape* Find(const QString& name) const;
    // Enters the shape under the name's key unless the key is held (by
    // another shape or this one) or the name is empty; true when entered.
    bool Insert(const QString& name, TQVShape* shape);
    // The same in two steps: a name's key and hash worked out and the
    // lines of its home slot asked for (the index grown first if an entry
    // more needs it), then the insert. A caller with other work does it in
    // between, while the lines come: among 100,000 names the slots are
    // rarely in the cache. Nothing else may change the index in between.
    struct TLookup {
        QString Key;
        uint32_t Hash = 0;
    };
    TLookup Prepare(const QString& name);
    bool Insert(TLookup&& lookup, TQVShape* shape);
    // Takes the name's key out when it is the shape's.
    void Remove(const QString& name, const TQVShape* shape);
    // Forgets every name and gives the memory back.
    void Clear();
    // Room for this many names in all, so a long text of records grows the
    // index once.
    void Reserve(size_t count);
    size_t Size() const { return FEntries.size(); }

private:
    struct TEntry {
        QString Key;
        TQVShape* Shape = nullptr;
        // The key's hash: where its slot lies, kept so that growing and
        // removing never hash a key again.
        uint32_t Hash = 0;
    };
    // The slot that holds the key (found), or the empty slot where it goes.
    size_t Probe(const QString& key, uint32_t hash, bool& found) const;
    // The slots made again for this many, every entry put back.
    void Rehash(size_t slotCount);
    // Puts the entry into the first empty slot from its home.
    void Place(uint32_t entry);
    // The slot count that holds this many entries within the load limit.
    static size_t SlotsFor(size_t count);
    static uint32_t HashOf(const QString& key);

    struct TFreeTags {
        void operator()(uint8_t* tags) const;
    };
    std::vector<TEntry> FEntries;
    // The slots: none, or a power of two.
    size_t FSlotCount = 0;
    // Per slot: 0 empty, else the high bit and seven bits of the hash. Made
    // zero by the system (a large table's pages are mapped as the slots
    // fill, so reserving for a million names costs nothing at once).
    std::unique_ptr<uint8_t[], TFreeTags> FTags;
    // Per slot: the number of the entry a tagged slot holds; read only
    // where the slot's tag is set, so never cleared.
    std::unique_ptr<uint32_t[]> FIndex;
};
