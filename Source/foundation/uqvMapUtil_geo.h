// Distances, bearings and boxes on the sphere, and planar geometry on screen
// points (y grows downward): point-to-segment distance, segment clipping and
// Douglas-Peucker reduction of a polyline.
//
// Two earth radii are used and are not interchangeable: 6372.795 km for
// distances, 6378.137 km for the destination point and the bounding box.
#pragma once

#include "qvTypes.h"

#include <span>
#include <vector>

double DegToRad(double x);
double RadToDeg(double x);
// -1 for x < 0, else +1 (0 gives +1).
double SignOf(double x);
// Angle of (x, y) in radians within [-pi/2, 3pi/2); (0, 0) gives +pi/2.
double ArcTan2Ex(double y, double x);

// Great-circle (haversine) distance in km.
double GeoDistance(double lat1, double lng1, double lat2, double lng2);
// Initial bearing in whole degrees, not normalised: between -90 and 270
// (north-west gives -45, south-west 225).
int32_t GeoBearing(double lat1, double lng1, double lat2, double lng2);
// Point reached from (lat, lng) along bearing (degrees) after distance
// (metres); the longitude is not normalised.
void GeoDestination(double lat, double lng, double bearing, double distance, double& lat2, double& lng2);
// Box around a point at distance (km). A box crossing the antimeridian has
// lngMin > lngMax; a box reaching a pole spans every longitude.
void GeoBoundingBox(
    double lat, double lng, double distance, double& latMin, double& lngMin, double& latMax, double& lngMax);

double SquaredDistance(double x1, double y1, double x2, double y2);
// Distance from P to segment AB, -1 for a degenerate segment (|AB|^2 < 1e-12).
double DistanceToSegment(double px, double py, double ax, double ay, double bx, double by);
// The same distance, and the nearest point of AB in (x, y) ((0, 0) when AB
// is degenerate).
double NearestPointOnSegment(double& x, double& y, double px, double py, double ax, double ay, double bx, double by);

// Cohen-Sutherland clipping of P1P2 to [xmin, xmax] x [ymin, ymax]. False when
// nothing of it is inside (points unchanged); otherwise the points are moved
// onto the rectangle and EndClipped tells whether P2 lay outside.
bool ClipSegment(TPoint& P1, TPoint& P2, int32_t xmin, int32_t xmax, int32_t ymin, int32_t ymax, bool& EndClipped);

// Douglas-Peucker: sets keep[i] for every point the reduction keeps (the ends
// always). keep is expected cleared; it is grown to points.size() when shorter.
void PolylineReduction(std::span<const TPoint> points, double tolerance, std::vector<bool>& keep);
