// Shapes and lists written as KML placemarks; the line and polygon lists put
// one shared Style block before their placemarks for each look they use.
#include "uqvNativeShape_export.h"
#include "uqvNativeShape_lists.h"

#include <QSet>

namespace {

QString Element(QLatin1StringView name, const QString& content)
{
    QString out;
    out.reserve(content.size() + 2 * name.size() + 5);
    out += QLatin1Char('<');
    out += name;
    out += QLatin1Char('>');
    out += content;
    out += QLatin1String("</");
    out += name;
    out += QLatin1Char('>');
    return out;
}

// "lng,lat,alt " for each vertex (altitude 0 when it has none); closed: the
// first vertex again as "lng,lat ".
QString Coordinates(const TQVPointLines& points, bool closed)
{
    QString out;
    for (const auto& point : points)
        out += KMLCoordinate(point->Lng(), point->Lat(), point->Alt()) + QLatin1Char(' ');
    if (closed && !points.empty())
        out += LatLngToStr(points.front()->Lng(), points.front()->Lat()) + QLatin1Char(' ');
    return out;
}

// The body of a LineString or LinearRing: drawn on the ground.
QString GroundRing(const TQVPointLines& points, bool closed)
{
    return QLatin1String("<extrude>1</extrude><tessellate>1</tessellate><altitudeMode>clampToGround</altitudeMode>")
        + Element(QLatin1String("coordinates"), Coordinates(points, closed));
}

// Name and description of a line or polygon, each only when not empty.
QString NameAndDescription(const TQVShape* shape)
{
    QString out;
    if (!shape->Name().isEmpty())
        out += KMLName(ToCDATA(shape->Name()));
    if (!shape->Description().isEmpty())
        out += KMLDescription(shape->Description());
    return out;
}

double OpacityFraction(const TQVShape* shape) { return shape->Opacity() / 100.0; }

QString LineStyleId(TQVShapeLine* line)
{
    return ColorToKMLColor(line->Color(), OpacityFraction(line)) + QString::number(line->Weight());
}

QString PolygonStyleId(TQVShapePolygone* polygon)
{
    const double opacity = OpacityFraction(polygon);
    return ColorToKMLColor(polygon->Color(), opacity) + ColorToKMLColor(polygon->FillColor(), opacity)
        + QString::number(polygon->Weight());
}

QString StyleUrl(const QString& id) { return Element(QLatin1String("styleUrl"), QLatin1Char('#') + id); }

QString StyleStart(const QString& id) { return QLatin1String("<Style id=\"") + XMLEscape(id) + QLatin1String("\">"); }

} // namespace

// The common form: a point placemark with an empty style reference.
QString TQVShape::ToKml()
{
    if (!Visible())
        return {};
    // The altitude may be asked of the elevation service; -9999 is written 0.
    const double alt = getAlt();
    return QLatin1String("<Placemark>") + KMLName(ToCDATA(Name())) + KMLDescription(Description())
        + QLatin1String("<Point>") + Element(QLatin1String("coordinates"), KMLCoordinate(FLng, FLat, alt))
        + QLatin1String("</Point>") + StyleUrl(QString())
        + KMLExtendedData(QLatin1String("type=shape;id=") + QString::number(_id)) + QLatin1String("</Placemark>");
}

QString TQVShapeMarker::ToKml()
{
    return QLatin1String("<Placemark>") + KMLName(ToCDATA(HTMLToText(Hint()))) + QLatin1String("<Point>")
        + Element(QLatin1String("coordinates"), LatLngToStr(FLng, FLat) + QLatin1String(",0"))
        + QLatin1String("</Point>") + KMLExtendedData(QLatin1String("type=marker;id=") + QString::number(IndexOf()))
        + QLatin1String("</Placemark>");
}

QString TQVShapeLine::ToKml()
{
    if (!Visible())
        return {};
    return QLatin1String("<Placemark>") + NameAndDescription(this) + StyleUrl(LineStyleId(this))
        + Element(QLatin1String("LineString"), GroundRing(Points(), false))
        + KMLExtendedData(QLatin1String("type=polyline;id=") + QString::number(_id)) + QLatin1String("</Placemark>");
}

// The fill opacity is not written: the style id carries the shape's opacity.
QString TQVShapePolygone::ToKml()
{
    if (!Visible())
        return {};
    return QLatin1String("<Placemark>") + NameAndDescription(this) + StyleUrl(PolygonStyleId(this))
        + QLatin1String("<Polygon><outerBoundaryIs>") + Element(QLatin1String("LinearRing"), GroundRing(Points(), true))
        + QLatin1String("</outerBoundaryIs></Polygon>")
        + KMLExtendedData(QLatin1String("type=polygone;id=") + QString::number(IndexOf()))
        + QLatin1String("</Placemark>");
}

QString TQVShapeList::ToKml() const
{
    QString out;
    for (const std::unique_ptr<TQVShape>& shape : FList)
        out += shape->ToKml() + ExportLineEnd;
    return out;
}

QString TQVShapeLineList::ToKml() const
{
    // One style block per look, written the first time the look occurs; its
    // colour is opaque, whatever the opacity in the id.
    QSet<QString> written;
    QString styles;
    QString placemarks;
    for (TQVShapeLine* line : *this) {
        if (!line->Visible())
            continue;
        const QString id = LineStyleId(line);
        if (!written.contains(id)) {
            written.insert(id);
            styles += StyleStart(id) + QLatin1String("<LineStyle>")
                + Element(QLatin1String("color"), ColorToKMLColor(line->Color(), 1.0))
                + Element(QLatin1String("width"), QString::number(line->Weight()))
                + QLatin1String("</LineStyle></Style>");
        }
        placemarks += line->ToKml();
    }
    return styles + placemarks;
}

QString TQVShapePolygoneList::ToKml() const
{
    QSet<QString> written;
    QString styles;
    QString placemarks;
    for (TQVShapePolygone* polygon : *this) {
        if (!polygon->Visible())
            continue;
        const QString id = PolygonStyleId(polygon);
        if (!written.contains(id)) {
            written.insert(id);
            const double opacity = OpacityFraction(polygon);
            styles += StyleStart(id) + QLatin1String("<LineStyle>")
                + Element(QLatin1String("color"), ColorToKMLColor(polygon->Color(), opacity))
                + Element(QLatin1String("width"), QString::number(polygon->Weight()))
                + QLatin1String("</LineStyle><PolyStyle>")
                + Element(QLatin1String("color"), ColorToKMLColor(polygon->FillColor(), opacity))
                + QLatin1String("<fill>1</fill><outline>1</outline></PolyStyle></Style>");
        }
        placemarks += polygon->ToKml();
    }
    return styles + placemarks;
}
