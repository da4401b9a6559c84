// What a moving shape costs the map, counted on the fake clock: in view, its
// frames (a paint for each of its steps, the 50 ms tick's pace); out of view,
// nothing but a rare step, the map painting nothing, and when the view comes
// to it again it is where its speed took it meanwhile.
#include "PaintTestSupport.h"
#include "TimerSupport.h"
#include "uqvNativeShape.h"

#include <QEvent>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace movingticks {

// Counts the paint events the map receives.
class MovingPaintCounter : public QObject {
public:
    int Paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++Paints;
        return QObject::eventFilter(watched, event);
    }
};

class MapMovingShapeTicks : public PaintTest {
protected:
    // The map at rest, every tile of the view in memory (others served), both
    // timers asleep.
    void Settle()
    {
        ServeColourTiles();
        ShowMap();
        Map->setLowTileServer(tsNone);
        FillMemoryCache(Map->Zoom());
        Map->Redraw();
        ASSERT_TRUE(DriveClockUntil(*Clock, [this] {
            return Map->PrechargingScreen() && Map->MainTimer()->Sleeping() && Map->PumpTimer()->Sleeping();
        }));
        Map->installEventFilter(&Counter);
    }
    // A car at (lat, lng) driving east at 50 km/h, started; the paint lists
    // the groups the tick steps.
    TQVShapeMarker* StartCar(double lat, double lng)
    {
        TQVShapes* shapes = Map->Shapes();
        TQVShapeMarker* car = shapes->Markers()->getMarker(shapes->Markers()->Add(lat, lng));
        auto drive = std::make_unique<TQVAnimationMoveToDirection>(50, 90);
        TQVAnimationMoveToDirection* started = drive.get();
        car->setAnimation(std::move(drive));
        Map->Redraw();
        started->Start();
        return car;
    }
    // Lets ms of the clock pass in 5 ms steps, the timers running their
    // rounds meanwhile; the paints and main tick rounds it took.
    struct Cost {
        int Paints;
        uint64_t MainRounds;
    };
    Cost Run(uint32_t ms)
    {
        const int paints = Counter.Paints;
        const uint64_t rounds = Map->MainTimer()->Rounds();
        const uint32_t until = Clock->Now() + ms;
        EXPECT_TRUE(PumpUntil(
            [&] {
                if (int32_t(Clock->Now() - until) >= 0)
                    return true;
                Clock->Step(5);
                return false;
            },
            30000));
        EXPECT_TRUE(PumpQueuedCalls());
        return { Counter.Paints - paints, Map->MainTimer()->Rounds() - rounds };
    }
    // Metres between two positions, as the move animation drives them.
    static double Driven(double lat1, double lng1, double lat2, double lng2)
    {
        return GeoDistance(lat1, lng1, lat2, lng2) * 1000 * 6378.137 / 6372.795;
    }

    MovingPaintCounter Counter;
};

TEST_F(MapMovingShapeTicks, ACarInViewCostsAPaintPerStepAndTheTicksPace)
{
    Settle();
    const TLatLng start = Map->Center();
    TQVShapeMarker* car = StartCar(start.Lat, start.Lng);
    // 3 s: the car steps every 100 ms or later (its Timing), each step one
    // paint; the main tick comes every 50 ms, no more often.
    const Cost cost = Run(3000);
    EXPECT_GE(cost.Paints, 5);
    EXPECT_LE(cost.Paints, 3000 / 100 + 2);
    EXPECT_LE(cost.MainRounds, 3000u / 50 + 2);
    EXPECT_GT(Driven(start.Lat, start.Lng, car->Latitude(), car->Longitude()), 30);
    EXPECT_TRUE(Map->ShapesGroup()->AnimationsInView());
}

TEST_F(MapMovingShapeTicks, ACarOutOfViewLetsTheMapSleepAndIsInPlaceWhenTheViewComesBack)
{
    Settle();
    // 3 km east of the view, driving further east.
    double lat = 0, lng = 0;
    const TLatLng centre = Map->Center();
    GeoDestination(centre.Lat, centre.Lng, 90, 3000, lat, lng);
    TQVShapeMarker* car = StartCar(lat, lng);
    const uint32_t started = Clock->Now();
    // The frame of the new shape, then the map sleeps between rare steps.
    ASSERT_TRUE(DriveClockUntil(*Clock, [this] { return Map->DoRepaint() == 0 && Map->MainTimer()->Sleeping(); }));
    // 10 s: no paint, a main tick round about once a second.
    const Cost cost = Run(10000);
    EXPECT_EQ(cost.Paints, 0);
    EXPECT_LE(cost.MainRounds, 10u + 2);
    EXPECT_FALSE(Map->ShapesGroup()->AnimationsInView());

    // The view goes where the car should be by now: it is there, and the
    // tick keeps its pace for it again.
    const double metresPerMs = 50 / 3.6 / 1000;
    double expectLat = 0, expectLng = 0;
    GeoDestination(lat, lng, 90, metresPerMs * (Clock->Now() - started), expectLat, expectLng);
    Map->setCenter(expectLat, expectLng);
    ASSERT_TRUE(DriveClockUntil(*Clock, [&] { return Map->ShapesGroup()->AnimationsInView(); }));
    const double expectedNow = metresPerMs * (Clock->Now() - started);
    EXPECT_NEAR(Driven(lat, lng, car->Latitude(), car->Longitude()), expectedNow, 3);
    EXPECT_GT(Run(1000).Paints, 0);
}

} // namespace movingticks
