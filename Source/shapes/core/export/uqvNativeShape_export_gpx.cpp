// Shapes and lists written as GPX: waypoints for points, tracks for lines
// and polygons.
#include "uqvNativeShape_export.h"
#include "uqvNativeShape_lists.h"

namespace {

// lat="..." lon="..." of a start tag (number texts need no escaping).
QString LatLonAttributes(double lat, double lng)
{
    return QLatin1String(" lat=\"") + FloatToStrDot(lat) + QLatin1String("\" lon=\"") + FloatToStrDot(lng)
        + QLatin1Char('"');
}

QString TrackPoint(const TQVPointLine& point)
{
    // Start tag directly followed by its end tag: every trkpt is closed.
    return QLatin1String("<trkpt") + LatLonAttributes(point.Lat(), point.Lng()) + QLatin1String("></trkpt>");
}

// One track of one segment over the vertices; closed: the first vertex once
// more after the last.
QString Track(const TQVPointLines& points, bool closed)
{
    QString out = QStringLiteral("<trk><trkseg>");
    for (const auto& point : points)
        out += TrackPoint(*point);
    if (closed && !points.empty())
        out += TrackPoint(*points.front());
    out += QLatin1String("</trkseg></trk>");
    return out;
}

} // namespace

QString GPXDocument(const QString& body)
{
    return QLatin1String("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                         "<gpx xmlns=\"http://www.topografix.com/GPX/1/1\""
                         " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\""
                         " xsi:schemaLocation=\"http://www.topografix.com/GPX/1/1"
                         " http://www.topografix.com/GPX/1/1/gpx.xsd\""
                         " version=\"1.1\" creator=\"RAVEvezorOvo\">")
        + body + QLatin1String("</gpx>");
}

QString ExportTrim(const QString& text)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text[first].unicode() <= 32)
        ++first;
    while (last > first && text[last - 1].unicode() <= 32)
        --last;
    return text.mid(first, last - first);
}

// The common form: a waypoint, its hint as the description.
QString TQVShape::ToGpx()
{
    if (!Visible())
        return {};
    QString out = QLatin1String("<wpt") + LatLonAttributes(FLat, FLng) + QLatin1Char('>');
    if (!FHint.isEmpty())
        out += QLatin1String("<desc>") + ToCDATA(FHint) + QLatin1String("</desc>");
    out += QLatin1String("</wpt>");
    return out;
}

QString TQVShapeLine::ToGpx()
{
    if (!Visible() || Points().empty())
        return {};
    return Track(Points(), false);
}

QString TQVShapePolygone::ToGpx()
{
    if (!Visible() || Points().empty())
        return {};
    return Track(Points(), true);
}

QString TQVShapeList::ToGpx() const
{
    QString out;
    for (TQVShape* shape : FList)
        out += shape->ToGpx() + ExportLineEnd;
    return out;
}
