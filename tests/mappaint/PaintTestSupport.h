// Helpers of the painting and timer tests: a map control whose internals the
// tests read, tiles whose colour tells their zoom, column and row, and tile
// hosts that never leave the machine.
#pragma once

#include "LoopbackServer.h"
#include "MapInternals.h"
#include "PixelProbe.h"
#include "TestSupport.h"
#include "uqvGraphics.h"
#include "uqvMapUtil.h"
#include "uqvNativeMapControl.h"
#include "uqvNativeTileServer.h"

#include <QColor>
#include <QImage>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

// The colour of tile (x, y) at zoom z: red from x, green from y, blue from z.
QColor TileColour(int32_t x, int32_t y, int32_t z);
// A 256-pixel PNG tile of one colour.
QByteArray TilePng(QColor colour, int32_t size = 256);
// Colours compared per channel, within 2 levels (tiles are drawn without
// interpolation; neighbouring tiles differ by far more).
inline bool SameColour(QColor a, QColor b) { return ColorNear(a.rgba(), b.rgba(), 2); }

// A parent window with a map of the given size, shown and painted once; all
// tile hosts point at a loopback server that answers 404 unless a test
// serves tiles, and the disk cache is off.
class PaintTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Puts colour-coded tiles of zoom z into the main server's memory cache
    // for every slot of the tile window around the view (and one more ring).
    void FillMemoryCache(int32_t z);
    // Serves colour-coded PNG tiles for every OpenStreetMap path z/x/y.png.
    void ServeColourTiles();
    // The pixel at imagePoint of image has the colour of the tile under
    // viewPoint of the map (its own, unrotated coordinates).
    ::testing::AssertionResult ProbeTile(const QImage& image, TPoint imagePoint, TPoint viewPoint);
    // Probes the centre and four inset corners of every tile in view, in
    // the back buffer and in a grab of the widget; returns the probes made.
    int ProbeAllTiles();
    // Shows the window and waits for the first paint.
    void ShowMap(int32_t w = 640, int32_t h = 480);

    // The fake clock stops the timers: every tick in these tests is called.
    // Tests of the whole road of a tile run on the real clock instead.
    bool UseFakeClock = true;
    std::unique_ptr<FakeClock> Clock;
    LoopbackServer Server;
    std::unique_ptr<QWidget> Window;
    TMapInternals* Map = nullptr;
};
