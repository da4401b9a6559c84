// The vector-tile parser on a dense tile of about 1 MB (generated here, in
// the service's layered form): features scanned, and shapes built in a
// group, against a full parse of the same bytes by simdjson (the limit) and
// by QJsonDocument. Each case reports its rate in bytes per second of UTF-8.
#include "uqvNativeShape.h"
#include "uqvNativeShape_geojson.h"

#include "BenchMain.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <benchmark/benchmark.h>
#include <cstdio>

#ifdef QV_HAVE_SIMDJSON
#include <simdjson.h>
#endif

namespace {

constexpr qsizetype TargetSize = 1024 * 1024;

// random.bounded(span) lies in [0, span), so the value falls in [base, base + span), written with
// six decimals.
QString Num(QRandomGenerator& random, double base, double span)
{
    return QString::number(base + random.bounded(span), 'f', 6);
}

// Longitude comes first, then latitude, as GeoJSON orders them, inside a box of 0.02 degrees from
// 2.30 E, 48.85 N.
QString Position(QRandomGenerator& random)
{
    return QLatin1Char('[') + Num(random, 2.30, 0.02) + QLatin1Char(',') + Num(random, 48.85, 0.02) + QLatin1Char(']');
}

// The last position repeats the first, which closes the ring. count 5 gives the first position,
// three random ones and the first again: five positions in all.
QString Ring(QRandomGenerator& random, int count)
{
    QString s = QStringLiteral("[");
    const QString first = Position(random);
    s += first;
    for (int i = 1; i < count - 1; ++i)
        s += QLatin1Char(',') + Position(random);
    s += QLatin1Char(',') + first + QLatin1Char(']');
    return s;
}

QString Feature(const QString& geometry, const QString& properties)
{
    return QStringLiteral("{\"type\":\"Feature\",\"geometry\":") + geometry + QStringLiteral(",\"properties\":{")
        + properties + QStringLiteral("}}");
}

// Roads, buildings (some with a courtyard), POIs and place labels, as a
// city-centre tile at zoom 16 holds them.
const QByteArray& TileBytes()
{
    // The lambda runs once, on the first call. The fixed seed 7 makes every run build the same
    // bytes, so rates can be compared between runs.
    static const QByteArray bytes = [] {
        QRandomGenerator random(7);
        const char* kinds[] = { "cafe", "restaurant", "bank", "pharmacy", "bakery" };
        QString roads, buildings, pois, places;
        qsizetype size = 0;
        for (int id = 1; size < TargetSize; ++id) {
            // id % 8 sets the mix. Picks 0 to 2 are roads (3 of 8), 3 to 5 are buildings, 6 is a
            // POI and 7 is a place label.
            const int pick = id % 8;
            QString feature;
            if (pick < 3) {
                QString line = QStringLiteral("[") + Position(random);
                for (int i = 0; i < 6 + int(random.bounded(20)); ++i)
                    line += QLatin1Char(',') + Position(random);
                line += QLatin1Char(']');
                feature = Feature(QStringLiteral("{\"type\":\"LineString\",\"coordinates\":") + line + QLatin1Char('}'),
                    QStringLiteral("\"kind\":\"minor_road\",\"name\":\"Rue %1\",\"name:fr\":\"Rue "
                                   "%1\",\"is_bridge\":\"no\",\"id\":%2")
                        .arg(id)
                        .arg(100000000 + id));
                // The comma goes only between features, so each layer's array stays valid JSON.
                roads += (roads.isEmpty() ? QString() : QStringLiteral(",")) + feature;
            } else if (pick < 6) {
                // An outer ring of 5 to 10 positions; random.bounded(6) gives 0 to 5.
                QString rings = Ring(random, 5 + int(random.bounded(6)));
                // Pick 5 adds a second, inner ring (a courtyard). CheckSameContent counts one
                // shape per ring, so such a building counts as two shapes.
                if (pick == 5)
                    rings += QLatin1Char(',') + Ring(random, 5);
                feature
                    = Feature(QStringLiteral("{\"type\":\"Polygon\",\"coordinates\":[") + rings + QStringLiteral("]}"),
                        QStringLiteral("\"kind\":\"building\",\"height\":%1,\"area\":%2,\"id\":%3")
                            .arg(6 + random.bounded(30))
                            .arg(50 + random.bounded(2000))
                            .arg(200000000 + id));
                buildings += (buildings.isEmpty() ? QString() : QStringLiteral(",")) + feature;
            } else if (pick == 6) {
                feature = Feature(
                    QStringLiteral("{\"type\":\"Point\",\"coordinates\":") + Position(random) + QLatin1Char('}'),
                    QStringLiteral(
                        "\"kind\":\"%1\",\"name\":\"Caf\\u00e9 \\\"N\\u00b0%2\\\"\",\"min_zoom\":16,\"id\":%3")
                        .arg(QLatin1String(kinds[id % 5]))
                        .arg(id)
                        .arg(300000000 + id));
                pois += (pois.isEmpty() ? QString() : QStringLiteral(",")) + feature;
            } else {
                feature = Feature(
                    QStringLiteral("{\"type\":\"Point\",\"coordinates\":") + Position(random) + QLatin1Char('}'),
                    QStringLiteral("\"kind\":\"%1\",\"name\":\"Lieu %2\",\"name:de\":\"Ort %2\",\"population\":%3")
                        .arg(id % 2 ? QStringLiteral("address") : QStringLiteral("suburb"))
                        .arg(id)
                        .arg(random.bounded(10000)));
                // Odd ids are the "address" kind, and each of them gets addr_housenumber inserted
                // ahead of population. The generated places therefore never hit the
                // address-without-number case that CheckSameContent leaves uncounted.
                if (id % 2)
                    feature.replace(QStringLiteral("\"population\""),
                        QStringLiteral("\"addr_housenumber\":\"%1\",\"population\"").arg(id % 200));
                places += (places.isEmpty() ? QString() : QStringLiteral(",")) + feature;
            }
            // Counted in QString characters, plus one for the joining comma.
            size += feature.size() + 1;
        }
        // Each layer is a key of the top object whose value is a FeatureCollection, the service's
        // layered form.
        auto layer = [](const char* name, const QString& features) {
            return QStringLiteral("\"%1\":{\"type\":\"FeatureCollection\",\"features\":[").arg(QLatin1String(name))
                + features + QStringLiteral("]}");
        };
        return (QLatin1Char('{') + layer("roads", roads) + QLatin1Char(',') + layer("buildings", buildings)
            + QLatin1Char(',') + layer("pois", pois) + QLatin1Char(',') + layer("places", places) + QLatin1Char('}'))
            .toUtf8();
    }();
    return bytes;
}

const QString& TileText()
{
    // The text is decoded once and kept, so the cases that read QString do not time the UTF-8
    // decoding.
    static const QString text = QString::fromUtf8(TileBytes());
    return text;
}

// Every case is rated by the same UTF-8 byte count per iteration, even the ones that read the
// decoded text, so their rates compare directly.
void SetRate(benchmark::State& state) { state.SetBytesProcessed(int64_t(state.iterations()) * TileBytes().size()); }

// A set of groups over a small view, as the shape tests make one.
struct TBenchGroups {
    // A 512 x 512 view at zoom 16 with 256-pixel tiles. The empty event handlers mean shape
    // changes notify nothing.
    TBenchGroups()
    {
        World.setTileSize(256);
        World.setZoom(16);
        World.setWidth(512);
        World.setHeight(512);
        Canvas.setWidth(512);
        Canvas.setHeight(512);
        Set = std::make_unique<TQVShapesGroup>(
            &Canvas, &Control, &World, TNotifyEvent {}, TNotifyEvent {}, TOnShapeMove {});
        // The parser writes the shapes it builds into this one group.
        Group = Set->getShapes(QStringLiteral("_JSON_bench"));
        Parser.setGroup(Group);
    }
    // Control, World and Canvas are declared before Set. They are built before the constructor
    // body hands their addresses to Set, and destroyed only after Set.
    TObject Control;
    TQVWorldInfo World;
    TQVCanvas Canvas;
    std::unique_ptr<TQVShapesGroup> Set;
    TQVShapes* Group = nullptr;
    TGeoJSONGeometryParser Parser;
};

// A feature counts only if its geometry yielded at least one position, so features with empty
// geometry are left out.
int64_t CountFeatures(QStringView text)
{
    TGeoJSONScanner scanner(text);
    TGeoJSONFeature feature;
    int64_t count = 0;
    while (scanner.Next(feature))
        count += feature.PositionCount() > 0 ? 1 : 0;
    return count;
}

void BM_VectorTile_Scan(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(CountFeatures(TileText()));
    SetRate(state);
}

void BM_VectorTile_DecodeAndScan(benchmark::State& state)
{
    // Unlike BM_VectorTile_Scan, the time includes decoding the UTF-8 bytes into text for the
    // scanner.
    for (auto _ : state)
        benchmark::DoNotOptimize(CountFeatures(DecodeGeoJSONBytes(TileBytes())));
    SetRate(state);
}

void BM_VectorTile_Shapes(benchmark::State& state)
{
    TBenchGroups groups;
    for (auto _ : state) {
        // Only the building of shapes is timed.
        groups.Parser.setJSON(TileText());
        // Clearing is paused out of the timing; it also starts each iteration on an empty group,
        // so shapes do not pile up across iterations.
        state.PauseTiming();
        groups.Group->Clear();
        state.ResumeTiming();
    }
    SetRate(state);
}

void BM_QJsonDocument_VectorTile(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(QJsonDocument::fromJson(TileBytes()));
    SetRate(state);
}

#ifdef QV_HAVE_SIMDJSON
void BM_Simdjson_VectorTile(benchmark::State& state)
{
    simdjson::dom::parser parser;
    // The bytes are copied into simdjson's padded buffer once, outside the loop, so the copy is
    // not timed.
    const simdjson::padded_string padded(TileBytes().constData(), size_t(TileBytes().size()));
    for (auto _ : state) {
        simdjson::dom::element doc;
        if (parser.parse(padded).get(doc) != simdjson::SUCCESS)
            state.SkipWithError("simdjson failed");
        benchmark::DoNotOptimize(doc);
    }
    SetRate(state);
}
BENCHMARK(BM_Simdjson_VectorTile)->Unit(benchmark::kMicrosecond);
#endif

BENCHMARK(BM_VectorTile_Scan)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_VectorTile_DecodeAndScan)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_VectorTile_Shapes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_QJsonDocument_VectorTile)->Unit(benchmark::kMicrosecond);

// Before timing: the scanner sees every feature QJsonDocument sees, and the
// parser makes the shapes the tile holds.
bool CheckSameContent()
{
    // QJsonDocument gives the reference counts: one feature per array entry, one shape per ring of
    // a Polygon, and one shape per other geometry, except an address with no house number.
    const QJsonObject tile = QJsonDocument::fromJson(TileBytes()).object();
    int64_t features = 0, expectedShapes = 0;
    for (const QJsonValue& layer : tile) {
        for (const QJsonValue& feature : layer.toObject().value(QStringLiteral("features")).toArray()) {
            ++features;
            const QJsonObject geometry = feature.toObject().value(QStringLiteral("geometry")).toObject();
            const QJsonObject tags = feature.toObject().value(QStringLiteral("properties")).toObject();
            if (geometry.value(QStringLiteral("type")).toString() == QLatin1String("Polygon"))
                expectedShapes += geometry.value(QStringLiteral("coordinates")).toArray().size();
            else if (!(tags.value(QStringLiteral("kind")) == QLatin1String("address")
                         && tags.value(QStringLiteral("addr_housenumber")).isUndefined()))
                ++expectedShapes;
        }
    }
    // The scanner's count has to equal QJsonDocument's feature count, since every generated
    // feature has positions.
    const int64_t scanned = CountFeatures(TileText());
    TBenchGroups groups;
    groups.Parser.setJSON(TileText());
    // The shapes built into a fresh group are compared with the expected count from the
    // QJsonDocument walk.
    const int64_t shapes = groups.Group->Count();
    std::printf("tile: %lld bytes, %lld features, %lld shapes\n", static_cast<long long>(TileBytes().size()),
        static_cast<long long>(features), static_cast<long long>(shapes));
    // Any mismatch in features or shapes prints both counts and returns false.
    if (scanned != features || shapes != expectedShapes) {
        std::fprintf(stderr, "mismatch: scanned %lld of %lld features, %lld of %lld shapes\n",
            static_cast<long long>(scanned), static_cast<long long>(features), static_cast<long long>(shapes),
            static_cast<long long>(expectedShapes));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) { return RunBenchmarks(argc, argv, CheckSameContent); }
