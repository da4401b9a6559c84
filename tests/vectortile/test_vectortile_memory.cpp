// What vector tiles may cost in memory: the vertices of one tile are
// limited like its shapes, and the groups of tiles out of view are kept
// within a budget of vertices as well as of groups and shapes.
#include "uqvNativeShape_geojson_scan.h"
#include "uqvNativeTileServer.h"
#include "uqvThreadGraphics.h"

#include <gtest/gtest.h>

namespace {

// A tile of one polygon whose ring holds vertices positions (the last
// closes it on the first).
QByteArray OnePolygonTile(int32_t vertices)
{
    QByteArray ring;
    ring.reserve(qsizetype(vertices) * 22);
    for (int32_t i = 0; i < vertices; ++i) {
        if (i > 0)
            ring += ',';
        const int32_t step = i == vertices - 1 ? 0 : i;
        ring += "[2." + QByteArray::number(300000 + step % 100000) + ",48." + QByteArray::number(800000 + step / 100000)
            + ']';
    }
    return R"({"type":"FeatureCollection","features":[{"type":"Feature","geometry":{"type":"Polygon","coordinates":[[)"
        + ring + R"(]]},"properties":{"kind":"water"}}]})";
}

} // namespace

TEST(VectorTileCheck, OnePolygonAboveTheVertexLimitIsRefusedThoughItIsOneShape)
{
    // The limit as shipped: one shape, far below the shape limit, but more
    // vertices than a tile may hold.
    QString why;
    EXPECT_EQ(VectorTileBodyCheck()->Check(OnePolygonTile(500001), why), -1);
    EXPECT_TRUE(why.contains(QStringLiteral("vertices"))) << why.toStdString();
}

// Restores the process-wide limits a test lowers.
struct TVertexLimitsGuard {
    ~TVertexLimitsGuard()
    {
        VectorTileLimits().MaxShapes = 50000;
        VectorTileLimits().MaxVertices = 500000;
    }
};

TEST(VectorTileCheck, MeasuresTheShapesAndVerticesOfATileWithinItsLimits)
{
    TVertexLimitsGuard guard;
    VectorTileLimits().MaxVertices = 10;
    struct TCase {
        const char* Name;
        QByteArray Body;
        bool Accepted;
        TTileMeasure Measure;
    };
    const std::vector<TCase> table = {
        { "a polygon at the limit", OnePolygonTile(10), true, { 1, 10 } },
        { "a polygon past it", OnePolygonTile(11), false, {} },
        { "two parts of a line and a hole count each vertex",
            R"({"features":[{"type":"Feature","geometry":{"type":"MultiLineString","coordinates":[[[0,0],[1,1]],[[2,2],[3,3]]]}},)"
            R"({"type":"Feature","geometry":{"type":"Polygon","coordinates":[[[0,0],[1,0],[1,1],[0,0]],[[0.2,0.2],[0.3,0.2],[0.3,0.3],[0.2,0.2]]]}}]})",
            false, {} },
        { "points count one each",
            R"({"features":[{"type":"Feature","geometry":{"type":"MultiPoint","coordinates":[[0,0],[1,1],[2,2]]},"properties":{"name":"a"}}]})",
            true, { 3, 3 } },
        { "a label without text counts none",
            R"({"features":[{"type":"Feature","geometry":{"type":"Point","coordinates":[0,0]},"properties":{"kind":"village"}}]})",
            true, { 0, 0 } },
    };
    for (const TCase& c : table) {
        TTileMeasure measure;
        QString why;
        EXPECT_EQ(VectorTileBodyCheck()->Measure(c.Body, measure, why), c.Accepted) << c.Name;
        EXPECT_EQ(why.isEmpty(), c.Accepted) << c.Name;
        if (c.Accepted) {
            EXPECT_EQ(measure.Shapes, c.Measure.Shapes) << c.Name;
            EXPECT_EQ(measure.Vertices, c.Measure.Vertices) << c.Name;
        }
    }
}

TEST(VectorGroupsToRelease, HeavyTilesOutOfViewGoByTheirVertices)
{
    auto tiles = [](std::vector<std::tuple<int32_t, uint64_t, int64_t>> rows) {
        QHash<TTileKey, TVectorTileEntry> hash;
        for (const auto& [x, drawn, vertices] : rows)
            hash.insert(TTileKey { 16, x, 1 }, TVectorTileEntry { 1, true, drawn, vertices });
        return hash;
    };
    auto xs = [](const std::vector<TTileKey>& keys) {
        std::vector<int32_t> out;
        for (const TTileKey& k : keys)
            out.push_back(k.X);
        return out;
    };
    struct TCase {
        const char* Name;
        std::vector<std::tuple<int32_t, uint64_t, int64_t>> Tiles;
        int64_t KeptVertices;
        std::vector<int32_t> Released;
    };
    // Pass 9 is the current one: tiles drawn in it are in view.
    const std::vector<TCase> table = {
        { "within the budget", { { 1, 1, 400 }, { 2, 2, 500 } }, 1000, {} },
        { "oldest first until within", { { 1, 2, 400 }, { 2, 1, 500 }, { 3, 3, 300 } }, 500, { 2, 1 } },
        { "in view never counts nor goes", { { 1, 9, 5000 }, { 2, 1, 100 } }, 200, {} },
        { "unknown counts as none", { { 1, 1, -1 }, { 2, 2, 300 } }, 300, {} },
        { "no bound on vertices", { { 1, 1, 900000 } }, -1, {} },
    };
    for (const TCase& c : table)
        EXPECT_EQ(xs(VectorGroupsToRelease(tiles(c.Tiles), 9, 64, 100000, c.KeptVertices)), c.Released) << c.Name;
}
