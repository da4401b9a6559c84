// Measures of a line: length, the walk along it, nearest point, segment
// distance and Douglas-Peucker reduction.
#include "uqvNativeShape_linemath.h"

#include "uqvMapUtil_geo.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
// Pixel distances at or above this never count as near (a far-off vertex
// saturates its screen coordinates).
constexpr int32_t NearestPixelBound = 40000;

// Rounds a non-negative length to three decimals, halves upward.
double RoundTo3Decimals(double km) { return std::floor(km * 1000 + 0.5) / 1000; }

// Great-circle length of a segment in km; 0 when a coordinate is not a number.
double SegmentKm(TQVPointLines::TRef a, TQVPointLines::TRef b)
{
    const double d = GeoDistance(a.Lat(), a.Lng(), b.Lat(), b.Lng());
    return std::isfinite(d) ? d : 0;
}

bool IsFinitePosition(double lat, double lng) { return std::isfinite(lat) && std::isfinite(lng); }

struct ScreenPoint {
    int32_t X = 0;
    int32_t Y = 0;
    bool Valid = false;
};

ScreenPoint ToScreen(const TQVWorldInfo& world, TQVPointLines::TRef p)
{
    ScreenPoint s;
    if (!IsFinitePosition(p.Lat(), p.Lng()))
        return s;
    world.LatLngToXY(p.Lat(), p.Lng(), s.X, s.Y);
    s.Valid = true;
    return s;
}
} // namespace

double LineDistance(TQVPointLines& points, double& cachedKm)
{
    if (cachedKm > 0)
        return cachedKm;
    const size_t n = points.size();
    if (n < 2)
        return 0;
    double sum = 0;
    for (size_t i = 0; i + 1 < n; ++i) {
        points[i]->setDistance(Round(sum));
        sum += SegmentKm(points[i], points[i + 1]);
    }
    if (sum != 0)
        points[n - 1]->setDistance(Round(sum));
    cachedKm = RoundTo3Decimals(sum);
    return cachedKm;
}

bool LineLatLngFromMeter(TQVPointLines& points, double& cachedKm, bool SensStartEnd, int32_t lMeter, double& dLatitude,
    double& dLongitude, int32_t& idPoint, int32_t& Heading, bool& bEnd, double rotationAngle)
{
    const int32_t count = int32_t(points.size());
    const int64_t total = Round64(LineDistance(points, cachedKm) * 1000);
    if (lMeter < 0) {
        bEnd = true;
        idPoint = 0;
        return false;
    }
    if (lMeter >= total) {
        bEnd = true;
        idPoint = count - 1;
        return false;
    }
    // A positive total implies at least two vertices.
    bEnd = false;
    if (idPoint < 1)
        idPoint = 1;
    double before = 0;
    double after = 0;
    int32_t segEnd = -1;
    for (int32_t i = 1; i < count; ++i) {
        before = after;
        after += 1000 * SegmentKm(points[i - 1], points[i]);
        if (lMeter < after) {
            segEnd = i;
            break;
        }
    }
    double ratio;
    if (segEnd < 0) {
        // The rounded length reaches past the vertices' own sum by a fraction
        // of a metre: the position is the last vertex.
        segEnd = count - 1;
        idPoint = count - 1;
        bEnd = true;
        ratio = 1;
    } else {
        idPoint = segEnd - 1;
        if (SensStartEnd && after > double(total)) {
            // Interpolate up to the rounded length, so that it maps onto the
            // last vertex.
            after = double(total);
            bEnd = true;
            idPoint = count - 1;
        } else if (!SensStartEnd && after < 0) {
            after = 0;
            bEnd = true;
            idPoint = 0;
        }
        const double span = after - before;
        ratio = span > 0 ? (lMeter - before) / span : 1;
    }
    const TQVPointLines::TRef a = points[segEnd - 1];
    const TQVPointLines::TRef b = points[segEnd];
    dLatitude = a.Lat() + (b.Lat() - a.Lat()) * ratio;
    dLongitude = a.Lng() + (b.Lng() - a.Lng()) * ratio;
    if (dLatitude == a.Lat() && dLongitude == a.Lng()) {
        // On the segment's start the bearing to it has no direction: use the
        // segment's own.
        Heading = SensStartEnd ? GeoBearing(a.Lat(), a.Lng(), b.Lat(), b.Lng())
                               : GeoBearing(b.Lat(), b.Lng(), a.Lat(), a.Lng());
    } else {
        Heading = SensStartEnd ? GeoBearing(a.Lat(), a.Lng(), dLatitude, dLongitude)
                               : GeoBearing(dLatitude, dLongitude, a.Lat(), a.Lng());
    }
    if (rotationAngle != 0)
        Heading = Round(Heading - rotationAngle);
    return true;
}

double LinePositionAndDistanceOfNearestPointTo(const TQVPointLines& points, const TQVWorldInfo& world, double LatPt,
    double LngPt, double& nrLatPt, double& nrLngPt, bool closed)
{
    const size_t n = points.size();
    if (n < 2 || !IsFinitePosition(LatPt, LngPt))
        return -1;
    int32_t px, py;
    world.LatLngToXY(LatPt, LngPt, px, py);
    int32_t best = NearestPixelBound;
    bool found = false;
    int32_t nearX = 0, nearY = 0;
    auto test = [&](const ScreenPoint& a, const ScreenPoint& b) {
        if (!a.Valid || !b.Valid)
            return;
        double x, y;
        const int32_t d = Round(NearestPointOnSegment(x, y, px, py, a.X, a.Y, b.X, b.Y));
        if (d >= 0 && d < best) {
            best = d;
            found = true;
            nearX = closed ? Round(x) : Trunc(x);
            nearY = closed ? Round(y) : Trunc(y);
        }
    };
    const ScreenPoint first = ToScreen(world, points[0]);
    ScreenPoint prev = first;
    for (size_t i = 1; i < n; ++i) {
        const ScreenPoint cur = ToScreen(world, points[i]);
        test(prev, cur);
        prev = cur;
    }
    if (closed)
        test(prev, first);
    if (!found)
        return -1;
    world.XYToLatLng(nearX, nearY, nrLatPt, nrLngPt);
    return world.PixelToMeter(best, LatPt);
}

double LineDistanceMeterPointToSegment(
    const TQVPointLines& points, const TQVWorldInfo& world, double prLatPt, double prLngPt, int32_t IndexSegment)
{
    const int32_t n = int32_t(points.size());
    if (IndexSegment < 0 || IndexSegment >= n || !IsFinitePosition(prLatPt, prLngPt))
        return 0;
    int32_t ia = IndexSegment == n - 1 ? IndexSegment - 1 : IndexSegment;
    int32_t ib = ia + 1;
    if (ia < 0) // a single vertex: its own point
        ia = ib = 0;
    const ScreenPoint a = ToScreen(world, points[ia]);
    const ScreenPoint b = ToScreen(world, points[ib]);
    if (!a.Valid || !b.Valid)
        return 0;
    int32_t px, py;
    world.LatLngToXY(prLatPt, prLngPt, px, py);
    double d = DistanceToSegment(px, py, a.X, a.Y, b.X, b.Y);
    if (d < 0) // both ends on one pixel
        d = std::sqrt(SquaredDistance(px, py, a.X, a.Y));
    return world.PixelToMeter(Round(d), prLatPt);
}

void LineSimplify(TQVPointLines& points, const TQVWorldInfo& world, int32_t Tolerance)
{
    const size_t n = points.size();
    if (n < 3)
        return;
    std::vector<int64_t> wx(n), wy(n);
    int64_t lo = std::numeric_limits<int64_t>::max();
    int64_t hi = std::numeric_limits<int64_t>::min();
    for (size_t i = 0; i < n; ++i) {
        world.LatLngToWorldXY(points[i]->Lat(), points[i]->Lng(), wx[i], wy[i]);
        lo = std::min({ lo, wx[i], wy[i] });
        hi = std::max({ hi, wx[i], wy[i] });
    }
    // World pixels pass 32 bits from zoom 23; then the reduction works on
    // offsets from the first vertex (it measures differences only).
    const bool fits = lo >= std::numeric_limits<int32_t>::min() && hi <= std::numeric_limits<int32_t>::max();
    const int64_t ox = fits ? 0 : wx[0];
    const int64_t oy = fits ? 0 : wy[0];
    // Differences in double: a projection hook may hand back saturated values.
    auto narrow = [](int64_t v, int64_t origin) {
        return int32_t(std::clamp(double(v) - double(origin), double(std::numeric_limits<int32_t>::min()),
            double(std::numeric_limits<int32_t>::max())));
    };
    std::vector<TPoint> pts(n);
    for (size_t i = 0; i < n; ++i)
        pts[i] = { narrow(wx[i], ox), narrow(wy[i], oy) };
    std::vector<bool> keep(n, false);
    PolylineReduction(pts, std::max(Tolerance, 0), keep);
    points.KeepOnly(keep);
}

double LineDrawTolerance(double AccuracyDraw, int32_t AccuracyScaleZoom, uint8_t zoom)
{
    const double z = zoom >= 14 ? zoom : 1;
    return AccuracyDraw / (std::max(AccuracyScaleZoom, 1) * z);
}

std::vector<TPoint> ReduceWorldPoints(
    std::span<const TPoint> worldPoints, int32_t MinPointForUseDouglasPeucker, double tolerance)
{
    const size_t n = worldPoints.size();
    // Two points or fewer are their own reduction.
    if (n < 3 || int64_t(n) <= int64_t(MinPointForUseDouglasPeucker))
        return { worldPoints.begin(), worldPoints.end() };
    std::vector<bool> keep(n, false);
    PolylineReduction(worldPoints, tolerance, keep);
    std::vector<TPoint> kept;
    for (size_t i = 0; i < n; ++i) {
        if (keep[i])
            kept.push_back(worldPoints[i]);
    }
    return kept;
}
