// Shapes and lists written as GPX: a waypoint for each point; the pieces
// the lines' tracks share.
#include "uqvNativeShape_export.h"
#include "uqvNativeShape_lists.h"

QString ExportGpxLatLon(double lat, double lng)
{
    // Starts with a blank so that it follows the tag name directly, as in '<wpt' + this + '>'.
    return QLatin1String(" lat=\"") + FloatToStrDot(lat) + QLatin1String("\" lon=\"") + FloatToStrDot(lng)
        + QLatin1Char('"');
}

QString ExportGpxName(const QString& name)
{
    // No name gives no element at all. The name goes into CDATA, so markup characters in it need
    // no escaping.
    return name.isEmpty() ? QString() : QLatin1String("<name>") + ToCDATA(name) + QLatin1String("</name>");
}

QString GPXDocument(const QString& body)
{
    // The body is inserted unchanged; the callers escape what comes from shapes.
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
    // Codes 0 to 32 are dropped at both ends; a text made only of them gives an empty result once
    // first meets last.
    while (first < last && text[first].unicode() <= 32)
        ++first;
    while (last > first && text[last - 1].unicode() <= 32)
        --last;
    return text.mid(first, last - first);
}

// The common form: a waypoint, its hint as the description.
QString TQVShape::ToGpx()
{
    // getVisible also counts a hidden list, a group's zoom rule and opacity 0, so those shapes
    // write nothing too.
    if (!Visible())
        return {};
    QString out = QLatin1String("<wpt") + ExportGpxLatLon(FLat, FLng) + QLatin1Char('>') + ExportGpxName(Name());
    if (!Hint().isEmpty())
        out += QLatin1String("<desc>") + ToCDATA(Hint()) + QLatin1String("</desc>");
    out += QLatin1String("</wpt>");
    return out;
}

QString TQVShapeList::ToGpx() const
{
    QString out;
    // Each shape's text is followed by a line end, even when it is empty, so a hidden shape still
    // leaves a bare line end.
    for (const std::unique_ptr<TQVShape>& shape : FList)
        out += shape->ToGpx() + ExportLineEnd;
    return out;
}
