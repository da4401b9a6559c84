/*
 * Stateless spherical geodesy and screen-plane geometry. Angles go through DegToRad, and ArcTan2Ex
 * gives the quadrant-aware angle behind both the bearing and the destination point.
 * NearestPointOnSegment does the segment work, and DistanceToSegment only drops the point it
 * finds. ClipSegment repeatedly asks OutCode which side of the rectangle an end lies on.
 */
#include "uqvMapUtil_geo.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {
constexpr double GeoPi = 3.14159265358979323846;
// Mean radius for distances; equatorial radius for destinations and boxes.
constexpr double DistanceRadiusKm = 6372.795;
constexpr double EquatorRadiusKm = 6378.137;

enum : int { OutLeft = 1, OutRight = 2, OutBottom = 4, OutTop = 8 };

int OutCode(double x, double y, int32_t xmin, int32_t xmax, int32_t ymin, int32_t ymax)
{
    int code = 0;
    if (x < xmin)
        code |= OutLeft;
    else if (x > xmax)
        code |= OutRight;
    // Screen y grows downward, so y above ymax is below the rectangle. The x and y bits combine,
    // so a corner region such as left and top sets two bits.
    if (y > ymax)
        code |= OutBottom;
    else if (y < ymin)
        code |= OutTop;
    return code;
}
} // namespace

double DegToRad(double x) { return x * GeoPi / 180; }

double RadToDeg(double x) { return x / GeoPi * 180; }

double SignOf(double x) { return x < 0 ? -1 : 1; }

double ArcTan2Ex(double y, double x)
{
    if (x > 0)
        return std::atan(y / x);
    // Adding pi moves left-half angles into (pi/2, 3pi/2). For example, (y=1, x=-1) gives -pi/4 +
    // pi = 3pi/4.
    if (x < 0)
        return std::atan(y / x) + GeoPi;
    return SignOf(y) * GeoPi / 2;
}

double GeoDistance(double lat1, double lng1, double lat2, double lng2)
{
    const double phi1 = DegToRad(lat1);
    const double phi2 = DegToRad(lat2);
    const double sinDPhi = std::sin((phi2 - phi1) / 2);
    const double sinDLambda = std::sin(DegToRad(lng2 - lng1) / 2);
    const double a = sinDPhi * sinDPhi + std::cos(phi1) * std::cos(phi2) * sinDLambda * sinDLambda;
    // Example: two equator points one degree of longitude apart give a = sin²(0.5°), so the
    // distance is 6372.795 × 0.017453 ≈ 111.2 km.
    return 2 * DistanceRadiusKm * std::asin(std::sqrt(a));
}

int32_t GeoBearing(double lat1, double lng1, double lat2, double lng2)
{
    const double phi1 = DegToRad(lat1);
    const double phi2 = DegToRad(lat2);
    const double dLambda = DegToRad(lng2 - lng1);
    const double y = std::sin(dLambda) * std::cos(phi2);
    const double x = std::cos(phi1) * std::sin(phi2) - std::sin(phi1) * std::cos(phi2) * std::cos(dLambda);
    // Example: due west along the equator gives x = 0 and y < 0, so ArcTan2Ex returns -pi/2 and
    // the bearing is -90.
    return Round(RadToDeg(ArcTan2Ex(y, x)));
}

void GeoDestination(double lat, double lng, double bearing, double distance, double& lat2, double& lng2)
{
    // Metres become km and then an angle in radians. GeoBoundingBox instead divides its distance
    // by the radius directly.
    const double delta = distance / 1000 / EquatorRadiusKm;
    const double theta = DegToRad(bearing);
    const double phi1 = DegToRad(lat);
    const double phi2
        = std::asin(std::sin(phi1) * std::cos(delta) + std::cos(phi1) * std::sin(delta) * std::cos(theta));
    const double lambda2 = DegToRad(lng)
        + ArcTan2Ex(
            std::sin(theta) * std::sin(delta) * std::cos(phi1), std::cos(delta) - std::sin(phi1) * std::sin(phi2));
    lat2 = RadToDeg(phi2);
    lng2 = RadToDeg(lambda2);
}

void GeoBoundingBox(
    double lat, double lng, double distance, double& latMin, double& lngMin, double& latMax, double& lngMax)
{
    const double minLat = DegToRad(-90);
    const double maxLat = DegToRad(90);
    const double minLng = DegToRad(-180);
    const double maxLng = DegToRad(180);
    const double phi = DegToRad(lat);
    const double lambda = DegToRad(lng);
    const double r = distance / EquatorRadiusKm;
    double la0 = phi - r;
    double la1 = phi + r;
    double lo0, lo1;
    if (la0 > minLat && la1 < maxLat) {
        // The half-width in longitude grows as 1/cos(phi). At latitude 60 it is about double the
        // equatorial one.
        const double dLambda = std::asin(std::sin(r) / std::cos(phi));
        lo0 = lambda - dLambda;
        // Wrapping keeps both ends in [-180, 180]. For example, lng 179 with a half-width of 2
        // gives lo0 = 177 and lo1 = -179.
        if (lo0 < minLng)
            lo0 += 2 * GeoPi;
        lo1 = lambda + dLambda;
        if (lo1 > maxLng)
            lo1 -= 2 * GeoPi;
    } else {
        // A pole lies inside: every longitude is in the box.
        la0 = std::max(la0, minLat);
        la1 = std::min(la1, maxLat);
        lo0 = minLng;
        lo1 = maxLng;
    }
    latMin = RadToDeg(la0);
    latMax = RadToDeg(la1);
    lngMin = RadToDeg(lo0);
    lngMax = RadToDeg(lo1);
}

double SquaredDistance(double x1, double y1, double x2, double y2)
{
    return (x1 - x2) * (x1 - x2) + (y1 - y2) * (y1 - y2);
}

double NearestPointOnSegment(double& x, double& y, double px, double py, double ax, double ay, double bx, double by)
{
    x = 0;
    y = 0;
    const double l2 = SquaredDistance(ax, ay, bx, by);
    if (l2 < 1e-12)
        return -1;
    // t is the projection of P onto AB, with 0 at A and 1 at B.
    const double t = ((px - ax) * (bx - ax) + (py - ay) * (by - ay)) / l2;
    // If t is below 1e-6 or above 1, the nearer end is chosen instead. Example: A(0,0), B(10,0),
    // P(5,3) gives t = 0.5, foot (5,0) and distance 3. P(-2,1) gives t = -0.2 and picks A, at
    // distance √5.
    if (t >= 1e-6 && t <= 1) {
        x = ax + t * (bx - ax);
        y = ay + t * (by - ay);
    } else if (SquaredDistance(px, py, ax, ay) < SquaredDistance(px, py, bx, by)) {
        x = ax;
        y = ay;
    } else {
        x = bx;
        y = by;
    }
    return std::sqrt(SquaredDistance(px, py, x, y));
}

double DistanceToSegment(double px, double py, double ax, double ay, double bx, double by)
{
    double x, y;
    return NearestPointOnSegment(x, y, px, py, ax, ay, bx, by);
}

bool ClipSegment(TPoint& P1, TPoint& P2, int32_t xmin, int32_t xmax, int32_t ymin, int32_t ymax, bool& EndClipped)
{
    int code1 = OutCode(P1.X, P1.Y, xmin, xmax, ymin, ymax);
    int code2 = OutCode(P2.X, P2.Y, xmin, xmax, ymin, ymax);
    // Both ends lie beyond the same edge, so no part of the segment can be inside.
    if (code1 & code2)
        return false;
    // This is taken from P2's original position, before any clipping moves it.
    EndClipped = code2 != 0;
    if (code1 == 0 && code2 == 0)
        return true;
    double x1 = P1.X, y1 = P1.Y, x2 = P2.X, y2 = P2.Y;
    // Each pass puts one end on an edge and clears that bit for good; eight
    // passes (four edges per end) bound the loop even against rounding.
    for (int pass = 0; (code1 | code2) != 0; ++pass) {
        if ((code1 & code2) || pass == 8)
            return false;
        const bool first = code1 != 0;
        const int code = first ? code1 : code2;
        double x, y;
        if (code & OutTop) {
            // The divisor is never zero here. A shared bit would have returned false, so the other
            // end is not beyond this edge and its y differs.
            x = x1 + (x2 - x1) * (ymin - y1) / (y2 - y1);
            y = ymin;
        } else if (code & OutBottom) {
            x = x1 + (x2 - x1) * (ymax - y1) / (y2 - y1);
            y = ymax;
        } else if (code & OutRight) {
            y = y1 + (y2 - y1) * (xmax - x1) / (x2 - x1);
            x = xmax;
        } else {
            y = y1 + (y2 - y1) * (xmin - x1) / (x2 - x1);
            x = xmin;
        }
        if (first) {
            x1 = x;
            y1 = y;
            code1 = OutCode(x1, y1, xmin, xmax, ymin, ymax);
        } else {
            x2 = x;
            y2 = y;
            code2 = OutCode(x2, y2, xmin, xmax, ymin, ymax);
        }
    }
    // The clipped ends are rounded back to whole pixels, so they may sit a half pixel off the
    // exact edge crossing.
    P1 = { Round(x1), Round(y1) };
    P2 = { Round(x2), Round(y2) };
    return true;
}
