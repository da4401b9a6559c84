// The memory cache as a pure class, and the one function that forms disk
// cache paths.
#include "uqvNativeTileServer.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

namespace {

// The key is (12, n, n + 1) and the text is n, so Order recovers n from the key's X and the text
// shows which value an entry holds.
TTileMemoryCache::TEntry Entry(int32_t n) { return { TTileKey { 12, n, n + 1 }, QImage(), QByteArray::number(n) }; }

// The cache's order as the numbers its entries were made from.
std::vector<int32_t> Order(const TTileMemoryCache& cache)
{
    std::vector<int32_t> order;
    for (int32_t i = 0; i < cache.Count(); ++i)
        order.push_back(cache.Entry(i).Key.X);
    return order;
}

// Every entry is found at its own position, and nothing else is found.
void ExpectIndexConsistent(const TTileMemoryCache& cache, int32_t maxKey)
{
    // Checks both directions. Each position's key must map back to that position. The number of
    // keys up to maxKey that are found must equal Count, so no stale key of a removed entry is
    // left in the index.
    for (int32_t i = 0; i < cache.Count(); ++i)
        ASSERT_EQ(cache.IndexOf(cache.Entry(i).Key), i);
    int32_t found = 0;
    for (int32_t n = 0; n <= maxKey; ++n)
        if (cache.IndexOf(TTileKey { 12, n, n + 1 }) >= 0)
            ++found;
    ASSERT_EQ(found, cache.Count());
}

} // namespace

TEST(TileKey, TextIsZoomColumnRowJoinedByBackslashes)
{
    // Negative numbers keep their minus sign, and no separator is doubled.
    EXPECT_EQ((TTileKey { 12, 2047, 1361 }).Text(), "12\\2047\\1361");
    EXPECT_EQ((TTileKey { 0, -1, 0 }).Text(), "0\\-1\\0");
}

// Exchange swaps two positions and ignores any index outside 0 to Count - 1. InsertFront moves
// every entry back by one, and Remove returns the entry it took out.
TEST(TileMemoryCache, ExchangeAppendInsertFrontAndRemoveKeepTheIndex)
{
    TTileMemoryCache cache;
    for (int32_t n = 0; n < 6; ++n)
        cache.Append(Entry(n));
    cache.Exchange(5, 0);
    EXPECT_EQ(Order(cache), (std::vector<int32_t> { 5, 1, 2, 3, 4, 0 }));
    cache.Exchange(0, 6); // outside: nothing
    cache.Exchange(-1, 2);
    EXPECT_EQ(Order(cache), (std::vector<int32_t> { 5, 1, 2, 3, 4, 0 }));
    cache.InsertFront(Entry(9));
    EXPECT_EQ(Order(cache), (std::vector<int32_t> { 9, 5, 1, 2, 3, 4, 0 }));
    EXPECT_EQ(cache.Remove(2).Text, "1");
    EXPECT_EQ(Order(cache), (std::vector<int32_t> { 9, 5, 2, 3, 4, 0 }));
    ExpectIndexConsistent(cache, 10);
    // A key that is already cached keeps its place and takes the new value.
    cache.Append({ TTileKey { 12, 3, 4 }, QImage(), "new" });
    cache.InsertFront({ TTileKey { 12, 4, 5 }, QImage(), "newer" });
    EXPECT_EQ(Order(cache), (std::vector<int32_t> { 9, 5, 2, 3, 4, 0 }));
    EXPECT_EQ(cache.Entry(3).Text, "new");
    EXPECT_EQ(cache.Entry(4).Text, "newer");
    ExpectIndexConsistent(cache, 10);
    cache.Clear();
    EXPECT_EQ(cache.Count(), 0);
    EXPECT_EQ(cache.IndexOf(TTileKey { 12, 9, 10 }), -1);
}

// Trim removes entries from the back until target + 1 are left: 600 entries with a target of 512
// leave 513, so the removal callback runs 87 times. Position 512 then holds the 513th entry
// appended.
TEST(TileMemoryCache, TrimKeepsTargetPlusOneFromTheFront)
{
    TTileMemoryCache cache;
    for (int32_t n = 0; n < 600; ++n)
        cache.Append(Entry(n));
    int removed = 0;
    cache.Trim(512, {}, [&](TTileMemoryCache::TEntry&&) { ++removed; });
    EXPECT_EQ(cache.Count(), 513);
    EXPECT_EQ(removed, 87);
    EXPECT_EQ(cache.Entry(512).Key.X, 512);
    ExpectIndexConsistent(cache, 600);

    // Nothing to do at target + 1.
    cache.Trim(512, {}, {});
    EXPECT_EQ(cache.Count(), 513);
}

// Trim walks from the back and skips visible keys. Entries 500 to 599 are visible, so it removes
// 499 down to 413, which is 87 entries, leaving 0 to 412 followed by 500 to 599 in their old
// order.
TEST(TileMemoryCache, TrimSparesVisibleTilesAndWalksBelowThem)
{
    TTileMemoryCache cache;
    QSet<TTileKey> visible;
    for (int32_t n = 0; n < 600; ++n) {
        cache.Append(Entry(n));
        if (n >= 500)
            visible.insert(TTileKey { 12, n, n + 1 });
    }
    cache.Trim(512, visible, {});
    ASSERT_EQ(cache.Count(), 513);
    // Entries 0..412 and the 100 visible ones, in their order.
    EXPECT_EQ(cache.Entry(412).Key.X, 412);
    EXPECT_EQ(cache.Entry(413).Key.X, 500);
    EXPECT_EQ(cache.Entry(512).Key.X, 599);
    ExpectIndexConsistent(cache, 600);

    // Visible tiles alone above the target all stay.
    TTileMemoryCache all;
    QSet<TTileKey> everything;
    for (int32_t n = 0; n < 20; ++n) {
        all.Append(Entry(n));
        everything.insert(TTileKey { 12, n, n + 1 });
    }
    all.Trim(5, everything, {});
    EXPECT_EQ(all.Count(), 20);
}

// The seed 7 makes the run repeatable, and after each of the 4000 steps the whole order is
// compared with the model.
TEST(TileMemoryCache, RandomOperationsAgreeWithALinearList)
{
    // The hash index against the plain list it replaces.
    QRandomGenerator random(7);
    TTileMemoryCache cache;
    std::vector<int32_t> model;
    int32_t next = 0;
    for (int step = 0; step < 4000; ++step) {
        const int op = random.bounded(10);
        if (op < 4) {
            cache.Append(Entry(next));
            model.push_back(next++);
        } else if (op == 4) {
            cache.InsertFront(Entry(next));
            model.insert(model.begin(), next++);
        } else if (op < 7 && !model.empty()) {
            const auto i = random.bounded(static_cast<int>(model.size()));
            cache.Exchange(i, 0);
            std::swap(model[static_cast<size_t>(i)], model[0]);
        } else if (op == 7 && !model.empty()) {
            const auto i = random.bounded(static_cast<int>(model.size()));
            cache.Remove(i);
            model.erase(model.begin() + i);
        } else if (op == 8 && model.size() > 40) {
            QSet<TTileKey> keep;
            for (int k = 0; k < 5; ++k) {
                const int32_t n = model[static_cast<size_t>(random.bounded(static_cast<int>(model.size())))];
                keep.insert(TTileKey { 12, n, n + 1 });
            }
            cache.Trim(30, keep, {});
            std::vector<int32_t> kept = model;
            int32_t remaining = static_cast<int32_t>(kept.size());
            // The model trims as Trim is shown to above. It walks from the back and drops keys not
            // in keep while remaining exceeds 31, that is target + 1 for a target of 30.
            for (int32_t i = remaining - 1; i >= 0 && remaining - 1 > 30; --i)
                if (!keep.contains(TTileKey { 12, kept[static_cast<size_t>(i)], kept[static_cast<size_t>(i)] + 1 })) {
                    kept.erase(kept.begin() + i);
                    --remaining;
                }
            model = kept;
        }
        ASSERT_EQ(Order(cache), model) << "step " << step;
    }
    ExpectIndexConsistent(cache, next);
}

// The path joins the cache folder, the folder name, the zoom, X and Y with "/". No separator is
// added when the cache folder already ends in a slash or backslash. A style is appended after "-",
// and 512-pixel tiles add "@512". An empty cache folder, or a name or style holding a slash, a
// backslash or "..", gives an empty path.
TEST(TileCachePath, OneFormForEveryOperation)
{
    struct Case {
        const char* Cache;
        const char* Name;
        const char* Style;
        bool Tile512;
        const char* Path;
    };
    const Case cases[] = {
        { "/c", "OSM", "", false, "/c/OSM/12/2047/1361" },
        { "/c/", "OSM", "", false, "/c/OSM/12/2047/1361" }, // one separator only
        { "C:\\cache\\", "OSM", "", false, "C:\\cache\\OSM/12/2047/1361" },
        { "/c", "CM-ROAD", "997", false, "/c/CM-ROAD-997/12/2047/1361" },
        { "/c", "OSM", "", true, "/c/OSM@512/12/2047/1361" },
        { "/c", "VECTOR_MAPZEN", "water,roads", true, "/c/VECTOR_MAPZEN-water,roads@512/12/2047/1361" },
        { "", "OSM", "", false, "" }, // no disk cache
        // Names that would leave the cache folder are refused.
        { "/c", "..", "", false, "" },
        { "/c", "a/b", "", false, "" },
        { "/c", "a\\b", "", false, "" },
        { "/c", "x..y", "", false, "" },
        { "/c", "OSM", "../../etc", false, "" },
        { "/c", "OSM", "a/b", false, "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(TileCachePath(QString::fromLatin1(c.Cache), QString::fromLatin1(c.Name), QString::fromLatin1(c.Style),
                      c.Tile512, 12, 2047, 1361),
            QString::fromLatin1(c.Path))
            << c.Cache << " " << c.Name << " " << c.Style;
    // The folder name alone follows the same rules, so "a/.." is refused here too.
    EXPECT_EQ(TileCacheFolderName("OSM", "", true), "OSM@512");
    EXPECT_EQ(TileCacheFolderName("a/..", "", false), "");
}
