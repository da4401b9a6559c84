// Shapes and lists written as KML placemarks; the pieces the lines'
// placemarks share.
#include "uqvNativeShape_export.h"
#include "uqvNativeShape_lists.h"

QString ExportKmlElement(QLatin1StringView name, const QString& content)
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

QString ExportKmlStyleUrl(const QString& id)
{
    return ExportKmlElement(QLatin1String("styleUrl"), QLatin1Char('#') + id);
}

// The common form: a point placemark with an empty style reference.
QString TQVShape::ToKml()
{
    if (!Visible())
        return {};
    // The altitude may be asked of the elevation service; -9999 is written 0.
    const double alt = getAlt();
    return QLatin1String("<Placemark>") + KMLName(ToCDATA(Name())) + KMLDescription(Description())
        + QLatin1String("<Point>") + ExportKmlElement(QLatin1String("coordinates"), KMLCoordinate(FLng, FLat, alt))
        + QLatin1String("</Point>") + ExportKmlStyleUrl(QString())
        + KMLExtendedData(QLatin1String("type=shape;id=") + QString::number(_id)) + QLatin1String("</Placemark>");
}

QString TQVShapeMarker::ToKml()
{
    return QLatin1String("<Placemark>") + KMLName(ToCDATA(HTMLToText(Hint()))) + QLatin1String("<Point>")
        + ExportKmlElement(QLatin1String("coordinates"), LatLngToStr(FLng, FLat) + QLatin1String(",0"))
        + QLatin1String("</Point>") + KMLExtendedData(QLatin1String("type=marker;id=") + QString::number(IndexOf()))
        + QLatin1String("</Placemark>");
}

QString TQVShapeList::ToKml() const
{
    QString out;
    for (const std::unique_ptr<TQVShape>& shape : FList)
        out += shape->ToKml() + ExportLineEnd;
    return out;
}
