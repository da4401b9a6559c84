// Helpers of the painting and timer tests: a map control whose internals the
// tests read, tiles whose colour tells their zoom, column and row, and tile
// hosts that never leave the machine.
#pragma once

#include "LoopbackServer.h"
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

// The control with its internals readable and a few steps callable.
class TPaintMap : public RAVEvezorOvo {
public:
    using RAVEvezorOvo::RAVEvezorOvo;

    TNativeMapServer* MapServer() const { return FMapServer.get(); }
    TNativeMapServer* LowMapServer() const { return FLowMapServer.get(); }
    const QImage& BackBuffer() const { return FQVCanvas->Bitmap(); }
    const std::vector<TPoint>& TileSort() const { return FTileSort; }
    int32_t MaxX() const { return FMaxX; }
    int32_t MaxY() const { return FMaxY; }
    int32_t X() const { return FX; }
    int32_t Y() const { return FY; }
    int32_t LowZoom() const { return FLowZoom; }
    int32_t LowTileSize() const { return FLowTileSize; }
    TPoint LowStart() const { return FLowStartXY; }
    int32_t DoRepaint() const { return FDoRepaint; }
    bool ValidMap() const { return Valide_Map; }
    void setValidMap(bool v) { Valide_Map = v; }
    bool ScreenComplete() const { return FScreenComplete; }
    bool Zooming() const { return FZooming; }
    TMapAnimation MapAnimation() const { return FMapAnimation; }
    TLastAction LastAction() const { return FLastAction; }
    void setLastAction(TLastAction v) { FLastAction = v; }
    int32_t IncAngle() const { return FIncAngle; }
    bool AnimAngle() const { return FAnimAngle; }
    int32_t Speed() const { return FSpeed; }
    bool PrechargingScreen() const { return FPrechargingScreen; }
    int32_t CopyrightX() const { return FXCopyrightTile; }
    int32_t CopyrightY() const { return FYCopyrightTile; }
    int32_t CopyrightWidth() const { return FCopyrightWidth; }
    int32_t CopyrightHeight() const { return FCopyrightHeight; }
    TDisplayMapTiles* Grid() const { return FDisplayMapTiles.get(); }

    // Starts coasting as a drag release does.
    void StartCoasting(TPoint vector, int32_t speed)
    {
        FVector = vector;
        FSpeed = speed;
        FTicks = GetTickCountMs();
    }
    void CallZoomAround(const TLatLng& at, int32_t newZoom) { ZoomAround(at, newZoom); }
    void MainTick() { MainTimerTick(this); }
    void PumpTick() { PumpTimerTick(this); }
    bool CallPinchZoomStep(
        int32_t last, int32_t next, TLatLng& start, const TLatLng& anchor, int32_t zoom, int32_t base)
    {
        return PinchZoomStep(last, next, start, anchor, zoom, base);
    }
    void CallGroupLoaded(TObject* sender) { GroupLoaded(sender); }
    void CallFitBoundsOf(TObject* sender) { FitBoundsOf(sender); }

    // A redraw now, as the 50 ms handler and the platform's paint make it.
    void Redraw()
    {
        Valide_Map = false;
        repaint();
    }

    // The tile of the world pixel under view point (px, py).
    TPoint TileAt(int32_t px, int32_t py) const
    {
        const int32_t ts = TileSize();
        auto floorDiv = [](int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); };
        return TPoint { int32_t(floorDiv(int64_t(px) - FX, ts)), int32_t(floorDiv(int64_t(py) - FY, ts)) };
    }
};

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
    TPaintMap* Map = nullptr;
};
