// Motion that input starts and the timers and paint passes carry on:
// coasting after a drag and its end, the animated turn, the wheel's zoom
// effect and the pinch.
#include "InputTestSupport.h"

#include <QWidget>
#include <gtest/gtest.h>
#include <vector>

// The map fills a window: only a map that has a parent paints (and coasts).
class MapMotion : public ::testing::Test {
protected:
    void SetUp() override
    {
        Window.resize(640, 480);
        Map.setAlign(alClient);
        Window.show();
        ASSERT_TRUE(Map.ShowAndPaint(640, 480));
    }
    void Step(uint32_t ms) { Clock.Step(ms); }
    // A quick drag to the right: 80 pixels in 100 ms.
    void FlingRight()
    {
        Press(&Map, { 300, 300 });
        for (int i = 1; i <= 4; ++i) {
            Step(25);
            Move(&Map, { 300.0 + 20 * i, 300 }, Qt::LeftButton);
        }
        Step(10);
        Release(&Map, { 380, 300 });
    }

    FakeClock Clock;
    TLoopbackTileHosts Hosts;
    QWidget Window;
    TMapInternals Map { &Window };
    TInputRecord Rec { Map };
};

namespace {

TEST_F(MapMotion, DragReleaseCoastsUntilItsStepsRoundToNothing)
{
    FlingRight();
    // The last window's movement over its length, capped at MaxInertiaSpeed.
    EXPECT_EQ(Map.Vector(), (TPoint { 80, 0 }));
    EXPECT_EQ(Map.Speed(), 50);

    int32_t x = Map.X0();
    const int32_t y = Map.Y0();
    const int32_t released = x;
    int frames = 0;
    int lastFrameEndMoves = 0;
    while (Map.Speed() > 0 && frames < 500) {
        Rec.Clear();
        Step(16);
        Map.CallPaint();
        EXPECT_GE(Map.X0(), x) << frames;
        EXPECT_EQ(Map.Y0(), y);
        x = Map.X0();
        lastFrameEndMoves = Rec["3038"];
        ++frames;
    }
    EXPECT_EQ(Map.Speed(), 0);
    EXPECT_GT(frames, 3);
    EXPECT_LT(frames, 500);
    EXPECT_GT(x - released, 40); // it went on in the drag's direction
    EXPECT_EQ(lastFrameEndMoves, 1);
    EXPECT_EQ(Map.Vector(), (TPoint { 0, 0 }));
    // The centre follows what the view shows.
    const TLatLng mid = Map.At(320, 240);
    EXPECT_NEAR(Map.Longitude(), mid.Lng, 1e-4);
}

TEST_F(MapMotion, NoCoastingWithInertiaOffOrAfterAPause)
{
    Map.setInertiaScroll(false);
    FlingRight();
    EXPECT_EQ(Map.Speed(), 0);

    // Held still for longer than a coasting window before letting go: the
    // last window holds no movement.
    Map.setInertiaScroll(true);
    Step(1000);
    Press(&Map, { 300, 300 });
    Step(25);
    Move(&Map, { 360, 300 }, Qt::LeftButton);
    Step(200);
    Move(&Map, { 360, 300 }, Qt::LeftButton);
    Step(30);
    Release(&Map, { 360, 300 });
    EXPECT_EQ(Map.Speed(), 0);

    // A new press stops coasting.
    Step(1000);
    FlingRight();
    ASSERT_GT(Map.Speed(), 0);
    Step(100);
    Press(&Map, { 100, 100 });
    EXPECT_EQ(Map.Speed(), 0);
    Release(&Map, { 100, 100 });
}

TEST_F(MapMotion, AnimatedTurnStepsToItsAngle)
{
    struct Case {
        int to;
        int inc;
    };
    // 90 - 0: 22.5 rounds half to even to 22, plus 1.
    const Case cases[] = { { 90, 23 }, { 0, -23 }, { -45, -12 }, { 10, 15 } };
    for (const Case& c : cases) {
        const double from = Map.RotationAngle();
        Map.AnimRotationAngleTo(c.to);
        EXPECT_EQ(Map.IncAngle(), c.inc) << c.to;
        EXPECT_TRUE(Map.AnimAngle());
        std::vector<double> angles;
        for (int i = 0; i < 100 && Map.AnimAngle(); ++i) {
            Step(60);
            Map.CallTimers();
            angles.push_back(Map.RotationAngle());
        }
        ASSERT_FALSE(angles.empty());
        EXPECT_GT(angles.size(), 1u) << c.to;
        EXPECT_EQ(angles.back(), c.to);
        double prev = from;
        for (double a : angles) {
            if (c.inc > 0)
                EXPECT_GE(a, prev);
            else
                EXPECT_LE(a, prev);
            prev = a;
        }
    }
    // Asking for the angle it has does nothing.
    Map.AnimRotationAngleTo(10);
    EXPECT_FALSE(Map.AnimAngle());
}

TEST_F(MapMotion, WheelZoomEffectKeepsThePointUnderThePointer)
{
    ASSERT_TRUE(Map.ZoomEffect());
    // The view has settled: a complete frame clears the last action (no tile
    // is served here, so no frame completes by itself).
    Map.setLastAction(laNone);
    Move(&Map, { 500, 120 });
    const TLatLng under = Map.At(500, 120);
    Step(150);
    Wheel(&Map, { 500, 120 }, { 0, 120 });
    EXPECT_EQ(Map.MapAnimation(), maZoom);
    for (int i = 0; i < 40 && Map.MapAnimation() == maZoom; ++i) {
        Step(50);
        Map.CallTimers();
    }
    EXPECT_EQ(Map.MapAnimation(), maNone);
    EXPECT_EQ(Map.Zoom(), 15);
    EXPECT_EQ(Map.TileSize(), 256);
    const TPointF px = Map.PixelOf(under);
    EXPECT_NEAR(px.X, 500, 1.5);
    EXPECT_NEAR(px.Y, 120, 1.5);
}

TEST_F(MapMotion, PinchSettlesOnTheNearestLevel)
{
    struct Case {
        int spreadTo;
        int zoom;
    };
    // From a spread of 100: the tile grows 4 pixels per pixel of spread;
    // past a quarter of a level either way the zoom follows.
    const Case cases[] = { { 120, 15 }, { 110, 14 }, { 90, 14 }, { 80, 13 } };
    for (const Case& c : cases) {
        Map.setZoom(14);
        Step(500);
        Map.PinchEvent(gfBegin, 100);
        EXPECT_TRUE(Map.GestureRuns());
        Map.PinchEvent(0, c.spreadTo);
        EXPECT_EQ(Map.CurrentTileSize(), 256 + (c.spreadTo - 100) * 4) << c.spreadTo;
        Map.PinchEvent(gfEnd, c.spreadTo);
        EXPECT_FALSE(Map.GestureRuns());
        EXPECT_EQ(Map.Zoom(), c.zoom) << c.spreadTo;
        EXPECT_EQ(Map.TileSize(), 256) << c.spreadTo;
        Release(&Map, { 320, 240 }); // the touch's release ends the gesture's cycle
    }
}

} // namespace
