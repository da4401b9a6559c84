// The map's 50 ms tick steps the shape animations: a car marker drives on
// the fake clock, the frame's last action tells of it, and observers hear of
// each tick.
#include "PaintTestSupport.h"

#include <gtest/gtest.h>

namespace animtick {

class MapShapeAnimationTick : public PaintTest { };

TEST_F(MapShapeAnimationTick, TheMainTickDrivesTheCarAndMarksTheFrame)
{
    ShowMap();
    FillMemoryCache(Map->Zoom());
    Map->Redraw();
    ASSERT_EQ(Map->LastAction(), laNone);
    int ticks = 0;
    TNativeMapObserver observer;
    observer.setOnMapAnimation([&ticks](TObject*) { ++ticks; });
    Map->Attach(&observer);

    // No animation: the tick reports itself but marks nothing.
    Clock->Step(50);
    Map->MainTick();
    EXPECT_EQ(ticks, 1);
    EXPECT_EQ(Map->LastAction(), laNone);

    TQVShapes* shapes = Map->Shapes();
    const TLatLng start = Map->Center();
    TQVShapeMarker* car = shapes->Markers()->getMarker(shapes->Markers()->Add(start.Lat, start.Lng));
    auto owned = std::make_unique<TQVAnimationMoveToDirection>(50, 0);
    TQVAnimationMoveToDirection* drive = owned.get();
    drive->setHeading(true);
    car->setAnimation(std::move(owned));
    drive->Start();
    // The paint lists the groups the tick steps.
    Map->Redraw();
    for (int i = 0; i < 200; ++i) {
        Clock->Step(50);
        Map->MainTick();
        if (!Map->ValidMap())
            Map->Redraw();
    }
    EXPECT_EQ(ticks, 201);
    // Ten seconds north at 50 km/h: 138 whole metres (the last step came
    // at 9.95 s), the fraction carried from step to step.
    EXPECT_NEAR(
        GeoDistance(start.Lat, start.Lng, car->Latitude(), car->Longitude()) * 1000 * 6378.137 / 6372.795, 138, 0.05);
    EXPECT_NEAR(car->Longitude(), start.Lng, 1e-9);
    EXPECT_EQ(car->Angle(), 0);

    // A tick that stepped leaves the frame marked as an animation's.
    Map->setLastAction(laNone);
    Clock->Step(200);
    Map->MainTick();
    EXPECT_EQ(Map->LastAction(), laAnimation);
    Map->Detach(&observer);
}

} // namespace animtick
