// Shapes and lists written as GeoJSON features: positions are
// [longitude, latitude]; the shape's property lines follow its own members.
#include "uqvNativeShape_export.h"
#include "uqvNativeShape_lists.h"

QString ExportJSONPosition(double lat, double lng)
{
    return QLatin1Char('[') + JSONNumber(lng) + QLatin1Char(',') + JSONNumber(lat) + QLatin1Char(']');
}

QString ExportJSONFeature(const QString& geometryType, const QString& coordinates, const QString& properties)
{
    // The properties text goes inside the braces as it is, so it must be empty or start with a
    // member that has no comma before it; each ToGeoJSon here passes one member first and then
    // ExportPropertyMembers, whose members each start with ','.
    return QLatin1String("{\"type\":\"Feature\",\"geometry\":{\"type\":\"") + geometryType
        + QLatin1String("\",\"coordinates\":") + coordinates + QLatin1String("},\"properties\":{") + properties
        + QLatin1String("}}");
}

QString ExportJSONMember(const char* key, const QString& value)
{
    // The key is not escaped, so it must be plain JSON-safe text; value must already be JSON.
    return QLatin1Char('"') + QLatin1String(key) + QLatin1String("\":") + value;
}

// The cast to int32_t turns any colour whose alpha byte is 0x80 or more into a negative number.
QString ExportJSONColor(TAlphaColor color) { return QString::number(int32_t(color)); }

QString ExportPropertyMembers(const TQVShape* shape)
{
    const QString& text = shape->properties();
    QString out;
    qsizetype start = 0;
    const qsizetype n = text.size();
    // Each pass takes one line up to the next break; the last line needs no break, because end
    // stops at n.
    while (start < n) {
        qsizetype end = start;
        while (end < n && !IsPropertyLineBreak(text[end]))
            ++end;
        // Two breaks in a row give an empty line, which is skipped.
        if (end > start) {
            const QString line = text.mid(start, end - start);
            // A line without ':' is taken whole as the key.
            const qsizetype colon = line.indexOf(QLatin1Char(':'));
            const QString key = colon < 0 ? line : line.left(colon);
            const QString value = shape->getProperty(key);
            out += QLatin1Char(',') + JSONQuote(key) + QLatin1Char(':')
                + (IsJSONNumber(value) ? value : JSONQuote(value));
        }
        start = end + 1;
    }
    return out;
}

// The common form: a Point feature with the hint; written visible or not.
QString TQVShape::ToGeoJSon()
{
    return ExportJSONFeature(QStringLiteral("Point"), ExportJSONPosition(FLat, FLng),
        ExportJSONMember("hint", JSONQuote(Hint())) + ExportPropertyMembers(this));
}

QString TQVShapeMarker::ToGeoJSon()
{
    return ExportJSONFeature(QStringLiteral("Point"), ExportJSONPosition(FLat, FLng),
        ExportJSONMember("icon", JSONQuote(filename())) + ExportPropertyMembers(this));
}

QString TQVShapeList::ToGeoJSon() const
{
    QString out;
    // Each shape's feature is followed by a line end, the last one too, and no commas join the
    // features.
    for (const std::unique_ptr<TQVShape>& shape : FList)
        out += shape->ToGeoJSon() + ExportLineEnd;
    return out;
}
