#include "uqvNativeShape_linemath.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

namespace {
constexpr double ArcNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double ArcInf = std::numeric_limits<double>::infinity();
constexpr double ArcPi = 3.14159265358979323846;

// Length in metres on the arc's own sphere (radius 6378137 m).
double ArcMetres(const TLatLng& a, const TLatLng& b)
{
    // Haversine: h is clamped to 1 so rounding cannot push asin outside its domain.
    const double k = ArcPi / 180;
    const double s1 = std::sin((a.Lat - b.Lat) * k / 2), s2 = std::sin((a.Lng - b.Lng) * k / 2);
    const double h = std::min(1.0, s1 * s1 + std::cos(a.Lat * k) * std::cos(b.Lat * k) * s2 * s2);
    return 2 * 6378137 * std::asin(std::sqrt(h));
}

bool AllFinite(const std::vector<TLatLng>& pts)
{
    for (const TLatLng& p : pts)
        if (!std::isfinite(p.Lat) || !std::isfinite(p.Lng))
            return false;
    return true;
}

// Stands in for a line: collects what AddGreatCircleToLine appends.
struct RecordingLine {
    struct Vertex {
        double Lat, Lng, Alt;
    };
    // Starts with one vertex, (1, 2, 3), so the test can see that new points are added after it
    // and leave it unchanged.
    std::vector<Vertex> vertices { { 1, 2, 3 } };
    int32_t Add(double Lat, double Lng, double Alt)
    {
        vertices.push_back({ Lat, Lng, Alt });
        return int32_t(vertices.size()) - 1;
    }
};
} // namespace

// A quarter of the equator is about 10018754 m; at 1000000 m steps that is 11 pieces and 12
// points. Half the earth needs 21 pieces, so 22 points. A step of zero or less, or a position that
// is not finite, yields just the two ends. Tiny steps are capped at GreatCircleMaxSegments pieces.
TEST(GreatCircle, PointCounts)
{
    struct Case {
        const char* name;
        int32_t step;
        double sLat, sLng, eLat, eLng;
        size_t points;
    };
    const Case cases[] = {
        { "a quarter of the equator, 1000 km steps", 1000000, 0, 0, 0, 90, 12 },
        { "500 m apart, 1000 m steps", 1000, 48.85, 2.35, 48.85, 2.35 + 500 / 73254.0, 2 },
        { "equal positions", 1000, 10, 20, 10, 20, 2 },
        { "just under one step", 1000000, 0, 0, 0, 999000 / 6378137.0 * 180 / ArcPi, 2 },
        { "step of zero", 0, 0, 0, 0, 90, 2 },
        { "negative step", -1000, 0, 0, 0, 90, 2 },
        { "start not a number", 1000, ArcNaN, 0, 0, 90, 2 },
        { "end infinite", 1000, 0, 0, 0, ArcInf, 2 },
        { "antipodes on the equator", 1000000, 0, 0, 0, 180, 22 },
        { "pole to pole", 1000000, 90, 0, -90, 0, 22 },
        { "1 m steps over half the earth: capped", 1, 0, 0, 0, 179, size_t(GreatCircleMaxSegments) + 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto pts = GreatCirclePoints(c.step, c.sLat, c.sLng, c.eLat, c.eLng);
        ASSERT_EQ(pts.size(), c.points);
        // Both ends exactly as given, whatever they are.
        EXPECT_TRUE(pts.front().Lat == c.sLat || std::isnan(c.sLat));
        EXPECT_EQ(pts.front().Lng, c.sLng);
        EXPECT_EQ(pts.back().Lat, c.eLat);
        EXPECT_EQ(pts.back().Lng, c.eLng);
        // Only finite ends can be expected to give finite points.
        if (std::isfinite(c.sLat) && std::isfinite(c.eLng)) {
            EXPECT_TRUE(AllFinite(pts));
        }
    }
}

TEST(GreatCircle, QuarterOfTheEquatorIsEvenlySpaced)
{
    const auto pts = GreatCirclePoints(1000000, 0, 0, 0, 90);
    ASSERT_EQ(pts.size(), 12u);
    for (size_t i = 0; i < pts.size(); ++i) {
        EXPECT_NEAR(pts[i].Lat, 0, 1e-12) << i;
        // Evenly spaced: point i lies at 90 × i / 11 degrees east.
        EXPECT_NEAR(pts[i].Lng, 90.0 * double(i) / 11, 1e-9) << i;
    }
}

// Each piece stays within the step, with 1 mm to spare. The pieces also add up to the direct
// length within 0.1%, which holds only if every point lies on the great circle.
TEST(GreatCircle, SegmentsStayWithinTheStepOnTheArc)
{
    struct Case {
        double sLat, sLng, eLat, eLng;
        int32_t step;
    };
    const Case cases[] = {
        { 48.85, 2.35, 40.71, -74.0, 250000 }, // Paris to New York bends north
        { -33.87, 151.21, 51.47, -0.45, 1000000 },
        { 10, 0, -10, 180.0 - 1e-6, 500000 }, // nearly antipodal: the plain formula still holds
    };
    for (const Case& c : cases) {
        const auto pts = GreatCirclePoints(c.step, c.sLat, c.sLng, c.eLat, c.eLng);
        ASSERT_GT(pts.size(), 2u);
        const double total = ArcMetres(pts.front(), pts.back());
        double sum = 0;
        for (size_t i = 1; i < pts.size(); ++i) {
            const double seg = ArcMetres(pts[i - 1], pts[i]);
            EXPECT_LE(seg, c.step + 1e-3) << i;
            sum += seg;
        }
        // On the great circle: the pieces add up to the direct length.
        EXPECT_NEAR(sum, total, 1e-3 * total);
    }
    const auto transatlantic = GreatCirclePoints(250000, 48.85, 2.35, 40.71, -74.0);
    double northmost = -90;
    for (const TLatLng& p : transatlantic)
        northmost = std::max(northmost, p.Lat);
    EXPECT_GT(northmost, 51);
}

TEST(GreatCircle, AntimeridianAndAntipodes)
{
    // From 170 to -170 the arc takes the short 20-degree way across the antimeridian, so every
    // inner point keeps |longitude| above 170.
    const auto across = GreatCirclePoints(100000, 0, 170, 0, -170);
    ASSERT_GT(across.size(), 3u);
    for (size_t i = 1; i + 1 < across.size(); ++i)
        EXPECT_GT(std::fabs(across[i].Lng), 170) << i;

    // Antipodes: any great circle joins them; the arc leaves northward, over
    // the pole, each step within the limit.
    const auto over = GreatCirclePoints(1000000, 0, 0, 0, 180);
    ASSERT_TRUE(AllFinite(over));
    double northmost = -90;
    for (size_t i = 1; i < over.size(); ++i) {
        EXPECT_LE(ArcMetres(over[i - 1], over[i]), 1000000 + 1e-3) << i;
        northmost = std::max(northmost, over[i].Lat);
    }
    EXPECT_GT(northmost, 85);
    EXPECT_GT(over[1].Lat, 0);

    // From pole to pole the longitude is not fixed, yet the points stay finite and within the
    // step.
    const auto poles = GreatCirclePoints(1000000, 90, 30, -90, 0);
    ASSERT_TRUE(AllFinite(poles));
    for (size_t i = 1; i < poles.size(); ++i)
        EXPECT_LE(ArcMetres(poles[i - 1], poles[i]), 1000000 + 1e-3) << i;
}

// The 12 points are appended after the existing vertex, 13 in all. New vertices get NoAltitude and
// the old one keeps its 3. A null line is accepted.
TEST(GreatCircle, AddsToALineWithoutAltitude)
{
    RecordingLine line;
    AddGreatCircleToLine(1000000, &line, 0, 0, 0, 90);
    ASSERT_EQ(line.vertices.size(), 13u); // appended after what it held
    EXPECT_EQ(line.vertices[0].Alt, 3);
    for (size_t i = 1; i < line.vertices.size(); ++i)
        EXPECT_EQ(line.vertices[i].Alt, NoAltitude);
    EXPECT_EQ(line.vertices.back().Lng, 90);

    RecordingLine* none = nullptr;
    AddGreatCircleToLine(1000000, none, 0, 0, 0, 90); // does nothing
}
