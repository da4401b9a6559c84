// The computations behind a line shape, kept free of drawing and events so the
// line, the polygon and the text format share them (the vertex list is in
// uqvNativeShape_linemath_vertices.h): the length with per-vertex distances, the walk to a distance
// along the line, the nearest point and segment distance, Douglas-Peucker
// reduction, the encoded polyline text form and great-circle arcs.
//
// Everything here runs on the calling thread and touches no shared state; the
// functions that take a TQVWorldInfo only read it.
#pragma once

#include "qvTypes.h"
#include "uqvMapUtil_world.h"
#include "uqvNativeShape_linemath_vertices.h"

#include <QString>
#include <QStringView>
#include <memory>
#include <span>
#include <vector>

// ---------------------------------------------------------------------------
// Measures

// Length in km. A cache above 0 is returned as it stands. Otherwise the sum
// of the segments' great-circle lengths; each segment's first vertex gets the
// running sum in whole km before the segment is added, the last vertex the
// total (when not 0). The total, rounded to three decimals (whole metres), is
// stored in cachedKm and returned. Fewer than two vertices give 0. A segment
// whose length is not a number (a NaN coordinate) adds nothing.
double LineDistance(TQVPointLines& points, double& cachedKm);

// Position and heading lMeter metres from the first vertex. Returns false with
// bEnd set and idPoint 0 before the start, Count - 1 at or past the end
// (Round(LineDistance * 1000) metres). Otherwise interpolates in degrees along
// the segment that holds the distance, idPoint := its start index, and sets
// the heading in whole degrees: along the segment with SensStartEnd, back
// towards its start without it; a non-zero rotationAngle (the map's turn) is
// subtracted. With SensStartEnd, the part of the last segment past the rounded
// length is clamped to it and marks the end (bEnd, idPoint Count - 1). A
// length beyond the vertices' own sum (a cache not cleared after a change)
// gives the last vertex, also marked as the end. A true result always comes
// with the position and heading set.
bool LineLatLngFromMeter(TQVPointLines& points, double& cachedKm, bool SensStartEnd, int32_t lMeter, double& dLatitude,
    double& dLongitude, int32_t& idPoint, int32_t& Heading, bool& bEnd, double rotationAngle = 0);

// Distance in metres from a position to the line, measured in screen pixels
// of the world's current view, and the nearest point of the line in
// nrLatPt/nrLngPt. The smallest rounded pixel distance below 40000 wins (the
// first on ties). A line (closed false) truncates the nearest pixel; a polygon
// (closed true) also tests the closing segment and rounds it. -1 with the
// outputs unchanged for fewer than two vertices, a position that is not a
// number, or when no segment qualifies.
double LinePositionAndDistanceOfNearestPointTo(const TQVPointLines& points, const TQVWorldInfo& world, double LatPt,
    double LngPt, double& nrLatPt, double& nrLngPt, bool closed = false);

// Distance in metres from a position to the segment IndexSegment ->
// IndexSegment + 1 in screen pixels; the last index stands for the segment
// before it. 0 for an index outside the vertices. A segment whose ends meet on
// screen (or a single vertex) gives the distance to that point.
double LineDistanceMeterPointToSegment(
    const TQVPointLines& points, const TQVWorldInfo& world, double prLatPt, double prLngPt, int32_t IndexSegment);

// Douglas-Peucker reduction of the vertices themselves, in world pixels at the
// world's zoom, Tolerance pixels; the vertices not kept are freed and removed.
// A negative tolerance counts as 0.
void LineSimplify(TQVPointLines& points, const TQVWorldInfo& world, int32_t Tolerance);

// Tolerance in world pixels of the drawing reduction: AccuracyDraw /
// (AccuracyScaleZoom * z), z the zoom from 14 on and 1 below; a scale below 1
// counts as 1.
double LineDrawTolerance(double AccuracyDraw, int32_t AccuracyScaleZoom, uint8_t zoom);

// The world points a line draws: all of them up to MinPointForUseDouglasPeucker
// points, above that the ones the Douglas-Peucker reduction keeps, in order.
std::vector<TPoint> ReduceWorldPoints(
    std::span<const TPoint> worldPoints, int32_t MinPointForUseDouglasPeucker, double tolerance);

// ---------------------------------------------------------------------------
// Encoded polyline

// Precision of a line's own encoded text (EncodePrecision's default) and of the
// vertices the component's text format writes.
constexpr uint8_t DefaultEncodePrecision = 5;
constexpr uint8_t TextFormatEncodePrecision = 6;

// The Encoded Polyline Algorithm Format at factor 10^precision: per vertex the
// latitude then the longitude, each scaled, rounded (halves to even), as the
// delta from the previous vertex. A value that is not a number counts as 0;
// scaled values are kept within +-2^53 so every delta stays exact.
QString EncodePolyline(std::span<const TLatLng> points, uint8_t precision);
QString EncodePolyline(const TQVPointLines& points, uint8_t precision);

// Reads pairs while characters remain; points gets (value / 10^precision).
// True when the whole text was read. A character outside '?'..'~', a value of
// more than 12 chunks, or a text that ends inside a value or after a latitude
// without its longitude gives false, with the vertices read before it kept.
bool DecodePolyline(QStringView text, uint8_t precision, std::vector<TLatLng>& points);

// The text format's encoded "latlng" value: '!' and the vertices at precision 6.
QString EncodedLatLngText(const TQVPointLines& points);
// The value starts with '!'.
bool IsEncodedLatLngText(QStringView text);
// Decodes an encoded "latlng" value; false (no vertices) without the '!',
// otherwise as DecodePolyline at precision 6.
bool DecodeLatLngText(QStringView text, std::vector<TLatLng>& points);

// ---------------------------------------------------------------------------
// Great-circle arcs

// Most segments of one arc: a 1-metre step over half the earth would ask for
// 20 million vertices; past this limit the segments grow longer instead.
constexpr int32_t GreatCircleMaxSegments = 100000;

// The start, the points of the great-circle arc every maxSegmentLength metres
// (a sphere of radius 6378137 m), and the end: n segments give n + 1 points,
// both ends exactly as given. Only the two ends for equal positions, a step of
// 0 or less, or a coordinate that is not a number. Antipodal ends (any great
// circle joins them) take the one through the start's north.
std::vector<TLatLng> GreatCirclePoints(int32_t maxSegmentLength, double SLat, double SLng, double ELat, double ELng);

// Appends the arc's points to a line through its Add (latitude, longitude,
// altitude -9999); a null line does nothing.
template <class TLine>
void AddGreatCircleToLine(int32_t maxSegmentLength, TLine* line, double SLat, double SLng, double ELat, double ELng)
{
    if (!line)
        return;
    for (const TLatLng& p : GreatCirclePoints(maxSegmentLength, SLat, SLng, ELat, ELng))
        line->Add(p.Lat, p.Lng, NoAltitude);
}
