// The vector-tile base layer on a shown map: tiles downloaded from a
// loopback host become "_JSON_" shape groups drawn with the style sheet,
// groups of another zoom are emptied when the map zooms out, and a click on
// a feature reaches the shape's and then the map's click.
#include "PaintTestSupport.h"
#include "uqvNativeShape.h"

#include <QCoreApplication>
#include <QDir>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QSet>
#include <string>
#include <vector>

namespace {

constexpr double ViewLat = 48.8534081540005;
constexpr double ViewLng = 2.34879851100044;
const QString Key = QStringLiteral("vt-test-key");

QString Coord(double lng, double lat)
{
    return QStringLiteral("[%1,%2]").arg(QString::number(lng, 'f', 9), QString::number(lat, 'f', 9));
}

// A tile of the host's layered form: a building square over the middle half
// of the tile, and a stream along its upper tenth.
QByteArray VectorTileJson(int32_t x, int32_t y, int32_t z)
{
    const double west = TileXToLongitude(x, z);
    const double east = TileXToLongitude(x + 1, z);
    const double north = TileYToLatitude(y, z);
    const double south = TileYToLatitude(y + 1, z);
    auto lng = [&](double f) { return west + (east - west) * f; };
    auto lat = [&](double f) { return north + (south - north) * f; };
    const QString ring = Coord(lng(0.25), lat(0.25)) + QLatin1Char(',') + Coord(lng(0.75), lat(0.25)) + QLatin1Char(',')
        + Coord(lng(0.75), lat(0.75)) + QLatin1Char(',') + Coord(lng(0.25), lat(0.75)) + QLatin1Char(',')
        + Coord(lng(0.25), lat(0.25));
    const QString text
        = QStringLiteral("{\"buildings\":{\"type\":\"FeatureCollection\",\"features\":["
                         "{\"type\":\"Feature\",\"geometry\":{\"type\":\"Polygon\",\"coordinates\":[[%1]]},"
                         "\"properties\":{\"kind\":\"building\",\"name\":\"B %2 %3\"}}]},"
                         "\"water\":{\"type\":\"FeatureCollection\",\"features\":["
                         "{\"type\":\"Feature\",\"geometry\":{\"type\":\"LineString\",\"coordinates\":[%4,%5]},"
                         "\"properties\":{\"kind\":\"stream\",\"name\":\"S %2 %3\"}}]}}")
              .arg(ring)
              .arg(x)
              .arg(y)
              .arg(Coord(lng(0.05), lat(0.1)), Coord(lng(0.95), lat(0.1)));
    return text.toUtf8();
}

void SendMouse(QWidget* w, QEvent::Type type, QPointF pos, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent e(type, pos, w->mapToGlobal(pos), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

class VectorTilesTest : public PaintTest {
protected:
    VectorTilesTest() { UseFakeClock = false; }

    // Serves a vector tile for every "/osm/<layers>/z/x/y.json" path and
    // remembers the layer lists asked for.
    void ServeVectorTiles()
    {
        Server.SetHandler([](const std::string& path, const std::string&) {
            LoopbackServer::Route route;
            static const QRegularExpression pattern(QStringLiteral("^/osm/([a-z,]+)/(\\d+)/(\\d+)/(\\d+)\\.json$"));
            const QRegularExpressionMatch m = pattern.match(QString::fromStdString(path));
            if (!m.hasMatch()) {
                route.Status = 404;
                return route;
            }
            route.Body = VectorTileJson(m.captured(3).toInt(), m.captured(4).toInt(), m.captured(2).toInt());
            route.ContentType = "application/json";
            return route;
        });
    }

    // The vector-tile groups of the map with their zoom, by name.
    std::vector<TQVShapes*> TileGroups(int32_t zoom) const
    {
        std::vector<TQVShapes*> found;
        TQVShapesGroup* set = Map->ShapesGroup();
        const QString prefix = QStringLiteral("_JSON_%1\\").arg(zoom);
        for (int32_t i = 0; i < set->GroupCount(); ++i)
            if (TQVShapes* g = set->GroupAt(i); g && g->Name().startsWith(prefix))
                found.push_back(g);
        return found;
    }

    // Every requested tile of the frame is drawn.
    bool FrameComplete() const { return Map->RequestTiles() > 0 && Map->DrawTiles() == Map->RequestTiles(); }

    // Redraws, then pumps until a grab of the map shows the centre tile's
    // building: its middle no longer has the colour of the tile's corner.
    // shot is the last grab.
    bool WaitForTheBuilding(QImage& shot)
    {
        Map->Redraw();
        return PumpUntil([&] {
            shot = Map->grab().toImage();
            const TPoint centre = Map->TileAt(320, 240);
            const int32_t ts = Map->TileSize();
            const int32_t left = Map->X() + centre.X * ts;
            const int32_t top = Map->Y() + centre.Y * ts;
            return !ColorNear(
                PixelAt(shot, left + ts / 2, top + ts / 2), PixelAt(shot, left + ts - 4, top + ts - 4), 16);
        });
    }

    void StartVectorMap()
    {
        ServeVectorTiles();
        ShowVectorMap();
    }
    // The vector-tile base layer at zoom 18 over the view, shown.
    void ShowVectorMap()
    {
        Map->setLowTileServer(tsNone);
        Map->setVectorMapZenKey(Key);
        Map->setTileServer(tsVectorMapZen);
        Map->setZoom(18);
        Map->setCenter(ViewLat, ViewLng);
        ShowMap();
    }
};

TEST_F(VectorTilesTest, TilesOfTheViewBecomeStyledGroupsDrawnOnTheMap)
{
    StartVectorMap();
    ASSERT_TRUE(PumpUntil([&] { return FrameComplete(); }, 20000)) << Map->DrawTiles() << " of " << Map->RequestTiles();
    // A tile's group may still be filled by its worker when the tile counts
    // as drawn (a slow run shows it).
    ASSERT_TRUE(PumpUntil(
        [&] {
            for (TQVShapes* g : TileGroups(18))
                if (g->isLoading())
                    return false;
            return true;
        },
        20000));

    // The host was asked with the layers of the zoom and the key.
    bool asked = false;
    for (const QString& r : Server.Requests())
        asked = asked
            || (r.startsWith(QStringLiteral("GET /osm/landuse,places,water,roads,buildings,pois,transit/18/"))
                && r.endsWith(QStringLiteral(".json?api_key=") + Key));
    EXPECT_TRUE(asked) << Server.Requests().join(QLatin1Char('\n')).toStdString();

    // One group per drawn tile, below every other group, holding the
    // tile's two features.
    const std::vector<TQVShapes*> groups = TileGroups(18);
    ASSERT_GE(int32_t(groups.size()), Map->DrawTiles());
    for (TQVShapes* g : groups) {
        EXPECT_EQ(g->ZIndex(), -100) << g->Name().toStdString();
        if (g->Visible()) {
            EXPECT_EQ(g->Count(), 2) << g->Name().toStdString();
        }
    }
    const TPoint centre = Map->TileAt(320, 240);
    const QString centreName = QStringLiteral("_JSON_18\\%1\\%2").arg(centre.X).arg(centre.Y);
    ASSERT_NE(Map->ShapesGroup()->FindGroup(centreName), nullptr);

    // The building is filled with its style's colour where the tile's
    // corner shows only the background.
    QImage shot;
    WaitForTheBuilding(shot); // the checks below say what is missing
    ASSERT_TRUE(shot.save(QDir(TestOutputDir()).filePath(QStringLiteral("vector_tiles.png"))));
    const int32_t ts = Map->TileSize();
    const int32_t left = Map->X() + centre.X * ts;
    const int32_t top = Map->Y() + centre.Y * ts;
    const TAlphaColor background = PixelAt(shot, left + ts - 4, top + ts - 4);
    const TAlphaColor building = PixelAt(shot, left + ts / 2, top + ts / 2);
    EXPECT_FALSE(ColorNear(building, background, 16)) << std::hex << building << " on " << background;
    // The fill spans the middle of the tile, the stream crosses its top.
    const QRect tile(left, top, ts, ts);
    const QRect ink = InkBounds(shot, background, 16, tile.intersected(shot.rect()));
    EXPECT_FALSE(ink.isEmpty());
    EXPECT_GT(CountNear(shot, building, 8, QRect(left + ts / 4 + 4, top + ts / 4 + 4, ts / 2 - 8, ts / 2 - 8)),
        (ts / 2 - 8) * (ts / 2 - 8) * 9 / 10);
    int streamInk = 0;
    for (int32_t dy = ts / 10 - 3; dy <= ts / 10 + 3; ++dy)
        if (!ColorNear(PixelAt(shot, left + ts / 2, top + dy), background, 16))
            ++streamInk;
    EXPECT_GT(streamInk, 0);
}

TEST_F(VectorTilesTest, ZoomingOutEmptiesTheGroupsOfTheOldZoom)
{
    StartVectorMap();
    ASSERT_TRUE(PumpUntil([&] { return FrameComplete(); }, 20000));
    ASSERT_FALSE(TileGroups(18).empty());

    Map->setZoom(16);
    ASSERT_TRUE(PumpUntil([&] { return Map->Zoom() == 16 && FrameComplete(); }, 20000));
    // The old zoom's groups keep no shape and are not drawn.
    ASSERT_TRUE(PumpUntil(
        [&] {
            for (TQVShapes* g : TileGroups(18))
                if (g->Count() > 0 || g->Visible())
                    return false;
            return true;
        },
        10000));
    // The new zoom's tiles have their own groups.
    const TPoint centre = Map->TileAt(320, 240);
    TVectorTileGroup* now
        = Map->ShapesGroup()->FindGroup(QStringLiteral("_JSON_16\\%1\\%2").arg(centre.X).arg(centre.Y));
    ASSERT_NE(now, nullptr);
    EXPECT_GT(now->ShapeCount(), 0);
    // Dropping the memory cache also drops the groups no longer on the map.
    Map->ClearMemoryCache();
    EXPECT_TRUE(TileGroups(18).empty());
}

TEST_F(VectorTilesTest, TilesWithoutFeaturesAreDrawnEmptyAndAskedOnce)
{
    Server.SetHandler([](const std::string&, const std::string&) {
        LoopbackServer::Route route;
        route.Body = R"({"buildings":{"type":"FeatureCollection","features":[]}})";
        route.ContentType = "application/json";
        return route;
    });
    ShowVectorMap();
    ASSERT_TRUE(PumpUntil([&] { return FrameComplete(); }, 20000)) << Map->DrawTiles() << " of " << Map->RequestTiles();
    // Further frames draw them again without asking the host.
    for (int i = 0; i < 5; ++i) {
        Map->Redraw();
        ASSERT_TRUE(PumpUntil([&] { return ServerIdle(Map->MapServer()); }));
        EXPECT_TRUE(FrameComplete());
    }
    const QStringList requests = Server.Requests();
    EXPECT_EQ(QSet<QString>(requests.begin(), requests.end()).size(), requests.size())
        << requests.join(QLatin1Char('\n')).toStdString();
    for (TQVShapes* g : TileGroups(18))
        EXPECT_EQ(g->Count(), 0);
}

TEST_F(VectorTilesTest, AClickOnAFeatureRaisesTheShapeClickThenTheMapClick)
{
    StartVectorMap();
    ASSERT_TRUE(PumpUntil([&] { return FrameComplete(); }, 20000));
    QImage shot;
    ASSERT_TRUE(WaitForTheBuilding(shot));

    std::vector<std::string> events;
    TQVShape* clicked = nullptr;
    TNativeMapObserver observer;
    observer.setOnMapShapeClick([&](TObject* sender) {
        events.push_back("shape");
        clicked = dynamic_cast<TQVShape*>(sender);
    });
    Map->Attach(&observer);
    Map->OnMapClick = [&](TObject*, double, double) { events.push_back("map"); };

    // The middle of the view's centre tile: inside its building.
    const TPoint centre = Map->TileAt(320, 240);
    const int32_t ts = Map->TileSize();
    const QPointF at(Map->X() + centre.X * ts + ts / 2, Map->Y() + centre.Y * ts + ts / 2);
    SendMouse(Map, QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton);
    SendMouse(Map, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    SendMouse(Map, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    PumpUntil([&] { return events.size() >= 2; }, 2000);
    Map->Detach(&observer);
    Map->OnMapClick = nullptr;

    ASSERT_EQ(events, (std::vector<std::string> { "shape", "map" }));
    ASSERT_NE(clicked, nullptr);
    ASSERT_NE(clicked->Group(), nullptr);
    EXPECT_EQ(clicked->Group()->Name(), QStringLiteral("_JSON_18\\%1\\%2").arg(centre.X).arg(centre.Y));
    Map->ShapesGroup()->setShapeHover(nullptr);
}

// Vector tiles as an overlay over a raster base: the overlay is added once,
// and its tiles fill groups of the map's set that are drawn before the others.
TEST_F(VectorTilesTest, AVectorOverlayIsAddedOnceAndItsTilesBecomeGroupsDrawnFirst)
{
    ServeVectorTiles();
    Map->setLowTileServer(tsNone);
    Map->setVectorMapZenKey(Key);
    Map->setZoom(18);
    Map->setCenter(ViewLat, ViewLng);
    ShowMap();
    TQVOverlayTileLayer* overlay = Map->AddOverlayTileServer(tsVectorMapZen);
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(Map->AddOverlayTileServer(tsVectorMapZen), overlay);
    EXPECT_EQ(Map->OverlayCount(), 1);
    EXPECT_EQ(overlay->Name(), QStringLiteral("VectorMapZen"));
    EXPECT_EQ(Map->TileServer(), tsOSM);
    Map->getShapesGroup(QStringLiteral("mine"))->setZIndex(-500);
    ASSERT_TRUE(PumpUntil(
        [&] {
            Map->Redraw();
            return !Map->ShapesGroup()->ShapesFirstDraw().empty();
        },
        20000));
    for (TQVShapes* g : TileGroups(18))
        EXPECT_EQ(g->ZIndex(), -100) << g->Name().toStdString();
    // Drawn first, before even a group ordered below them.
    for (const TQVShape* shape : Map->ShapesGroup()->ShapesFirstDraw())
        EXPECT_TRUE(shape->Group()->Name().startsWith(QStringLiteral("_JSON_18\\")));
    for (const TQVShapes* g : Map->ShapesGroup()->ZIndexShapes())
        EXPECT_FALSE(g->Name().startsWith(QStringLiteral("_JSON_")));
    bool asked = false;
    for (const QString& r : Server.Requests())
        asked = asked || r.endsWith(QStringLiteral(".json?api_key=") + Key);
    EXPECT_TRUE(asked);
}

} // namespace
