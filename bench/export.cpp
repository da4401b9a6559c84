// Writing a whole map as GeoJSON and GPX (5,000 markers with a hint and two
// properties, 500 lines of 40 vertices), beside the same documents built
// with Qt's own writers: QJsonDocument from QJsonObject / QJsonArray, and
// QXmlStreamWriter. The check parses our GeoJSON and compares it with the
// reference document before anything is timed.
#include "BenchMain.h"
#include "uqvNativeShape.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QXmlStreamWriter>
#include <benchmark/benchmark.h>
#include <memory>
#include <random>

namespace {

constexpr int Markers = 5000;
constexpr int Lines = 500;
constexpr int Vertices = 40;

// Holds everything the benchmark cases share. Set is given the addresses of Control, Canvas and
// World, and members are destroyed in reverse order of declaration, so these three are declared
// first and outlive Set.
struct TScene {
    TObject Control;
    TQVWorldInfo World;
    TQVCanvas Canvas;
    std::unique_ptr<TQVShapesGroup> Set;
    // Points into Set, which owns it; it is the only group the scene fills.
    TQVShapes* Group = nullptr;

    TScene()
    {
        // Only the four bounds below reach the output: the reference writes them as the bbox,
        // longitude first, giving [2, 48, 3, 49].
        World.setTileSize(256);
        World.setZoom(10);
        World.setWidth(1024);
        World.setHeight(768);
        World.setSouthWestLatitude(48.0);
        World.setSouthWestLongitude(2.0);
        World.setNorthEastLatitude(49.0);
        World.setNorthEastLongitude(3.0);
        Canvas.setWidth(1024);
        Canvas.setHeight(768);
        Set = std::make_unique<TQVShapesGroup>(
            &Canvas, &Control, &World, TNotifyEvent {}, TNotifyEvent {}, TOnShapeMove {});
        Set->Styles()->setRules(QString());
        Group = Set->getShapes(QStringLiteral("bench"));
        // A fixed seed, so every run exports the same markers and lines.
        std::mt19937 rng { 7 };
        // Positions of six decimals (GPS precision), so that the 15 digits
        // we write and the 17 of the reference give the same numbers.
        std::uniform_int_distribution<int> micro(0, 999999);
        // Draws six random digits after "48.", for example 42 gives "48.000042", which parses to
        // 48.000042. The lng lambda does the same after "2.".
        auto lat = [&](std::mt19937& r) {
            return QStringLiteral("48.%1").arg(micro(r), 6, 10, QLatin1Char('0')).toDouble();
        };
        auto lng
            = [&](std::mt19937& r) { return QStringLiteral("2.%1").arg(micro(r), 6, 10, QLatin1Char('0')).toDouble(); };
        for (int i = 0; i < Markers; ++i) {
            // Add returns the new marker's index, and getMarker looks the marker up by it.
            TQVShapeMarker* m = Group->Markers()->getMarker(Group->Markers()->Add(lat(rng), lng(rng)));
            m->setHint(QStringLiteral("Stop %1").arg(i));
            // "line" holds 0 to 39, which the reference writes as a JSON number; "zone" holds Z0
            // to Z2 and stays a string.
            m->setProperty(QStringLiteral("line"), QStringLiteral("%1").arg(i % 40));
            m->setProperty(QStringLiteral("zone"), QStringLiteral("Z%1").arg(i % 3));
        }
        for (int i = 0; i < Lines; ++i) {
            // A flat list of latitude and longitude pairs, so 40 vertices give 80 values.
            std::vector<double> path;
            for (int v = 0; v < Vertices; ++v) {
                path.push_back(lat(rng));
                path.push_back(lng(rng));
            }
            Group->Lines()->Add(path);
        }
    }
};

// Set by main's first lambda and deleted by its second; every case dereferences it.
TScene* Scene = nullptr;

// GeoJSON puts longitude before latitude.
QJsonArray Position(double lat, double lng) { return QJsonArray { lng, lat }; }

// The same document as TQVShapesGroup::ToGeoJSon, built with QJsonObject.
QByteArray ReferenceGeoJSon()
{
    QJsonArray features;
    // Splits the properties on CRLF and takes each key from before the first colon. The value
    // comes from getProperty, and anything that parses as a double becomes a number. The object
    // arrives by value with the fixed entries and is returned with the properties added.
    auto properties = [](TQVShape* shape, QJsonObject object) {
        for (const QString& line : shape->properties().split(QStringLiteral("\r\n"))) {
            const QString key = line.section(QLatin1Char(':'), 0, 0);
            const QString value = shape->getProperty(key);
            bool number = false;
            const double v = value.toDouble(&number);
            object.insert(key, number ? QJsonValue(v) : QJsonValue(value));
        }
        return object;
    };
    // JSON arrays compare in order, so the check holds only if ToGeoJSon also writes every marker
    // before any line.
    for (TQVShapeMarker* m : *Scene->Group->Markers()) {
        QJsonObject feature { { QStringLiteral("type"), QStringLiteral("Feature") },
            { QStringLiteral("geometry"),
                QJsonObject { { QStringLiteral("type"), QStringLiteral("Point") },
                    { QStringLiteral("coordinates"), Position(m->Latitude(), m->Longitude()) } } },
            { QStringLiteral("properties"),
                properties(m, QJsonObject { { QStringLiteral("icon"), m->filename() } }) } };
        features.append(feature);
    }
    for (TQVShapeLine* l : *Scene->Group->Lines()) {
        QJsonArray coordinates;
        for (const auto& p : l->Points())
            coordinates.append(Position(p->Lat(), p->Lng()));
        // The colour goes through int32_t, so a value with the top bit set is written as a
        // negative number. For example, 0xFF000000 becomes -16777216.
        QJsonObject own { { QStringLiteral("color"), int(int32_t(l->Color())) },
            { QStringLiteral("opacity"), l->Opacity() }, { QStringLiteral("weight"), l->Weight() } };
        QJsonObject feature { { QStringLiteral("type"), QStringLiteral("Feature") },
            { QStringLiteral("geometry"),
                QJsonObject { { QStringLiteral("type"), QStringLiteral("LineString") },
                    { QStringLiteral("coordinates"), coordinates } } },
            { QStringLiteral("properties"), properties(l, own) } };
        features.append(feature);
    }
    const TQVWorldInfo& w = Scene->World;
    QJsonObject root { { QStringLiteral("type"), QStringLiteral("FeatureCollection") },
        { QStringLiteral("bbox"),
            QJsonArray {
                w.SouthWestLongitude(), w.SouthWestLatitude(), w.NorthEastLongitude(), w.NorthEastLatitude() } },
        { QStringLiteral("features"), features } };
    // Compact output: the check compares parsed documents, so whitespace plays no part in it.
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

// The same waypoints and tracks with QXmlStreamWriter.
QString ReferenceGpx()
{
    QString out;
    QXmlStreamWriter xml(&out);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("gpx"));
    xml.writeDefaultNamespace(QStringLiteral("http://www.topografix.com/GPX/1/1"));
    xml.writeAttribute(QStringLiteral("version"), QStringLiteral("1.1"));
    xml.writeAttribute(QStringLiteral("creator"), QStringLiteral("RAVEvezorOvo"));
    for (TQVShapeMarker* m : *Scene->Group->Markers()) {
        xml.writeStartElement(QStringLiteral("wpt"));
        // Fifteen significant digits keep every six-decimal position exact, for example 48.123456.
        xml.writeAttribute(QStringLiteral("lat"), QString::number(m->Latitude(), 'g', 15));
        xml.writeAttribute(QStringLiteral("lon"), QString::number(m->Longitude(), 'g', 15));
        xml.writeStartElement(QStringLiteral("desc"));
        // The hint is written as CDATA, so characters such as < or & in it are not escaped.
        xml.writeCDATA(m->Hint());
        xml.writeEndElement();
        xml.writeEndElement();
    }
    // Each line becomes one track with a single segment.
    for (TQVShapeLine* l : *Scene->Group->Lines()) {
        xml.writeStartElement(QStringLiteral("trk"));
        xml.writeStartElement(QStringLiteral("trkseg"));
        for (const auto& p : l->Points()) {
            xml.writeStartElement(QStringLiteral("trkpt"));
            xml.writeAttribute(QStringLiteral("lat"), QString::number(p->Lat(), 'g', 15));
            xml.writeAttribute(QStringLiteral("lon"), QString::number(p->Lng(), 'g', 15));
            xml.writeEndElement();
        }
        xml.writeEndElement();
        xml.writeEndElement();
    }
    xml.writeEndDocument();
    return out;
}

void BM_Export_GeoJSon(benchmark::State& state)
{
    // The UTF-8 conversion is inside the timed loop, so this case, like the reference, ends with
    // bytes.
    for (auto _ : state)
        benchmark::DoNotOptimize(Scene->Set->ToGeoJSon().toUtf8());
}
BENCHMARK(BM_Export_GeoJSon)->Unit(benchmark::kMillisecond);

void BM_QJsonDocument_GeoJSon(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(ReferenceGeoJSon());
}
BENCHMARK(BM_QJsonDocument_GeoJSon)->Unit(benchmark::kMillisecond);

void BM_Export_Gpx(benchmark::State& state)
{
    // Both GPX cases end with a QString, so neither pays for encoding.
    for (auto _ : state)
        benchmark::DoNotOptimize(Scene->Set->ToGpx());
}
BENCHMARK(BM_Export_Gpx)->Unit(benchmark::kMillisecond);

void BM_QXmlStreamWriter_Gpx(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(ReferenceGpx());
}
BENCHMARK(BM_QXmlStreamWriter_Gpx)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // The first lambda builds the scene and checks it; the second deletes it.
    return RunBenchmarks(
        argc, argv,
        [] {
            Scene = new TScene();
            // fromJson gives a null document when the text does not parse, so isNull makes
            // unparseable output fail the check even if the reference were null too.
            const QJsonDocument ours = QJsonDocument::fromJson(Scene->Set->ToGeoJSon().toUtf8());
            const QJsonDocument reference = QJsonDocument::fromJson(ReferenceGeoJSon());
            // The set also holds the default group, which is empty here.
            return !ours.isNull() && ours == reference;
        },
        [] {
            delete Scene;
            // Cleared so that nothing is left pointing at the deleted scene.
            Scene = nullptr;
        });
}
