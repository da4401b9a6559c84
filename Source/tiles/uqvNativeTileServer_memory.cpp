// Tile keys and the memory cache of decoded tiles.
#include "uqvNativeTileServer.h"

#include <QHashFunctions>

// Joins Z, X and Y with backslashes, so key Z=3, X=5, Y=2 gives "3\5\2".
QString TTileKey::Text() const
{
    return QString::number(Z) + QLatin1Char('\\') + QString::number(X) + QLatin1Char('\\') + QString::number(Y);
}

// Mixes Z, X and Y with the seed, so keys can serve in QHash and QSet, such as FIndex and Trim's
// keep set.
size_t qHash(const TTileKey& key, size_t seed) noexcept { return qHashMulti(seed, key.Z, key.X, key.Y); }

int32_t TTileMemoryCache::IndexOf(const TTileKey& key) const
{
    const auto it = FIndex.constFind(key);
    // Gives the key's position in FEntries, or -1 when it is not cached.
    return it == FIndex.constEnd() ? -1 : it.value();
}

void TTileMemoryCache::Exchange(int32_t index1, int32_t index2)
{
    const int32_t count = Count();
    // Indexes that are out of range or equal do nothing.
    if (index1 < 0 || index2 < 0 || index1 >= count || index2 >= count || index1 == index2)
        return;
    auto& a = FEntries[static_cast<size_t>(index1)];
    auto& b = FEntries[static_cast<size_t>(index2)];
    std::swap(a, b);
    // After the swap, both keys point at their new slots, so FIndex keeps matching FEntries.
    FIndex[a.Key] = index1;
    FIndex[b.Key] = index2;
}

bool TTileMemoryCache::Replace(TEntry& entry)
{
    const int32_t index = IndexOf(entry.Key);
    if (index < 0)
        return false;
    // The entry keeps its old position. The caller's entry is moved from only when the key was
    // found.
    FEntries[static_cast<size_t>(index)] = std::move(entry);
    return true;
}

void TTileMemoryCache::Append(TEntry entry)
{
    if (Replace(entry))
        return;
    // Replace first, so a key is never held twice. A new key gets the index Count() before the
    // push.
    FIndex.insert(entry.Key, Count());
    FEntries.push_back(std::move(entry));
}

void TTileMemoryCache::InsertFront(TEntry entry)
{
    if (Replace(entry))
        return;
    FEntries.insert(FEntries.begin(), std::move(entry));
    // Every entry shifted back one place, so the whole index is renumbered.
    Reindex(0);
}

TTileMemoryCache::TEntry TTileMemoryCache::Remove(int32_t index)
{
    // An index out of range returns an empty entry.
    if (index < 0 || index >= Count())
        return {};
    auto pos = FEntries.begin() + index;
    TEntry entry = std::move(*pos);
    FEntries.erase(pos);
    FIndex.remove(entry.Key);
    Reindex(static_cast<size_t>(index));
    return entry;
}

void TTileMemoryCache::Clear()
{
    FEntries.clear();
    FIndex.clear();
}

void TTileMemoryCache::Trim(int32_t target, const QSet<TTileKey>& keep, const std::function<void(TEntry&&)>& removed)
{
    int32_t remaining = Count();
    // Dropping stops once Count() - 1 <= target, and keys in keep are never dropped. Example: 7
    // entries, target 4, none kept: indexes 6 and 5 go, and 5 entries remain.
    if (remaining - 1 <= target)
        return;
    // Mark from the end, then compact once: removing one by one from the
    // middle would renumber the index for every removal.
    std::vector<bool> drop(FEntries.size(), false);
    for (int32_t i = remaining - 1; i >= 0 && remaining - 1 > target; --i) {
        if (!keep.contains(FEntries[static_cast<size_t>(i)].Key)) {
            drop[static_cast<size_t>(i)] = true;
            --remaining;
        }
    }
    size_t write = 0;
    size_t firstMoved = FEntries.size();
    for (size_t read = 0; read < FEntries.size(); ++read) {
        if (drop[read]) {
            FIndex.remove(FEntries[read].Key);
            if (removed)
                removed(std::move(FEntries[read]));
            // Entries from the first dropped position onward shift down, so only they are
            // reindexed.
            if (firstMoved == FEntries.size())
                firstMoved = write;
            continue;
        }
        if (write != read)
            FEntries[write] = std::move(FEntries[read]);
        ++write;
    }
    FEntries.resize(write);
    if (firstMoved < FEntries.size())
        Reindex(firstMoved);
}

void TTileMemoryCache::Reindex(size_t from)
{
    for (size_t i = from; i < FEntries.size(); ++i)
        FIndex[FEntries[i].Key] = static_cast<int32_t>(i);
}
