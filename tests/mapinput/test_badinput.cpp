// Input the map must survive: a storm of clicks while it is being
// destroyed, every kind of event on a zero-sized control, gestures with
// absurd values.
#include "InputTestSupport.h"

#include <QPointer>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {

// Posts one of every pointer event at p (delivered later, by the loop).
void PostStorm(QWidget* w, QPointF p)
{
    const QPointF g = w->mapToGlobal(p);
    QCoreApplication::postEvent(
        w, new QMouseEvent(QEvent::MouseButtonPress, p, g, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
    QCoreApplication::postEvent(
        w, new QMouseEvent(QEvent::MouseMove, p + QPointF(7, 3), g, Qt::NoButton, Qt::LeftButton, Qt::NoModifier));
    QCoreApplication::postEvent(
        w, new QMouseEvent(QEvent::MouseButtonRelease, p, g, Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
    QCoreApplication::postEvent(
        w, new QMouseEvent(QEvent::MouseButtonDblClick, p, g, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
    QCoreApplication::postEvent(
        w, new QMouseEvent(QEvent::MouseButtonRelease, p, g, Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
    QCoreApplication::postEvent(
        w, new QWheelEvent(p, g, QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false));
}

TEST(MapInputBadInput, ClickStormWhileTheMapIsDestroyed)
{
    FakeClock clock;
    TLoopbackTileHosts hosts;
    auto* map = new TMapInternals;
    ASSERT_TRUE(map->ShowAndPaint(640, 480));
    QPointer<TMapInternals> alive(map);
    int clicks = 0;
    // The first click asks for the map to go; the storm goes on meanwhile.
    map->OnMapClick = [&](TObject*, double, double) {
        ++clicks;
        clock.Step(50);
        if (alive)
            alive->deleteLater();
    };
    for (int i = 0; i < 300; ++i)
        PostStorm(map, QPointF(20 + i % 600, 20 + i % 440));
    EXPECT_TRUE(PumpUntil([&] { return alive.isNull(); }, 20000));
    EXPECT_GE(clicks, 1);

    // A map destroyed directly with a storm still queued for it.
    auto* second = new TMapInternals;
    ASSERT_TRUE(second->ShowAndPaint(320, 240));
    for (int i = 0; i < 300; ++i)
        PostStorm(second, QPointF(i % 300, i % 200));
    delete second;
    // What was queued for it or handed over by its threads comes and goes.
    EXPECT_TRUE(PumpQueuedCalls());
}

TEST(MapInputBadInput, ZeroSizedControlTakesEveryEvent)
{
    FakeClock clock;
    TLoopbackTileHosts hosts;
    auto storm = [&](TMapInternals& map) {
        for (int i = 0; i < 20; ++i) {
            clock.Step(30);
            Move(&map, { 0, 0 });
            Press(&map, { 0, 0 });
            Move(&map, { 3, 2 }, Qt::LeftButton);
            Release(&map, { 0, 0 });
            Press(&map, { 0, 0 }, Qt::RightButton);
            Release(&map, { 9, 9 }, Qt::RightButton);
            DoubleClickEvent(&map, { 0, 0 });
            Release(&map, { 0, 0 });
            Wheel(&map, { 0, 0 }, { 0, i % 2 ? 120 : -120 });
            Wheel(&map, { 0, 0 }, { 0, 120 }, Qt::RightButton);
            map.PinchEvent(gfBegin, 100, { 0, 0 });
            map.PinchEvent(0, 300, { 0, 0 });
            map.PinchEvent(gfEnd, 10, { 0, 0 });
            TGestureEventInfo g;
            g.GestureID = igiDoubleTap;
            g.Flags = gfBegin | gfEnd;
            map.Gesture(g);
            EXPECT_FALSE(map.PointIn(0, 0));
        }
        EXPECT_GE(map.Zoom(), map.MinZoom());
        EXPECT_LE(map.Zoom(), map.MaxZoom());
        EXPECT_TRUE(std::isfinite(map.Latitude()));
        EXPECT_TRUE(std::isfinite(map.Longitude()));
    };

    // Never painted: drawing stays locked, events change nothing harmful.
    TMapInternals unpainted;
    unpainted.SetSize(0, 0);
    unpainted.show();
    storm(unpainted);

    // Painted once, then shrunk to nothing.
    TMapInternals shrunk;
    ASSERT_TRUE(shrunk.ShowAndPaint(640, 480));
    shrunk.SetSize(0, 0);
    ASSERT_TRUE(PumpUntil([&] { return shrunk.WorldInfo()->Width() == 0; }));
    storm(shrunk);
    // The storm ended with gestures: their closing release comes first.
    Release(&shrunk, { 0, 0 });
    EXPECT_FALSE(shrunk.EndZoom());
    shrunk.setDragRect(drZoom);
    Press(&shrunk, { 0, 0 }, Qt::RightButton);
    EXPECT_TRUE(shrunk.DragRectOpen());
    clock.Step(30);
    Move(&shrunk, { 50, 50 }, Qt::RightButton);
    Release(&shrunk, { 50, 50 }, Qt::RightButton);
    EXPECT_FALSE(shrunk.DragRectOpen());
}

TEST(MapInputBadInput, PinchWithAbsurdSpreadsStaysInRange)
{
    FakeClock clock;
    TLoopbackTileHosts hosts;
    TMapInternals map;
    ASSERT_TRUE(map.ShowAndPaint(640, 480));
    const int spreads[] = { std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min(), 0, -5 };
    for (int d : spreads) {
        clock.Step(200);
        map.PinchEvent(gfBegin, 100);
        map.PinchEvent(0, d);
        map.PinchEvent(gfEnd, d);
        EXPECT_FALSE(map.GestureRuns()) << d;
        EXPECT_GE(map.Zoom(), map.MinZoom()) << d;
        EXPECT_LE(map.Zoom(), map.MaxZoom()) << d;
        EXPECT_GT(map.TileSize(), 0) << d;
    }
    TGestureEventInfo turn;
    turn.GestureID = igiRotate;
    turn.Flags = gfBegin;
    map.Gesture(turn);
    turn.Flags = 0;
    turn.Angle = std::numeric_limits<double>::quiet_NaN();
    map.Gesture(turn);
    EXPECT_TRUE(std::isfinite(map.RotationAngle()));
}

} // namespace
