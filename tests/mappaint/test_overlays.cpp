// Overlay tile layers: found by name in any case, refused when their name
// would leave the cache folder, drawn over the base tiles in list order (the
// order ExChange changes), and the forced refresh of the displayed tiles.
#include "PaintTestSupport.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <atomic>
#include <memory>

namespace {

// A URL builder of tiles under a folder of the loopback host.
TOnMapServerTilePath OverlayTilesUnder(const QString& base, const QString& folder)
{
    return [base, folder](QString& url, int32_t x, int32_t y, int32_t z) {
        url = base + QLatin1Char('/') + folder + QStringLiteral("/%1/%2/%3.png").arg(z).arg(x).arg(y);
    };
}

} // namespace

TEST_F(PaintTest, OverlaysAreFoundByNameInAnyCaseAndAddedOnce)
{
    ShowMap();
    TQVOverlayTileLayer* osm = Map->AddOverlayTileServer(tsOSM);
    ASSERT_NE(osm, nullptr);
    EXPECT_EQ(osm->Name(), QStringLiteral("osm"));
    // Every later add of that name, whatever its case or road, gives it back unchanged.
    EXPECT_EQ(Map->AddOverlayTileServer(tsOSM), osm);
    EXPECT_EQ(Map->AddOverlayTiles(OverlayTilesUnder(Server.BaseUrl(), "x"), QStringLiteral("OSM"), 9, 3), osm);
    EXPECT_EQ(Map->AddOverlayStreamTiles({}, QStringLiteral("Osm"), 9, 3), osm);
    EXPECT_EQ(Map->getOverlayTilesByName(QStringLiteral("oSm")), osm);
    EXPECT_EQ(Map->OverlayCount(), 1);
    EXPECT_EQ(osm->MinZoom(), 2);
    EXPECT_EQ(osm->TileServer(), tsOSM);

    TQVOverlayTileLayer* own
        = Map->AddOverlayTiles(OverlayTilesUnder(Server.BaseUrl(), "own"), QStringLiteral("Own"), 16, 5);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->IndexOf(), 1);
    EXPECT_EQ(own->MinZoom(), 5);
    EXPECT_EQ(own->MaxZoom(), 16);
    EXPECT_EQ(Map->getOverlayTilesByName(QStringLiteral("OWN")), own);
    EXPECT_EQ(Map->getOverlayTilesByName(QStringLiteral("none")), nullptr);

    // Writing the stream provider makes the overlay an owner-draw one.
    own->setTileStream([](TMemoryStream&, int32_t, int32_t, int32_t) {});
    EXPECT_EQ(own->TileServer(), tsOwnerDraw);
    EXPECT_TRUE(bool(own->TileStream()));

    Map->RemoveOverlayTiles(osm);
    EXPECT_EQ(Map->OverlayCount(), 1);
    EXPECT_EQ(own->IndexOf(), 0);
    Map->RemoveOverlayTiles(5); // outside the list: nothing
    EXPECT_EQ(Map->OverlayCount(), 1);
    Map->RemoveAllOverlayTiles();
    EXPECT_EQ(Map->OverlayCount(), 0);
}

// The name is the folder of the overlay's disk cache.
TEST_F(PaintTest, OverlayNamesThatWouldLeaveTheCacheFolderAreRefused)
{
    ShowMap();
    for (const char* name : { "..", "../up", "a/b", "a\\b", "/abs", "" }) {
        SCOPED_TRACE(name);
        EXPECT_EQ(
            Map->AddOverlayTiles(OverlayTilesUnder(Server.BaseUrl(), "x"), QString::fromUtf8(name), 18, 2), nullptr);
        EXPECT_EQ(Map->AddOverlayStreamTiles({}, QString::fromUtf8(name), 18, 2), nullptr);
    }
    EXPECT_EQ(Map->OverlayCount(), 0);
    TQVOverlayTileLayer* ok = Map->AddOverlayStreamTiles({}, QStringLiteral("ok"), 18, 2);
    ASSERT_NE(ok, nullptr);
    ok->setName(QStringLiteral("../elsewhere"));
    EXPECT_EQ(ok->Name(), QStringLiteral("ok"));
}

TEST_F(PaintTest, ExChangeIgnoresIndexesOutsideTheListAndItsOwn)
{
    ShowMap();
    auto* a = Map->AddOverlayStreamTiles({}, QStringLiteral("a"), 18, 2);
    auto* b = Map->AddOverlayStreamTiles({}, QStringLiteral("b"), 18, 2);
    for (int32_t index : { -1, 2, 1 }) {
        b->ExChange(index);
        EXPECT_EQ(Map->Overlay(0), a) << index;
        EXPECT_EQ(Map->Overlay(1), b) << index;
    }
    b->ExChange(0);
    EXPECT_EQ(Map->Overlay(0), b);
    EXPECT_EQ(Map->Overlay(1), a);
}

// The whole road on the real clock: overlay tiles come from the loopback host.
class OverlayRoadTest : public PaintTest {
protected:
    OverlayRoadTest() { UseFakeClock = false; }

    // Base tiles in their colours, overlay tiles of one colour per folder.
    // The generation is shared with the handler: the server's threads may
    // still answer after the test's body has returned.
    void ServeBaseAndOverlays(const std::shared_ptr<std::atomic<int>>& generation)
    {
        Server.SetHandler([generation](const std::string& path, const std::string&) {
            LoopbackServer::Route route;
            int z = 0, x = 0, y = 0;
            route.ContentType = "image/png";
            if (path.rfind("/red/", 0) == 0)
                route.Body = TilePng(Qt::red);
            else if (path.rfind("/blue/", 0) == 0)
                route.Body = TilePng(Qt::blue);
            else if (std::sscanf(path.c_str(), "/%d/%d/%d.png", &z, &x, &y) == 3)
                route.Body = TilePng(generation->load() == 0 ? TileColour(x, y, z) : QColor(Qt::magenta));
            else
                route.Status = 404;
            return route;
        });
    }
    QColor CentrePixel() const { return Map->BackBuffer().pixelColor(320, 240); }
};

TEST_F(OverlayRoadTest, TheLastOverlayIsDrawnOnTopAndExChangePutsItBelow)
{
    auto generation = std::make_shared<std::atomic<int>>(0);
    ServeBaseAndOverlays(generation);
    int completes = 0;
    Map->OnCompleteTiles = [&](TObject*) { ++completes; };
    ShowMap();
    TQVOverlayTileLayer* red
        = Map->AddOverlayTiles(OverlayTilesUnder(Server.BaseUrl(), "red"), QStringLiteral("red"), 19, 2);
    TQVOverlayTileLayer* blue
        = Map->AddOverlayTiles(OverlayTilesUnder(Server.BaseUrl(), "blue"), QStringLiteral("blue"), 19, 2);
    ASSERT_TRUE(red && blue);
    ASSERT_TRUE(PumpUntil([&] { return completes > 0 && SameColour(CentrePixel(), Qt::blue); }, 20000))
        << CentrePixel().name().toStdString();
    // Every slot asked the base and both overlays.
    EXPECT_EQ(Map->RequestTiles(), 3 * 16);
    EXPECT_EQ(Map->DrawTiles(), 3 * 16);

    blue->ExChange(0);
    EXPECT_EQ(blue->IndexOf(), 0);
    EXPECT_TRUE(PumpUntil([&] { return SameColour(CentrePixel(), Qt::red); }, 20000))
        << CentrePixel().name().toStdString();

    // Hidden, the top overlay lets the one below show.
    red->setVisible(false);
    Map->Invalidate();
    EXPECT_TRUE(PumpUntil([&] { return SameColour(CentrePixel(), Qt::blue); }, 20000))
        << CentrePixel().name().toStdString();
}

// An overlay added to a map at rest: its first paint queues the tiles, and
// the map paints again until they came, with no other input (the download
// threads wake on the second ask).
TEST_F(OverlayRoadTest, AnOverlayAddedToAMapAtRestFillsWithoutInput)
{
    auto generation = std::make_shared<std::atomic<int>>(0);
    ServeBaseAndOverlays(generation);
    int completes = 0;
    Map->OnCompleteTiles = [&](TObject*) { ++completes; };
    ShowMap();
    ASSERT_TRUE(PumpUntil([&] { return completes > 0 && ServerIdle(Map->MapServer()); }, 20000));
    ASSERT_TRUE(PumpUntil([&] { return Map->DoRepaint() == 0 && Map->ValidMap(); }));
    TQVOverlayTileLayer* red
        = Map->AddOverlayTiles(OverlayTilesUnder(Server.BaseUrl(), "red"), QStringLiteral("red"), 19, 2);
    ASSERT_NE(red, nullptr);
    // Every slot drawn for the base and the overlay (a tiles-complete event
    // of the last frame before may still be on its way: it says nothing).
    EXPECT_TRUE(PumpUntil(
        [&] {
            return Map->RequestTiles() == 2 * 16 && Map->DrawTiles() == 2 * 16 && SameColour(CentrePixel(), Qt::red);
        },
        20000))
        << CentrePixel().name().toStdString() << " " << Map->DrawTiles() << "/" << Map->RequestTiles();
}

// The displayed tiles are fetched anew and their files overwritten; once a
// frame drew every tile, both servers read their disk cache again.
TEST_F(OverlayRoadTest, ForcedRefreshFetchesTheTilesAgainAndOverwritesTheirFiles)
{
    QTemporaryDir cache;
    ASSERT_TRUE(cache.isValid());
    auto generation = std::make_shared<std::atomic<int>>(0);
    ServeBaseAndOverlays(generation);
    Map->setLocalCache(cache.path());
    int completes = 0;
    Map->OnCompleteTiles = [&](TObject*) { ++completes; };
    ShowMap();
    ASSERT_TRUE(PumpUntil([&] { return completes > 0; }, 20000));
    const TPoint centre = Map->TileAt(320, 240);
    ASSERT_TRUE(PumpUntil([&] { return ServerIdle(Map->MapServer()); }));
    const TTileServerInfo& info = Map->MapServer()->TileServerInfo();
    const QString file = TileCachePath(cache.path(), info.Name, info.Style, false, Map->Zoom(), centre.X, centre.Y);
    ASSERT_TRUE(PumpUntil([&] { return QFileInfo::exists(file); }));
    EXPECT_TRUE(SameColour(QImage(file).pixelColor(128, 128), TileColour(centre.X, centre.Y, Map->Zoom())));

    *generation = 1;
    const int before = completes;
    Map->ForceRefreshDisplayedTiles();
    EXPECT_EQ(Map->MapServer()->LocalCacheSetting(), lcsWrite);
    EXPECT_EQ(Map->LowMapServer()->LocalCacheSetting(), lcsWrite);
    ASSERT_TRUE(PumpUntil([&] { return completes > before; }, 20000));
    EXPECT_TRUE(SameColour(CentrePixel(), Qt::magenta)) << CentrePixel().name().toStdString();
    EXPECT_EQ(Map->MapServer()->LocalCacheSetting(), lcsReadWrite);
    EXPECT_EQ(Map->LowMapServer()->LocalCacheSetting(), lcsReadWrite);
    EXPECT_TRUE(PumpUntil([&] { return SameColour(QImage(file).pixelColor(128, 128), Qt::magenta); }));
}
