// Shapes and lists written as GeoJSON features: positions are
// [longitude, latitude]; the shape's property lines follow its own members.
#include "uqvNativeShape_export.h"
#include "uqvNativeShape_lists.h"

namespace {

bool IsLineBreak(QChar c) { return c == QLatin1Char('\r') || c == QLatin1Char('\n'); }

QString Position(double lat, double lng)
{
    // GeoJSON positions put the longitude before the latitude.
    return QLatin1Char('[') + JSONNumber(lng) + QLatin1Char(',') + JSONNumber(lat) + QLatin1Char(']');
}

// The positions of the vertices, joined by ','; closed: the first again.
QString Positions(const TQVPointLines& points, bool closed)
{
    QString out;
    for (const auto& point : points) {
        if (!out.isEmpty())
            out += QLatin1Char(',');
        out += Position(point->Lat(), point->Lng());
    }
    // An empty vertex list stays empty even when closed; otherwise the first position is repeated
    // at the end to close the ring.
    if (closed && !points.empty())
        out += QLatin1Char(',') + Position(points.front()->Lat(), points.front()->Lng());
    return out;
}

QString Feature(const QString& geometryType, const QString& coordinates, const QString& properties)
{
    // The properties text is placed as it is between braces, so it must be members without a
    // leading ','.
    return QLatin1String("{\"type\":\"Feature\",\"geometry\":{\"type\":\"") + geometryType
        + QLatin1String("\",\"coordinates\":") + coordinates + QLatin1String("},\"properties\":{") + properties
        + QLatin1String("}}");
}

QString Member(const char* key, const QString& value)
{
    // The key is not escaped; it suits only fixed literal keys.
    return QLatin1Char('"') + QLatin1String(key) + QLatin1String("\":") + value;
}

// The line's own members: colour, opacity and weight.
QString LineMembers(TQVShapeLine* line)
{
    return Member("color", ExportJSONColor(line->Color())) + QLatin1Char(',')
        + Member("opacity", QString::number(line->Opacity())) + QLatin1Char(',')
        + Member("weight", QString::number(line->Weight()));
}

} // namespace

// The ARGB bits are read as a signed integer, so opaque white 0xFFFFFFFF is written as -1.
QString ExportJSONColor(TAlphaColor color) { return QString::number(int32_t(color)); }

QString ExportPropertyMembers(const TQVShape* shape)
{
    const QString& text = shape->properties();
    QString out;
    qsizetype start = 0;
    const qsizetype n = text.size();
    // Lines end at CR or LF, so "\r\n" leaves an empty segment; the length check below skips it.
    while (start < n) {
        qsizetype end = start;
        while (end < n && !IsLineBreak(text[end]))
            ++end;
        if (end > start) {
            const QString line = text.mid(start, end - start);
            // The key is the text before the first colon, or the whole line when there is none.
            const qsizetype colon = line.indexOf(QLatin1Char(':'));
            const QString key = colon < 0 ? line : line.left(colon);
            const QString value = shape->getProperty(key);
            out += QLatin1Char(',') + JSONQuote(key) + QLatin1Char(':')
                + (IsJSONNumber(value) ? value : JSONQuote(value));
        }
        // The next line starts just past the break character.
        start = end + 1;
    }
    return out;
}

// The common form: a Point feature with the hint; written visible or not.
QString TQVShape::ToGeoJSon()
{
    return Feature(
        QStringLiteral("Point"), Position(FLat, FLng), Member("hint", JSONQuote(Hint())) + ExportPropertyMembers(this));
}

QString TQVShapeMarker::ToGeoJSon()
{
    return Feature(QStringLiteral("Point"), Position(FLat, FLng),
        Member("icon", JSONQuote(filename())) + ExportPropertyMembers(this));
}

QString TQVShapeLine::ToGeoJSon()
{
    // A hidden line gives an empty text; the line list skips it.
    if (!Visible())
        return {};
    return Feature(QStringLiteral("LineString"), QLatin1Char('[') + Positions(Points(), false) + QLatin1Char(']'),
        LineMembers(this) + ExportPropertyMembers(this));
}

QString TQVShapePolygone::ToGeoJSon()
{
    if (!Visible())
        return {};
    // One ring, closed by its first position.
    return Feature(QStringLiteral("Polygon"), QLatin1String("[[") + Positions(Points(), true) + QLatin1String("]]"),
        LineMembers(this) + QLatin1Char(',') + Member("fillcolor", ExportJSONColor(FillColor()))
            + ExportPropertyMembers(this));
}

QString TQVShapeList::ToGeoJSon() const
{
    QString out;
    // Every shape adds a line end, even a hidden line whose feature is empty, which leaves a blank
    // line.
    for (const std::unique_ptr<TQVShape>& shape : FList)
        out += shape->ToGeoJSon() + ExportLineEnd;
    return out;
}

QString TQVShapeLineList::ToGeoJSon() const
{
    QString features;
    for (TQVShapeLine* line : *this) {
        const QString feature = line->ToGeoJSon();
        if (feature.isEmpty())
            continue;
        // Commas go only between written features; when no line is visible the result is empty
        // rather than an empty collection.
        if (!features.isEmpty())
            features += QLatin1Char(',');
        features += feature;
    }
    if (features.isEmpty())
        return {};
    return QLatin1String("{\"type\":\"FeatureCollection\",\"features\":[") + features + QLatin1String("]}");
}
