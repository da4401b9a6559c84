// Sphere routines and planar geometry on screen points.
#include "uqvMapUtil_geo.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace {
constexpr double GeoPi = 3.14159265358979323846;

// Runs PolylineReduction on an all-false mask and returns the indices it marked, so the
// expectations read as lists.
std::vector<int> KeptIndices(const std::vector<TPoint>& pts, double tolerance)
{
    std::vector<bool> keep(pts.size(), false);
    PolylineReduction(pts, tolerance, keep);
    std::vector<int> kept;
    for (size_t i = 0; i < keep.size(); ++i)
        if (keep[i])
            kept.push_back(static_cast<int>(i));
    return kept;
}
} // namespace

TEST(Angles, ArcTan2ExCoversMinusHalfPiToThreeHalvesPi)
{
    struct Case {
        double Y, X, Expected;
    };
    // For negative X the result lies between pi/2 and 3pi/2, so (-1,-1) gives 5pi/4 where atan2
    // would give -3pi/4. X = 0 gives pi/2 or -pi/2 by the sign of Y, with Y = 0 counting as
    // positive.
    const Case cases[] = { { 0, 0, GeoPi / 2 }, { 1, 0, GeoPi / 2 }, { -1, 0, -GeoPi / 2 }, { 1, 1, GeoPi / 4 },
        { -1, 1, -GeoPi / 4 }, { 1, -1, 3 * GeoPi / 4 }, { -1, -1, 5 * GeoPi / 4 }, { 0, -1, GeoPi } };
    for (const auto& c : cases)
        EXPECT_NEAR(ArcTan2Ex(c.Y, c.X), c.Expected, 1e-15) << c.Y << "," << c.X;
    // SignOf counts zero as positive, just as ArcTan2Ex gives pi/2 for 0,0.
    EXPECT_EQ(SignOf(0), 1);
    EXPECT_EQ(SignOf(-0.1), -1);
    EXPECT_DOUBLE_EQ(RadToDeg(DegToRad(37.5)), 37.5);
}

TEST(GeoDistance, HaversineOnTheMeanRadius)
{
    EXPECT_NEAR(GeoDistance(0, 0, 0, 1), 111.2263, 5e-5); // 2 pi 6372.795 / 360
    EXPECT_EQ(GeoDistance(43.2, 0.07, 43.2, 0.07), 0);
    EXPECT_NEAR(GeoDistance(0, 0, 1, 0), GeoDistance(0, 0, 0, 1), 1e-9);
    // Paris to London, about 343 km.
    EXPECT_NEAR(GeoDistance(48.8566, 2.3522, 51.5074, -0.1278), 343.5, 0.5);
}

TEST(GeoDistance, AntipodalPointsGiveHalfTheCircumference)
{
    // The haversine term rounds to 1.0000000000000002 here; its root is 1.
    const double d = GeoDistance(87.5, 0, -87.5, 180);
    // The term just over 1 is held to 1, so the arc is exactly half the circle rather than NaN.
    EXPECT_FALSE(std::isnan(d));
    EXPECT_NEAR(d, GeoPi * 6372.795, 1e-6);
}

TEST(GeoBearing, WholeDegreesNotNormalised)
{
    struct Case {
        double Lat2, Lng2;
        int32_t Expected;
    };
    // Bearings come back in whole degrees from -90 to 270, as the cases show: west is -90 and
    // north-west -45, but south-west is 225. Equal points give 90, the value ArcTan2Ex gives for
    // 0,0.
    const Case cases[] = { { 0, 1, 90 }, { 1, 0, 0 }, { 0, -1, -90 }, { -1, 0, 180 }, { 1, -1, -45 }, { -1, -1, 225 },
        { -1, 1, 135 }, { 0, 0, 90 } };
    for (const auto& c : cases)
        EXPECT_EQ(GeoBearing(0, 0, c.Lat2, c.Lng2), c.Expected) << c.Lat2 << "," << c.Lng2;
}

TEST(GeoDestination, OnTheEquatorialRadius)
{
    struct Case {
        double Lat, Lng, Bearing, Metres, Lat2, Lng2;
    };
    // Distances here are on the 6378.137 km equatorial radius, not GeoDistance's mean one.
    // 111319.49 m is 2 pi 6378137 / 360, one degree along the equator, so each case moves one
    // degree.
    const Case cases[] = {
        { 0, 0, 90, 111319.49, 0, 1.0000 },
        { 0, 0, 0, 111319.49, 1.0000, 0 },
        { 0, 0, 180, 111319.49, -1.0000, 0 },
        { 0, 179.5, 90, 111319.49, 0, 180.5 }, // the longitude is not wrapped
        { 45, 10, 0, 0, 45, 10 },
    };
    for (const auto& c : cases) {
        // The outputs start at -1 so each case shows they were written.
        double lat2 = -1, lng2 = -1;
        GeoDestination(c.Lat, c.Lng, c.Bearing, c.Metres, lat2, lng2);
        EXPECT_NEAR(lat2, c.Lat2, 5e-5) << c.Bearing;
        EXPECT_NEAR(lng2, c.Lng2, 5e-5) << c.Bearing;
    }
}

TEST(GeoBoundingBox, AroundAPointAcrossTheAntimeridianAndOverAPole)
{
    const double oneDegreeKm = 6378.137 * GeoPi / 180;
    struct Case {
        double Lat, Lng, Km, LatMin, LngMin, LatMax, LngMax;
    };
    // Km is one degree of the equatorial radius, so the expected boxes are whole degrees. Once the
    // box reaches a pole, its latitude is clamped to 90 or -90 and its longitude opens to the full
    // -180..180.
    const Case cases[] = {
        { 0, 0, oneDegreeKm, -1, -1, 1, 1 },
        { 0, 179.5, oneDegreeKm, -1, 178.5, 1, -179.5 }, // lngMin > lngMax
        { 0, -179.5, oneDegreeKm, -1, 179.5, 1, -178.5 },
        { 89.9, 20, 50, 89.9 - 50 / oneDegreeKm, -180, 90, 180 }, // reaches the pole
        { -89.9, 20, 50, -90, -180, -89.9 + 50 / oneDegreeKm, 180 },
    };
    for (const auto& c : cases) {
        double latMin, lngMin, latMax, lngMax;
        GeoBoundingBox(c.Lat, c.Lng, c.Km, latMin, lngMin, latMax, lngMax);
        EXPECT_NEAR(latMin, c.LatMin, 1e-9) << c.Lat << "," << c.Lng;
        EXPECT_NEAR(lngMin, c.LngMin, 1e-9) << c.Lat << "," << c.Lng;
        EXPECT_NEAR(latMax, c.LatMax, 1e-9) << c.Lat << "," << c.Lng;
        EXPECT_NEAR(lngMax, c.LngMax, 1e-9) << c.Lat << "," << c.Lng;
    }
    // Away from the equator the box widens in longitude.
    double latMin, lngMin, latMax, lngMax;
    GeoBoundingBox(60, 0, oneDegreeKm, latMin, lngMin, latMax, lngMax);
    // At latitude 60 the half-width is asin(sin 1 degree / cos 60), with cos 60 = 0.5: just over 2
    // degrees, where the equator gives 1.
    EXPECT_NEAR(lngMax, RadToDeg(std::asin(std::sin(DegToRad(1)) / 0.5)), 1e-9);
}

TEST(Segments, DistanceAndNearestPoint)
{
    struct Case {
        const char* Name;
        double Px, Py, Ax, Ay, Bx, By;
        double Distance, Nx, Ny;
    };
    // The nearest point is the foot of the perpendicular when t, the projection's fraction along A
    // to B, lies in range, and the nearer end otherwise. A zero-length segment, or one 1e-7 long
    // as here, returns -1 and sets the point to 0,0.
    const Case cases[] = {
        { "foot of the perpendicular", 5, 3, 0, 0, 10, 0, 3, 5, 0 },
        { "beyond B", 13, 4, 0, 0, 10, 0, 5, 10, 0 },
        { "before A", -3, -4, 0, 0, 10, 0, 5, 0, 0 },
        { "on the segment", 2, 2, 0, 0, 4, 4, 0, 2, 2 },
        { "t = 1 is still inside", 10, 7, 0, 0, 10, 0, 7, 10, 0 },
        // t = 5e-7 counts as outside: the end point A, not the foot.
        { "t below 1e-6", 0.0005, 10, 0, 0, 1000, 0, std::sqrt(0.0005 * 0.0005 + 100), 0, 0 },
        { "degenerate", 5, 5, 3, 3, 3, 3, -1, 0, 0 },
        { "nearly degenerate", 5, 5, 3, 3, 3 + 1e-7, 3, -1, 0, 0 },
    };
    for (const auto& c : cases) {
        double x = -9, y = -9;
        EXPECT_NEAR(NearestPointOnSegment(x, y, c.Px, c.Py, c.Ax, c.Ay, c.Bx, c.By), c.Distance, 1e-12) << c.Name;
        EXPECT_NEAR(x, c.Nx, 1e-12) << c.Name;
        EXPECT_NEAR(y, c.Ny, 1e-12) << c.Name;
        // DistanceToSegment gives the same distance without the nearest point, the -1 of short
        // segments included.
        EXPECT_NEAR(DistanceToSegment(c.Px, c.Py, c.Ax, c.Ay, c.Bx, c.By), c.Distance, 1e-12) << c.Name;
    }
    // Points 3 and 4 apart give 25, with no root taken.
    EXPECT_EQ(SquaredDistance(1, 2, 4, 6), 25);
}

TEST(ClipSegment, CohenSutherlandOnTheRectangle)
{
    // Rectangle x 0..10, y 0..10 (y grows downward: top is y = 0).
    struct Case {
        const char* Name;
        TPoint P1, P2;
        bool Result;
        TPoint Q1, Q2;
        bool EndClipped;
    };
    const Case cases[] = {
        { "both left", { -5, 2 }, { -1, 8 }, false, { -5, 2 }, { -1, 8 }, true },
        { "inside to above", { 5, 5 }, { 5, -5 }, true, { 5, 5 }, { 5, 0 }, true },
        { "fully inside", { 1, 1 }, { 9, 9 }, true, { 1, 1 }, { 9, 9 }, false },
        { "through left and right", { -5, 5 }, { 15, 5 }, true, { 0, 5 }, { 10, 5 }, true },
        { "from below into it", { 4, 20 }, { 4, 6 }, true, { 4, 10 }, { 4, 6 }, false },
        { "past the corner", { -5, 3 }, { 3, -5 }, false, { -5, 3 }, { 3, -5 }, true },
        { "crossing diagonally", { -5, -5 }, { 15, 15 }, true, { 0, 0 }, { 10, 10 }, true },
        // x = 2.5 on the bottom edge rounds to the even neighbour.
        { "rounded half to even", { 0, 0 }, { 5, 20 }, true, { 0, 0 }, { 2, 10 }, true },
    };
    for (const auto& c : cases) {
        TPoint p1 = c.P1, p2 = c.P2;
        // endClipped starts true, so a rejected case cannot show it cleared. Where the segment is
        // kept, it tells whether P2 was moved; moving only P1, as in "from below into it", leaves
        // it false.
        bool endClipped = true;
        EXPECT_EQ(ClipSegment(p1, p2, 0, 10, 0, 10, endClipped), c.Result) << c.Name;
        EXPECT_EQ(p1, c.Q1) << c.Name;
        EXPECT_EQ(p2, c.Q2) << c.Name;
        EXPECT_EQ(endClipped, c.EndClipped) << c.Name;
    }
}

TEST(ClipSegment, RejectedAtOnceLeavesEndClippedAlone)
{
    TPoint p1 { 20, 2 }, p2 { 30, 8 };
    bool endClipped = false;
    EXPECT_FALSE(ClipSegment(p1, p2, 0, 10, 0, 10, endClipped));
    EXPECT_FALSE(endClipped);
}

TEST(ClipSegment, ExtremeCoordinatesStayDefined)
{
    // The diagonal is cut to the rectangle's corners even though its coordinate differences exceed
    // what an int32 holds.
    TPoint p1 { INT32_MIN, INT32_MIN }, p2 { INT32_MAX, INT32_MAX };
    bool endClipped = false;
    EXPECT_TRUE(ClipSegment(p1, p2, 0, 1000, 0, 1000, endClipped));
    EXPECT_EQ(p1, (TPoint { 0, 0 }));
    EXPECT_EQ(p2, (TPoint { 1000, 1000 }));
    EXPECT_TRUE(endClipped);
}

TEST(PolylineReduction, KeepsWhatLeavesTheTolerance)
{
    struct Case {
        const char* Name;
        std::vector<TPoint> Points;
        double Tolerance;
        std::vector<int> Kept;
    };
    // A point is kept only when its distance from the current chord exceeds the tolerance: an apex
    // 2 away with tolerance 2 is dropped, and one 5 away is kept. With two or more points both
    // ends are marked, and the closed ring, whose chord is a single point, keeps every corner.
    const Case cases[] = {
        { "collinear", { { 0, 0 }, { 5, 5 }, { 10, 10 } }, 1, { 0, 2 } },
        { "far apex", { { 0, 0 }, { 5, 5 }, { 10, 0 } }, 2, { 0, 1, 2 } },
        { "near apex", { { 0, 0 }, { 5, 1 }, { 10, 0 } }, 2, { 0, 2 } },
        { "exactly on the tolerance", { { 0, 0 }, { 5, 2 }, { 10, 0 } }, 2, { 0, 2 } },
        { "two points", { { 0, 0 }, { 1, 1 } }, 1, { 0, 1 } },
        { "closed ring", { { 0, 0 }, { 10, 0 }, { 10, 10 }, { 0, 10 }, { 0, 0 } }, 1, { 0, 1, 2, 3, 4 } },
        // Two points 4 from the chord: the first splits, the second then lies
        // within the tolerance of the new chord (the other order keeps 2).
        { "tie: the first wins", { { 0, 0 }, { 3, 4 }, { 6, 4 }, { 9, 0 } }, 3.5, { 0, 1, 3 } },
        { "spike before the end", { { 0, 0 }, { 1, 0 }, { 2, 0 }, { 3, 0 }, { 4, 30 }, { 5, 0 } }, 1, { 0, 3, 4, 5 } },
    };
    // Spike trace: the chord 0..5 finds point 4 at distance 30. The chord from 0 to (4,30) then
    // finds (3,0) at 90 over root 916, about 2.97, so it stays, and points 1 and 2 lie on the
    // chord 0..3.
    for (const auto& c : cases)
        EXPECT_EQ(KeptIndices(c.Points, c.Tolerance), c.Kept) << c.Name;
}

TEST(PolylineReduction, SmallInputsAndShortKeepArrays)
{
    std::vector<bool> keep { false };
    PolylineReduction(std::vector<TPoint> { { 3, 3 } }, 1, keep);
    EXPECT_EQ(keep, std::vector<bool> { false }); // fewer than 2 points: nothing
    // An empty mask comes back sized to the points, three entries here; (5,9) lies 9 from its
    // chord, so all three are kept.
    std::vector<bool> shortKeep;
    PolylineReduction(std::vector<TPoint> { { 0, 0 }, { 5, 9 }, { 10, 0 } }, 1, shortKeep);
    EXPECT_EQ(shortKeep, (std::vector<bool> { true, true, true }));
    // The routine only sets entries: a caller's mark stays.
    std::vector<bool> marked { false, true, false, false };
    PolylineReduction(std::vector<TPoint> { { 0, 0 }, { 1, 0 }, { 2, 0 }, { 3, 0 } }, 1, marked);
    EXPECT_EQ(marked, (std::vector<bool> { true, true, false, true }));
}

TEST(PolylineReduction, LongAndExtremeLines)
{
    // A zigzag splits one point at a time (every odd point ties for the
    // farthest): 10,000 levels of splitting, each leaving a tolerance of 1.
    std::vector<TPoint> zigzag;
    for (int i = 0; i <= 10000; ++i)
        zigzag.push_back({ i, (i % 2) * 10 });
    std::vector<bool> keep(zigzag.size(), false);
    PolylineReduction(zigzag, 1, keep);
    EXPECT_EQ(std::count(keep.begin(), keep.end(), true), static_cast<long>(zigzag.size()));
    // Saturated screen points of far-off vertices: no overflow.
    EXPECT_EQ(KeptIndices({ { INT32_MIN, INT32_MIN }, { 0, INT32_MAX }, { INT32_MAX, INT32_MAX } }, 1),
        (std::vector<int> { 0, 1, 2 }));
}
