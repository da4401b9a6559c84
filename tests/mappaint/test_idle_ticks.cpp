// A map at rest lets its two timers sleep: no round while nothing is to do,
// and whatever makes work for a tick wakes it, whichever thread makes it, so
// the work is done as before; then the timers sleep again.
#include "PaintTestSupport.h"
#include "TimerSupport.h"
#include "uqvNativeShape.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

namespace idleticks {

class MapIdleTicks : public PaintTest {
protected:
    bool DriveUntil(const std::function<bool()>& condition) { return DriveClockUntil(*Clock, condition); }
    bool BothAsleep() const { return Map->MainTimer()->Sleeping() && Map->PumpTimer()->Sleeping(); }
    // Shows the map with every tile of the view in memory and waits until
    // the resting view was precharged (the last work that falls due) and
    // both timers sleep.
    void Settle()
    {
        ShowMap();
        Map->setLowTileServer(tsNone);
        FillMemoryCache(Map->Zoom());
        Map->Redraw();
        ASSERT_EQ(Map->DrawTiles(), Map->RequestTiles());
        ASSERT_TRUE(DriveUntil([this] { return Map->PrechargingScreen() && BothAsleep(); }));
    }
};

TEST_F(MapIdleTicks, ALoadedMapAtRestStopsTicking)
{
    Settle();
    const uint64_t main = Map->MainTimer()->Rounds();
    const uint64_t pump = Map->PumpTimer()->Rounds();
    // Ten seconds on the clock, one step a round of another timer.
    ASSERT_TRUE(AnotherTimerRuns(20, [this] { Clock->Step(500); }));
    EXPECT_EQ(Map->MainTimer()->Rounds(), main);
    EXPECT_EQ(Map->PumpTimer()->Rounds(), pump);
    EXPECT_TRUE(BothAsleep());
}

// One kind of work: Make creates it on the sleeping map, Done tells that the
// ticks did it, Tidy (optional) ends what would keep the map awake.
struct IdleTicksSource {
    const char* Name;
    std::function<void()> Make;
    std::function<bool()> Done;
    std::function<void()> Tidy;
};

TEST_F(MapIdleTicks, EachKindOfWorkWakesTheTicksAndIsDone)
{
    // Shared by the cases; each case gets a fresh map.
    TLatLng target {};
    TQVShapeMarker* car = nullptr;
    TLatLng carStart {};
    int animationTicks = 0;
    TNativeMapObserver observer;
    int boundsEvents = 0;
    std::unique_ptr<std::thread> worker;
    const IdleTicksSource sources[] = {
        { "a repaint asked", [&] { Map->RequestRepaint(); }, [&] { return Map->DoRepaint() == 0 && Map->ValidMap(); },
            {} },
        { "a pan animation started",
            [&] {
                target = Map->At(Map->HalfWidth() + 100, Map->HalfHeight());
                Map->PanTo(target.Lat, target.Lng);
            },
            [&] {
                return Map->MapAnimation() == maNone && std::abs(Map->Center().Lng - target.Lng) < 1e-6
                    && std::abs(Map->Center().Lat - target.Lat) < 1e-6;
            },
            {} },
        { "a rotation started", [&] { Map->AnimRotationAngleTo(30); },
            [&] { return !Map->AnimAngle() && Map->RotationAngle() == 30; }, {} },
        { "a coasting pan",
            [&] {
                Map->StartCoasting(TPoint { 20, 0 }, 100);
            },
            [&] { return Map->Speed() == 0; }, {} },
        { "a shape animation started",
            [&] {
                TQVShapes* shapes = Map->Shapes();
                carStart = Map->Center();
                car = shapes->Markers()->getMarker(shapes->Markers()->Add(carStart.Lat, carStart.Lng));
                Map->Redraw(); // the paint lists the groups the tick steps
                auto drive = std::make_unique<TQVAnimationMoveToDirection>(50, 0);
                TQVAnimationMoveToDirection* started = drive.get();
                car->setAnimation(std::move(drive));
                started->Start();
            },
            [&] { return car->Latitude() > carStart.Lat + 1e-4; }, [&] { car->setAnimation(nullptr); } },
        { "an observer of the tick attached",
            [&] {
                observer.setOnMapAnimation([&](TObject*) { ++animationTicks; });
                Map->Attach(&observer);
            },
            [&] { return animationTicks >= 3; }, [&] { Map->Detach(&observer); } },
        { "a notification queued by a hand-over from a worker",
            [&] {
                Map->OnChangeMapBounds = [&](TObject*) { ++boundsEvents; };
                worker = std::make_unique<std::thread>([this] {
                    RunOnMainThread([this] { Map->Notify()->NotifyMessage(QV_NOTIFY_BOUNDS, nullptr, nullptr); });
                });
            },
            [&] { return boundsEvents > 0; },
            [&] {
                worker->join();
                Map->OnChangeMapBounds = nullptr;
            } },
    };
    for (const IdleTicksSource& source : sources) {
        SCOPED_TRACE(source.Name);
        TearDown();
        SetUp();
        Settle();
        source.Make();
        EXPECT_TRUE(DriveUntil(source.Done));
        if (source.Tidy)
            source.Tidy();
        // Done, the map sleeps again.
        EXPECT_TRUE(DriveUntil([this] { return BothAsleep(); }));
    }
}

TEST_F(MapIdleTicks, TilesAskedAndReceivedWakeTheTicks)
{
    ServeColourTiles();
    Settle();
    // A view far from the cached one: the paint asks its tiles, the threads
    // bring them, the sleeping ticks take and draw them.
    Map->setCenter(Map->Center().Lat + 1, Map->Center().Lng + 1);
    EXPECT_TRUE(DriveUntil([this] {
        return Server.RequestCount() >= Map->RequestTiles() && Map->MapServer()->ReceivedCount() == 0
            && Map->DoRepaint() == 0 && Map->RequestTiles() > 0 && Map->DrawTiles() == Map->RequestTiles()
            && Map->ValidMap();
    }));
    EXPECT_GT(ProbeAllTiles(), 0);
    EXPECT_TRUE(DriveUntil([this] { return BothAsleep(); }));
}

TEST_F(MapIdleTicks, AFailedTilesDelayWakesTheMainTickWhenItEnds)
{
    Server.SetHandler([](const std::string&, const std::string&) {
        LoopbackServer::Route route;
        route.Status = 503;
        return route;
    });
    ShowMap(256, 256);
    Map->setLowTileServer(tsNone);
    Map->Redraw();
    ASSERT_TRUE(PumpUntil([&] { return Server.RequestCount() > 0 && ServerIdle(Map->MapServer()); }));
    // The paint finds the tiles waiting out their delay; the main tick
    // sleeps until its end, the pump tick for good.
    Map->Redraw();
    ASSERT_GT(Map->MapServer()->Backoff().Count(), 0);
    ASSERT_TRUE(Map->MapServer()->RetryAt().has_value());
    ASSERT_TRUE(DriveUntil([this] { return Map->MainTimer()->Sleeping() && Map->PumpTimer()->Sleeping(); }));
    ServeColourTiles();
    EXPECT_TRUE(DriveUntil([this] { return Map->RequestTiles() > 0 && Map->DrawTiles() == Map->RequestTiles(); }));
}

} // namespace idleticks
