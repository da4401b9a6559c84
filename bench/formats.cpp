// Geo-format import: a 20 MB GPX track, a 20 MB KML and a 20 MB GeoJSON
// collection, generated here, through the importers against a bare parse of
// the same text (QXmlStreamReader for XML, simdjson and QJsonDocument for
// JSON). Each case reports its rate in bytes per second of UTF-8 input.
#include "uqvMapGPXParser.h"
#include "uqvMapGeoJSonParser.h"
#include "uqvMapKMLParser.h"

#include "BenchMain.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QXmlStreamReader>
#include <benchmark/benchmark.h>

#ifdef QV_HAVE_SIMDJSON
#include <simdjson.h>
#endif

namespace {

constexpr qsizetype TargetSize = 20 * 1024 * 1024;

QString Coord(QRandomGenerator& random, double base) { return QString::number(base + random.bounded(1.0), 'f', 6); }

// A GPX file as a handheld writes it: waypoints, then tracks of segments of
// points with elevation and time.
const QByteArray& GpxBytes()
{
    static const QByteArray bytes = [] {
        QRandomGenerator random(1);
        QString s = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gpx version=\"1.1\" creator=\"bench\" "
                                   "xmlns=\"http://www.topografix.com/GPX/1/1\">\n");
        for (int i = 0; i < 200; ++i)
            s += QStringLiteral("  <wpt lat=\"%1\" lon=\"%2\"><ele>%3</ele><name>Point %4</name></wpt>\n")
                     .arg(Coord(random, 45), Coord(random, 6))
                     .arg(random.bounded(4000))
                     .arg(i);
        int track = 0;
        while (s.size() < TargetSize) {
            s += QStringLiteral("  <trk><name>Track %1</name>\n").arg(track++);
            for (int seg = 0; seg < 4; ++seg) {
                s += QStringLiteral("    <trkseg>\n");
                for (int p = 0; p < 500; ++p)
                    s += QStringLiteral("      <trkpt lat=\"%1\" lon=\"%2\"><ele>%3</ele>"
                                        "<time>2023-07-14T06:%4:%5Z</time></trkpt>\n")
                             .arg(Coord(random, 45), Coord(random, 6))
                             .arg(1000 + random.bounded(3000.0), 0, 'f', 1)
                             .arg(p / 60 % 60, 2, 10, QLatin1Char('0'))
                             .arg(p % 60, 2, 10, QLatin1Char('0'));
                s += QStringLiteral("    </trkseg>\n");
            }
            s += QStringLiteral("  </trk>\n");
        }
        s += QStringLiteral("</gpx>\n");
        return s.toUtf8();
    }();
    return bytes;
}

// A KML as a desktop globe writes it: shared styles and style maps, folders
// of placemarks with CDATA descriptions, lines and polygons with altitudes.
const QByteArray& KmlBytes()
{
    static const QByteArray bytes = [] {
        QRandomGenerator random(2);
        QString s = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kml "
                                   "xmlns=\"http://www.opengis.net/kml/2.2\"><Document><name>bench</name>\n");
        for (int i = 0; i < 20; ++i)
            s += QStringLiteral("<Style id=\"s%1\"><IconStyle><scale>1.1</scale><Icon><href>icons/%1.png</href></Icon>"
                                "</IconStyle><LineStyle><color>ff%2</color><width>%3</width></LineStyle>"
                                "<PolyStyle><color>7f%2</color></PolyStyle></Style>\n"
                                "<StyleMap id=\"m%1\"><Pair><key>normal</key><styleUrl>#s%1</styleUrl></Pair>"
                                "<Pair><key>highlight</key><styleUrl>#s%1</styleUrl></Pair></StyleMap>\n")
                     .arg(i)
                     .arg(random.bounded(0x1000000), 6, 16, QLatin1Char('0'))
                     .arg(1 + i % 5);
        int n = 0;
        while (s.size() < TargetSize) {
            s += QStringLiteral("<Folder><name>Folder %1</name>\n").arg(n);
            for (int k = 0; k < 10; ++k, ++n) {
                s += QStringLiteral("<Placemark><name>Place %1</name><description><![CDATA[<b>Item</b> %1<br/>"
                                    "notes]]></description><styleUrl>#m%2</styleUrl>\n")
                         .arg(n)
                         .arg(n % 20);
                if (k % 3 == 0) {
                    s += QStringLiteral("<Point><coordinates>%1,%2,0</coordinates></Point>")
                             .arg(Coord(random, 6), Coord(random, 45));
                } else if (k % 3 == 1) {
                    s += QStringLiteral("<LineString><tessellate>1</tessellate><coordinates>\n");
                    for (int p = 0; p < 300; ++p)
                        s += Coord(random, 6) + QLatin1Char(',') + Coord(random, 45) + QStringLiteral(",120 ");
                    s += QStringLiteral("\n</coordinates></LineString>");
                } else {
                    s += QStringLiteral("<Polygon><outerBoundaryIs><LinearRing><coordinates>");
                    for (int p = 0; p < 200; ++p)
                        s += Coord(random, 6) + QLatin1Char(',') + Coord(random, 45) + QStringLiteral(",0 ");
                    s += QStringLiteral("</coordinates></LinearRing></outerBoundaryIs><innerBoundaryIs><LinearRing>"
                                        "<coordinates>");
                    for (int p = 0; p < 50; ++p)
                        s += Coord(random, 6) + QLatin1Char(',') + Coord(random, 45) + QStringLiteral(",0 ");
                    s += QStringLiteral("</coordinates></LinearRing></innerBoundaryIs></Polygon>");
                }
                s += QStringLiteral("</Placemark>\n");
            }
            s += QStringLiteral("</Folder>\n");
        }
        s += QStringLiteral("</Document></kml>\n");
        return s.toUtf8();
    }();
    return bytes;
}

// An RFC 7946 collection with points, lines, polygons with holes and
// multi-geometries, each feature with a few properties.
const QByteArray& GeoJsonBytes()
{
    static const QByteArray bytes = [] {
        QRandomGenerator random(3);
        const auto position = [&random] {
            return QLatin1Char('[') + Coord(random, 6) + QLatin1Char(',') + Coord(random, 45) + QLatin1Char(']');
        };
        const auto ring = [&](int count) {
            QStringList points;
            for (int p = 0; p < count; ++p)
                points << position();
            return QLatin1Char('[') + points.join(QLatin1Char(',')) + QLatin1Char(']');
        };
        QString s = QStringLiteral("{\"type\":\"FeatureCollection\",\"bbox\":[6,45,7,46],\"features\":[\n");
        int n = 0;
        while (s.size() < TargetSize) {
            if (n > 0)
                s += QStringLiteral(",\n");
            QString geometry;
            switch (n % 4) {
            case 0:
                geometry = QStringLiteral("{\"type\":\"Point\",\"coordinates\":") + position() + QLatin1Char('}');
                break;
            case 1:
                geometry = QStringLiteral("{\"type\":\"LineString\",\"coordinates\":") + ring(300) + QLatin1Char('}');
                break;
            case 2:
                geometry = QStringLiteral("{\"type\":\"Polygon\",\"coordinates\":[") + ring(200) + QLatin1Char(',')
                    + ring(50) + QStringLiteral("]}");
                break;
            default:
                geometry = QStringLiteral("{\"type\":\"MultiLineString\",\"coordinates\":[") + ring(100)
                    + QLatin1Char(',') + ring(100) + QStringLiteral("]}");
                break;
            }
            s += QStringLiteral("{\"type\":\"Feature\",\"id\":%1,\"properties\":{\"name\":\"Feature %1\","
                                "\"kind\":\"trail\",\"length\":%2,\"open\":true},\"geometry\":%3}")
                     .arg(n)
                     .arg(random.bounded(10000.0), 0, 'f', 2)
                     .arg(geometry);
            ++n;
        }
        s += QStringLiteral("\n]}\n");
        return s.toUtf8();
    }();
    return bytes;
}

// The texts as the loaders hold them.
const QString& GpxText()
{
    static const QString text = QString::fromUtf8(GpxBytes());
    return text;
}
const QString& KmlText()
{
    static const QString text = QString::fromUtf8(KmlBytes());
    return text;
}
const QString& GeoJsonText()
{
    static const QString text = QString::fromUtf8(GeoJsonBytes());
    return text;
}

// Elements named name read by a bare QXmlStreamReader pass.
qsizetype CountElements(const QString& text, QLatin1StringView name)
{
    QXmlStreamReader reader(text);
    qsizetype count = 0;
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == name)
            ++count;
    }
    return reader.hasError() ? -1 : count;
}

void SetRate(benchmark::State& state, const QByteArray& bytes)
{
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes.size());
}

void BM_GpxImport(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(GPXStrToQVMap(GpxText()));
    SetRate(state, GpxBytes());
}

void BM_QXmlStreamReader_Gpx(benchmark::State& state)
{
    for (auto _ : state) {
        QXmlStreamReader reader(GpxText());
        while (!reader.atEnd())
            benchmark::DoNotOptimize(reader.readNext());
    }
    SetRate(state, GpxBytes());
}

void BM_KmlImport(benchmark::State& state)
{
    TQVMapKMLParser parser;
    for (auto _ : state)
        benchmark::DoNotOptimize(parser.ConvertStr(KmlText(), QStringLiteral("/base/")));
    SetRate(state, KmlBytes());
}

void BM_QXmlStreamReader_Kml(benchmark::State& state)
{
    // The importer reads a KML twice (styles, then shapes): one bare pass
    // stands beside one pass of it, BM_KmlImportOnePass.
    for (auto _ : state) {
        QXmlStreamReader reader(KmlText());
        while (!reader.atEnd())
            benchmark::DoNotOptimize(reader.readNext());
    }
    SetRate(state, KmlBytes());
}

void BM_KmlImportOnePass(benchmark::State& state)
{
    TQVMapKMLParser parser;
    parser.setBaseDirectory(QStringLiteral("/base/"));
    for (auto _ : state)
        benchmark::DoNotOptimize(parser.StrToQVMap(KmlText()));
    SetRate(state, KmlBytes());
}

void BM_GeoJsonImport(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(GeoJSONStrToQVMap(GeoJsonText()));
    SetRate(state, GeoJsonBytes());
}

// The streaming JSON reader alone, callbacks doing nothing: the floor of
// the importer.
void BM_JsonReaderOnly_GeoJson(benchmark::State& state)
{
    TSAJ reader;
    for (auto _ : state)
        benchmark::DoNotOptimize(reader.ParseJSON(GeoJsonText()));
    SetRate(state, GeoJsonBytes());
}

void BM_QJsonDocument_GeoJson(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(QJsonDocument::fromJson(GeoJsonBytes()));
    SetRate(state, GeoJsonBytes());
}

#ifdef QV_HAVE_SIMDJSON
void BM_Simdjson_GeoJson(benchmark::State& state)
{
    simdjson::dom::parser parser;
    const simdjson::padded_string padded(GeoJsonBytes().constData(), size_t(GeoJsonBytes().size()));
    for (auto _ : state) {
        simdjson::dom::element doc;
        if (parser.parse(padded).get(doc) != simdjson::SUCCESS)
            state.SkipWithError("simdjson failed");
        benchmark::DoNotOptimize(doc);
    }
    SetRate(state, GeoJsonBytes());
}
BENCHMARK(BM_Simdjson_GeoJson)->Unit(benchmark::kMillisecond);
#endif

BENCHMARK(BM_GpxImport)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QXmlStreamReader_Gpx)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KmlImport)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KmlImportOnePass)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QXmlStreamReader_Kml)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GeoJsonImport)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonReaderOnly_GeoJson)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QJsonDocument_GeoJson)->Unit(benchmark::kMillisecond);

// Before timing: the importers read every point the bare parsers see.
bool CheckSameContent()
{
    const qsizetype trkpts = CountElements(GpxText(), QLatin1StringView("trkpt"));
    const QString gpx = GPXStrToQVMap(GpxText());
    const qsizetype gpxPoints = (gpx.count(QLatin1Char(',')) + gpx.count(QStringLiteral("latlng="))) / 2;
    const qsizetype placemarks = CountElements(KmlText(), QLatin1StringView("Placemark"));
    const QString kml = TQVMapKMLParser().ConvertStr(KmlText(), QString());
    const qsizetype kmlShapes
        = kml.count(QStringLiteral("latlng=")) + kml.count(QStringLiteral("zindex=10;drag=false"));
    const QJsonDocument doc = QJsonDocument::fromJson(GeoJsonBytes());
    const qsizetype features = doc.object().value(QStringLiteral("features")).toArray().size();
    const QString json = GeoJSONStrToQVMap(GeoJsonText());
    // A MultiLineString feature gives two lines.
    const qsizetype jsonShapes = json.count(QStringLiteral("\r\nlng="))
        + json.count(QStringLiteral("\r\nvisible=true;latlng=")) - features / 4;
    const bool ok
        = trkpts > 0 && trkpts == gpxPoints && placemarks == kmlShapes && features > 0 && jsonShapes == features;
    if (!ok)
        fprintf(stderr, "check failed: trkpt %lld/%lld placemarks %lld/%lld features %lld/%lld\n", (long long)trkpts,
            (long long)gpxPoints, (long long)placemarks, (long long)kmlShapes, (long long)features,
            (long long)jsonShapes);
    return ok;
}

} // namespace

int main(int argc, char** argv) { return RunBenchmarks(argc, argv, CheckSameContent); }
