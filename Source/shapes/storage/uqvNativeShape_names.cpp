// The name index of a shape list.
#include "uqvNativeShape_names.h"

#include <QHash>
#include <algorithm>
#include <cstdlib>
#include <new>

namespace {
// A slot's byte: the high bit (taken) and the hash's top seven bits, which
// the slot's place (its low bits) does not already tell.
inline uint8_t NamesTag(uint32_t hash) { return uint8_t(0x80u | (hash >> 25)); }
// Smallest slot array made.
constexpr size_t NamesMinSlots = 16;
} // namespace

QString TQVShapeNames::Key(const QString& name)
{
    // A name of ASCII without capitals is its own key: no lower-case copy.
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        if (u >= 0x80 || (u >= u'A' && u <= u'Z'))
            return name.toLower();
    }
    return name;
}

uint32_t TQVShapeNames::HashOf(const QString& key)
{
    const size_t h = qHash(key, QHashSeed::globalSeed());
    // Both halves: on a 64-bit size_t the upper one holds bits the lower
    // would lose.
    return uint32_t(h) ^ uint32_t(uint64_t(h) >> 32);
}

size_t TQVShapeNames::SlotsFor(size_t count)
{
    size_t slotCount = NamesMinSlots;
    // At most three quarters full: past that, linear probing runs long.
    while (slotCount - slotCount / 4 < count)
        slotCount *= 2;
    return slotCount;
}

size_t TQVShapeNames::Probe(const QString& key, uint32_t hash, bool& found) const
{
    const size_t mask = FSlotCount - 1;
    const uint8_t tag = NamesTag(hash);
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        const uint8_t t = FTags[i];
        if (t == 0) {
            found = false;
            return i;
        }
        // The entry and its key are read only when the bytes agree.
        if (t == tag) {
            const TEntry& e = FEntries[FIndex[i]];
            if (e.Hash == hash && e.Key == key) {
                found = true;
                return i;
            }
        }
    }
}

void TQVShapeNames::Place(uint32_t entry)
{
    const size_t mask = FSlotCount - 1;
    const uint32_t hash = FEntries[entry].Hash;
    size_t i = hash & mask;
    while (FTags[i] != 0)
        i = (i + 1) & mask;
    FTags[i] = NamesTag(hash);
    FIndex[i] = entry;
}

void TQVShapeNames::Rehash(size_t slotCount)
{
    uint8_t* tags = static_cast<uint8_t*>(std::calloc(slotCount, 1));
    if (!tags)
        throw std::bad_alloc();
    FTags.reset(tags);
    FIndex = std::make_unique_for_overwrite<uint32_t[]>(slotCount);
    FSlotCount = slotCount;
    for (size_t e = 0; e < FEntries.size(); ++e)
        Place(uint32_t(e));
}

void TQVShapeNames::TFreeTags::operator()(uint8_t* tags) const { std::free(tags); }

TQVShape* TQVShapeNames::Find(const QString& name) const
{
    if (name.isEmpty() || FEntries.empty())
        return nullptr;
    const QString key = Key(name);
    bool found = false;
    const size_t i = Probe(key, HashOf(key), found);
    return found ? FEntries[FIndex[i]].Shape : nullptr;
}

bool TQVShapeNames::Insert(const QString& name, TQVShape* shape) { return Insert(Prepare(name), shape); }

TQVShapeNames::TLookup TQVShapeNames::Prepare(const QString& name)
{
    if (name.isEmpty())
        return {};
    if (FSlotCount < SlotsFor(FEntries.size() + 1))
        Rehash(std::max(SlotsFor(FEntries.size() + 1), FSlotCount * 2));
    TLookup lookup { Key(name), 0 };
    lookup.Hash = HashOf(lookup.Key);
    const size_t home = lookup.Hash & (FSlotCount - 1);
    __builtin_prefetch(&FTags[home], 0, 3);
    __builtin_prefetch(&FIndex[home], 1, 3);
    return lookup;
}

bool TQVShapeNames::Insert(TLookup&& lookup, TQVShape* shape)
{
    if (lookup.Key.isEmpty())
        return false;
    bool found = false;
    const size_t i = Probe(lookup.Key, lookup.Hash, found);
    if (found)
        return false;
    FTags[i] = NamesTag(lookup.Hash);
    FIndex[i] = uint32_t(FEntries.size());
    FEntries.push_back({ std::move(lookup.Key), shape, lookup.Hash });
    return true;
}

void TQVShapeNames::Remove(const QString& name, const TQVShape* shape)
{
    if (name.isEmpty() || FEntries.empty())
        return;
    const QString key = Key(name);
    bool found = false;
    size_t hole = Probe(key, HashOf(key), found);
    if (!found)
        return;
    const uint32_t entry = FIndex[hole];
    if (FEntries[entry].Shape != shape)
        return;
    // The slots after the hole, up to the next empty one, move back into it
    // when their home lies at or before the hole: each stays reachable from
    // its home without a gap.
    const size_t mask = FSlotCount - 1;
    for (size_t j = (hole + 1) & mask; FTags[j] != 0; j = (j + 1) & mask) {
        const size_t home = FEntries[FIndex[j]].Hash & mask;
        if (((j - home) & mask) >= ((j - hole) & mask)) {
            FTags[hole] = FTags[j];
            FIndex[hole] = FIndex[j];
            hole = j;
        }
    }
    FTags[hole] = 0;
    // The last entry fills the removed one's place; its slot follows it.
    const uint32_t last = uint32_t(FEntries.size() - 1);
    if (entry != last) {
        FEntries[entry] = std::move(FEntries[last]);
        for (size_t i = FEntries[entry].Hash & mask;; i = (i + 1) & mask) {
            if (FTags[i] != 0 && FIndex[i] == last) {
                FIndex[i] = entry;
                break;
            }
        }
    }
    FEntries.pop_back();
}

void TQVShapeNames::Clear()
{
    FEntries = {};
    FTags.reset();
    FIndex.reset();
    FSlotCount = 0;
}

void TQVShapeNames::Reserve(size_t count)
{
    FEntries.reserve(count);
    if (FSlotCount < SlotsFor(count))
        Rehash(SlotsFor(count));
}
