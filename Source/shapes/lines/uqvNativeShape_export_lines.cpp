// Lines, polygons and their lists written as GPX tracks, KML placemarks
// (one shared Style block per look before the placemarks) and GeoJSON
// features.
#include "uqvNativeShape_export.h"
#include "uqvNativeShape_lists_lines.h"

#include <QSet>

namespace {

// ---- GPX

QString TrackPoint(TQVPointLines::TRef point)
{
    // Start tag directly followed by its end tag: every trkpt is closed.
    return QLatin1String("<trkpt") + ExportGpxLatLon(point.Lat(), point.Lng()) + QLatin1String("></trkpt>");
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

// One track of one segment, named after the line.
QString Track(const TQVShapeLine& line, bool closed)
{
    return QLatin1String("<trk>") + ExportGpxName(line.Name()) + Segment(line.Points(), closed)
        + QLatin1String("</trk>");
}

bool WritesTrack(TQVShapeLine& line) { return line.Visible() && !line.Points().empty(); }

// ---- KML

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
        + ExportKmlElement(QLatin1String("coordinates"), Coordinates(points, closed));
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

QString StyleStart(const QString& id) { return QLatin1String("<Style id=\"") + XMLEscape(id) + QLatin1String("\">"); }

// ---- GeoJSON

// The positions of the vertices, joined by ','; closed: the first again.
QString Positions(const TQVPointLines& points, bool closed)
{
    QString out;
    for (const auto& point : points) {
        if (!out.isEmpty())
            out += QLatin1Char(',');
        out += ExportJSONPosition(point->Lat(), point->Lng());
    }
    if (closed && !points.empty())
        out += QLatin1Char(',') + ExportJSONPosition(points.front()->Lat(), points.front()->Lng());
    return out;
}

// The line's own members: colour, opacity and weight.
QString LineMembers(TQVShapeLine* line)
{
    return ExportJSONMember("color", ExportJSONColor(line->Color())) + QLatin1Char(',')
        + ExportJSONMember("opacity", QString::number(line->Opacity())) + QLatin1Char(',')
        + ExportJSONMember("weight", QString::number(line->Weight()));
}

} // namespace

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
        QString track = QLatin1String("<trk>") + ExportGpxName(name) + Segment(line->Points(), false);
        while (!name.isEmpty() && i < Count() && WritesTrack(*getLine(i)) && getLine(i)->Name().isEmpty()
            && getLine(i)->Hint() == name)
            track += Segment(getLine(i++)->Points(), false);
        out += track + QLatin1String("</trk>") + ExportLineEnd;
    }
    return out;
}

QString TQVShapeLine::ToKml()
{
    if (!Visible())
        return {};
    return QLatin1String("<Placemark>") + NameAndDescription(this) + ExportKmlStyleUrl(LineStyleId(this))
        + ExportKmlElement(QLatin1String("LineString"), GroundRing(Points(), false))
        + KMLExtendedData(QLatin1String("type=polyline;id=") + QString::number(_id)) + QLatin1String("</Placemark>");
}

// The fill opacity is not written: the style id carries the shape's opacity.
QString TQVShapePolygone::ToKml()
{
    if (!Visible())
        return {};
    return QLatin1String("<Placemark>") + NameAndDescription(this) + ExportKmlStyleUrl(PolygonStyleId(this))
        + QLatin1String("<Polygon><outerBoundaryIs>")
        + ExportKmlElement(QLatin1String("LinearRing"), GroundRing(Points(), true))
        + QLatin1String("</outerBoundaryIs></Polygon>")
        + KMLExtendedData(QLatin1String("type=polygone;id=") + QString::number(IndexOf()))
        + QLatin1String("</Placemark>");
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
                + ExportKmlElement(QLatin1String("color"), ColorToKMLColor(line->Color(), 1.0))
                + ExportKmlElement(QLatin1String("width"), QString::number(line->Weight()))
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
                + ExportKmlElement(QLatin1String("color"), ColorToKMLColor(polygon->Color(), opacity))
                + ExportKmlElement(QLatin1String("width"), QString::number(polygon->Weight()))
                + QLatin1String("</LineStyle><PolyStyle>")
                + ExportKmlElement(QLatin1String("color"), ColorToKMLColor(polygon->FillColor(), opacity))
                + QLatin1String("<fill>1</fill><outline>1</outline></PolyStyle></Style>");
        }
        placemarks += polygon->ToKml();
    }
    return styles + placemarks;
}

QString TQVShapeLine::ToGeoJSon()
{
    if (!Visible())
        return {};
    return ExportJSONFeature(QStringLiteral("LineString"),
        QLatin1Char('[') + Positions(Points(), false) + QLatin1Char(']'),
        LineMembers(this) + ExportPropertyMembers(this));
}

QString TQVShapePolygone::ToGeoJSon()
{
    if (!Visible())
        return {};
    // One ring, closed by its first position.
    return ExportJSONFeature(QStringLiteral("Polygon"),
        QLatin1String("[[") + Positions(Points(), true) + QLatin1String("]]"),
        LineMembers(this) + QLatin1Char(',') + ExportJSONMember("fillcolor", ExportJSONColor(FillColor()))
            + ExportPropertyMembers(this));
}

QString TQVShapeLineList::ToGeoJSon() const
{
    QString features;
    for (TQVShapeLine* line : *this) {
        const QString feature = line->ToGeoJSon();
        if (feature.isEmpty())
            continue;
        if (!features.isEmpty())
            features += QLatin1Char(',');
        features += feature;
    }
    if (features.isEmpty())
        return {};
    return QLatin1String("{\"type\":\"FeatureCollection\",\"features\":[") + features + QLatin1String("]}");
}
