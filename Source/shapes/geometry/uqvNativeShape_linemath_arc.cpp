// Great-circle arcs: points every so many metres along the shortest way over
// the earth between two positions, so a long line follows the geodesic.
#include "uqvNativeShape_linemath.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double DegToRadFactor = 0.017453292519943295;
constexpr double RadToDegFactor = 57.29577951308232;
// The sphere the step length is measured on (equatorial radius, metres).
constexpr double ArcEarthRadius = 6378137;
// Below this sin d the ends count as antipodal: the interpolation's divisor
// vanishes (1e-9 rad is 6 mm on the ground) and no single arc joins them.
constexpr double AntipodalSine = 1e-9;

struct Vec3 {
    double x, y, z;
};

Vec3 UnitVector(double phi, double lambda)
{
    return { std::cos(phi) * std::cos(lambda), std::cos(phi) * std::sin(lambda), std::sin(phi) };
}

TLatLng ToLatLng(const Vec3& v)
{
    TLatLng p;
    p.Lat = std::atan2(v.z, std::sqrt(v.x * v.x + v.y * v.y)) * RadToDegFactor;
    p.Lng = std::atan2(v.y, v.x) * RadToDegFactor;
    return p;
}
} // namespace

std::vector<TLatLng> GreatCirclePoints(int32_t maxSegmentLength, double SLat, double SLng, double ELat, double ELng)
{
    std::vector<TLatLng> points;
    points.push_back({ SLng, SLat });
    const TLatLng endPoint { ELng, ELat };
    if (maxSegmentLength <= 0 || !std::isfinite(SLat) || !std::isfinite(SLng) || !std::isfinite(ELat)
        || !std::isfinite(ELng)) {
        points.push_back(endPoint);
        return points;
    }
    const double phi1 = SLat * DegToRadFactor;
    const double lambda1 = SLng * DegToRadFactor;
    const double phi2 = ELat * DegToRadFactor;
    const double lambda2 = ELng * DegToRadFactor;
    const double sinDPhi = std::sin((phi1 - phi2) / 2);
    const double sinDLambda = std::sin((lambda1 - lambda2) / 2);
    // Rounding may push the haversine a hair past 1 for (nearly) antipodal ends.
    const double h
        = std::clamp(sinDPhi * sinDPhi + std::cos(phi1) * std::cos(phi2) * sinDLambda * sinDLambda, 0.0, 1.0);
    const double d = 2 * std::asin(std::sqrt(h));
    const double segments = std::ceil(ArcEarthRadius * d / maxSegmentLength);
    if (!(d > 0) || !(segments > 1)) {
        points.push_back(endPoint);
        return points;
    }
    const int32_t n = int32_t(std::min(segments, double(GreatCircleMaxSegments)));
    points.reserve(size_t(n) + 1);
    // The interpolation takes the angle from the two unit vectors: the
    // haversine's asin loses half its digits near antipodal ends, where the
    // divisor sin d is itself tiny; elsewhere both agree to rounding.
    const Vec3 s = UnitVector(phi1, lambda1);
    const Vec3 e = UnitVector(phi2, lambda2);
    const Vec3 c { s.y * e.z - s.z * e.y, s.z * e.x - s.x * e.z, s.x * e.y - s.y * e.x };
    const double sinD = std::sqrt(c.x * c.x + c.y * c.y + c.z * c.z);
    const double angle = std::atan2(sinD, s.x * e.x + s.y * e.y + s.z * e.z);
    if (sinD < AntipodalSine) {
        // Every great circle through the start reaches its antipode; take the
        // one leaving northward: the start's north tangent, defined at the
        // poles too (it points along the meridian of SLng there).
        const Vec3 t { -std::sin(phi1) * std::cos(lambda1), -std::sin(phi1) * std::sin(lambda1), std::cos(phi1) };
        for (int32_t i = 1; i < n; ++i) {
            const double a = angle * i / n;
            const double ca = std::cos(a), sa = std::sin(a);
            points.push_back(ToLatLng({ ca * s.x + sa * t.x, ca * s.y + sa * t.y, ca * s.z + sa * t.z }));
        }
    } else {
        for (int32_t i = 1; i < n; ++i) {
            const double f = double(i) / n;
            const double A = std::sin((1 - f) * angle) / sinD;
            const double B = std::sin(f * angle) / sinD;
            points.push_back(ToLatLng({ A * s.x + B * e.x, A * s.y + B * e.y, A * s.z + B * e.z }));
        }
    }
    points.push_back(endPoint);
    return points;
}
