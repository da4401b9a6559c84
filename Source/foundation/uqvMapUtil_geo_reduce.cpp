// The reduction of a polyline's screen points (Douglas-Peucker). A long line
// used to take one full scan of a range per kept point: a line of millions of
// vertices that keeps thousands of them (a dense track at a low zoom) held
// the main thread for a minute. Now the points' boxes, kept in a tree, rule
// out whole runs of points that cannot be the farthest from a chord; the
// points left are measured exactly as before, so the same points are kept.
#include "uqvMapUtil_geo.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

namespace {

// Round's result (to nearest, halves to even, saturated to int32) as a
// double, inline: the scan calls it for most points.
inline double RoundToPixel(double v)
{
    constexpr double Low = double(std::numeric_limits<int32_t>::min());
    constexpr double High = double(std::numeric_limits<int32_t>::max());
    if (!(v > Low))
        return Low;
    if (v >= High)
        return High;
    // Adding and taking back 1.5 * 2^52 rounds v in the default mode (to
    // nearest, halves to even), exactly for |v| < 2^51.
    constexpr double Shift = 6755399441055744.0;
    const double shifted = v + Shift;
    return shifted - Shift;
}

// The segment between the two ends of a range.
struct TReductionChord {
    double Jx, Jy, Kx, Ky, Ux, Uy, Cu;

    TReductionChord(const TPoint& pj, const TPoint& pk)
        : Jx(pj.X)
        , Jy(pj.Y)
        , Kx(pk.X)
        , Ky(pk.Y)
        , Ux(double(pk.X) - pj.X)
        , Uy(double(pk.Y) - pj.Y)
        , Cu(Ux * Ux + Uy * Uy)
    {
    }

    // The squared distance the reduction measures: to the nearer end past
    // the segment's ends, else to the foot of the perpendicular rounded to
    // a pixel. Products in double: exact for coordinates within +-2^25 (any
    // screen), and no overflow for the saturated coordinates of far-off
    // vertices.
    double Distance2(const TPoint& p) const
    {
        const double px = p.X, py = p.Y;
        const double cw = (px - Jx) * Ux + (py - Jy) * Uy;
        double bx, by;
        if (cw <= 0) {
            bx = Jx;
            by = Jy;
        } else if (cw > Cu) {
            bx = Kx;
            by = Ky;
        } else {
            // Cu is 0 only when cw is too, which the first branch took.
            const double b = Cu != 0 ? cw / Cu : 0;
            bx = RoundToPixel(Jx + b * Ux);
            by = RoundToPixel(Jy + b * Uy);
        }
        const double dx = px - bx, dy = py - by;
        return dx * dx + dy * dy;
    }

    // The squared distance of (x, y) from the segment itself, unrounded.
    double SegmentDistance2(double x, double y) const
    {
        const double wx = x - Jx, wy = y - Jy;
        const double cw = wx * Ux + wy * Uy;
        if (cw <= 0)
            return wx * wx + wy * wy;
        if (cw >= Cu) {
            const double dx = x - Kx, dy = y - Ky;
            return dx * dx + dy * dy;
        }
        const double cross = wx * Uy - wy * Ux;
        return cross * cross / Cu;
    }
};

struct TReductionBox {
    int32_t MinX = std::numeric_limits<int32_t>::max();
    int32_t MinY = std::numeric_limits<int32_t>::max();
    int32_t MaxX = std::numeric_limits<int32_t>::min();
    int32_t MaxY = std::numeric_limits<int32_t>::min();

    void Add(const TPoint& p)
    {
        MinX = std::min(MinX, p.X);
        MinY = std::min(MinY, p.Y);
        MaxX = std::max(MaxX, p.X);
        MaxY = std::max(MaxY, p.Y);
    }
    void Add(const TReductionBox& b)
    {
        MinX = std::min(MinX, b.MinX);
        MinY = std::min(MinY, b.MinY);
        MaxX = std::max(MaxX, b.MaxX);
        MaxY = std::max(MaxY, b.MaxY);
    }
    // No point measured inside the box is farther than this (squared).
    // The distance to a segment is convex, so its largest value over the
    // box is at a corner; the measured one may add the rounding of the
    // foot (at most half a pixel on each axis) and a trace of floating
    // error, which the slack and the factor cover.
    double Bound(const TReductionChord& chord) const
    {
        const double d = std::max({ chord.SegmentDistance2(MinX, MinY), chord.SegmentDistance2(MinX, MaxY),
            chord.SegmentDistance2(MaxX, MinY), chord.SegmentDistance2(MaxX, MaxY) });
        constexpr double FootSlack = 0.7072;
        const double r = std::sqrt(d) + FootSlack;
        return r * r * (1 + 1e-9);
    }
};

// Runs of this many points share a box.
constexpr size_t ReductionLeafPoints = 32;
// A range this short is scanned whole: the tree would not pay.
constexpr size_t ReductionPlainRange = 256;
// Lines shorter than this need no tree.
constexpr size_t ReductionTreeMinPoints = 2048;

// The farthest point of a range: the first of those farthest, like a scan
// from the range's start, when farther than best; best and m otherwise stay.
void ScanFarthest(
    std::span<const TPoint> points, const TReductionChord& chord, size_t lo, size_t hi, double& best, size_t& m)
{
    for (size_t i = lo; i < hi; ++i) {
        const double d2 = chord.Distance2(points[i]);
        if (d2 > best || (d2 == best && i < m)) {
            best = d2;
            m = i;
        }
    }
}

// The boxes of runs of points in a complete binary tree (node 1 the root,
// the children of i at 2i and 2i + 1, the leaves from FLeafBase on).
class TReductionTree {
public:
    explicit TReductionTree(std::span<const TPoint> points)
        : FPoints(points)
    {
        const size_t leaves = (points.size() + ReductionLeafPoints - 1) / ReductionLeafPoints;
        FLeafBase = 1;
        while (FLeafBase < leaves)
            FLeafBase *= 2;
        FBoxes.resize(2 * FLeafBase);
        for (size_t i = 0; i < points.size(); ++i)
            FBoxes[FLeafBase + i / ReductionLeafPoints].Add(points[i]);
        for (size_t i = FLeafBase - 1; i >= 1; --i) {
            FBoxes[i] = FBoxes[2 * i];
            FBoxes[i].Add(FBoxes[2 * i + 1]);
        }
    }

    // The first farthest point of [lo, hi) from the chord, searched only
    // where a point could lie farther than both tol2 and the best so far:
    // when a point is farther than tol2, best and m end as a scan of the
    // range would give them.
    void Farthest(const TReductionChord& chord, size_t lo, size_t hi, double tol2, double& best, size_t& m)
    {
        FPending.clear();
        FPending.push_back({ 1, std::numeric_limits<double>::infinity() });
        while (!FPending.empty()) {
            const TPending item = FPending.back();
            FPending.pop_back();
            // An equal bound may still hide an equal point of lower index.
            if (item.Bound <= tol2 || item.Bound < best)
                continue;
            size_t first = item.Node, width = 1;
            while (first < FLeafBase) {
                first *= 2;
                width *= 2;
            }
            const size_t from = std::max(lo, (first - FLeafBase) * ReductionLeafPoints);
            const size_t to = std::min(hi, (first - FLeafBase + width) * ReductionLeafPoints);
            if (from >= to)
                continue;
            if (item.Node >= FLeafBase || to - from <= 2 * ReductionLeafPoints) {
                ScanFarthest(FPoints, chord, from, to, best, m);
                continue;
            }
            // The child with the larger bound is searched first: it most
            // likely raises best, which rules out more of the other.
            const size_t left = 2 * item.Node;
            const double leftBound = FBoxes[left].Bound(chord);
            const double rightBound = FBoxes[left + 1].Bound(chord);
            if (leftBound >= rightBound) {
                FPending.push_back({ left + 1, rightBound });
                FPending.push_back({ left, leftBound });
            } else {
                FPending.push_back({ left, leftBound });
                FPending.push_back({ left + 1, rightBound });
            }
        }
    }

private:
    struct TPending {
        size_t Node;
        double Bound;
    };
    std::span<const TPoint> FPoints;
    size_t FLeafBase = 1;
    std::vector<TReductionBox> FBoxes;
    std::vector<TPending> FPending;
};

} // namespace

void PolylineReduction(std::span<const TPoint> points, double tolerance, std::vector<bool>& keep)
{
    const size_t n = points.size();
    if (n < 2)
        return;
    if (keep.size() < n)
        keep.resize(n, false);
    keep[0] = true;
    keep[n - 1] = true;
    const double tol2 = tolerance * tolerance;
    std::optional<TReductionTree> tree;
    if (n >= ReductionTreeMinPoints)
        tree.emplace(points);
    // An explicit stack instead of recursion: a polyline of 100,000 points
    // may split one point at a time.
    std::vector<std::pair<size_t, size_t>> pending { { 0, n - 1 } };
    while (!pending.empty()) {
        const auto [j, k] = pending.back();
        pending.pop_back();
        if (j + 1 >= k)
            continue;
        const TReductionChord chord(points[j], points[k]);
        double best = -1;
        size_t m = j;
        if (tree && k - j > ReductionPlainRange)
            tree->Farthest(chord, j + 1, k, tol2, best, m);
        else
            ScanFarthest(points, chord, j + 1, k, best, m);
        if (best > tol2) {
            keep[m] = true;
            pending.emplace_back(m, k);
            pending.emplace_back(j, m);
        }
    }
}
