// The check of a vector tile's bytes on the download thread: a whole JSON
// object (an HTML page, a cut-off or damaged answer is refused before it is
// cached), within the shape and vertex limits (a tile too heavy to draw or
// keep is refused before a worker builds it).
#include "qvtJSON.h"
#include "uqvNativeShape_geojson_scan.h"
#include "uqvNativeTileServer.h"
#include "uqvThreadGraphics.h"

#include <algorithm>
#include <limits>

namespace {

class TVectorTileBodyCheck final : public TTileBodyCheck {
public:
    bool Measure(const QByteArray& body, TTileMeasure& measure, QString& why) const override
    {
        const QString text = DecodeGeoJSONBytes(body);
        why = GeoJSONTileProblem(text);
        if (!why.isEmpty())
            return false;
        const int32_t shapeLimit = std::max(0, VectorTileLimits().MaxShapes.load());
        const int64_t vertexLimit = std::max(0, VectorTileLimits().MaxVertices.load());
        const TGeoJSONTileCount count = CountGeoJSONTile(text, shapeLimit, vertexLimit);
        if (count.Shapes > shapeLimit) {
            why = QStringLiteral("more than %1 shapes").arg(shapeLimit);
            return false;
        }
        if (count.Vertices > vertexLimit) {
            why = QStringLiteral("more than %1 vertices").arg(vertexLimit);
            return false;
        }
        measure = { count.Shapes, count.Vertices };
        return true;
    }
};

} // namespace

TGeoJSONTileCount CountGeoJSONTile(QStringView text, int32_t shapeLimit, int64_t vertexLimit)
{
    TGeoJSONScanner scanner(text);
    TGeoJSONFeature feature;
    int64_t shapes = 0;
    int64_t vertices = 0;
    while (shapes <= shapeLimit && vertices <= vertexLimit && scanner.Next(feature)) {
        if (feature.PositionCount() == 0)
            continue;
        switch (feature.Kind) {
        case TGeoJSONShapeKind::Line:
        case TGeoJSONShapeKind::Polygon:
            shapes += feature.PartCount();
            vertices += feature.PositionCount();
            break;
        case TGeoJSONShapeKind::Point:
            if (!(feature.Label && feature.Text.isEmpty())) {
                shapes += feature.PositionCount();
                vertices += feature.PositionCount();
            }
            break;
        case TGeoJSONShapeKind::None:
            break;
        }
    }
    return { int32_t(std::min<int64_t>(shapes, int64_t(shapeLimit) + 1)), vertices };
}

int32_t CountGeoJSONShapes(QStringView text, int32_t limit)
{
    return CountGeoJSONTile(text, limit, std::numeric_limits<int64_t>::max()).Shapes;
}

QString GeoJSONTileProblem(const QString& text)
{
    const char16_t* begin = reinterpret_cast<const char16_t*>(text.constData());
    const char16_t* end = begin + text.size();
    const char16_t* start = SkipJSONBlanks(begin, end);
    if (start == end)
        return QStringLiteral("empty");
    if (*start != u'{')
        return QStringLiteral("not a JSON object (an HTML page, an error text)");
    // The reader checks the grammar; the text must end with the object.
    TSAJ reader;
    if (!reader.ParseJSON(text))
        return QStringLiteral("not valid JSON, or cut off");
    const char16_t* after = SkipJSONBlanks(SkipJSONValue(start, end), end);
    if (after != end)
        return QStringLiteral("text after the JSON object");
    return QString();
}

std::shared_ptr<const TTileBodyCheck> VectorTileBodyCheck()
{
    static const std::shared_ptr<const TTileBodyCheck> check = std::make_shared<TVectorTileBodyCheck>();
    return check;
}
