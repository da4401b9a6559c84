// The name index of a shape list.
#include "uqvNativeShape_names.h"

#include <QHash>
#include <algorithm>

namespace {
// The hash sits in a slot's upper half, the entry's number plus one in its
// lower half.
constexpr uint64_t NamesEntryBits = 0xFFFFFFFFu;
inline uint32_t NamesSlotHash(uint64_t slot) { return uint32_t(slot >> 32); }
inline uint32_t NamesSlotEntry(uint64_t slot) { return uint32_t(slot & NamesEntryBits) - 1; }
inline uint64_t NamesSlot(uint32_t hash, size_t entry) { return (uint64_t(hash) << 32) | uint64_t(entry + 1); }
// Smallest slot array made: four lines' worth of 8-byte slots would be
// more than a list of a few names needs.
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
    const size_t mask = FSlots.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        const uint64_t slot = FSlots[i];
        if (slot == 0) {
            found = false;
            return i;
        }
        // The key's text is read only when the hashes agree.
        if (NamesSlotHash(slot) == hash && FEntries[NamesSlotEntry(slot)].Key == key) {
            found = true;
            return i;
        }
    }
}

void TQVShapeNames::Rehash(size_t slotCount)
{
    std::vector<uint64_t> old;
    old.swap(FSlots);
    FSlots.assign(slotCount, 0);
    const size_t mask = slotCount - 1;
    for (const uint64_t slot : old) {
        if (slot == 0)
            continue;
        size_t i = NamesSlotHash(slot) & mask;
        while (FSlots[i] != 0)
            i = (i + 1) & mask;
        FSlots[i] = slot;
    }
}

TQVShape* TQVShapeNames::Find(const QString& name) const
{
    if (name.isEmpty() || FEntries.empty())
        return nullptr;
    const QString key = Key(name);
    bool found = false;
    const size_t i = Probe(key, HashOf(key), found);
    return found ? FEntries[NamesSlotEntry(FSlots[i])].Shape : nullptr;
}

bool TQVShapeNames::Insert(const QString& name, TQVShape* shape)
{
    if (name.isEmpty())
        return false;
    if (FSlots.size() < SlotsFor(FEntries.size() + 1))
        Rehash(std::max(SlotsFor(FEntries.size() + 1), FSlots.size() * 2));
    QString key = Key(name);
    const uint32_t hash = HashOf(key);
    bool found = false;
    const size_t i = Probe(key, hash, found);
    if (found)
        return false;
    FSlots[i] = NamesSlot(hash, FEntries.size());
    FEntries.push_back({ std::move(key), shape });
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
    const uint32_t entry = NamesSlotEntry(FSlots[hole]);
    if (FEntries[entry].Shape != shape)
        return;
    // The slots after the hole, up to the next empty one, move back into it
    // when their home lies at or before the hole: each stays reachable from
    // its home without a gap.
    const size_t mask = FSlots.size() - 1;
    for (size_t j = (hole + 1) & mask; FSlots[j] != 0; j = (j + 1) & mask) {
        const size_t home = NamesSlotHash(FSlots[j]) & mask;
        if (((j - home) & mask) >= ((j - hole) & mask)) {
            FSlots[hole] = FSlots[j];
            hole = j;
        }
    }
    FSlots[hole] = 0;
    // The last entry fills the removed one's place; its slot follows it.
    const size_t last = FEntries.size() - 1;
    if (entry != last) {
        FEntries[entry] = std::move(FEntries[last]);
        for (size_t i = HashOf(FEntries[entry].Key) & mask;; i = (i + 1) & mask) {
            if (FSlots[i] != 0 && NamesSlotEntry(FSlots[i]) == last) {
                FSlots[i] = NamesSlot(NamesSlotHash(FSlots[i]), entry);
                break;
            }
        }
    }
    FEntries.pop_back();
}

void TQVShapeNames::Clear()
{
    FEntries = {};
    FSlots = {};
}

void TQVShapeNames::Reserve(size_t count)
{
    FEntries.reserve(count);
    if (FSlots.size() < SlotsFor(count))
        Rehash(SlotsFor(count));
}
