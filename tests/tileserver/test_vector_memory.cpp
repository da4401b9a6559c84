// The tile server's budget of vertices for vector-tile groups out of view:
// heavy tiles are weighed by what they hold, and freed as soon as they pass
// the budget, not only at the next look every 2 s.
#include "TileTestSupport.h"
#include "uqvNativeShape_geojson_scan.h"

#include <QRegularExpression>
#include <map>
#include <mutex>

namespace {

constexpr int32_t HeavyZ = 16;
constexpr int32_t HeavyY = 22500;

// A tile of one polygon of vertices positions.
QByteArray PolygonTile(int32_t vertices)
{
    QByteArray ring;
    for (int32_t i = 0; i < vertices; ++i)
        ring += (i > 0 ? "," : "")
            + QByteArray(i == vertices - 1 ? "[2.35,48.85]" : "[2.3" + QByteArray::number(i) + ",48.85]");
    return R"({"features":[{"type":"Feature","geometry":{"type":"Polygon","coordinates":[[)" + ring
        + R"(]]},"properties":{"kind":"water"}}]})";
}

} // namespace

struct TVertexBudgetGuard {
    ~TVertexBudgetGuard() { VectorTileLimits().KeptVertices = 2000000; }
};

class VectorMemoryTest : public TileServerTest {
protected:
    void SetUp() override
    {
        TileServerTest::SetUp();
        setTileHostSetting(TTileHost::VectorMapZen, Server.BaseUrl() + QStringLiteral("/vector"));
        Server.SetHandler([](const std::string& path, const std::string&) {
            LoopbackServer::Route route;
            static const QRegularExpression pattern(QStringLiteral("\\.json$"));
            if (!pattern.match(QString::fromStdString(path)).hasMatch()) {
                route.Status = 404;
                return route;
            }
            route.Body = PolygonTile(60);
            route.ContentType = "application/json";
            return route;
        });
        Groups.Check = VectorTileBodyCheck();
        Tiles = std::make_unique<TNativeMapServer>(&Groups, &Parent, 20, 0);
        Tiles->setLocalCache(CacheDir);
        Tiles->setDraw(true);
        Tiles->SetTileServer(tsVectorMapZen);
    }
    // A paint pass that draws only tile x, until its group got the tile.
    void PaintOnly(int32_t x)
    {
        Tiles->ClearTileVisible();
        PaintAndSettle(x, HeavyY, HeavyZ);
        FakeVectorGroup* group = Groups.Group(QStringLiteral("_JSON_%1\\%2\\%3").arg(HeavyZ).arg(x).arg(HeavyY));
        ASSERT_NE(group, nullptr);
        group->Shapes = 1;
    }

    TVertexBudgetGuard Budget;
    FakeClock Clock;
    FakeVectorGroups Groups;
};

TEST_F(VectorMemoryTest, HeavyTilesOutOfViewAreFreedAsSoonAsTheyPassTheVertexBudget)
{
    // Each tile holds 60 vertices; 100 are kept out of view. The clock
    // stands still: the look every 2 s would not come.
    VectorTileLimits().KeptVertices = 100;
    PaintOnly(33000);
    EXPECT_EQ(Tiles->VectorTiles().value(TTileKey { HeavyZ, 33000, HeavyY }).Vertices, 60);
    PaintOnly(33001);
    EXPECT_TRUE(Groups.Removed.empty()); // 60 out of view
    PaintOnly(33002);
    // 120 out of view when the third arrived: the oldest went.
    EXPECT_EQ(Groups.Removed, std::vector<QString> { QStringLiteral("_JSON_16\\33000\\22500") });
    EXPECT_EQ(Tiles->VectorTiles().size(), 2);
}
