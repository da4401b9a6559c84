// The vector-tile road against a hostile host: what is no whole JSON object,
// or is too heavy to draw, is refused with the back-off and never cached; a
// tile without features is drawn empty and asked once; a dripping answer
// frees its thread at the tile time-out; damaged cached files are replaced;
// groups of tiles out of view are freed beyond their budget.
#include "TileTestSupport.h"
#include "uqvNativeShape_geojson_scan.h"

#include <QFile>
#include <QRegularExpression>
#include <mutex>

namespace {

constexpr int32_t Z = 16;
constexpr int32_t Y = 22500;

// A whole tile of count points, each with a name (each makes one marker).
QByteArray PointsTile(int count)
{
    QByteArray features;
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            features += ',';
        features += "{\"type\":\"Feature\",\"geometry\":{\"type\":\"Point\",\"coordinates\":[2.35,48.85]},"
                    "\"properties\":{\"kind\":\"cafe\",\"name\":\"C"
            + QByteArray::number(i) + "\"}}";
    }
    return "{\"pois\":{\"type\":\"FeatureCollection\",\"features\":[" + features + "]}}";
}

const QByteArray EmptyTile = R"({"type":"FeatureCollection","features":[]})";

} // namespace

// Restores the process-wide limits a test lowers.
struct TLimitsGuard {
    ~TLimitsGuard()
    {
        VectorTileLimits().MaxShapes = 50000;
        VectorTileLimits().KeptGroups = 64;
        VectorTileLimits().KeptShapes = 100000;
        HttpDefaults().TileTotalTimeoutSeconds = 30;
    }
};

class VectorRoadTest : public TileServerTest {
protected:
    void SetUp() override
    {
        TileServerTest::SetUp();
        setTileHostSetting(TTileHost::VectorMapZen, Server.BaseUrl() + QStringLiteral("/vector"));
        // Each tile's column picks its answer.
        Server.SetHandler([this](const std::string& path, const std::string&) {
            static const QRegularExpression pattern(QStringLiteral("/(\\d+)/(\\d+)/(\\d+)\\.json$"));
            const QRegularExpressionMatch m = pattern.match(QString::fromStdString(path));
            LoopbackServer::Route route;
            std::scoped_lock guard(RoutesLock);
            const auto found = m.hasMatch() ? Routes.find(m.captured(2).toInt()) : Routes.end();
            if (found == Routes.end()) {
                route.Status = 404;
                return route;
            }
            return found->second;
        });
        Groups.Check = VectorTileBodyCheck();
        Tiles = std::make_unique<TNativeMapServer>(&Groups, &Parent, 20, 0);
        Tiles->setLocalCache(CacheDir);
        Tiles->setDraw(true);
        Tiles->SetTileServer(tsVectorMapZen);
    }
    void Serve(int32_t x, LoopbackServer::Route route)
    {
        std::scoped_lock guard(RoutesLock);
        Routes[x] = std::move(route);
    }
    void Serve(int32_t x, const QByteArray& body)
    {
        LoopbackServer::Route route;
        route.Body = body;
        route.ContentType = "application/json";
        Serve(x, route);
    }
    void Paint(int32_t x) { PaintAndSettle(x, Y, Z); }
    int Requests(int32_t x) const
    {
        const QString part = QStringLiteral("/%1/%2/%3.json").arg(Z).arg(x).arg(Y);
        int n = 0;
        for (const QString& request : Server.Requests())
            n += request.contains(part) ? 1 : 0;
        return n;
    }
    QString VectorPath(int32_t x) const
    {
        return TileCachePath(CacheDir, QStringLiteral("VECTOR_MAPZEN"), VectorMapZenLayers(Z), false, Z, x, Y);
    }
    FakeVectorGroup* Group(int32_t x) { return Groups.Group(QStringLiteral("_JSON_%1\\%2\\%3").arg(Z).arg(x).arg(Y)); }

    TLimitsGuard Limits;
    FakeClock Clock;
    FakeVectorGroups Groups;
    std::mutex RoutesLock;
    std::map<int32_t, LoopbackServer::Route> Routes;
};

TEST(VectorTileCheck, AcceptsWholeObjectsAndCountsTheirShapes)
{
    struct TCase {
        const char* Name;
        QByteArray Body;
        int32_t Shapes; // -1: refused
    };
    const QByteArray whole = PointsTile(3);
    const std::vector<TCase> table = {
        { "three named points", whole, 3 },
        { "empty collection", EmptyTile, 0 },
        { "an object without features", "{}", 0 },
        { "blanks around", "\r\n " + whole + " \n", 3 },
        { "a line of two parts and a polygon with a hole",
            R"({"features":[{"type":"Feature","geometry":{"type":"MultiLineString","coordinates":[[[0,0],[1,1]],[[2,2],[3,3]]]}},)"
            R"({"type":"Feature","geometry":{"type":"Polygon","coordinates":[[[0,0],[1,0],[1,1],[0,0]],[[0.2,0.2],[0.3,0.2],[0.3,0.3],[0.2,0.2]]]}}]})",
            4 },
        { "a label without text",
            R"({"features":[{"type":"Feature","geometry":{"type":"Point","coordinates":[0,0]},"properties":{"kind":"village"}}]})",
            0 },
        { "an HTML page", "<html><body>Service unavailable</body></html>", -1 },
        { "empty", "", -1 },
        { "blanks only", "  \n", -1 },
        { "an array", "[1,2]", -1 },
        { "cut mid-feature", whole.left(whole.size() - 40), -1 },
        { "cut before the last brace", whole.left(whole.size() - 1), -1 },
        { "text after the object", whole + "<!-- cache -->", -1 },
        { "two objects", whole + whole, -1 },
    };
    for (const TCase& c : table) {
        QString why;
        EXPECT_EQ(VectorTileBodyCheck()->Check(c.Body, why), c.Shapes) << c.Name;
        EXPECT_EQ(why.isEmpty(), c.Shapes >= 0) << c.Name << why.toStdString();
    }
}

TEST(VectorTileCheck, RefusesTilesAboveTheShapeLimit)
{
    TLimitsGuard limits;
    VectorTileLimits().MaxShapes = 3;
    QString why;
    EXPECT_EQ(VectorTileBodyCheck()->Check(PointsTile(3), why), 3);
    EXPECT_EQ(VectorTileBodyCheck()->Check(PointsTile(4), why), -1);
    EXPECT_FALSE(why.isEmpty());
    // The count stops past the limit.
    EXPECT_EQ(CountGeoJSONShapes(QString::fromUtf8(PointsTile(100)), 3), 4);
}

TEST_F(VectorRoadTest, RefusedAnswersBackOffAndAreNeverCached)
{
    VectorTileLimits().MaxShapes = 5;
    HttpDefaults().TileTotalTimeoutSeconds = 1;
    const QByteArray whole = PointsTile(2);
    LoopbackServer::Route html;
    html.Body = "<!DOCTYPE html><html><body><h1>502 Bad Gateway</h1></body></html>";
    html.ContentType = "text/html";
    LoopbackServer::Route drip;
    drip.Body = PointsTile(50);
    drip.DripEveryMs = 200; // 5 bytes a second: above the low-speed limit, minutes to finish
    struct TCase {
        const char* Name;
        int32_t X;
        LoopbackServer::Route Route;
    };
    std::vector<TCase> table = { { "HTML", 33000, html }, { "dripping", 33002, drip } };
    const std::vector<std::pair<const char*, QByteArray>> bodies = { { "truncated", whole.left(whole.size() - 30) },
        { "not JSON", "OK" }, { "above the shape limit", PointsTile(6) } };
    int32_t x = 33004;
    for (const auto& [name, body] : bodies) {
        LoopbackServer::Route route;
        route.Body = body;
        table.push_back({ name, x, route });
        x += 2;
    }
    for (const TCase& c : table)
        Serve(c.X, c.Route);

    for (const TCase& c : table) {
        SCOPED_TRACE(c.Name);
        const TTileKey key { Z, c.X, Y };
        // Asked once; refused (the drip at the tile time-out, which frees
        // the thread: Paint waits for it to be idle).
        Paint(c.X);
        EXPECT_EQ(Requests(c.X), 1);
        EXPECT_EQ(Tiles->Backoff().Failures(key), 1);
        EXPECT_FALSE(QFile::exists(VectorPath(c.X)));
        EXPECT_TRUE(Group(c.X) == nullptr || Group(c.X)->Streams.empty());
        // Waiting: not asked again before its delay.
        Paint(c.X);
        EXPECT_EQ(Tiles->DrawTile(true, c.X, Y, Z, 256, Tiles->DirectLoadLocalTile()).State, TTileState::Waiting);
        EXPECT_EQ(Requests(c.X), 1);
        Clock.Step(999);
        Paint(c.X);
        EXPECT_EQ(Requests(c.X), 1);
        // Then asked again, and waiting twice as long.
        Clock.Step(1);
        Paint(c.X);
        EXPECT_EQ(Requests(c.X), 2);
        EXPECT_EQ(Tiles->Backoff().Failures(key), 2);
        EXPECT_FALSE(QFile::exists(VectorPath(c.X)));
    }
}

TEST_F(VectorRoadTest, AnEmptyTileIsDrawnCachedAndAskedOnce)
{
    const int32_t x = 33010;
    Serve(x, EmptyTile);
    Paint(x);
    EXPECT_EQ(Requests(x), 1);
    EXPECT_EQ(ReadFileBytes(VectorPath(x)), EmptyTile);
    ASSERT_NE(Group(x), nullptr);
    EXPECT_EQ(Group(x)->PreparedZoom, Z);
    EXPECT_TRUE(Group(x)->Streams.empty()); // nothing to build: no worker
    for (int pass = 0; pass < 5; ++pass) {
        Tiles->ClearTileVisible();
        EXPECT_EQ(Tiles->DrawTile(true, x, Y, Z, 256, Tiles->DirectLoadLocalTile()).State, TTileState::Drawn);
        Clock.Step(600000);
        Paint(x);
    }
    EXPECT_EQ(Requests(x), 1);
    EXPECT_EQ(Tiles->LoadingTiles(), 0);
}

TEST_F(VectorRoadTest, AWholeTileIsHandedWithItsShapeCount)
{
    const int32_t x = 33012;
    const QByteArray whole = PointsTile(3);
    Serve(x, whole);
    Paint(x);
    ASSERT_NE(Group(x), nullptr);
    EXPECT_EQ(Group(x)->Streams, std::vector<QByteArray> { whole });
    EXPECT_EQ(Tiles->VectorTiles().value(TTileKey { Z, x, Y }).Shapes, 3);
    EXPECT_EQ(ReadFileBytes(VectorPath(x)), whole);
    // Being built: not drawn, not asked again.
    Group(x)->IsReady = false;
    EXPECT_EQ(Tiles->DrawTile(true, x, Y, Z, 256, Tiles->DirectLoadLocalTile()).State, TTileState::Missing);
    Paint(x);
    EXPECT_EQ(Requests(x), 1);
    Group(x)->IsReady = true;
    Group(x)->Shapes = 3;
    EXPECT_EQ(Tiles->DrawTile(true, x, Y, Z, 256, Tiles->DirectLoadLocalTile()).State, TTileState::Drawn);
}

TEST_F(VectorRoadTest, ADamagedCachedFileIsDeletedAndDownloadedAgain)
{
    const int32_t x = 33014;
    const QByteArray whole = PointsTile(2);
    Serve(x, whole);
    const QByteArray damaged = whole.left(whole.size() / 2);
    WriteFileBytes(VectorPath(x), damaged);
    // The thread reads the file, refuses it, and it goes.
    Paint(x);
    EXPECT_EQ(Requests(x), 0);
    EXPECT_FALSE(QFile::exists(VectorPath(x)));
    EXPECT_TRUE(Group(x) == nullptr || Group(x)->Streams.empty());
    // The next paint downloads the tile and writes it in the file's place.
    Paint(x);
    EXPECT_EQ(Requests(x), 1);
    EXPECT_EQ(ReadFileBytes(VectorPath(x)), whole);
    ASSERT_NE(Group(x), nullptr);
    EXPECT_EQ(Group(x)->Streams, std::vector<QByteArray> { whole });
}

TEST_F(VectorRoadTest, ACachedTileIsReadByAThreadAndHandedToItsGroup)
{
    const int32_t x = 33016;
    const QByteArray whole = PointsTile(2);
    WriteFileBytes(VectorPath(x), whole);
    Paint(x);
    EXPECT_EQ(Requests(x), 0);
    ASSERT_NE(Group(x), nullptr);
    EXPECT_EQ(Group(x)->Streams, std::vector<QByteArray> { whole });
    EXPECT_TRUE(Group(x)->Files.empty());
}

TEST_F(VectorRoadTest, TheOverlayReadsTheBaseLayersFilesAndTheBaseTheOverlays)
{
    // The check box shows the vector service as an overlay ("VectorMapZen")
    // and as the base ("VECTOR_MAPZEN"): a tile on disk under either name
    // is read by both, never downloaded again.
    struct Case {
        const char* serverName;
        const char* fileFolder;
    };
    const Case cases[] = { { "VectorMapZen", "VECTOR_MAPZEN" }, { "VECTOR_MAPZEN", "VectorMapZen" } };
    int32_t x = 33030;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.serverName);
        Tiles->TileServerInfo().Name = QString::fromLatin1(c.serverName);
        const QByteArray whole = PointsTile(2);
        Serve(x, PointsTile(3));
        WriteFileBytes(
            TileCachePath(CacheDir, QString::fromLatin1(c.fileFolder), VectorMapZenLayers(Z), false, Z, x, Y), whole);
        Paint(x);
        EXPECT_EQ(Requests(x), 0);
        ASSERT_NE(Group(x), nullptr);
        EXPECT_EQ(Group(x)->Streams, std::vector<QByteArray> { whole });
        ++x;
    }
}

TEST_F(VectorRoadTest, AFileReadAsTextIsCheckedAsADownloadIs)
{
    VectorTileLimits().MaxShapes = 2;
    const int32_t heavy = 33040;
    WriteFileBytes(VectorPath(heavy), PointsTile(5));
    EXPECT_EQ(Tiles->GetStringTile(heavy, Y, Z), QString());
    EXPECT_FALSE(QFile::exists(VectorPath(heavy)));
    EXPECT_TRUE(Group(heavy) == nullptr || Group(heavy)->Streams.empty());
    // Within the limits, its group takes it.
    const int32_t light = heavy + 1;
    WriteFileBytes(VectorPath(light), PointsTile(2));
    Tiles->GetStringTile(light, Y, Z);
    ASSERT_NE(Group(light), nullptr);
    EXPECT_EQ(Group(light)->Streams, std::vector<QByteArray> { PointsTile(2) });
}

TEST_F(VectorRoadTest, ATileArrivingAfterAZoomChangeIsStillWrittenToDisk)
{
    const int32_t x = 33018;
    const QByteArray whole = PointsTile(2);
    Serve(x, whole);
    Ask(x, Y, Z);
    ASSERT_TRUE(PumpUntil([&] { return Tiles->ReceivedCount() == 1; }));
    // The view moved to another zoom before the 16 ms tick took it.
    Tiles->DrawTile(true, 0, 0, Z + 1, 256, Tiles->DirectLoadLocalTile());
    TakeAll();
    EXPECT_EQ(ReadFileBytes(VectorPath(x)), whole);
    EXPECT_EQ(Group(x), nullptr); // not shown: no group
    // Back at its zoom it is read from the disk, not downloaded again.
    Paint(x);
    EXPECT_EQ(Requests(x), 1);
    ASSERT_NE(Group(x), nullptr);
    EXPECT_EQ(Group(x)->Streams, std::vector<QByteArray> { whole });
}

TEST_F(VectorRoadTest, AWaitingTileIsDueAgainOnceWhenItsDelayEnds)
{
    const int32_t x = 33020;
    Paint(x); // 404
    EXPECT_EQ(Requests(x), 1);
    EXPECT_FALSE(Tiles->RetryDue(Clock.Now()));
    // A paint finds it waiting: the map is to be told at the delay's end.
    EXPECT_EQ(Tiles->DrawTile(true, x, Y, Z, 256, Tiles->DirectLoadLocalTile()).State, TTileState::Waiting);
    EXPECT_FALSE(Tiles->RetryDue(Clock.Now()));
    Clock.Step(999);
    EXPECT_FALSE(Tiles->RetryDue(Clock.Now()));
    Clock.Step(1);
    EXPECT_TRUE(Tiles->RetryDue(Clock.Now()));
    EXPECT_FALSE(Tiles->RetryDue(Clock.Now())); // once
    // The paint it brings asks for the tile, which now arrives.
    Serve(x, PointsTile(1));
    Paint(x);
    EXPECT_EQ(Requests(x), 2);
    ASSERT_NE(Group(x), nullptr);
    EXPECT_EQ(Group(x)->Streams.size(), 1u);
}

TEST(VectorGroupsToRelease, LeastRecentlyDrawnOutOfViewFirstWithinCountAndShapes)
{
    auto tiles = [](std::vector<std::tuple<int32_t, uint64_t, int32_t>> rows) {
        QHash<TTileKey, TVectorTileEntry> hash;
        for (const auto& [x, drawn, shapes] : rows)
            hash.insert(TTileKey { 16, x, 1 }, TVectorTileEntry { shapes, true, drawn });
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
        std::vector<std::tuple<int32_t, uint64_t, int32_t>> Tiles;
        int32_t KeptGroups, KeptShapes;
        std::vector<int32_t> Released;
    };
    const std::vector<TCase> table = {
        { "within the budget", { { 1, 1, 10 }, { 2, 2, 10 }, { 3, 9, 10 } }, 2, 100, {} },
        { "by count, oldest first, in view spared",
            { { 1, 3, 10 }, { 2, 1, 10 }, { 3, 9, 10 }, { 4, 9, 10 }, { 5, 2, 10 } }, 1, 100, { 2, 5 } },
        { "by shapes", { { 1, 1, 500 }, { 2, 2, 10 }, { 3, 3, 10 } }, 10, 100, { 1 } },
        { "unknown counts as no shapes", { { 1, 1, -1 }, { 2, 2, -1 } }, 1, 0, { 1 } },
        { "nothing kept", { { 1, 1, 0 }, { 2, 2, 0 }, { 3, 9, 0 } }, 0, 0, { 1, 2 } },
        { "same pass: by key", { { 7, 1, 0 }, { 6, 1, 0 }, { 5, 1, 0 } }, 1, 100, { 5, 6 } },
    };
    for (const TCase& c : table)
        EXPECT_EQ(xs(VectorGroupsToRelease(tiles(c.Tiles), 9, c.KeptGroups, c.KeptShapes)), c.Released) << c.Name;
}

TEST_F(VectorRoadTest, GroupsOutOfViewBeyondTheBudgetAreFreedAndReadAgainFromDisk)
{
    VectorTileLimits().KeptGroups = 2;
    const QByteArray whole = PointsTile(2);
    std::vector<int32_t> xs;
    for (int32_t x = 33100; x < 33110; x += 2) {
        xs.push_back(x);
        Serve(x, whole);
        Tiles->ClearTileVisible(); // a paint pass per tile: each drawn last in its own
        Paint(x);
        ASSERT_NE(Group(x), nullptr);
        Group(x)->Shapes = 2;
        Tiles->DrawTile(true, x, Y, Z, 256, Tiles->DirectLoadLocalTile());
    }
    // A pass that draws only the last tile: four out of view, two kept.
    Tiles->ClearTileVisible();
    Tiles->DrawTile(true, xs.back(), Y, Z, 256, Tiles->DirectLoadLocalTile());
    Tiles->ReleaseVectorGroups(true);
    const std::vector<QString> freed
        = { QStringLiteral("_JSON_16\\33100\\22500"), QStringLiteral("_JSON_16\\33102\\22500") };
    EXPECT_EQ(Groups.Removed, freed);
    EXPECT_EQ(Tiles->VectorTiles().size(), 3);
    // Coming back, the first is read from its disk file, not downloaded.
    Paint(xs.front());
    EXPECT_EQ(Requests(xs.front()), 1);
    ASSERT_NE(Group(xs.front()), nullptr);
    EXPECT_EQ(Group(xs.front())->Streams, std::vector<QByteArray> { whole });
}
