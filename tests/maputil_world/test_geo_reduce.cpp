// The reduction of long polylines keeps exactly the points the plain
// Douglas-Peucker scan keeps: random walks, dense rasters and lines of
// repeated points, beside a plain implementation kept here as the yardstick.
#include "qvTypes.h"
#include "uqvMapUtil_geo.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <random>
#include <utility>
#include <vector>

namespace {

// The plain reduction: one full scan of each range for its farthest point.
std::vector<bool> GeoReducePlain(const std::vector<TPoint>& points, double tolerance)
{
    const size_t n = points.size();
    std::vector<bool> keep(n, false);
    if (n < 2)
        return keep;
    keep[0] = true;
    keep[n - 1] = true;
    const double tol2 = tolerance * tolerance;
    auto dist2 = [](const TPoint& a, double bx, double by) {
        const double dx = a.X - bx, dy = a.Y - by;
        return dx * dx + dy * dy;
    };
    std::vector<std::pair<size_t, size_t>> pending { { 0, n - 1 } };
    while (!pending.empty()) {
        const auto [j, k] = pending.back();
        pending.pop_back();
        if (j + 1 >= k)
            continue;
        const TPoint& pj = points[j];
        const TPoint& pk = points[k];
        const double ux = static_cast<double>(pk.X) - pj.X, uy = static_cast<double>(pk.Y) - pj.Y;
        const double cu = ux * ux + uy * uy;
        double best = -1;
        size_t m = j;
        for (size_t i = j + 1; i < k; ++i) {
            const TPoint& pi = points[i];
            const double cw = (static_cast<double>(pi.X) - pj.X) * ux + (static_cast<double>(pi.Y) - pj.Y) * uy;
            double d2;
            if (cw <= 0)
                d2 = dist2(pi, pj.X, pj.Y);
            else if (cw > cu)
                d2 = dist2(pi, pk.X, pk.Y);
            else {
                const double b = cu != 0 ? cw / cu : 0;
                d2 = dist2(pi, Round(pj.X + b * ux), Round(pj.Y + b * uy));
            }
            if (d2 > best) {
                best = d2;
                m = i;
            }
        }
        if (best > tol2) {
            keep[m] = true;
            pending.emplace_back(m, k);
            pending.emplace_back(j, m);
        }
    }
    return keep;
}

std::vector<bool> GeoReduceFast(const std::vector<TPoint>& points, double tolerance)
{
    std::vector<bool> keep(points.size(), false);
    PolylineReduction(points, tolerance, keep);
    return keep;
}

// A walk of unit-ish steps (small steps keep many points within a pixel or
// two of their chords, where the rounding of the foot decides).
std::vector<TPoint> GeoReduceWalk(std::mt19937& random, size_t count, int step)
{
    std::uniform_int_distribution<int> move(-step, step);
    std::vector<TPoint> points;
    points.reserve(count);
    TPoint at { 0, 0 };
    for (size_t i = 0; i < count; ++i) {
        at.X += move(random);
        at.Y += move(random);
        points.push_back(at);
    }
    return points;
}

size_t GeoReduceKeptCount(const std::vector<bool>& keep) { return size_t(std::count(keep.begin(), keep.end(), true)); }

} // namespace

TEST(PolylineReductionLong, RandomWalksKeepThePlainScansPoints)
{
    std::mt19937 random(20261214);
    struct Case {
        size_t Count;
        int Step;
        double Tolerance;
    };
    const Case cases[] = {
        { 3000, 1, 1 },
        { 3000, 3, 0.5 },
        { 20000, 1, 1.5 },
        { 20000, 2, 2 },
        { 50000, 1, 1 },
        { 50000, 5, 3 },
        { 50000, 40, 10 },
        { 100000, 1, 0 },
    };
    for (const Case& c : cases) {
        for (int walk = 0; walk < 3; ++walk) {
            const std::vector<TPoint> points = GeoReduceWalk(random, c.Count, c.Step);
            const std::vector<bool> plain = GeoReducePlain(points, c.Tolerance);
            EXPECT_EQ(GeoReduceFast(points, c.Tolerance), plain)
                << c.Count << " points, steps of " << c.Step << ", tolerance " << c.Tolerance << ", walk " << walk
                << " (the plain scan keeps " << GeoReduceKeptCount(plain) << ")";
        }
    }
}

TEST(PolylineReductionLong, RastersRepeatsAndFarOffPointsKeepThePlainScansPoints)
{
    struct Case {
        const char* Name;
        std::vector<TPoint> Points;
        double Tolerance;
    };
    std::vector<Case> cases;
    // Strokes one pixel apart (a dense track seen from afar): thousands of
    // kept corners, every stroke within the tolerance of its chord.
    std::vector<TPoint> raster;
    for (int i = 0; i < 60000; ++i)
        raster.push_back({ i / 500, i % 500 });
    cases.push_back({ "raster", raster, 1 });
    cases.push_back({ "raster, coarse", raster, 4 });
    // Runs of one repeated point (chords of no length) between jumps.
    std::vector<TPoint> repeats;
    for (int i = 0; i < 20000; ++i)
        repeats.push_back({ (i / 100) * 3, (i / 100 % 2) * 7 });
    cases.push_back({ "repeats", repeats, 1 });
    // Points near the saturated edges of the screen coordinates.
    std::mt19937 random(7);
    std::uniform_int_distribution<int32_t> far(INT32_MIN, INT32_MAX);
    std::vector<TPoint> extreme;
    for (int i = 0; i < 5000; ++i)
        extreme.push_back({ far(random), i % 3 == 0 ? INT32_MAX : far(random) });
    cases.push_back({ "far off", extreme, 1 });
    // Points on a half-pixel grid slope, where the foot rounds both ways.
    std::vector<TPoint> slope;
    for (int i = 0; i < 30000; ++i)
        slope.push_back({ i, i / 2 + (i % 7 == 0 ? 1 : 0) });
    cases.push_back({ "slope", slope, 0.5 });
    for (const Case& c : cases)
        EXPECT_EQ(GeoReduceFast(c.Points, c.Tolerance), GeoReducePlain(c.Points, c.Tolerance)) << c.Name;
}
