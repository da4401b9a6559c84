// The view API of the map control: centre, Url, zoom and its clamps, the
// limit box, fitting boxes, tile services and bad input.
#include "MapTestSupport.h"

#include <cmath>
#include <gtest/gtest.h>
#include <stdexcept>

// Each test starts from a map shown and painted at 640 by 480. Hosts is declared before Map, so
// the loopback tile hosts are built before the map and outlive it at teardown.
class MapView : public ::testing::Test {
protected:
    // An ASSERT in SetUp stops the test before its body runs, so no test goes on with an unpainted
    // map whose size and centre the checks depend on.
    void SetUp() override { ASSERT_TRUE(Map.ShowAndPaint(640, 480)); }
    TLoopbackTileHosts Hosts;
    TMapInternals Map;
};

namespace {

TEST_F(MapView, UrlReadsZoomScaleAndCentre)
{
    // The Url gives zoom, latitude and longitude after a '#'. The scale factor counts hundredths
    // of a level: 14 with 50 reads 14.5, and 14 with 7 reads 14.07, not 14.7.
    EXPECT_EQ(Map.Url(), QStringLiteral("#14/43.232951/0.078082"));
    Map.setZoomScaleFactor(50);
    EXPECT_TRUE(Map.Url().startsWith(QStringLiteral("#14.5/")));
    Map.setZoomScaleFactor(7);
    EXPECT_TRUE(Map.Url().startsWith(QStringLiteral("#14.07/")));
}

TEST_F(MapView, UrlWriteTable)
{
    struct Case {
        const char* text;
        int zoom;
        int scale;
        double lat;
        double lng;
    };
    // Rows run in order on one map, and a row that fails to parse expects the view the row before
    // left (12, 0, -33.5, 151.25), so reordering rows changes what they test.
    const Case cases[] = {
        { "#14.5/45/5", 14, 50, 45, 5 }, { "  #12/-33.5/151.25  ", 12, 0, -33.5, 151.25 },
        { "#10/-1/20", 12, 0, -33.5, 151.25 }, // a coordinate of -1 reads as a failure
        { "#x/45/5", 12, 0, -33.5, 151.25 }, // zoom not a number
        { "#11/45", 12, 0, -33.5, 151.25 }, // no longitude
        { "", 12, 0, -33.5, 151.25 }, // empty: nothing
        { "#30/10/10", 18, 0, 10, 10 }, // zoom clamped to the range
        { "#16/100/400", 16, 0, 85.05112878, 180 }, // position brought into the world
    };
    for (const Case& c : cases) {
        Map.setUrl(QString::fromLatin1(c.text));
        EXPECT_EQ(Map.Zoom(), c.zoom) << c.text;
        EXPECT_EQ(Map.ZoomScaleFactor(), c.scale) << c.text;
        EXPECT_NEAR(Map.Latitude(), c.lat, 1e-9) << c.text;
        EXPECT_NEAR(Map.Longitude(), c.lng, 1e-9) << c.text;
    }
}

TEST_F(MapView, UrlHandsOnlyWebAndMailTargetsToTheDesktop)
{
    QStringList opened;
    SetShellOpenHook([&](const QString& t) {
        opened << t;
        return true;
    });
    // OnBeforeUrl can rewrite the text before it is judged: 'rewrite' becomes a web address and is
    // opened, while the file and javascript targets never reach the hook.
    Map.OnBeforeUrl = [](TObject*, QString& url) {
        if (url == QLatin1String("rewrite"))
            url = QStringLiteral("https://example.org/r");
    };
    Map.setUrl(QStringLiteral("https://example.org/a"));
    Map.setUrl(QStringLiteral("mailto:someone@example.org"));
    Map.setUrl(QStringLiteral("file:///etc/passwd"));
    Map.setUrl(QStringLiteral("javascript:alert(1)"));
    Map.setUrl(QStringLiteral("rewrite"));
    // The hook is cleared before the checks because its lambda holds the local list by reference
    // and must not run once this test ends.
    SetShellOpenHook(nullptr);
    EXPECT_EQ(opened, (QStringList { "https://example.org/a", "mailto:someone@example.org", "https://example.org/r" }));
}

TEST_F(MapView, ZoomClampsAndRangeChanges)
{
    // Writes clamp to the 2 to 18 range the map starts with. Lowering the maximum below the
    // current zoom pulls the zoom down too, 15 to 12, and WorldInfo gets the same maximum.
    Map.setZoom(30);
    EXPECT_EQ(Map.Zoom(), 18);
    Map.setZoom(-4);
    EXPECT_EQ(Map.Zoom(), 2);
    Map.setMaxZoom(24); // refused
    EXPECT_EQ(Map.MaxZoom(), 18);
    Map.setZoom(15);
    Map.setMaxZoom(12);
    EXPECT_EQ(Map.Zoom(), 12);
    EXPECT_EQ(Map.WorldInfo()->MaxZoom(), 12);
    Map.setMinZoom(13); // above the maximum: the minimum wins
    EXPECT_EQ(Map.Zoom(), 13);
    Map.setMinZoom(40); // refused
    EXPECT_EQ(Map.MinZoom(), 13);
    EXPECT_EQ(Map.WorldInfo()->Zoom(), Map.Zoom());
}

// The programmatic sequence of the application's start: both changes land.
TEST_F(MapView, ProgrammaticZoomWritesAreNeverDebounced)
{
    // The fake clock never moves, so both setZoom calls fall inside any debounce window, yet each
    // lands, unlike CallZoomAround below.
    FakeClock clock;
    Map.setMinZoom(16);
    EXPECT_EQ(Map.Zoom(), 16);
    Map.setZoom(18);
    EXPECT_EQ(Map.Zoom(), 18);
    Map.setZoom(17);
    EXPECT_EQ(Map.Zoom(), 17);
}

TEST_F(MapView, ZoomAroundDebouncesWithin100Ms)
{
    FakeClock clock;
    Map.setZoomEffect(false);
    TLatLng c = Map.Center();
    Map.CallZoomAround(c, 15);
    EXPECT_EQ(Map.Zoom(), 15);
    clock.Step(50);
    Map.CallZoomAround(c, 16);
    EXPECT_EQ(Map.Zoom(), 15);
    // 50 ms and then 51 ms make 101 ms since the last accepted call, just past the 100 ms window,
    // so 16 is taken this time.
    clock.Step(51);
    Map.CallZoomAround(c, 16);
    EXPECT_EQ(Map.Zoom(), 16);
    clock.Step(200);
    Map.CallZoomAround(c, 2);
    EXPECT_EQ(Map.Zoom(), 15);
}

TEST_F(MapView, ZoomAroundWithoutEffectKeepsThePointOnScreen)
{
    FakeClock clock;
    Map.setZoomEffect(false);
    // This point is 100 pixels right of the middle and 60 below it. Zooming one level around it
    // must leave it under the same pixel.
    TLatLng at = Map.FromXYToLatLng(Map.HalfWidth() + 100, Map.HalfHeight() + 60);
    Map.CallZoomAround(at, Map.Zoom() + 1);
    TLatLng again = Map.FromXYToLatLng(Map.HalfWidth() + 100, Map.HalfHeight() + 60);
    // Within a pixel at zoom 15 (about 4.8 m).
    EXPECT_NEAR(again.Lat, at.Lat, 1e-4);
    EXPECT_NEAR(again.Lng, at.Lng, 1e-4);
}

TEST_F(MapView, ContainsLatLngIncludesTheEdges)
{
    double ne = Map.NorthEastLatitude();
    double e = Map.NorthEastLongitude();
    double sw = Map.SouthWestLatitude();
    double w = Map.SouthWestLongitude();
    EXPECT_TRUE(Map.ContainsLatLng(ne, e));
    EXPECT_TRUE(Map.ContainsLatLng(sw, w));
    EXPECT_TRUE(Map.ContainsLatLng(ne, w));
    EXPECT_TRUE(Map.ContainsLatLng(Map.Latitude(), Map.Longitude()));
    // nextafter steps one representable double past the north or west edge. This pins the
    // comparison as inclusive at the edge itself and exclusive beyond it.
    EXPECT_FALSE(Map.ContainsLatLng(std::nextafter(ne, 90.0), e));
    EXPECT_FALSE(Map.ContainsLatLng(sw, std::nextafter(w, -180.0)));
}

TEST_F(MapView, CentreMovesTheViewAndTellsObservers)
{
    // The observer's three events and OnMapMove are counted right after setCenter returns, so they
    // are raised during the call.
    int moves = 0, bounds = 0, endMoves = 0;
    TNativeMapObserver o;
    o.setOnMapMove([&](TObject*) { ++moves; });
    o.setOnMapBounds([&](TObject*) { ++bounds; });
    o.setOnMapEndMove([&](TObject*) { ++endMoves; });
    Map.Attach(&o);
    int mapMoves = 0;
    Map.OnMapMove = [&](TObject*, double lat, double lng) {
        ++mapMoves;
        EXPECT_DOUBLE_EQ(lat, 48.85);
        EXPECT_DOUBLE_EQ(lng, 2.35);
    };
    Map.setCenter(48.85, 2.35);
    EXPECT_EQ(moves, 1);
    EXPECT_EQ(bounds, 1);
    EXPECT_EQ(endMoves, 1);
    EXPECT_EQ(mapMoves, 1);
    TLatLng mid = Map.FromXYToLatLng(Map.HalfWidth(), Map.HalfHeight());
    EXPECT_NEAR(mid.Lat, 48.85, 1e-4);
    EXPECT_NEAR(mid.Lng, 2.35, 1e-4);
    EXPECT_TRUE(Map.ContainsLatLng(48.85, 2.35));
    // The bounds notification is queued and delivered by the 16 ms tick.
    int boundsEvents = 0;
    // The handler is set only after setCenter returned and still fires, so this notification waits
    // in the queue instead of being called inside setCenter.
    Map.OnChangeMapBounds = [&](TObject*) { ++boundsEvents; };
    EXPECT_TRUE(PumpUntil([&] { return boundsEvents > 0; }));
    // The observer is a local of this test, so it is detached before it goes out of scope while
    // the map lives on.
    Map.Detach(&o);
}

TEST_F(MapView, LatitudeAndLongitudeWritesKeepTheOtherCoordinate)
{
    Map.setCenter(10, 20);
    Map.setLatitude(11);
    EXPECT_DOUBLE_EQ(Map.Latitude(), 11);
    EXPECT_NEAR(Map.Longitude(), 20, 1e-4);
    Map.setLongitude(21);
    EXPECT_NEAR(Map.Latitude(), 11, 1e-4);
    EXPECT_DOUBLE_EQ(Map.Longitude(), 21);
}

TEST_F(MapView, LimitBoxClampsScreenPositions)
{
    Map.setZoom(10);
    Map.setCenter(45, 5);
    Map.BoundingBox(45.5, 5.5, 44.5, 4.5);
    EXPECT_DOUBLE_EQ(Map.Latitude(), 45);
    // Far outside the box on the screen: the box's edge, and the flag.
    TLatLng p = Map.FromXYToLatLng(-5000, -5000);
    EXPECT_TRUE(Map.LimitBoxFlag());
    EXPECT_DOUBLE_EQ(p.Lat, 45.5);
    EXPECT_DOUBLE_EQ(p.Lng, 4.5);
    p = Map.FromXYToLatLng(90000, 90000);
    EXPECT_DOUBLE_EQ(p.Lat, 44.5);
    EXPECT_DOUBLE_EQ(p.Lng, 5.5);
}

TEST_F(MapView, MovingOutOfTheLimitBoxRaisesOutOfBounds)
{
    Map.setZoom(12);
    Map.BoundingBox(45.5, 5.5, 44.5, 4.5);
    int out = 0;
    Map.OnOutOfBounds = [&](TObject*) { ++out; };
    Map.setCenter(47, 8);
    EXPECT_EQ(out, 1);
}

TEST_F(MapView, FitBoundsTable)
{
    struct Case {
        double ne_lat, ne_lng, sw_lat, sw_lng;
        int expect; // -1: the minimum zoom or 1
    };
    const Case cases[] = {
        { 43.2330, 0.0782, 43.2329, 0.0781, 18 }, // smaller than a tile
        { 89, 179, -89, -179, -1 }, // larger than the world
        { 48.90, 2.42, 48.81, 2.25, 12 }, // Paris
    };
    for (const Case& c : cases) {
        int zooms = 0;
        // The handler is replaced in each row, so zooms counts only this row's fit, which must
        // raise the zoom event at least once.
        Map.OnChangeMapZoom = [&](TObject*) { ++zooms; };
        Map.fitBounds(c.ne_lat, c.ne_lng, c.sw_lat, c.sw_lng);
        if (c.expect < 0) {
            EXPECT_TRUE(Map.Zoom() == Map.MinZoom() || Map.Zoom() == 1) << Map.Zoom();
        } else {
            EXPECT_EQ(Map.Zoom(), c.expect);
            EXPECT_TRUE(Map.ContainsLatLng(c.ne_lat, c.ne_lng));
            EXPECT_TRUE(Map.ContainsLatLng(c.sw_lat, c.sw_lng));
        }
        EXPECT_GE(zooms, 1);
        EXPECT_TRUE(Map.CanDraw());
    }
}

// Bounds gives the first zoom at which the box no longer fits.
TEST_F(MapView, BoundsStopsAtTheFirstZoomThatDoesNotFit)
{
    // The Paris box that fitBounds fits at 12 gives 13 here. The tiny box gives 18 in both, since
    // 18 is the map's maximum.
    Map.Bounds(48.90, 2.42, 48.81, 2.25);
    EXPECT_EQ(Map.Zoom(), 13);
    Map.Bounds(43.2330, 0.0782, 43.2329, 0.0781);
    EXPECT_EQ(Map.Zoom(), 18);
}

TEST_F(MapView, FitBoundsRadius)
{
    // Points 0.08 degrees north and south of the centre, about 8.9 km, must be on screen after the
    // fit, at zoom 11.
    Map.fitBoundsRadius(45, 5, 10);
    EXPECT_TRUE(Map.ContainsLatLng(45.08, 5));
    EXPECT_TRUE(Map.ContainsLatLng(44.92, 5));
    EXPECT_EQ(Map.Zoom(), 11);
}

TEST_F(MapView, PanToFarAwayJumps)
{
    Map.PanTo(10, 10);
    EXPECT_DOUBLE_EQ(Map.Latitude(), 10);
    EXPECT_DOUBLE_EQ(Map.Longitude(), 10);
}

TEST_F(MapView, TileServiceSetsRangeAndLowServer)
{
    Map.setZoom(18);
    // A service with a lower maximum pulls zoom 18 down to 11, and this service is its own low
    // server.
    Map.setTileServer(tsOpenMapQuestSat); // 2 to 11
    EXPECT_EQ(Map.TileServer(), tsOpenMapQuestSat);
    EXPECT_EQ(Map.MaxZoom(), 11);
    EXPECT_EQ(Map.Zoom(), 11);
    EXPECT_EQ(Map.LowTileServer(), tsOpenMapQuestSat);
    Map.setTileServer(tsVectorMapZen); // 14 to 20, vector tiles
    EXPECT_EQ(Map.MinZoom(), 14);
    EXPECT_EQ(Map.MaxZoom(), 20);
    EXPECT_EQ(Map.Zoom(), 14);
    EXPECT_EQ(Map.LowTileServer(), tsNone);
    EXPECT_FALSE(Map.CopyrightTile().isEmpty());
    Map.setTileServer(TTileServer(200)); // out of range: ignored
    EXPECT_EQ(Map.TileServer(), tsVectorMapZen);
    Map.setLowTileServer(TTileServer(33));
    EXPECT_EQ(Map.LowTileServer(), tsNone);
}

TEST_F(MapView, ProjectionHooksAreUsedUntilAServiceIsSet)
{
    int calls = 0;
    Map.setTileServer(tsCustom);
    // The forward hook maps degrees to a plane of 1000 units per degree, so latitude 45, longitude
    // 5 gives x 185000, y 45000, and the inverse turns them back. Setting the pair calls the
    // forward hook at once, and choosing a named service drops it.
    Map.setProjection(
        [&](double lat, double lng, double& x, double& y) {
            ++calls;
            x = (lng + 180) * 1000;
            y = (90 - lat) * 1000;
        },
        [](double x, double y, double& lat, double& lng) {
            lng = x / 1000 - 180;
            lat = 90 - y / 1000;
        });
    EXPECT_GT(calls, 0);
    EXPECT_TRUE(bool(Map.WorldInfo()->OnProjectionLatLngToXY()));
    Map.setTileServer(tsOSM);
    EXPECT_FALSE(bool(Map.WorldInfo()->OnProjectionLatLngToXY()));
}

TEST_F(MapView, AddLineWithAnOddNumberOfValuesRaises)
{
    try {
        // Five values cannot form latitude-longitude pairs. The FAIL after the call proves the
        // throw happened, and the message is checked exactly.
        Map.AddLine(std::vector<double> { 45, 5, 46, 6, 47 });
        FAIL() << "no exception";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "incomplete data");
    }
    EXPECT_THROW(Map.AddPolygone(std::vector<double> { 1 }), std::invalid_argument);
}

TEST_F(MapView, GeodesyOfThePublishedForm)
{
    // These are equator figures. One degree of longitude apart, the bearing due east is 90, and
    // travelling 111319.49 east from 0, 0 lands on longitude 1 within 1e-4.
    EXPECT_NEAR(Map.DistanceFrom(0, 0, 0, 1), 111.2263, 1e-4);
    EXPECT_EQ(Map.bearing(0, 0, 0, 1), 90);
    double lat = 0, lng = 0;
    Map.LatLonFromDistanceBearing(0, 0, 90, 111319.49, lat, lng);
    EXPECT_NEAR(lng, 1.0, 1e-4);
    EXPECT_EQ(Map.MeterToPixel(0, 45), 0);
    // No geo services yet: empty answers.
    EXPECT_TRUE(Map.GetAddressFromLatLng(45, 5).isEmpty());
    EXPECT_FALSE(Map.GetLatLngFromAddress(QStringLiteral("Paris"), lat, lng));
}

// Settings written before the first paint (as a window's creation does)
// keep each other's coordinate.
TEST(MapViewBeforePaint, LatitudeAndLongitudeWritesBeforeTheFirstPaint)
{
    TLoopbackTileHosts hosts;
    TMapInternals map;
    map.setLatitude(48.8534081540005);
    map.setLongitude(2.34879851100044);
    EXPECT_DOUBLE_EQ(map.Latitude(), 48.8534081540005);
    EXPECT_DOUBLE_EQ(map.Longitude(), 2.34879851100044);
    // The writes made before the first paint must still be the centre after it, so the middle
    // pixel maps back to them.
    ASSERT_TRUE(map.ShowAndPaint());
    TLatLng mid = map.FromXYToLatLng(map.HalfWidth(), map.HalfHeight());
    EXPECT_NEAR(mid.Lat, 48.8534081540005, 1e-4);
    EXPECT_NEAR(mid.Lng, 2.34879851100044, 1e-4);
}

TEST(MapViewBadInput, ZeroSizedWindowAndOddValues)
{
    TLoopbackTileHosts hosts;
    TMapInternals map;
    // A window of no size is never painted: paint once, then shrink it.
    ASSERT_TRUE(map.ShowAndPaint(1, 1));
    // The new size reaches WorldInfo only later, so the loop is pumped until the width reads 0.
    map.SetSize(0, 0);
    EXPECT_TRUE(PumpUntil([&] { return map.WorldInfo()->Width() == 0; }));
    // Out-of-world coordinates clamp to the latitude limit 85.05112878 and to -180. The NaN
    // latitude that follows is refused, so this clamped latitude stays.
    map.setCenter(1000, -1000);
    EXPECT_DOUBLE_EQ(map.Latitude(), 85.05112878);
    EXPECT_DOUBLE_EQ(map.Longitude(), -180);
    map.setCenter(std::nan(""), 3);
    EXPECT_DOUBLE_EQ(map.Latitude(), 85.05112878);
    // Inverted boxes, a NaN pan, extreme world offsets and Url texts with huge or missing numbers
    // have no result of their own. Only the checks at the end must hold after them.
    map.fitBounds(1, 1, -1, -1);
    map.Bounds(1, 1, -1, -1);
    map.PanTo(std::nan(""), std::nan(""));
    // The scale factor clamps to 0..99, so 500 gives 99 and -3 gives 0.
    map.setZoomScaleFactor(500);
    EXPECT_EQ(map.ZoomScaleFactor(), 99);
    map.setZoomScaleFactor(-3);
    EXPECT_EQ(map.ZoomScaleFactor(), 0);
    map.setWorldLeftTop({ INT32_MIN, INT32_MAX });
    map.setUrl(QStringLiteral("#1e308/1e308/-1e308"));
    map.setUrl(QStringLiteral("#/"));
    const float scale = map.WorldInfo()->Scale();
    map.setScaleFactor(std::nanf(""));
    EXPECT_EQ(map.WorldInfo()->Scale(), scale); // refused
    map.SetSize(-10, 5000);
    // After all this the view is still a place on the map, at a zoom the
    // map has, in a window of no negative size.
    EXPECT_TRUE(std::isfinite(map.Latitude()));
    EXPECT_TRUE(std::isfinite(map.Longitude()));
    EXPECT_LE(std::abs(map.Latitude()), 85.05112878);
    EXPECT_LE(std::abs(map.Longitude()), 180);
    EXPECT_GE(map.Zoom(), map.MinZoom());
    EXPECT_LE(map.Zoom(), map.MaxZoom());
    EXPECT_GE(map.WorldInfo()->Width(), 0);
    EXPECT_GE(map.WorldInfo()->Height(), 0);
}

} // namespace
