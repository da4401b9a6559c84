#include "uqvMapUtil_geo.h"
#include "uqvNativeShape_linemath.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <vector>

namespace {
constexpr double MeasuresNaN = std::numeric_limits<double>::quiet_NaN();
// Degrees of latitude per kilometre on the distance sphere (6372.795 km).
constexpr double DegPerKm = 180 / (3.14159265358979323846 * 6372.795);

TQVPointLines MeasuresLine(std::initializer_list<std::pair<double, double>> latLngs)
{
    TQVPointLines line;
    for (const auto& [lat, lng] : latLngs)
        line.push_back(std::make_unique<TQVPointLine>(lat, lng));
    return line;
}

// A view of 1024 x 768 pixels at the given zoom whose top-left corner lies at
// (lat, lng).
void PlaceView(TQVWorldInfo& world, uint8_t zoom, double lat, double lng)
{
    world.setZoom(zoom);
    world.setWidth(1024);
    world.setHeight(768);
    int64_t x, y;
    world.LatLngToWorldXY(lat, lng, x, y);
    world.setleft(x);
    world.settop(y);
}
} // namespace

TEST(LineDistance, ThreeVerticesOneKilometreApart)
{
    auto line = MeasuresLine({ { 0, 0 }, { DegPerKm, 0 }, { 2 * DegPerKm, 0 } });
    double cache = 0;
    EXPECT_DOUBLE_EQ(LineDistance(line, cache), 2.0);
    EXPECT_DOUBLE_EQ(cache, 2.0);
    EXPECT_EQ(line[0]->Distance(), 0);
    EXPECT_EQ(line[1]->Distance(), 1);
    EXPECT_EQ(line[2]->Distance(), 2);

    // A cache above 0 is returned as it stands; 0 means "compute again".
    line[2]->setLat(10 * DegPerKm);
    EXPECT_DOUBLE_EQ(LineDistance(line, cache), 2.0);
    cache = 0;
    EXPECT_DOUBLE_EQ(LineDistance(line, cache), 10.0);
    EXPECT_EQ(line[2]->Distance(), 10);
}

TEST(LineDistance, RoundsToWholeMetresAndKeepsShortLinesAtZero)
{
    // One degree along the equator: 111.2263 km.
    auto line = MeasuresLine({ { 0, 0 }, { 0, 1 } });
    double cache = 0;
    EXPECT_DOUBLE_EQ(LineDistance(line, cache), 111.226);

    struct Case {
        const char* name;
        TQVPointLines line;
    };
    Case cases[] = { { "empty", MeasuresLine({}) }, { "single", MeasuresLine({ { 5, 5 } }) },
        { "same point twice", MeasuresLine({ { 5, 5 }, { 5, 5 } }) } };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        double km = 0;
        EXPECT_EQ(LineDistance(c.line, km), 0);
        EXPECT_EQ(km, 0);
    }
}

TEST(LineDistance, NotANumberVertexAddsNothing)
{
    auto line = MeasuresLine({ { 0, 0 }, { MeasuresNaN, 0 }, { DegPerKm, 0 }, { 2 * DegPerKm, 0 } });
    double cache = 0;
    // The segments touching the NaN vertex count 0; the last one 1 km.
    EXPECT_DOUBLE_EQ(LineDistance(line, cache), 1.0);
    EXPECT_EQ(line[3]->Distance(), 1);
}

TEST(LineLatLngFromMeter, BeforeStartAndPastEnd)
{
    struct Case {
        const char* name;
        TQVPointLines line;
        int32_t meter;
        int32_t idPoint;
    };
    Case cases[] = {
        { "before start", MeasuresLine({ { 0, 0 }, { 0, 1 } }), -1, 0 },
        { "at the rounded end", MeasuresLine({ { 0, 0 }, { 0, 1 } }), 111226, 1 },
        { "far past the end", MeasuresLine({ { 0, 0 }, { 0, 1 }, { 0, 2 } }), 1000000, 2 },
        { "empty line", MeasuresLine({}), 0, -1 },
        { "single vertex", MeasuresLine({ { 1, 1 } }), 0, 0 },
        { "empty line, negative", MeasuresLine({}), -5, 0 },
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (bool sens : { true, false }) {
            double cache = 0, lat = 77, lng = 77;
            int32_t id = 55, heading = 55;
            bool end = false;
            EXPECT_FALSE(LineLatLngFromMeter(c.line, cache, sens, c.meter, lat, lng, id, heading, end));
            EXPECT_TRUE(end);
            EXPECT_EQ(id, c.idPoint);
            EXPECT_EQ(lat, 77); // outputs of a false result stay as they were
            EXPECT_EQ(heading, 55);
        }
    }
}

TEST(LineLatLngFromMeter, HalfwayAlongTwoVertices)
{
    auto line = MeasuresLine({ { 0, 0 }, { 0, 1 } });
    double cache = 0, lat = 0, lng = 0;
    int32_t id = 0, heading = 0;
    bool end = true;
    // Forward: the last segment is interpolated up to the rounded length
    // (111226 m of 111226.3), so half of it is the midpoint exactly.
    ASSERT_TRUE(LineLatLngFromMeter(line, cache, true, 111226 / 2, lat, lng, id, heading, end));
    EXPECT_NEAR(lat, 0, 1e-12);
    EXPECT_DOUBLE_EQ(lng, 0.5);
    EXPECT_EQ(heading, 90);
    EXPECT_TRUE(end); // on the part of the last segment clamped to the length
    EXPECT_EQ(id, 1);

    // Backward: the same position, heading back to the segment's start.
    ASSERT_TRUE(LineLatLngFromMeter(line, cache, false, 111226 / 2, lat, lng, id, heading, end));
    EXPECT_NEAR(lng, 0.5, 1e-5);
    EXPECT_EQ(heading, -90);
    EXPECT_FALSE(end);
    EXPECT_EQ(id, 0);

    // A turned map turns the heading.
    ASSERT_TRUE(LineLatLngFromMeter(line, cache, true, 1000, lat, lng, id, heading, end, 30.4));
    EXPECT_EQ(heading, 60);
}

TEST(LineLatLngFromMeter, WalksSegmentsFromTheFirstVertex)
{
    // East 1 km, then north 1 km, then east 1 km again.
    const double kmLng = DegPerKm; // on the equator
    auto line = MeasuresLine({ { 0, 0 }, { 0, kmLng }, { DegPerKm, kmLng }, { DegPerKm, 2 * kmLng } });
    struct Case {
        int32_t meter;
        double lat, lng;
        int32_t idPoint;
        int32_t headingForward, headingBack;
    };
    const Case cases[] = {
        { 0, 0, 0, 0, 90, -90 }, // on a vertex: the segment's own direction
        { 250, 0, kmLng / 4, 0, 90, -90 },
        { 1001, DegPerKm / 1000, kmLng, 1, 0, 180 }, // just past the second vertex
        { 1500, DegPerKm / 2, kmLng, 1, 0, 180 },
        { 2999, DegPerKm, kmLng * (1 + 0.999), 2, 90, -90 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.meter);
        double cache = 0, lat = 0, lng = 0;
        int32_t id = 0, heading = 0;
        bool end = true;
        ASSERT_TRUE(LineLatLngFromMeter(line, cache, true, c.meter, lat, lng, id, heading, end));
        EXPECT_NEAR(lat, c.lat, 1e-7);
        EXPECT_NEAR(lng, c.lng, 1e-7);
        EXPECT_EQ(heading, c.headingForward);
        if (c.meter < 2000) {
            EXPECT_EQ(id, c.idPoint);
            EXPECT_FALSE(end);
        }
        ASSERT_TRUE(LineLatLngFromMeter(line, cache, false, c.meter, lat, lng, id, heading, end));
        EXPECT_EQ(heading, c.headingBack);
        EXPECT_EQ(id, c.idPoint);
        EXPECT_FALSE(end);
    }
}

TEST(LineLatLngFromMeter, HeadingOnAVertexFollowsTheSegment)
{
    // At the start the position is the segment's first vertex: the heading is
    // the segment's (north), not the bearing of a point to itself.
    auto line = MeasuresLine({ { 0, 0 }, { DegPerKm, 0 }, { DegPerKm, DegPerKm } });
    double cache = 0, lat = 0, lng = 0;
    int32_t id = 0, heading = 0;
    bool end = true;
    ASSERT_TRUE(LineLatLngFromMeter(line, cache, true, 0, lat, lng, id, heading, end));
    EXPECT_EQ(heading, 0);
    ASSERT_TRUE(LineLatLngFromMeter(line, cache, false, 0, lat, lng, id, heading, end));
    EXPECT_EQ(heading, 180);
    EXPECT_EQ(lat, 0);
    EXPECT_EQ(id, 0);
}

TEST(LineLatLngFromMeter, LengthBeyondTheVerticesStillSetsTheOutputs)
{
    // A cached length longer than the vertices' own sum (the cache is the
    // line's, kept until the path changes): the walk stops at the last vertex.
    auto line = MeasuresLine({ { 0, 0 }, { DegPerKm, 0 } });
    double cache = 5.0, lat = 77, lng = 77;
    int32_t id = 0, heading = 77;
    bool end = false;
    ASSERT_TRUE(LineLatLngFromMeter(line, cache, false, 3000, lat, lng, id, heading, end));
    EXPECT_DOUBLE_EQ(lat, DegPerKm);
    EXPECT_EQ(lng, 0);
    EXPECT_EQ(heading, 180);
    EXPECT_TRUE(end);
    EXPECT_EQ(id, 1);
}

TEST(LineLatLngFromMeter, NotANumberVertexGivesNoCrash)
{
    auto line = MeasuresLine({ { 0, 0 }, { MeasuresNaN, MeasuresNaN }, { DegPerKm, 0 }, { 2 * DegPerKm, 0 } });
    double cache = 0, lat = 0, lng = 0;
    int32_t id = 0, heading = 0;
    bool end = false;
    ASSERT_TRUE(LineLatLngFromMeter(line, cache, false, 500, lat, lng, id, heading, end));
    EXPECT_EQ(id, 2);
    EXPECT_NEAR(lat, 1.5 * DegPerKm, 1e-9);
}

TEST(LineNearestPoint, FindsThePointAndItsDistance)
{
    TQVWorldInfo world;
    PlaceView(world, 15, 0.02, -0.02);
    auto line = MeasuresLine({ { 0, 0 }, { 0, 0.01 }, { 0.01, 0.01 } });
    double lat = 77, lng = 77;
    // 0.001 degrees north of the first segment's middle: about 111 m.
    const double d = LinePositionAndDistanceOfNearestPointTo(line, world, 0.001, 0.005, lat, lng);
    const double pixel = world.PixelToMeter(1, 0.001);
    EXPECT_NEAR(d, 111.3, pixel);
    EXPECT_NEAR(lat, 0, 5e-5);
    EXPECT_NEAR(lng, 0.005, 5e-5);

    // Nearest to the second segment.
    EXPECT_NEAR(LinePositionAndDistanceOfNearestPointTo(line, world, 0.005, 0.0105, lat, lng), 55.7, pixel);
    EXPECT_NEAR(lng, 0.01, 5e-5);
    EXPECT_NEAR(lat, 0.005, 5e-5);
}

TEST(LineNearestPoint, NothingQualifies)
{
    TQVWorldInfo world;
    PlaceView(world, 15, 0.02, -0.02);
    struct Case {
        const char* name;
        TQVPointLines line;
        double lat, lng;
    };
    Case cases[] = {
        { "empty", MeasuresLine({}), 0, 0 },
        { "single vertex", MeasuresLine({ { 0, 0 } }), 0, 0 },
        { "all vertices on one pixel", MeasuresLine({ { 0, 0 }, { 0, 0 } }), 0, 0.001 },
        { "40000 pixels away or more", MeasuresLine({ { 0, 0 }, { 0, 0.01 } }), 0, 2 },
        { "position not a number", MeasuresLine({ { 0, 0 }, { 0, 0.01 } }), MeasuresNaN, 0 },
        { "vertices not numbers", MeasuresLine({ { MeasuresNaN, 0 }, { 0, MeasuresNaN } }), 0, 0 },
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        double lat = 77, lng = 77;
        EXPECT_EQ(LinePositionAndDistanceOfNearestPointTo(c.line, world, c.lat, c.lng, lat, lng), -1);
        EXPECT_EQ(lat, 77);
        EXPECT_EQ(lng, 77);
    }
}

TEST(LineNearestPoint, PolygonAlsoTestsTheClosingEdge)
{
    TQVWorldInfo world;
    PlaceView(world, 15, 0.02, -0.02);
    // Three sides of a square; the closing edge runs from (0.01, 0) to (0, 0).
    auto ring = MeasuresLine({ { 0, 0 }, { 0, 0.01 }, { 0.01, 0.01 }, { 0.01, 0 } });
    double lat = 0, lng = 0;
    const double pixel = world.PixelToMeter(1, 0.005);
    const double open = LinePositionAndDistanceOfNearestPointTo(ring, world, 0.005, 0.0005, lat, lng, false);
    const double closed = LinePositionAndDistanceOfNearestPointTo(ring, world, 0.005, 0.0005, lat, lng, true);
    EXPECT_NEAR(open, 0.005 / DegPerKm * 1000 * 0.99999, 4 * pixel); // down to the first side
    EXPECT_NEAR(closed, 55.7, pixel);
    EXPECT_NEAR(lng, 0, 5e-5);
    EXPECT_NEAR(lat, 0.005, 5e-5);
}

TEST(LineSegmentDistance, IndexRules)
{
    TQVWorldInfo world;
    PlaceView(world, 15, 0.02, -0.02);
    auto line = MeasuresLine({ { 0, 0 }, { 0, 0.01 }, { 0.01, 0.01 } });
    const double pixel = world.PixelToMeter(1, 0.005);
    struct Case {
        int32_t index;
        double lat, lng;
        double metres; // -1: exactly 0
    };
    const Case cases[] = {
        { -1, 0.005, 0.005, -1 }, { 3, 0.005, 0.005, -1 }, { 0, 0.001, 0.005, 111.3 }, { 1, 0.005, 0.0105, 55.7 },
        { 2, 0.005, 0.0105, 55.7 }, // the last index stands for the segment before it
        { 0, 0.005, 0.0105, 559.4 }, // past the first segment's end: distance to it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        const double d = LineDistanceMeterPointToSegment(line, world, c.lat, c.lng, c.index);
        if (c.metres < 0)
            EXPECT_EQ(d, 0);
        else
            EXPECT_NEAR(d, c.metres, 2 * pixel);
    }
}

TEST(LineSegmentDistance, DegenerateSegmentsMeasureToTheirPoint)
{
    TQVWorldInfo world;
    PlaceView(world, 15, 0.02, -0.02);
    const double pixel = world.PixelToMeter(1, 0.001);
    auto single = MeasuresLine({ { 0, 0 } });
    EXPECT_NEAR(LineDistanceMeterPointToSegment(single, world, 0.001, 0, 0), 111.3, pixel);
    auto twice = MeasuresLine({ { 0, 0 }, { 0, 0 } });
    EXPECT_NEAR(LineDistanceMeterPointToSegment(twice, world, 0.001, 0, 0), 111.3, pixel);
    auto bad = MeasuresLine({ { MeasuresNaN, 0 }, { 0, 0 } });
    EXPECT_EQ(LineDistanceMeterPointToSegment(bad, world, 0.001, 0, 0), 0);
    EXPECT_EQ(LineDistanceMeterPointToSegment(twice, world, MeasuresNaN, 0, 0), 0);
}

TEST(LineSimplify, DropsVerticesWithinTheTolerance)
{
    TQVWorldInfo world;
    world.setZoom(15);
    // East along the equator, then north-east: the corner is about 26 world
    // pixels off the chord; the second vertex 0.23 pixels off its run.
    auto line = MeasuresLine(
        { { 0, 0 }, { 0.00001, 0.001 }, { 0, 0.002 }, { 0, 0.003 }, { 0.001, 0.004 }, { 0.002, 0.005 } });
    TQVPointLine* corner = line[3].get();
    LineSimplify(line, world, 5);
    ASSERT_EQ(line.size(), 3u);
    EXPECT_EQ(line[1].get(), corner);
    EXPECT_EQ(line[2]->Lng(), 0.005);

    LineSimplify(line, world, 100);
    EXPECT_EQ(line.size(), 2u);

    // Zoom 24: world pixels beyond 32 bits are measured from the first vertex
    // (the second vertex lies 1.2 pixels off, the third 12).
    world.setZoom(24);
    auto deep
        = MeasuresLine({ { 60, 170 }, { 60.00000005, 170.0000005 }, { 60, 170.000001 }, { 60.00001, 170.0000015 } });
    LineSimplify(deep, world, 2);
    EXPECT_EQ(deep.size(), 3u);
}

TEST(LineSimplify, ShortAndBadLinesAreSafe)
{
    TQVWorldInfo world;
    world.setZoom(10);
    auto empty = MeasuresLine({});
    LineSimplify(empty, world, 5);
    EXPECT_TRUE(empty.empty());
    auto two = MeasuresLine({ { 0, 0 }, { 0, 0 } });
    LineSimplify(two, world, 5);
    EXPECT_EQ(two.size(), 2u);
    auto bad = MeasuresLine({ { MeasuresNaN, 0 }, { 95, 200 }, { 0, MeasuresNaN }, { 1, 1 } });
    LineSimplify(bad, world, -3);
    EXPECT_GE(bad.size(), 2u);
    EXPECT_EQ(bad.front()->Lng(), 0);
    EXPECT_EQ(bad.back()->Lat(), 1);
}

TEST(LineDrawReduction, ToleranceFollowsZoom)
{
    struct Case {
        double accuracy;
        int32_t scale;
        uint8_t zoom;
        double tolerance;
    };
    const Case cases[] = {
        { 20, 1, 10, 20 },
        { 20, 1, 13, 20 },
        { 20, 1, 14, 20.0 / 14 },
        { 20, 1, 15, 20.0 / 15 },
        { 20, 2, 15, 20.0 / 30 },
        { 20, 0, 15, 20.0 / 15 },
        { 20, -4, 10, 20 },
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(LineDrawTolerance(c.accuracy, c.scale, c.zoom), c.tolerance)
            << c.accuracy << " " << c.scale << " " << int(c.zoom);
}

TEST(LineDrawReduction, ReducesAboveTheThresholdOnly)
{
    // A noisy straight run: every vertex within one pixel of the line.
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> noise(0, 1);
    std::vector<TPoint> pts;
    for (int i = 0; i < 101; ++i)
        pts.push_back({ 1000 + 10 * i, 5000 + noise(rng) });
    pts[50].Y += 40; // one real bend
    const double tolerance = LineDrawTolerance(20, 1, 15);

    const std::span<const TPoint> hundred(pts.data(), 100);
    EXPECT_EQ(ReduceWorldPoints(hundred, 100, tolerance), std::vector<TPoint>(pts.begin(), pts.begin() + 100));

    const std::vector<TPoint> reduced = ReduceWorldPoints(pts, 100, tolerance);
    std::vector<bool> keep(pts.size(), false);
    PolylineReduction(pts, tolerance, keep);
    std::vector<TPoint> expected;
    for (size_t i = 0; i < pts.size(); ++i)
        if (keep[i])
            expected.push_back(pts[i]);
    EXPECT_EQ(reduced, expected);
    EXPECT_LT(reduced.size(), pts.size());
    EXPECT_EQ(reduced.front(), pts.front());
    EXPECT_EQ(reduced.back(), pts.back());
    EXPECT_NE(std::find(reduced.begin(), reduced.end(), pts[50]), reduced.end());

    // Two points or fewer come back whatever the threshold.
    const std::span<const TPoint> one(pts.data(), 1);
    EXPECT_EQ(ReduceWorldPoints(one, -1, tolerance).size(), 1u);
    EXPECT_TRUE(ReduceWorldPoints({}, 0, tolerance).empty());
}
