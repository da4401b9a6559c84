// The move along a bearing: distance driven on the fake clock, heading,
// time-out, stop and release, and values that are no speed or direction.
#include "AnimFixture.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace animtest {

namespace {
    // Radii of the distance and of the destination routines, km: a distance
    // measured between two points GeoDestination placed is scaled back by them.
    constexpr double MoveDistanceRadiusKm = 6372.795;
    constexpr double MoveDestinationRadiusKm = 6378.137;

    // Metres GeoDestination drove between two points.
    double MoveDrivenMetres(double lat1, double lng1, double lat2, double lng2)
    {
        return GeoDistance(lat1, lng1, lat2, lng2) * 1000 * MoveDestinationRadiusKm / MoveDistanceRadiusKm;
    }
} // namespace

TEST_F(AnimTest, CarDrivesItsSpeedWholeMetresCarried)
{
    struct {
        int32_t kmh;
        uint32_t tick; // ms between the timer's passes
        int metres; // after 10 s
    } const cases[] = {
        { 50, 1000, 138 }, // 13.9 m a second
        { 50, 50, 138 }, // steps 150 ms apart, the last at 9.95 s
        { 50, 125, 138 },
        { 10, 1000, 27 }, // 2.78 m a second
        { 10, 50, 27 },
        { 3, 1000, 8 },
    };
    for (const auto& c : cases) {
        TQVShapeMarker* m = AddMarkerAt(100, 100);
        const double lat0 = m->Latitude();
        const double lng0 = m->Longitude();
        auto owned = std::make_unique<TQVAnimationMoveToDirection>(c.kmh, 90);
        TQVAnimationMoveToDirection* car = owned.get();
        EXPECT_EQ(car->Speed(), c.kmh);
        EXPECT_DOUBLE_EQ(car->MetresPerSecond(), c.kmh / 3.6);
        int moved = 0;
        car->OnAnimation = [&moved, car](TObject*) { moved += car->Distance(); };
        m->setAnimation(std::move(owned));
        ListGroups();
        car->Start();
        TickFor(10000, c.tick);
        const std::string what = std::to_string(c.kmh) + " km/h, passes every " + std::to_string(c.tick) + " ms";
        EXPECT_EQ(moved, c.metres) << what;
        EXPECT_NEAR(MoveDrivenMetres(lat0, lng0, m->Latitude(), m->Longitude()), c.metres, 0.05) << what;
        EXPECT_EQ(GeoBearing(lat0, lng0, m->Latitude(), m->Longitude()), 90) << what;
        EXPECT_EQ(car->Speed(), c.kmh) << what;
        m->Remove();
    }
}

TEST_F(AnimTest, CarStandsStillUntilStartedAndTurnsToItsHeading)
{
    struct {
        double direction;
        float mapRotation;
        int32_t angle;
    } const cases[] = { { 90, 0, -90 }, { 200, 0, -200 }, { 315, 0, 45 }, { 45, 10, -55 } };
    for (const auto& c : cases) {
        World.setRotationAngle(c.mapRotation);
        TQVShapeMarker* m = AddMarkerAt(100, 100);
        const double lat0 = m->Latitude();
        const double lng0 = m->Longitude();
        auto owned = std::make_unique<TQVAnimationMoveToDirection>(50, c.direction);
        TQVAnimationMoveToDirection* car = owned.get();
        EXPECT_TRUE(car->Stop());
        EXPECT_EQ(car->TimeOut(), 0u);
        EXPECT_EQ(car->Timing(), 100u);
        EXPECT_EQ(car->MaxAnimation(), 0u);
        EXPECT_EQ(car->Distance(), 0);
        EXPECT_EQ(car->Direction(), c.direction);
        car->setHeading(true);
        m->setAnimation(std::move(owned));
        ListGroups();
        TickFor(1000, 50);
        EXPECT_EQ(m->Latitude(), lat0) << c.direction;
        EXPECT_EQ(m->Longitude(), lng0) << c.direction;
        EXPECT_EQ(m->Angle(), 0) << c.direction;
        car->Start();
        Tick(1000);
        EXPECT_EQ(car->Distance(), 13) << c.direction;
        EXPECT_EQ(m->Angle(), c.angle) << c.direction;
        m->Remove();
    }
    World.setRotationAngle(0);
}

TEST_F(AnimTest, CarTimesOutAfterOneLastMoveAndResumesWithoutAJump)
{
    TQVShapeMarker* m = AddMarkerAt(100, 100);
    auto owned = std::make_unique<TQVAnimationMoveToDirection>(50, 0);
    TQVAnimationMoveToDirection* car = owned.get();
    car->setTimeOut(5000);
    m->setAnimation(std::move(owned));
    ListGroups();
    car->Start();
    std::vector<int> distances;
    double lat = m->Latitude();
    for (int i = 0; i < 9; ++i) {
        Tick(1000);
        distances.push_back(car->Stop() && m->Latitude() == lat ? -1 : car->Distance());
        lat = m->Latitude();
    }
    // 13.9 m a second, the fraction carried; the pass past 5 s still moves.
    EXPECT_EQ(distances, (std::vector<int> { 13, 14, 14, 14, 14, 14, -1, -1, -1 }));
    EXPECT_TRUE(car->Stop());

    // Released after a pause: only the time since the release is driven,
    // and a hidden shape shows again.
    car->setTimeOut(0);
    m->setVisible(false);
    Tick(1000);
    car->setStop(false);
    EXPECT_TRUE(m->Visible());
    Tick(1000);
    EXPECT_EQ(car->Distance(), 14); // 13.9 and the 0.33 m carried
}

TEST_F(AnimTest, BadSpeedsDirectionsAndTimesNeitherCrashNorHang)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    struct {
        const char* what;
        int32_t kmh;
        double direction;
        uint32_t timing;
        int32_t readSpeed;
        double readDirection;
        bool moves;
    } const cases[] = {
        { "negative speed", -50, 90, 100, 0, 90, false },
        { "direction not a number", 50, nan, 100, 50, 0, true },
        { "infinite direction", 50, std::numeric_limits<double>::infinity(), 100, 50, 0, true },
        { "largest speed", std::numeric_limits<int32_t>::max(), 90, 100, std::numeric_limits<int32_t>::max(), 90,
            true },
        { "timing of -1", 50, 90, uint32_t(-1), 50, 90, false },
    };
    for (const auto& c : cases) {
        TQVShapeMarker* m = AddMarkerAt(100, 100);
        const double lat0 = m->Latitude();
        const double lng0 = m->Longitude();
        auto owned = std::make_unique<TQVAnimationMoveToDirection>(c.kmh, c.direction);
        TQVAnimationMoveToDirection* car = owned.get();
        car->setTiming(c.timing);
        car->setHeading(true);
        EXPECT_EQ(car->Speed(), c.readSpeed) << c.what;
        EXPECT_EQ(car->Direction(), c.readDirection) << c.what;
        m->setAnimation(std::move(owned));
        ListGroups();
        car->Start();
        car->setDirection(nan); // refused: the direction stays
        TickFor(3000, 50);
        EXPECT_TRUE(std::isfinite(m->Latitude()) && std::isfinite(m->Longitude())) << c.what;
        EXPECT_EQ(m->Latitude() != lat0 || m->Longitude() != lng0, c.moves) << c.what;
        m->Remove();
    }

    // A clock that goes back drives no distance, then time counts again.
    TQVShapeMarker* m = AddMarkerAt(100, 100);
    auto owned = std::make_unique<TQVAnimationMoveToDirection>(50, 90);
    TQVAnimationMoveToDirection* car = owned.get();
    m->setAnimation(std::move(owned));
    ListGroups();
    car->Start();
    Tick(1000);
    ASSERT_EQ(car->Distance(), 13);
    const double lng = m->Longitude();
    Clock.Set(Clock.Now() - 60000);
    Set->AnimationShapes();
    EXPECT_EQ(car->Distance(), 0);
    EXPECT_EQ(m->Longitude(), lng);
    Tick(1000);
    EXPECT_EQ(car->Distance(), 14);

    // An auto-hide of -1 ms never hides.
    auto hide = std::make_unique<TQVAnimationAutoHide>();
    hide->setMaxTiming(uint32_t(-1));
    m->setAnimation(std::move(hide));
    TickFor(5000, 50);
    EXPECT_TRUE(m->Visible());
    EXPECT_NE(m->Animation(), nullptr);
}

} // namespace animtest
