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

QString TrackPoint(TQVPointLines::TRef point)
{
    // Start tag directly followed by its end tag: every trkpt is closed.
    return QLatin1String("<trkpt") + LatLonAttributes(point.Lat(), point.Lng()) + QLatin1String("></trkpt>");
}

// One segment over the vertices; closed: the first vertex once more after
// the last.
QString Segment(const TQVPointLines& points, bool closed)
{
    QString out = QStringLiteral("<trkseg>");
    for (const auto& point : points)
        out += TrackPoint(point);
    if (closed && !points.empty())
        out += TrackPoint(points.front());
    out += QLatin1String("</trkseg>");
    return out;
}

// The name element, when there is a name: the importer reads it back, so a
// name survives a GPX round trip.
QString NameElement(const QString& name)
{
    return name.isEmpty() ? QString() : QLatin1String("<name>") + ToCDATA(name) + QLatin1String("</name>");
}

// One track of one segment, named after the line.
QString Track(const TQVShapeLine& line, bool closed)
{
    return QLatin1String("<trk>") + NameElement(line.Name()) + Segment(line.Points(), closed) + QLatin1String("</trk>");
}

bool WritesTrack(TQVShapeLine& line) { return line.Visible() && !line.Points().empty(); }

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
    QString out = QLatin1String("<wpt") + LatLonAttributes(FLat, FLng) + QLatin1Char('>') + NameElement(Name());
    if (!Hint().isEmpty())
        out += QLatin1String("<desc>") + ToCDATA(Hint()) + QLatin1String("</desc>");
    out += QLatin1String("</wpt>");
    return out;
}

QString TQVShapeLine::ToGpx()
{
    if (!WritesTrack(*this))
        return {};
    return Track(*this, false);
}

QString TQVShapePolygone::ToGpx()
{
    if (!WritesTrack(*this))
        return {};
    return Track(*this, true);
}

QString TQVShapeList::ToGpx() const
{
    QString out;
    for (const std::unique_ptr<TQVShape>& shape : FList)
        out += shape->ToGpx() + ExportLineEnd;
    return out;
}

// A named line and the unnamed lines right after it whose hint is that name
// are the segments of one track: the importer makes a line of each segment,
// the first named after its track and every one with the track's name as
// its hint. So a track of several segments is written back as it was read.
QString TQVShapeLineList::ToGpx() const
{
    QString out;
    for (int32_t i = 0; i < Count();) {
        TQVShapeLine* line = getLine(i++);
        if (!WritesTrack(*line)) {
            out += ExportLineEnd;
            continue;
        }
        const QString& name = line->Name();
        QString track = QLatin1String("<trk>") + NameElement(name) + Segment(line->Points(), false);
        while (!name.isEmpty() && i < Count() && WritesTrack(*getLine(i)) && getLine(i)->Name().isEmpty()
            && getLine(i)->Hint() == name)
            track += Segment(getLine(i++)->Points(), false);
        out += track + QLatin1String("</trk>") + ExportLineEnd;
    }
    return out;
}
