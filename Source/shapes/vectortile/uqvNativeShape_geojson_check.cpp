// The check of a vector tile's bytes on the download thread: a whole JSON
// object (an HTML page, a cut-off or damaged answer is refused before it is
// cached), within the shape limit (a tile too heavy to draw is refused before
// a worker builds it).
#include "qvtJSON.h"
#include "uqvNativeShape_geojson_scan.h"
#include "uqvNativeTileServer.h"
#include "uqvThreadGraphics.h"

#include <algorithm>
namespace {

class TVectorTileBodyCheck final : public TTileBodyCheck {
public:
    int32_t Check(const QByteArray& body, QString& why) const override
    {
        const QString text = DecodeGeoJSONBytes(body);
        why = GeoJSONTileProblem(text);
        if (!why.isEmpty())
            return -1;
        const int32_t limit = std::max(0, VectorTileLimits().MaxShapes.load());
        const int32_t shapes = CountGeoJSONShapes(text, limit);
        if (shapes > limit) {
            why = QStringLiteral("more than %1 shapes").arg(limit);
            return -1;
        }
        return shapes;
    }
};

} // namespace

int32_t CountGeoJSONShapes(QStringView text, int32_t limit)
{
    TGeoJSONScanner scanner(text);
    TGeoJSONFeature feature;
    int64_t shapes = 0;
    while (shapes <= limit && scanner.Next(feature)) {
        if (feature.PositionCount() == 0)
            continue;
        switch (feature.Kind) {
        case TGeoJSONShapeKind::Line:
        case TGeoJSONShapeKind::Polygon:
            shapes += feature.PartCount();
            break;
        case TGeoJSONShapeKind::Point:
            if (!(feature.Label && feature.Text.isEmpty()))
                shapes += feature.PositionCount();
            break;
        case TGeoJSONShapeKind::None:
            break;
        }
    }
    return int32_t(std::min<int64_t>(shapes, int64_t(limit) + 1));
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
