// Geo-format import: a 20 MB GPX track, a 20 MB KML and a 20 MB GeoJSON
// collection, generated here, through the importers against a bare parse of
// the same text (QXmlStreamReader for XML, simdjson and QJsonDocument for
// JSON). Each case reports its rate in bytes per second of UTF-8 input.
#include "uqvMapGPXParser.h"
#include "uqvMapGeoJSonParser.h"
#include "uqvMapKMLParser.h"

#include "BenchDocuments.h"
#include "BenchMain.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QXmlStreamReader>
#include <benchmark/benchmark.h>

#ifdef QV_HAVE_SIMDJSON
#include <simdjson.h>
#endif

namespace {

using BenchDocs::GeoJsonBytes;
using BenchDocs::GpxBytes;
using BenchDocs::KmlBytes;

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
