// What a stepping pass asks of the map: a repaint only when a step changed
// what the view shows (a car moving in view, one leaving it, the waiting bar),
// never for a pass that stepped nothing or moved shapes out of view only; and
// whether an animated shape shows in the view (the map's tick keeps its pace
// for it, and otherwise sleeps).
#include "AnimFixture.h"

#include <gtest/gtest.h>

namespace animtest {

namespace {
    // A car driving east at 10,000 km/h: 2.8 km a second, about 27 view
    // pixels at zoom 10 (the view is 200 pixels wide, a marker 32).
    constexpr int32_t RepaintCarKmH = 10000;
} // namespace

TEST_F(AnimTest, APassRepaintsOnlyWhenItChangedWhatTheViewShows)
{
    struct {
        const char* what;
        int x; // where the car starts, view pixels
        bool started;
        uint32_t ms; // the pass comes this long after the last
        bool repaint;
        bool inView; // an animation that runs, on a shape in view
    } const cases[] = {
        { "in view, the step's time not come", 100, true, 50, false, true },
        { "in view, a step moves it", 100, true, 150, true, true },
        { "in view, stopped", 100, false, 150, false, false },
        { "out of view, moving away", 400, true, 1000, false, false },
        { "leaving the view in this step", 206, true, 1000, true, false },
        { "entering the view in this step", -26, true, 1000, true, true },
    };
    for (const auto& c : cases) {
        TQVShapeMarker* car = AddMarkerAt(c.x, 100);
        auto owned = std::make_unique<TQVAnimationMoveToDirection>(RepaintCarKmH, 90);
        TQVAnimationMoveToDirection* drive = owned.get();
        car->setAnimation(std::move(owned));
        ListGroups();
        if (c.started)
            drive->Start();
        // A first pass steps at once (no step yet): what the view shows is
        // then drawn.
        Tick(0);
        Paint();
        Repaints = 0;
        Tick(c.ms);
        EXPECT_EQ(Repaints > 0, c.repaint) << c.what;
        EXPECT_EQ(Set->AnimationsInView(), c.inView) << c.what;
        car->Remove();
    }
}

TEST_F(AnimTest, TheWaitingBarInViewRepaintsAtEachOfItsSteps)
{
    TQVShapeMarker* m = AddMarkerAt(100, 100);
    m->setAnimation(std::make_unique<TQVAnimationGraphicWait>(0));
    ListGroups();
    Tick(0);
    Paint();
    Repaints = 0;
    // Steps every 250 ms or later: one step in each 300 ms of passes every
    // 50 ms.
    for (int step = 1; step <= 3; ++step) {
        Repaints = 0;
        TickFor(300, 50);
        EXPECT_GT(Repaints, 0) << step;
        Paint();
    }
    EXPECT_TRUE(Set->AnimationsInView());
}

} // namespace animtest
