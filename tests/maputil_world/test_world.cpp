#include "TestSupport.h"
#include "uqvMapUtil_world.h"

#include <atomic>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <thread>

namespace {
constexpr double WorldNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double WorldInf = std::numeric_limits<double>::infinity();
constexpr double LatLimit = 85.05112878;
// Latitude of the world's top edge, just inside LatLimit.
constexpr double WorldEdgeLat = 85.0511287798066;

struct WorldPixel {
    int64_t X;
    int64_t Y;
    friend bool operator==(const WorldPixel&, const WorldPixel&) = default;
};

WorldPixel ToWorld(const TQVWorldInfo& w, double lat, double lng)
{
    WorldPixel p { -1, -1 };
    w.LatLngToWorldXY(lat, lng, p.X, p.Y);
    return p;
}

TLatLng FromWorld(const TQVWorldInfo& w, int64_t x, int64_t y)
{
    TLatLng r;
    w.WorldXYToLatLng(x, y, r.Lat, r.Lng);
    return r;
}
} // namespace

TEST(WorldInfo, ResolutionFollowsZoomAndTileSize)
{
    TQVWorldInfo w;
    EXPECT_EQ(w.TileSize(), 256);
    EXPECT_EQ(w.Zoom(), 0);
    EXPECT_NEAR(w.Res(), 156543.03392804097, 1e-8);
    // (0, 0) is the middle of the 256-pixel world from the start.
    EXPECT_EQ(ToWorld(w, 0, 0), (WorldPixel { 128, 128 }));

    w.setTileSize(512);
    EXPECT_NEAR(w.Res(), 156543.03392804097 / 2, 1e-8);
    EXPECT_EQ(w.ScaleTileSize(), 512);
    w.setZoom(3);
    EXPECT_NEAR(w.Res(), 40075016.68557849 / (512 * 8), 1e-9);
    EXPECT_EQ(w.WorldSize(), 4096);
    // The zoom setter does not look at the zoom range.
    w.setMaxZoom(2);
    w.setZoom(20);
    EXPECT_EQ(w.Zoom(), 20);
}

TEST(WorldInfo, WorldPixelOfPositionsAtTheEdges)
{
    TQVWorldInfo w;
    struct Case {
        double Lat, Lng;
        WorldPixel Expected;
    };
    const Case cases[] = {
        { 0, 0, { 128, 128 } },
        { LatLimit, 0, { 128, 0 } }, // the limit itself is projected
        { -LatLimit, 0, { 128, 256 } },
        { 85.06, 0, { 0, 0 } }, // beyond the limit
        { -85.06, 10, { 0, 0 } },
        { 0, -180, { 0, 128 } },
        { 0, 180, { 256, 128 } },
        { 0, 180.0001, { 0, 0 } },
        { 90, 0, { 0, 0 } },
        { -90, 0, { 0, 0 } },
        { WorldNaN, 0, { 0, 0 } },
        { 0, WorldNaN, { 0, 0 } },
        { WorldInf, 0, { 0, 0 } },
        { 0, -1e300, { 0, 0 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(ToWorld(w, c.Lat, c.Lng), c.Expected) << c.Lat << "," << c.Lng;
}

TEST(WorldInfo, ViewPixelIsShiftedByTheOriginAndSaturatesWithoutRangeCheck)
{
    TQVWorldInfo w;
    w.setZoom(1);
    w.setleft(100);
    w.settop(50);
    struct Case {
        double Lat, Lng;
        int32_t X, Y;
    };
    const Case cases[] = {
        { 0, 0, 156, 206 },
        { 0, 180, 412, 206 },
        { 86, 180, 412, -67 }, // no range check: above the world's top
        { 90, 0, 156, INT32_MIN }, // the north pole has no finite pixel
        { 0, 1e300, INT32_MAX, 206 },
        { WorldNaN, WorldNaN, 0, 0 },
    };
    for (const auto& c : cases) {
        int32_t x = -7, y = -7;
        w.LatLngToXY(c.Lat, c.Lng, x, y);
        EXPECT_EQ(x, c.X) << c.Lat << "," << c.Lng;
        EXPECT_EQ(y, c.Y) << c.Lat << "," << c.Lng;
    }
    // At the south pole tan() of a rounded pi/2 is finite: far below the world.
    int32_t x, y;
    w.LatLngToXY(-90, 0, x, y);
    EXPECT_GT(y, 2000);
}

TEST(WorldInfo, InverseClampsIntoTheWorld)
{
    TQVWorldInfo w;
    w.setZoom(2); // 1024 pixels
    w.setleft(-20);
    w.settop(1000);
    TLatLng r;
    // View pixel left of and below the world: its south-west corner.
    w.XYToLatLng(0, 100, r.Lat, r.Lng);
    EXPECT_EQ(r.Lng, -180);
    EXPECT_NEAR(r.Lat, -WorldEdgeLat, 1e-12);
    // World pixels: negative is mirrored, beyond the world is clamped to its edge.
    EXPECT_EQ(FromWorld(w, -10, 300), FromWorld(w, 10, 300));
    EXPECT_EQ(FromWorld(w, 2000, -5000), FromWorld(w, 1024, 1024));
    EXPECT_EQ(FromWorld(w, 2000, 0).Lng, 180);
    EXPECT_NEAR(FromWorld(w, 2000, 0).Lat, WorldEdgeLat, 1e-12);
    EXPECT_EQ(FromWorld(w, INT64_MIN, INT64_MAX), FromWorld(w, 1024, 1024));
    // An origin at the edge of the 64-bit range: the sum does not overflow.
    w.setleft(INT64_MAX);
    w.settop(INT64_MIN);
    w.XYToLatLng(INT32_MAX, INT32_MIN, r.Lat, r.Lng);
    EXPECT_EQ(r.Lng, 180);
    EXPECT_NEAR(r.Lat, WorldEdgeLat, 1e-12);
    w.setleft(-20);
    w.settop(1000);
    const TLatLng centre = FromWorld(w, 512, 512);
    EXPECT_NEAR(centre.Lat, 0, 1e-12);
    EXPECT_NEAR(centre.Lng, 0, 1e-12);
}

TEST(WorldInfo, InverseOfAnEmptyWorldStaysANumber)
{
    TQVWorldInfo w;
    w.setTileSize(0);
    const TLatLng r = FromWorld(w, 5, 5);
    EXPECT_FALSE(std::isnan(r.Lat));
    EXPECT_FALSE(std::isnan(r.Lng));
    int32_t x, y;
    w.LatLngToXY(10, 10, x, y); // infinite resolution: every position is pixel 0
    EXPECT_EQ(x, 0);
}

// Every position goes to a world pixel and back to a position inside the
// same pixel, at every zoom with 256 and 512-pixel tiles (the world passes
// 2^31 pixels at the top zooms).
TEST(WorldInfo, RoundTripAtEveryZoomAndTileSize)
{
    const double lats[]
        = { -LatLimit, -85, -60.5, -33.8688, -0.000001, 0, 0.3, 43.232951, 51.5074, 71.17, 85, LatLimit };
    const double lngs[] = { -180, -179.99999, -74.006, -0.1278, 0, 0.078082, 2.3522, 139.6503, 179.99999, 180 };
    for (int32_t tileSize : { 256, 512 }) {
        TQVWorldInfo w;
        w.setTileSize(tileSize);
        for (int zoom = 0; zoom <= 23; ++zoom) {
            w.setZoom(static_cast<uint8_t>(zoom));
            const double degPerPixel = 360 / w.WorldSize();
            for (double lat : lats) {
                for (double lng : lngs) {
                    const WorldPixel p = ToWorld(w, lat, lng);
                    ASSERT_GE(p.X, 0);
                    ASSERT_LE(p.X, static_cast<int64_t>(w.WorldSize()));
                    const TLatLng back = FromWorld(w, p.X, p.Y);
                    // The position found lies within half a pixel of the original.
                    EXPECT_LE(std::fabs(back.Lng - lng), degPerPixel / 2 + 1e-9)
                        << tileSize << " z" << zoom << " " << lat << "," << lng;
                    // One pixel row in degrees (the row above at the bottom edge).
                    const TLatLng nextRow = FromWorld(w, p.X, p.Y > 0 ? p.Y - 1 : p.Y + 1);
                    EXPECT_LE(std::fabs(back.Lat - lat), std::fabs(back.Lat - nextRow.Lat) / 2 + 1e-9)
                        << tileSize << " z" << zoom << " " << lat << "," << lng;
                    // And projects to the very same pixel.
                    EXPECT_EQ(ToWorld(w, back.Lat, back.Lng), p)
                        << tileSize << " z" << zoom << " " << lat << "," << lng;
                }
            }
        }
    }
}

TEST(WorldInfo, ViewConversionsRoundTripAtZoom23)
{
    TQVWorldInfo w;
    w.setTileSize(512);
    w.setZoom(23);
    int64_t wx, wy;
    w.LatLngToWorldXY(43.232951, 170.5, wx, wy);
    ASSERT_GT(wx, int64_t { INT32_MAX }); // beyond 32 bits
    w.setleft(wx - 300);
    w.settop(wy - 200);
    int32_t x, y;
    w.LatLngToXY(43.232951, 170.5, x, y);
    EXPECT_EQ(x, 300);
    EXPECT_EQ(y, 200);
    double lat, lng;
    w.XYToLatLng(300, 200, lat, lng);
    EXPECT_NEAR(lat, 43.232951, 1e-6);
    EXPECT_NEAR(lng, 170.5, 1e-6);
}

TEST(WorldInfo, ProjectionHooksReplaceTheFormulas)
{
    TQVWorldInfo w;
    w.setleft(10);
    w.settop(20);
    // A plate carree of 1 pixel per degree, origin at (lng -180, lat 90).
    w.setOnProjectionLatLngToXY([](double lat, double lng, double& x, double& y) {
        x = lng + 180;
        y = 90 - lat;
    });
    double seenX = -1, seenY = -1;
    w.setOnProjectionXYToLatLng([&](double x, double y, double& lat, double& lng) {
        seenX = x;
        seenY = y;
        lat = 90 - y;
        lng = x - 180;
    });
    int32_t x, y;
    w.LatLngToXY(89.5, 0.4, x, y);
    EXPECT_EQ(x, 170); // Round(180.4 - 10)
    EXPECT_EQ(y, -20); // Round(0.5 - 20): halves to even
    int64_t wx, wy;
    w.LatLngToWorldXY(89.5, 0, wx, wy); // no range check with a hook
    EXPECT_EQ(wx, 180);
    EXPECT_EQ(wy, 0);
    double lat, lng;
    w.XYToLatLng(-30, 5, lat, lng); // the hook gets the clamped world pixel
    EXPECT_EQ(seenX, 0);
    EXPECT_EQ(seenY, 25);
    EXPECT_EQ(lat, 65);
    EXPECT_EQ(lng, -180);
    w.WorldXYToLatLng(-100, 300, lat, lng); // mirrored, then clamped to 256
    EXPECT_EQ(seenX, 100);
    EXPECT_EQ(seenY, 256);
}

// The revision changes with each change of what a view pixel of a position
// is, and only then; no two worlds share one.
TEST(WorldInfo, RevisionChangesWithTheViewPixelsOnly)
{
    struct TCase {
        const char* Name;
        std::function<void(TQVWorldInfo&)> Change;
        bool Revises;
    };
    const TCase cases[] = {
        { "left", [](TQVWorldInfo& w) { w.setleft(7); }, true },
        { "top", [](TQVWorldInfo& w) { w.settop(-7); }, true },
        { "zoom", [](TQVWorldInfo& w) { w.setZoom(4); }, true },
        { "tile size", [](TQVWorldInfo& w) { w.setTileSize(512); }, true },
        { "projection hook", [](TQVWorldInfo& w) { w.setOnProjectionLatLngToXY(nullptr); }, true },
        { "width", [](TQVWorldInfo& w) { w.setWidth(640); }, false },
        { "scale", [](TQVWorldInfo& w) { w.setScale(2); }, false },
        { "pointer", [](TQVWorldInfo& w) { w.setMouseLat(3); }, false },
        { "inverse hook", [](TQVWorldInfo& w) { w.setOnProjectionXYToLatLng(nullptr); }, false },
    };
    TQVWorldInfo other;
    for (const TCase& c : cases) {
        TQVWorldInfo w;
        const uint64_t before = w.Revision();
        EXPECT_NE(before, 0u) << c.Name;
        EXPECT_NE(before, other.Revision()) << c.Name;
        c.Change(w);
        EXPECT_EQ(w.Revision() != before, c.Revises) << c.Name;
        EXPECT_NE(w.Revision(), other.Revision()) << c.Name;
    }
}

TEST(WorldInfo, ContainsLatLngIncludesTheEdges)
{
    TQVWorldInfo w;
    w.setSouthWestLatitude(40);
    w.setNorthEastLatitude(45);
    w.setSouthWestLongitude(-1);
    w.setNorthEastLongitude(2);
    struct Case {
        double Lat, Lng;
        bool In;
    };
    const Case cases[] = { { 42, 0, true }, { 40, -1, true }, { 45, 2, true }, { 45.0001, 0, false },
        { 42, -1.0001, false }, { WorldNaN, 0, false } };
    for (const auto& c : cases)
        EXPECT_EQ(w.ContainsLatLng(c.Lat, c.Lng), c.In) << c.Lat << "," << c.Lng;
    // Bounds across the antimeridian are not treated specially.
    w.setSouthWestLongitude(170);
    w.setNorthEastLongitude(-170);
    EXPECT_FALSE(w.ContainsLatLng(42, 175));
}

TEST(WorldInfo, MetresAndPixelsUseTheFractionalZoom)
{
    TQVWorldInfo w;
    w.setZoom(10);
    // 156543.03392 / 2^10 = 152.87 m per pixel at the equator.
    EXPECT_EQ(w.MeterToPixel(1000, 0), 7);
    w.setZoomScaleFactor(50); // zoom 10.5: 108.10 m per pixel
    EXPECT_EQ(w.MeterToPixel(1000, 0), 9);
    EXPECT_EQ(w.MeterToPixel(1000, 60), 19); // half the metres per pixel at 60 degrees
    w.setZoomScaleFactor(0);
    w.setZoom(0);
    EXPECT_EQ(w.PixelToMeter(1, 0), 156543.03);
    EXPECT_EQ(w.PixelToMeter(1, 60), 78271.52);
    EXPECT_EQ(w.PixelToMeter(-2, 0), -313086.07);
    // At the pole the length in pixels saturates instead of overflowing.
    EXPECT_EQ(w.MeterToPixel(1000, 90), INT32_MAX);
}

TEST(WorldInfo, MoveToCallsTheHandlerOnly)
{
    TQVWorldInfo w;
    w.MoveTo(1, 2); // no handler: nothing happens
    TObject* sender = nullptr;
    double seenLat = 0, seenLng = 0;
    w.setOnWorldMoveTo([&](TObject* s, double lat, double lng) {
        sender = s;
        seenLat = lat;
        seenLng = lng;
    });
    w.MoveTo(43.5, -1.25);
    EXPECT_EQ(sender, &w);
    EXPECT_EQ(seenLat, 43.5);
    EXPECT_EQ(seenLng, -1.25);
    EXPECT_EQ(ToWorld(w, 0, 0), (WorldPixel { 128, 128 })); // moving is the handler's job
}

TEST(WorldInfo, LockIsReentrantAndHeldUntilTheLastUnlock)
{
    TQVWorldInfo w;
    // Taken twice by one thread (a lock that is not reentrant would hang
    // here), it stays held after the first unlock: another thread gets it
    // only after the second.
    Watchdog watchdog(5000, "taking the world's lock again");
    w.Lock();
    w.Lock();
    std::atomic<bool> trying { false };
    std::atomic<bool> released { false };
    std::atomic<bool> gotItAfterRelease { false };
    std::thread other([&] {
        trying = true;
        w.Lock();
        gotItAfterRelease = released.load();
        w.unlock();
    });
    EXPECT_TRUE(PumpUntil([&] { return trying.load(); }));
    w.unlock();
    released = true;
    w.unlock();
    other.join();
    EXPECT_TRUE(gotItAfterRelease);
}
