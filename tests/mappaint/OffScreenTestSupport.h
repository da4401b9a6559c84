// Helpers of the off-screen render tests: colour-coded tiles written into a
// disk cache, and renders on the fake clock whose owning map's ticks the
// tests call.
#pragma once

#include "PaintTestSupport.h"
#include "uqvNativeMapControl_offscreen.h"

#include <QString>
#include <cmath>
#include <functional>
#include <vector>

// The OpenStreetMap tile under a position at zoom z.
inline TPoint OffScreenTileOf(double lat, double lng, int32_t z)
{
    const double n = double(1 << z);
    const double rad = lat * M_PI / 180.0;
    return TPoint { int32_t(std::floor((lng + 180.0) / 360.0 * n)),
        int32_t(std::floor((1.0 - std::asinh(std::tan(rad)) / M_PI) / 2.0 * n)) };
}

// Fills tiles [first, last] (columns and rows) of zoom z in a folder of a
// disk cache with PNG tiles coloured by colour(x, y, z).
inline void OffScreenWarmTiles(const QString& cache, const QString& folder, int32_t z, TPoint first, TPoint last,
    const std::function<QColor(int32_t, int32_t, int32_t)>& colour)
{
    for (int32_t x = std::max(first.X, 0); x <= std::min(last.X, (1 << z) - 1); ++x)
        for (int32_t y = std::max(first.Y, 0); y <= std::min(last.Y, (1 << z) - 1); ++y)
            WriteFileBytes(TileCachePath(cache, folder, QString(), false, z, x, y), TilePng(colour(x, y, z)));
}

// Fills a disk cache with colour-coded OpenStreetMap tiles of zooms [from, to].
inline void OffScreenWarmCache(const QString& cache, int32_t from, int32_t to)
{
    for (int32_t z = from; z <= to; ++z)
        OffScreenWarmTiles(cache, QStringLiteral("OSM"), z, { 0, 0 }, { (1 << z) - 1, (1 << z) - 1 }, TileColour);
}

struct OffScreenDelivery {
    QString Name;
    QImage Picture;
};

// Renders on the fake clock, from a warm disk cache (zooms 3 and 4) and a
// loopback server: every tick of the owning map is called by the test.
class OffScreen : public PaintTest {
protected:
    void SetUp() override
    {
        PaintTest::SetUp();
        Cache = MakeTempDir();
        OffScreenWarmCache(Cache, 3, 4);
        // Tiles of other zooms (the owning map's own) come from the loopback server.
        ServeColourTiles();
        ShowOwner();
    }
    // Shows the owning map (a new one in the window, or in a new window,
    // when a test freed them) with the disk cache and the renders' size.
    void ShowOwner()
    {
        if (!Window) {
            Window = std::make_unique<QWidget>();
            Map = nullptr;
        }
        if (!Map)
            Map = new TMapInternals(Window.get());
        ShowMap(320, 240);
        Map->setLocalCache(Cache);
        Shots = Map->ScreenShots();
        Shots->setWidth(400);
        Shots->setHeight(300);
        Shots->OnScreenShot = [this](const QString& name, QImage picture) {
            Delivered.push_back({ name, picture });
            // Delivered outside the finished map's paint, with the next
            // request still waiting for the next tick.
            EXPECT_EQ(Shots->Count(), 0);
        };
    }
    // One tick of the owning map with nothing else to paint.
    void Tick(uint32_t ms = TQVOffScreenScreenShot::PumpEveryMs)
    {
        Clock->Step(ms);
        static_cast<void>(Shots->ProcessOffScreenMaps());
    }

    // Ticks while the hidden map's threads read its cached tiles, until n
    // renders were delivered (watchdog: PumpUntil's limit).
    bool TickUntilDelivered(size_t n)
    {
        const bool done = PumpUntil([&] {
            Tick();
            return Delivered.size() >= n;
        });
        return done && Delivered.size() == n;
    }

    QString Cache;
    TQVOffScreenScreenShot* Shots = nullptr;
    std::vector<OffScreenDelivery> Delivered;
};
