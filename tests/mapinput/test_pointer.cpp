// Pointer input of the map control on synthesized Qt events with the fake
// clock: clicks against drags, long clicks, the move throttle, right clicks,
// drag rectangles, and positions read through the map's rotation.
#include "InputTestSupport.h"

#include <gtest/gtest.h>

// Every test gets a new fake clock, loopback tile hosts, a map shown and painted at 640 x 480, and
// a recorder built on that map. Members are constructed in declaration order, so Rec, which is
// initialised with Map, has to stay declared after Map.
class MapPointer : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Map.ShowAndPaint(640, 480));
        Map.setZoomEffect(false);
    }
    // Time moves only through the fake clock, so the gaps between synthesized events are exact.
    void Step(uint32_t ms) { Clock.Step(ms); }
    // A drag with the button held, through handled moves 30 ms apart.
    void DragTo(QPointF from, QPointF to, int steps, Qt::MouseButton b = Qt::LeftButton)
    {
        // For example, from (100,100) to (200,150) in 5 steps, i = 1 moves to (120,110) and i = 5
        // lands exactly on (200,150). The 30 ms gaps are above the 20 ms move throttle tested
        // below, so every move is handled.
        for (int i = 1; i <= steps; ++i) {
            Step(30);
            Move(&Map, from + (to - from) * (double(i) / steps), b);
        }
    }

    FakeClock Clock;
    TLoopbackTileHosts Hosts;
    TMapInternals Map;
    TInputRecord Rec { Map };
};

namespace {

TEST_F(MapPointer, ReleaseCloserThanFivePixelsIsAClick)
{
    struct Case {
        int dx;
        int dy;
        bool click;
    };
    // Movement is judged per axis, not by distance. (4,4) is about 5.66 pixels away yet is still a
    // click, while a 5 on either axis, as in (5,0) or (4,-5), is not.
    const Case cases[]
        = { { 0, 0, true }, { 4, 4, true }, { -4, 4, true }, { 5, 0, false }, { 0, 5, false }, { 4, -5, false } };
    for (const Case& c : cases) {
        Rec.Clear();
        // A second of fake time separates each case from the one before it.
        Step(1000);
        const QPointF at(300, 200);
        // This is read before the press because the click is expected to carry the position under
        // the release point, not under the press.
        const TLatLng under = Map.At(300 + c.dx, 200 + c.dy);
        Press(&Map, at);
        // A 100 ms hold stays well below the 501 ms at which a release becomes a long click.
        Step(100);
        Release(&Map, at + QPointF(c.dx, c.dy));
        EXPECT_EQ(Rec["click"], c.click ? 1 : 0) << c.dx << "," << c.dy;
        // The "3041" count matches a plain click here. The long-click test below shows that a long
        // click counts it once as well.
        EXPECT_EQ(Rec["3041"], c.click ? 1 : 0) << c.dx << "," << c.dy;
        EXPECT_EQ(Rec["long"], 0);
        EXPECT_EQ(Rec["down"], 1);
        EXPECT_EQ(Rec["up"], 1);
        if (c.click) {
            // The click carries the position under the release point.
            EXPECT_NEAR(Rec.Last["click"].Lat, under.Lat, 1e-9);
            EXPECT_NEAR(Rec.Last["click"].Lng, under.Lng, 1e-9);
        }
        EXPECT_FALSE(Map.MouseIsDown());
    }
}

TEST_F(MapPointer, DragMovesTheMapWithThePointerAndIsNoClick)
{
    const TLatLng grabbed = Map.At(100, 100);
    Press(&Map, { 100, 100 });
    // The records show one dragstart and four drag events for these five moves.
    DragTo({ 100, 100 }, { 200, 150 }, 5, Qt::LeftButton);
    EXPECT_TRUE(Map.DragStarted());
    Step(30);
    Release(&Map, { 200, 150 });

    EXPECT_EQ(Rec["dragstart"], 1);
    EXPECT_EQ(Rec["drag"], 4);
    EXPECT_EQ(Rec["dragend"], 1);
    EXPECT_EQ(Rec["click"], 0);
    EXPECT_EQ(Rec["up"], 1);
    EXPECT_GE(Rec["3038"], 1);
    EXPECT_FALSE(Map.DragStarted());
    // What was grabbed is under the pointer where it was let go.
    const TPointF px = Map.PixelOf(grabbed);
    // The tolerance is one pixel in each direction.
    EXPECT_NEAR(px.X, 200, 1.0);
    EXPECT_NEAR(px.Y, 150, 1.0);
    // The centre follows the view.
    const TLatLng mid = Map.At(320, 240);
    EXPECT_NEAR(Map.Latitude(), mid.Lat, 1e-4);
    EXPECT_NEAR(Map.Longitude(), mid.Lng, 1e-4);
}

TEST_F(MapPointer, DraggingOffDoesNotMoveTheMap)
{
    Map.setDraggable(false);
    const int32_t x0 = Map.X0();
    const int32_t y0 = Map.Y0();
    Press(&Map, { 100, 100 });
    DragTo({ 100, 100 }, { 200, 150 }, 4);
    Release(&Map, { 200, 150 });
    EXPECT_EQ(Map.X0(), x0);
    EXPECT_EQ(Map.Y0(), y0);
    EXPECT_EQ(Rec["dragstart"], 0);
    // A speed of zero means the release left nothing coasting.
    EXPECT_EQ(Map.Speed(), 0);
}

TEST_F(MapPointer, ClickHeld501MsIsALongClick)
{
    struct Case {
        uint32_t held;
        bool isLong;
    };
    // The boundary is strict: a hold of exactly 500 ms is still a plain click, and only 501 ms or
    // more is long.
    const Case cases[] = { { 0, false }, { 500, false }, { 501, true }, { 5000, true } };
    for (const Case& c : cases) {
        Rec.Clear();
        Step(1000);
        Press(&Map, { 320, 240 });
        Step(c.held);
        // The release is 2 pixels right and 1 down, inside the 5 pixel click range, so only the
        // hold time decides the case.
        Release(&Map, { 322, 241 });
        EXPECT_EQ(Rec["click"], c.isLong ? 0 : 1) << c.held;
        EXPECT_EQ(Rec["long"], c.isLong ? 1 : 0) << c.held;
        EXPECT_EQ(Rec["3041"], 1) << c.held;
    }
}

TEST_F(MapPointer, MovesAreHandledAtMostEvery20Ms)
{
    struct Case {
        uint32_t gap;
        bool handled;
    };
    const Case cases[] = { { 15, false }, { 19, false }, { 20, true }, { 200, true } };
    int x = 10;
    for (const Case& c : cases) {
        // The second before the first move makes sure that move is handled. It then serves as the
        // reference point for the gap.
        Step(1000);
        Move(&Map, { double(x), 10 });
        // Clearing after the first move leaves only the second move in the counts.
        Rec.Clear();
        Step(c.gap);
        Move(&Map, { double(x + 50), 30 });
        EXPECT_EQ(Rec["move"], c.handled ? 1 : 0) << c.gap;
        EXPECT_EQ(Rec["3040"], c.handled ? 1 : 0) << c.gap;
        // An unhandled move leaves MouseX at the old x. Adding 100 to x each round keeps the two
        // values distinct from one case to the next.
        EXPECT_EQ(Map.MouseX(), c.handled ? x + 50 : x) << c.gap;
        if (c.handled) {
            const TLatLng under = Map.At(x + 50, 30);
            EXPECT_NEAR(Map.MouseLatLng().Lat, under.Lat, 1e-12);
            EXPECT_NEAR(Map.WorldInfo()->MouseLng(), under.Lng, 1e-12);
        }
        x += 100;
    }
}

TEST_F(MapPointer, RightClickIsNoLeftClick)
{
    const TLatLng under = Map.At(401, 101);
    // The right button uses the same per-axis 5 pixel rule: (401,101) counts as a right click, and
    // (405,100) below does not.
    Press(&Map, { 400, 100 }, Qt::RightButton);
    Step(50);
    Release(&Map, { 401, 101 }, Qt::RightButton);
    EXPECT_EQ(Rec["right"], 1);
    EXPECT_EQ(Rec["click"], 0);
    EXPECT_EQ(Rec["long"], 0);
    EXPECT_NEAR(Rec.Last["right"].Lat, under.Lat, 1e-9);
    EXPECT_NEAR(Rec.Last["right"].Lng, under.Lng, 1e-9);

    // Moved 5 pixels: no right click.
    Rec.Clear();
    Step(1000);
    Press(&Map, { 400, 100 }, Qt::RightButton);
    // No time passes between this press and release, so only the 5 pixel movement decides.
    Release(&Map, { 405, 100 }, Qt::RightButton);
    EXPECT_EQ(Rec["right"], 0);
    // Held long: still a right click.
    Step(1000);
    Press(&Map, { 400, 100 }, Qt::RightButton);
    // Holding for 800 ms, well past the left button's 501 ms, still gives a right click and never
    // a long click.
    Step(800);
    Release(&Map, { 400, 100 }, Qt::RightButton);
    EXPECT_EQ(Rec["right"], 1);
    EXPECT_EQ(Rec["long"], 0);
}

TEST_F(MapPointer, DragRectangleZoomsToItsBox)
{
    Map.setDragRect(drZoom);
    const TLatLng a = Map.At(200, 200);
    const TLatLng b = Map.At(300, 280);
    const int32_t x0 = Map.X0();
    Press(&Map, { 200, 200 }, Qt::RightButton);
    EXPECT_TRUE(Map.DragRectOpen());
    DragTo({ 200, 200 }, { 300, 280 }, 3, Qt::RightButton);
    // The map stays still while the rectangle is drawn.
    EXPECT_EQ(Map.X0(), x0);
    EXPECT_EQ(Rec["dragstart"], 0);
    Step(30);
    Release(&Map, { 300, 280 }, Qt::RightButton);

    EXPECT_FALSE(Map.DragRectOpen());
    EXPECT_TRUE(Map.DraggableField());
    // 100 x 80 pixels at zoom 14 fit a 640 x 480 view two levels deeper.
    EXPECT_EQ(Map.Zoom(), 16);
    EXPECT_TRUE(Map.ContainsLatLng(a.Lat, a.Lng));
    EXPECT_TRUE(Map.ContainsLatLng(b.Lat, b.Lng));
    EXPECT_NEAR(Map.Latitude(), (a.Lat + b.Lat) / 2, 1e-3);
    EXPECT_NEAR(Map.Longitude(), (a.Lng + b.Lng) / 2, 1e-3);
    EXPECT_EQ(Rec["right"], 0);
    // Unlike the narrow rectangle below, a rectangle that zooms raises no up event.
    EXPECT_EQ(Rec["up"], 0);
    EXPECT_EQ(Map.Speed(), 0);
}

TEST_F(MapPointer, NarrowDragRectangleIsAPlainRelease)
{
    Map.setDragRect(drZoom);
    const int32_t x0 = Map.X0();
    const int32_t y0 = Map.Y0();
    const TLatLng centre = Map.Center();
    Press(&Map, { 200, 200 }, Qt::RightButton);
    // A box 100 pixels wide but only 3 pixels high does not zoom. Its release counts as a plain up
    // and leaves the map where it was.
    DragTo({ 200, 200 }, { 300, 203 }, 3, Qt::RightButton);
    Step(30);
    Release(&Map, { 300, 203 }, Qt::RightButton);

    EXPECT_FALSE(Map.DragRectOpen());
    EXPECT_EQ(Map.Zoom(), 14);
    // Neither moved by the rectangle's width nor coasting.
    EXPECT_EQ(Map.X0(), x0);
    EXPECT_EQ(Map.Y0(), y0);
    EXPECT_EQ(Map.Speed(), 0);
    EXPECT_DOUBLE_EQ(Map.Center().Lat, centre.Lat);
    EXPECT_EQ(Rec["up"], 1);
    EXPECT_EQ(Rec["right"], 0);
    EXPECT_TRUE(Map.DraggableField());
}

TEST_F(MapPointer, DragRectangleSelectsItsBox)
{
    Map.setDragRect(drSelect);
    Press(&Map, { 300, 280 }, Qt::RightButton);
    // The drag runs from bottom right to top left. SW is built from the smallest x and largest y,
    // (200,280), and NE from the largest x and smallest y, (300,200).
    DragTo({ 300, 280 }, { 200, 200 }, 3, Qt::RightButton);
    Step(30);
    Release(&Map, { 200, 200 }, Qt::RightButton);

    EXPECT_EQ(Rec["select"], 1);
    EXPECT_EQ(Map.Zoom(), 14);
    const TLatLng sw = Map.At(200, 280);
    const TLatLng ne = Map.At(300, 200);
    EXPECT_NEAR(Rec.Last["selectSW"].Lat, sw.Lat, 1e-9);
    EXPECT_NEAR(Rec.Last["selectSW"].Lng, sw.Lng, 1e-9);
    EXPECT_NEAR(Rec.Last["selectNE"].Lat, ne.Lat, 1e-9);
    EXPECT_NEAR(Rec.Last["selectNE"].Lng, ne.Lng, 1e-9);
    EXPECT_NEAR(Map.ShapesGroup()->SelectedShapes()->NELat(), ne.Lat, 1e-9);
}

TEST_F(MapPointer, LeftButtonDoesNotOpenTheRightButtonRectangle)
{
    Map.setDragRect(drZoom);
    // With the left button, drZoom opens no rectangle and the gesture is an ordinary map drag.
    Press(&Map, { 200, 200 }, Qt::LeftButton);
    EXPECT_FALSE(Map.DragRectOpen());
    DragTo({ 200, 200 }, { 300, 280 }, 3);
    Release(&Map, { 300, 280 });
    EXPECT_EQ(Map.Zoom(), 14);
    EXPECT_EQ(Rec["dragend"], 1);
}

TEST_F(MapPointer, ClickOnARotatedMapLandsOnWhatIsUnderIt)
{
    Map.setRotationAngle(90);
    const QPointF widgetPoint(400, 100);
    const TPointF local = Map.AbsoluteToLocal({ widgetPoint.x(), widgetPoint.y() });
    // The assertion requires the rotated local point to differ from the widget point by more than
    // 50 pixels in total. Otherwise the test could not tell the two positions apart.
    ASSERT_GT(std::abs(local.X - widgetPoint.x()) + std::abs(local.Y - widgetPoint.y()), 50);
    // At is given whole pixels, so the local point is rounded first.
    const TLatLng under = Map.At(Round(local.X), Round(local.Y));
    Press(&Map, widgetPoint);
    Step(50);
    Release(&Map, widgetPoint);
    ASSERT_EQ(Rec["click"], 1);
    EXPECT_NEAR(Rec.Last["click"].Lat, under.Lat, 1e-9);
    EXPECT_NEAR(Rec.Last["click"].Lng, under.Lng, 1e-9);
}

TEST_F(MapPointer, PointInObjectExcludesTheEdges)
{
    struct Case {
        float x;
        float y;
        bool in;
    };
    // x is inside only strictly between 0 and 640, so 1 and 639 are in while 0, 640 and -1 are
    // out. y = 480 is out as well.
    const Case cases[] = { { 0, 10, false }, { 1, 10, true }, { 639, 479, true }, { 640, 10, false },
        { 10, 480, false }, { -1, 5, false } };
    for (const Case& c : cases)
        EXPECT_EQ(Map.PointIn(c.x, c.y), c.in) << c.x << "," << c.y;
}

TEST_F(MapPointer, LeavingTheControlEndsThePress)
{
    Press(&Map, { 100, 100 });
    EXPECT_TRUE(Map.MouseIsDown());
    QEvent leave(QEvent::Leave);
    // sendEvent delivers the event synchronously, so the press has already ended when the check on
    // the next line runs, without any release.
    QCoreApplication::sendEvent(&Map, &leave);
    EXPECT_FALSE(Map.MouseIsDown());
}

} // namespace
