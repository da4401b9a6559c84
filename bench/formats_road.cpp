// A GPX and a KML file of about 21 MB on disk loaded into a set of shape
// groups the way the application loads them (`LoadFromFile`: the file read
// and decoded, the importer run on a loader thread, its text read into the
// shapes of the default group), timed until the group holds every shape;
// beside GDAL's OGR reading every feature and geometry of the same files
// (built only when GDAL is installed, Debian libgdal-dev). Wall time: the
// road runs on two threads. Rates are per byte of the file.
#include "BenchDocuments.h"
#include "BenchMain.h"
#include "ShapeScene.h"
#include "uqvMapFile.h"
#include "uqvMapGPXParser.h"
#include "uqvMapKMLParser.h"
#include "uqvNativeShape.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <memory>

#ifdef QV_HAVE_GDAL
#include <cpl_error.h>
#include <gdal.h>
#include <ogr_api.h>
#endif

namespace {

// The loader's loop turns until the group is filled; a load that takes
// longer than this has failed.
constexpr qint64 RoadWatchdogMs = 120000;

struct TRoadScene {
    // The view's size matters little: the road draws nothing.
    TShapeScene Shapes { 1024, 768, 16 };
    TQVShapesGroup* Set = Shapes.Set.get();
    QString GpxPath;
    QString KmlPath;

    TRoadScene()
    {
        const QString stem
            = QDir::tempPath() + QStringLiteral("/bench_formats_road_%1").arg(QCoreApplication::applicationPid());
        GpxPath = stem + QStringLiteral(".gpx");
        KmlPath = stem + QStringLiteral(".kml");
        Write(GpxPath, BenchDocs::GpxBytes());
        Write(KmlPath, BenchDocs::KmlBytes());
    }
    ~TRoadScene()
    {
        QFile::remove(GpxPath);
        QFile::remove(KmlPath);
    }
    static void Write(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(bytes);
    }

    // The whole road of one file into the emptied default group; the
    // group's shape count once loading ended, -1 when it never ended.
    int32_t Load(const QString& path)
    {
        if (!Set->LoadFromFile(path))
            return -1;
        TQVShapes* group = Set->getShapes(QString());
        QElapsedTimer waited;
        waited.start();
        // The main thread sleeps between hand-overs as it does in the
        // application's event loop; a polling wait would take the loader's
        // core. The tick only wakes the wait for the watchdog.
        QTimer watchdogTick;
        watchdogTick.start(100);
        while (group->isLoading() || Set->isLoading()) {
            if (waited.elapsed() > RoadWatchdogMs)
                return -1;
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        }
        return group->Count();
    }
    void Empty() { Set->getShapes(QString())->Clear(); }
};

std::unique_ptr<TRoadScene> RoadScene;

// Records of a component text: its lines that are neither blank nor a
// section header.
int32_t RoadRecordCount(const QString& text)
{
    int32_t count = 0;
    for (const QStringView line : QStringView(text).split(QStringLiteral("\r\n"))) {
        if (!line.isEmpty() && !line.startsWith(QLatin1Char('[')))
            ++count;
    }
    return count;
}

void RoadCase(benchmark::State& state, const QString& path, const QByteArray& bytes)
{
    TRoadScene& scene = SceneIn(RoadScene);
    for (auto _ : state) {
        const int32_t shapes = scene.Load(path);
        state.PauseTiming();
        if (shapes <= 0)
            state.SkipWithError("the file did not load");
        state.counters["shapes"] = shapes;
        scene.Empty();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes.size());
}

void BM_Road_Gpx(benchmark::State& state) { RoadCase(state, SceneIn(RoadScene).GpxPath, BenchDocs::GpxBytes()); }
void BM_Road_Kml(benchmark::State& state) { RoadCase(state, SceneIn(RoadScene).KmlPath, BenchDocs::KmlBytes()); }

BENCHMARK(BM_Road_Gpx)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Road_Kml)->Unit(benchmark::kMillisecond)->UseRealTime();

#ifdef QV_HAVE_GDAL
// Every layer of the file (or only the layers named in only), every feature
// and its geometry's points read through OGR; the number of features read,
// -1 when the file did not open.
int64_t GdalReadAll(const QString& path, int64_t& points, const QStringList& only = {})
{
    const QByteArray name = QFile::encodeName(path);
    GDALDatasetH dataset = GDALOpenEx(name.constData(), GDAL_OF_VECTOR | GDAL_OF_READONLY, nullptr, nullptr, nullptr);
    if (!dataset)
        return -1;
    int64_t features = 0;
    points = 0;
    const int layers = GDALDatasetGetLayerCount(dataset);
    for (int l = 0; l < layers; ++l) {
        OGRLayerH layer = GDALDatasetGetLayer(dataset, l);
        if (!only.isEmpty() && !only.contains(QString::fromUtf8(OGR_L_GetName(layer))))
            continue;
        OGR_L_ResetReading(layer);
        while (OGRFeatureH feature = OGR_L_GetNextFeature(layer)) {
            ++features;
            if (OGRGeometryH geometry = OGR_F_GetGeometryRef(feature)) {
                const auto count = [&points](OGRGeometryH g, const auto& self) -> void {
                    const int parts = OGR_G_GetGeometryCount(g);
                    if (parts == 0) {
                        for (int i = 0, n = OGR_G_GetPointCount(g); i < n; ++i)
                            points += OGR_G_GetX(g, i) != 0 ? 1 : 0;
                    }
                    for (int i = 0; i < parts; ++i)
                        self(OGR_G_GetGeometryRef(g, i), self);
                };
                count(geometry, count);
            }
            OGR_F_Destroy(feature);
        }
    }
    GDALClose(dataset);
    return features;
}

void GdalCase(benchmark::State& state, const QString& path, const QByteArray& bytes, const QStringList& only = {})
{
    for (auto _ : state) {
        int64_t points = 0;
        const int64_t features = GdalReadAll(path, points, only);
        state.PauseTiming();
        if (features <= 0)
            state.SkipWithError("GDAL did not read the file");
        state.counters["features"] = double(features);
        state.counters["points"] = double(points);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes.size());
}

void BM_Gdal_Gpx(benchmark::State& state) { GdalCase(state, SceneIn(RoadScene).GpxPath, BenchDocs::GpxBytes()); }
// GPX gives five layers, the track points once more as features of their
// own: the waypoints and tracks alone are what the road makes shapes of.
void BM_Gdal_Gpx_ShapeLayers(benchmark::State& state)
{
    GdalCase(state, SceneIn(RoadScene).GpxPath, BenchDocs::GpxBytes(),
        { QStringLiteral("waypoints"), QStringLiteral("tracks") });
}
void BM_Gdal_Kml(benchmark::State& state) { GdalCase(state, SceneIn(RoadScene).KmlPath, BenchDocs::KmlBytes()); }

BENCHMARK(BM_Gdal_Gpx)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Gdal_Gpx_ShapeLayers)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Gdal_Kml)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

// Before timing: the road fills the group with one shape per record of the
// importer's text, for both files.
bool RoadCheck()
{
#ifdef QV_HAVE_GDAL
    GDALAllRegister();
    // The polygons' rings are left open, as many files leave them: GDAL
    // reads them and would warn once per ring.
    CPLSetErrorHandler(CPLQuietErrorHandler);
#endif
    TRoadScene& scene = SceneIn(RoadScene);
    const int32_t gpxRecords = RoadRecordCount(GPXStrToQVMap(QString::fromUtf8(BenchDocs::GpxBytes())));
    const int32_t kmlRecords = RoadRecordCount(
        TQVMapKMLParser().ConvertStr(QString::fromUtf8(BenchDocs::KmlBytes()), MapFileBaseDir(scene.KmlPath)));
    const int32_t gpxShapes = scene.Load(scene.GpxPath);
    scene.Empty();
    const int32_t kmlShapes = scene.Load(scene.KmlPath);
    scene.Empty();
    const bool ok = gpxRecords > 0 && gpxShapes == gpxRecords && kmlRecords > 0 && kmlShapes == kmlRecords;
    if (!ok)
        fprintf(
            stderr, "check failed: GPX %d/%d shapes, KML %d/%d shapes\n", gpxShapes, gpxRecords, kmlShapes, kmlRecords);
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    return RunBenchmarks(argc, argv, RoadCheck, [] { RoadScene.reset(); });
}
