// Zooming by input: the wheel around the pointer (whole notches, vertical
// only, the scale factor with the right button held), double click and
// double tap, and the rotate gesture.
#include "InputTestSupport.h"

#include <QWidget>
#include <cmath>
#include <gtest/gtest.h>

class MapZoomInput : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Map.ShowAndPaint(640, 480));
        Map.setZoomEffect(false);
    }
    void Step(uint32_t ms) { Clock.Step(ms); }
    // The pixel a position is drawn at is where it was before (the zoom
    // kept it under the pointer).
    void ExpectStaysAt(const TLatLng& p, double x, double y)
    {
        const TPointF px = Map.PixelOf(p);
        EXPECT_NEAR(px.X, x, 1.5);
        EXPECT_NEAR(px.Y, y, 1.5);
    }

    FakeClock Clock;
    TLoopbackTileHosts Hosts;
    TMapInternals Map;
    TInputRecord Rec { Map };
};

namespace {

TEST_F(MapZoomInput, WheelZoomsAroundThePointer)
{
    Move(&Map, { 500, 120 });
    const TLatLng under = Map.At(500, 120);
    Step(150);
    Wheel(&Map, { 500, 120 }, { 0, 120 });
    EXPECT_EQ(Map.Zoom(), 15);
    ExpectStaysAt(under, 500, 120);

    Step(150);
    Wheel(&Map, { 500, 120 }, { 0, -120 });
    EXPECT_EQ(Map.Zoom(), 14);
    ExpectStaysAt(under, 500, 120);
}

TEST_F(MapZoomInput, WheelCountsWholeNotchesAndIgnoresSidewaysScrolling)
{
    Move(&Map, { 320, 240 });
    struct Case {
        QPoint delta;
        int zoom;
    };
    const Case cases[] = {
        { { 0, 60 }, 14 }, // half a notch: nothing yet
        { { 0, 60 }, 15 }, // the second half completes it
        { { 120, 0 }, 15 }, // no vertical delta: ignored
        { { 0, -40 }, 15 },
        { { 0, -40 }, 15 },
        { { 0, -40 }, 14 },
    };
    for (const Case& c : cases) {
        Step(150);
        Wheel(&Map, { 320, 240 }, c.delta);
        EXPECT_EQ(Map.Zoom(), c.zoom) << c.delta.x() << "," << c.delta.y();
    }
}

TEST_F(MapZoomInput, WheelStopsAtTheZoomRange)
{
    Move(&Map, { 320, 240 });
    Map.setMinZoom(14);
    Step(150);
    Wheel(&Map, { 320, 240 }, { 0, -120 });
    EXPECT_EQ(Map.Zoom(), 14);
    Map.setMaxZoom(15);
    Step(150);
    Wheel(&Map, { 320, 240 }, { 0, 120 });
    Step(150);
    Wheel(&Map, { 320, 240 }, { 0, 120 });
    EXPECT_EQ(Map.Zoom(), 15);
}

TEST_F(MapZoomInput, WheelWithTheRightButtonChangesTheScaleFactor)
{
    Move(&Map, { 320, 240 });
    Map.setWheelZoomScaleFactorIncrement(10);
    Wheel(&Map, { 320, 240 }, { 0, 120 }, Qt::RightButton);
    EXPECT_EQ(Map.ZoomScaleFactor(), 10);
    EXPECT_EQ(Map.Zoom(), 14);
    Wheel(&Map, { 320, 240 }, { 0, 120 }, Qt::RightButton);
    EXPECT_EQ(Map.ZoomScaleFactor(), 20);
    Wheel(&Map, { 320, 240 }, { 0, -120 }, Qt::RightButton);
    EXPECT_EQ(Map.ZoomScaleFactor(), 10);
    Wheel(&Map, { 320, 240 }, { 0, -120 }, Qt::RightButton);
    Wheel(&Map, { 320, 240 }, { 0, -120 }, Qt::RightButton);
    EXPECT_EQ(Map.ZoomScaleFactor(), 0);
}

TEST_F(MapZoomInput, DoubleClickZoomsInAroundThePointerAndSwallowsItsRelease)
{
    Move(&Map, { 400, 300 });
    const TLatLng under = Map.At(400, 300);
    Step(100);
    Press(&Map, { 400, 300 });
    Step(80);
    Release(&Map, { 400, 300 });
    Step(80);
    DoubleClickEvent(&Map, { 400, 300 });
    Step(80);
    Release(&Map, { 400, 300 });

    EXPECT_EQ(Map.Zoom(), 15);
    ExpectStaysAt(under, 400, 300);
    EXPECT_EQ(Rec["dbl"], 1);
    EXPECT_NEAR(Rec.Last["dbl"].Lat, under.Lat, 1e-9);
    EXPECT_NEAR(Rec.Last["dbl"].Lng, under.Lng, 1e-9);
    EXPECT_EQ(Rec["down"], 2);
    EXPECT_EQ(Rec["click"], 1); // the first release only
    EXPECT_EQ(Rec["up"], 1); // the release of the double click is swallowed

    // The next click is an ordinary one again.
    Step(1000);
    Press(&Map, { 100, 100 });
    Release(&Map, { 100, 100 });
    EXPECT_EQ(Rec["click"], 2);
    EXPECT_EQ(Rec["up"], 2);
}

TEST_F(MapZoomInput, DoubleClickWithoutZoomStillRaisesItsEvent)
{
    Map.setDblClickZoom(false);
    Move(&Map, { 400, 300 });
    Press(&Map, { 400, 300 });
    Release(&Map, { 400, 300 });
    DoubleClickEvent(&Map, { 400, 300 });
    Release(&Map, { 400, 300 });
    EXPECT_EQ(Map.Zoom(), 14);
    EXPECT_EQ(Rec["dbl"], 1);
}

TEST_F(MapZoomInput, DoubleTapZoomsInAroundTheTap)
{
    const TLatLng under = Map.At(200, 100);
    TGestureEventInfo tap;
    tap.GestureID = igiDoubleTap;
    tap.Flags = gfBegin | gfEnd;
    tap.Location = { 200, 100 };
    tap.TapLocation = { 200, 100 };
    Map.Gesture(tap);
    EXPECT_EQ(Map.Zoom(), 15);
    ExpectStaysAt(under, 200, 100);
    EXPECT_EQ(Rec["dbl"], 1);
    EXPECT_EQ(Map.LastAction(), laNone);
    // The release that follows the gesture does nothing.
    EXPECT_TRUE(Map.EndZoom());
    Release(&Map, { 200, 100 });
    EXPECT_FALSE(Map.EndZoom());
    EXPECT_EQ(Rec["up"], 0);
    EXPECT_EQ(Rec["click"], 0);

    // At the most detailed level a double tap does nothing.
    Map.setZoom(18);
    Step(200);
    Map.Gesture(tap);
    EXPECT_EQ(Map.Zoom(), 18);
}

// Turning by touch needs the oversized map, which lives in a panel of the
// window.
class MapRotateGesture : public ::testing::Test {
protected:
    void SetUp() override
    {
        Window.resize(400, 300);
        Panel.setGeometry(0, 0, 400, 300);
        Window.show();
        Map.setOverSizeForRotation(true);
        ASSERT_TRUE(Map.OverSizeForRotation());
        ASSERT_TRUE(PumpUntil([this] { return Map.CanDraw(); }));
    }
    void Rotate(TGestureFlags flags, double degreesClockwise)
    {
        TGestureEventInfo g;
        g.GestureID = igiRotate;
        g.Flags = flags;
        g.Location = { 200, 150 };
        g.Angle = -degreesClockwise * 3.14159265358979323846 / 180; // counter-clockwise radians
        Map.Gesture(g);
    }

    FakeClock Clock;
    TLoopbackTileHosts Hosts;
    QWidget Window;
    QWidget Panel { &Window };
    TMapInternals Map { &Panel };
};

TEST_F(MapRotateGesture, TurnsWithTheFingers)
{
    Rotate(gfBegin, 0);
    EXPECT_TRUE(Map.GestureRuns());
    Rotate(0, 30);
    EXPECT_NEAR(Map.RotationAngle(), 30, 1e-9);
    Rotate(0, 90);
    EXPECT_NEAR(Map.RotationAngle(), 90, 1e-9);
    Rotate(0, 45);
    EXPECT_NEAR(Map.RotationAngle(), 45, 1e-9);
    EXPECT_TRUE(Map.GestureRuns());
    Rotate(gfEnd, 45);
    EXPECT_NEAR(Map.RotationAngle(), 45, 1e-9);
    EXPECT_FALSE(Map.GestureRuns());
    EXPECT_TRUE(Map.EndZoom());
    EXPECT_NEAR(Map.WorldInfo()->RotationAngle(), 45, 1e-6);

    // A press while turning is ignored; so is the release after the turn.
    Rotate(gfBegin, 0);
    Press(&Map, { 100, 100 });
    EXPECT_FALSE(Map.MouseIsDown());
    Rotate(gfEnd, -45);
    EXPECT_NEAR(Map.RotationAngle(), 0, 1e-9);
}

TEST_F(MapRotateGesture, IgnoredWithTouchRotationOff)
{
    Map.setEnableTouchRotation(false);
    Rotate(gfBegin, 0);
    Rotate(0, 60);
    Rotate(gfEnd, 60);
    EXPECT_EQ(Map.RotationAngle(), 0);
}

} // namespace
