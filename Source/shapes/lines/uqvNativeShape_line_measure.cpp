// Measures of the line, its encoded form, routes and altitudes.
#include "qvThreads.h"
#include "uqvNativeShape_host.h"
#include "uqvNativeShape_line.h"
#include "uqvNativeShape_lists.h"
#include "uqvgeoLocalise.h"

#include <algorithm>
#include <cmath>

// The length comes from LineDistance over the vertices, with FDistance passed in alongside them.
double TQVShapeLine::Distance() { return LineDistance(FPoints, FDistance); }

bool TQVShapeLine::getLatLngFromMeter(bool SensStartEnd, int32_t lMeter, double& dLatitude, double& dLongitude,
    int32_t& idPoint, int32_t& Heading, bool& bEnd)
{
    // The map's rotation angle goes to the lookup so the heading it returns takes the turn into
    // account; a line with no world info uses 0.
    const double turn = FWorldInfo ? FWorldInfo->RotationAngle() : 0;
    return LineLatLngFromMeter(
        FPoints, FDistance, SensStartEnd, lMeter, dLatitude, dLongitude, idPoint, Heading, bEnd, turn);
}

double TQVShapeLine::PositionAndDistanceOfNearestPointTo(double LatPt, double LngPt, double& nrLatPt, double& nrLngPt)
{
    // Without world info nothing can be measured, and -1 is returned; any real distance is 0 or
    // more, so the two cases stay apart.
    if (!FWorldInfo)
        return -1;
    return LinePositionAndDistanceOfNearestPointTo(FPoints, *FWorldInfo, LatPt, LngPt, nrLatPt, nrLngPt, false);
}

double TQVShapeLine::GetDistanceMeterPointToSegment(double prLatPt, double prLngPt, int32_t IndexSegment)
{
    // Without world info the answer is 0, the same value a point lying on the segment would give.
    if (!FWorldInfo)
        return 0;
    return LineDistanceMeterPointToSegment(FPoints, *FWorldInfo, prLatPt, prLngPt, IndexSegment);
}

void TQVShapeLine::Simplify(int32_t Tolerance)
{
    // Without world info the vertices are left as they are.
    if (FWorldInfo)
        LineSimplify(FPoints, *FWorldInfo, Tolerance);
}

QString TQVShapeLine::Encoded()
{
    // The encoded text is built only when the cache is empty and there are vertices, then reused;
    // a line with no vertices gives an empty text.
    if (FEncodedString.isEmpty() && !FPoints.empty())
        FEncodedString = EncodePolyline(FPoints, FEncodePrecision);
    return FEncodedString;
}

void TQVShapeLine::setEncoded(const QString& value)
{
    std::vector<TLatLng> decoded;
    // A broken text keeps the vertices read before the fault.
    DecodePolyline(value, FEncodePrecision, decoded);
    // The caller's update state is kept, so all the appends cost a single Update at the end; if
    // the caller was already updating, no Update is made here and the caller's own end does it.
    const bool wasUpdating = FBeginUpdate;
    BeginUpdate();
    Clear();
    FPoints.reserve(decoded.size());
    for (const TLatLng& p : decoded)
        FPoints.Append(p.Lat, p.Lng, NoAltitude);
    PathChanged(-1);
    RefreshHandles();
    FBeginUpdate = wasUpdating;
    if (!wasUpdating)
        Update();
}

void TQVShapeLine::setRoutePath(const TQVRoutePath* value)
{
    // The old path goes first, so a null route leaves the line empty.
    Clear();
    if (!value)
        return;
    // Instruction handles go to the handle group when text is shown, else to the live shapes; the
    // group is held in an update so each added handle does not redraw it.
    TQVShapeGroupHost* shapes = ShowText() ? HandleGroup() : LiveShapes();
    if (shapes) {
        shapes->BeginUpdate();
        shapes->Clear();
    }
    FPathIndexChange = -1;
    const bool wasUpdating = FBeginUpdate;
    BeginUpdate();
    const int32_t n = value->count();
    FPoints.reserve(size_t(n));
    for (int32_t i = 0; i < n; ++i) {
        const TQVRoutePathPoint* rp = value->getPoint(i);
        // Null route points are skipped, so i counts route points while the vertex index can fall
        // behind it.
        if (!rp)
            continue;
        const int32_t index = FPoints.Append(rp->Latitude(), rp->Longitude(), rp->Altitude());
        FPoints.setText(index, rp->Instructions());
        FPoints.setDistance(index, rp->Distance());
        // A handle is made only for a point that has instructions, and only when FShowText is set
        // and a group exists.
        if (rp->Instructions().isEmpty() || !FShowText || !shapes)
            continue;
        TQVShape* handle;
        // The first and last route points, judged by i, get a 16x16 ellipse POI and the others a
        // marker: with 5 route points, i = 0 and i = 4 become POIs.
        if (i == 0 || i == n - 1) {
            TQVShapePOI* poi = shapes->Pois()->getPoi(shapes->Pois()->Add(rp->Latitude(), rp->Longitude()));
            poi->setPOIShape(poiEllipse);
            poi->setWidth(16);
            poi->setHeight(16);
            handle = poi;
        } else {
            handle = shapes->Markers()->getMarker(shapes->Markers()->Add(rp->Latitude(), rp->Longitude()));
        }
        handle->setClickable(false);
        handle->setColor(FCOlor);
        // The handles sit 10 above the line so they draw over it.
        handle->setZIndex(FZindex + 10);
        handle->setHint(rp->Instructions());
        // The tag is the index of the vertex just appended, which differs from i once a null point
        // has been skipped.
        handle->setTag(int32_t(FPoints.size()) - 1);
    }
    FDuration = value->Duration;
    PathChanged(-1);
    if (shapes) {
        if (TQVShapeGroupHost* group = GroupHost())
            shapes->setZIndex(group->ZIndex() + 1);
        shapes->setVisible(FShowText);
    }
    FBeginUpdate = wasUpdating;
    if (!wasUpdating)
        Update();
    // The group's update ends only after the line's own Update, so the handles and the new path
    // show together.
    if (shapes)
        shapes->EndUpdate();
}

void TQVShapeLine::getAltitudes(const TOnGetAltitude& Event)
{
    TQVShapeSetHost* set = SetHost();
    if (!set || !set->GeoLocalise())
        return;
    // The requests block and the pauses pump events: the line (or the set)
    // may be freed meanwhile. The token tells; nothing is touched then.
    const std::weak_ptr<bool> alive = AliveToken();
    // The event is copied because the caller's object may be gone once events are pumped.
    const TOnGetAltitude event = Event;
    int32_t i = 0;
    // Batches share their end vertex: with 45 vertices they cover 0..20, 20..40 and 40..44, and
    // the loop stops at i = 44. A line with fewer than 2 vertices makes no request.
    while (i < Count() - 1) {
        // The geolocaliser is read again for each batch, since it may have gone during the pause.
        TQVGeoLocalise* geo = set->GeoLocalise();
        if (!geo)
            return;
        const int32_t n = std::min(20, Count() - 1 - i);
        QString text;
        for (int32_t j = i; j <= i + n; ++j) {
            const TQVPointLines::TRef p = FPoints[size_t(j)];
            text += FloatToStrDot(p.Lat()) + QLatin1Char(',') + FloatToStrDot(p.Lng()) + QLatin1Char(',');
        }
        // Drops the trailing comma.
        text.chop(1);
        QString answer = geo->Altitudes(text);
        if (alive.expired())
            return;
        // A short answer leaves the rest of the batch as it was; a long one
        // never reaches past the batch; a value that is no number is skipped.
        for (int32_t j = i; !answer.isEmpty() && j <= i + n && j < Count(); ++j) {
            const QString token = PopToken(answer, QLatin1Char(',')).trimmed();
            const double value = StrToFloatEx(token);
            // A parse result of -1 counts only when the token is literally -1, so text that is not
            // a number cannot pass as -1.
            const bool number = std::isfinite(value) && (value != -1 || token == QLatin1String("-1"));
            if (number)
                FPoints[size_t(j)]->setAlt(double(Round(value)));
        }
        i += n;
        if (event) {
            bool cancel = false;
            // The event receives the first vertex of the next batch and may cancel what remains.
            event(this, i, cancel);
            if (alive.expired() || cancel)
                return;
        }
        // A 100 ms pause comes between requests, and events are pumped during it.
        WaitMs(100);
        if (alive.expired())
            return;
    }
}
