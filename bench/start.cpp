// Start-up: from the process's start to its first frame, and to the label at
// 100 % (every tile slot of the view drawn), for the application beside the
// least Qt Widgets program that shows a window of the same size with a label.
//
// Each repetition starts the program as a child process on the offscreen
// platform and reads its error output: the application says "first frame"
// and "view complete" through its "qv.app" category at info level; the floor
// says "first frame". The application runs from a copy in a fresh folder, so
// its disk cache ("cache" beside it) is the benchmark's own:
//   BM_Start_App_WarmCache  every tile of the view in the disk cache (one
//                           untimed start filled it first),
//   BM_Start_App_ColdCache  an empty disk cache, tiles from a loopback host.
// The vector tiles are real-sized: 320 features each inside the tile.
// Manual time: the seconds to the label at 100 % (to the first frame for the
// floor); counter first_frame_ms. QV_START_APP names another build of the
// application to start instead of this build's.
#include "BenchMain.h"
#include "BenchTileHost.h"
#include "LoopbackPort.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <cmath>
#include <numbers>

namespace {

constexpr int WatchdogMs = 30000;
constexpr int Repetitions = 5;

double TileLongitude(int x, int z) { return x / std::exp2(z) * 360.0 - 180.0; }
double TileLatitude(int y, int z)
{
    const double n = std::numbers::pi - 2.0 * std::numbers::pi * y / std::exp2(z);
    return std::atan(std::sinh(n)) * 180.0 / std::numbers::pi;
}

// A GeoJSON vector tile of buildings, roads and points of interest inside
// the tile's bounds, the same for the same tile.
QByteArray VectorTile(int z, int x, int y)
{
    QRandomGenerator random(static_cast<quint32>(z * 1000003 + x * 7919 + y));
    const double w = TileLongitude(x, z);
    const double e = TileLongitude(x + 1, z);
    const double n = TileLatitude(y, z);
    const double s = TileLatitude(y + 1, z);
    auto point = [&](double fx, double fy) {
        return QByteArray("[") + QByteArray::number(w + (e - w) * fx, 'f', 7) + ','
            + QByteArray::number(n + (s - n) * fy, 'f', 7) + ']';
    };
    auto collection = [](const QByteArrayList& features) {
        return QByteArray(R"({"type":"FeatureCollection","features":[)") + features.join(',') + "]}";
    };
    QByteArrayList buildings;
    for (int i = 0; i < 220; ++i) {
        const double cx = random.generateDouble();
        const double cy = random.generateDouble();
        const double d = 0.005 + random.generateDouble() * 0.02;
        const QByteArray ring = point(cx, cy) + ',' + point(cx + d, cy) + ',' + point(cx + d, cy + d) + ','
            + point(cx, cy + d) + ',' + point(cx, cy);
        buildings << R"({"type":"Feature","geometry":{"type":"Polygon","coordinates":[[)" + ring
                + R"(]]},"properties":{"kind":"building","height":)" + QByteArray::number(random.bounded(3, 40))
                + ",\"id\":" + QByteArray::number(i) + "}}";
    }
    static const char* const RoadKinds[] = { "minor_road", "major_road", "path" };
    QByteArrayList roads;
    for (int i = 0; i < 60; ++i) {
        QByteArrayList points;
        for (int k = random.bounded(2, 9); k > 0; --k)
            points << point(random.generateDouble(), random.generateDouble());
        roads << R"({"type":"Feature","geometry":{"type":"LineString","coordinates":[)" + points.join(',')
                + R"(]},"properties":{"kind":")" + RoadKinds[random.bounded(3)] + R"(","name":"Rue )"
                + QByteArray::number(x) + '-' + QByteArray::number(i) + "\"}}";
    }
    static const char* const PoiKinds[] = { "cafe", "restaurant", "bank" };
    QByteArrayList pois;
    for (int i = 0; i < 40; ++i)
        pois << R"({"type":"Feature","geometry":{"type":"Point","coordinates":)"
                + point(random.generateDouble(), random.generateDouble()) + R"(},"properties":{"kind":")"
                + PoiKinds[random.bounded(3)] + R"(","name":"P )" + QByteArray::number(y) + ' ' + QByteArray::number(i)
                + "\"}}";
    return "{\"buildings\":" + collection(buildings) + ",\"roads\":" + collection(roads)
        + ",\"pois\":" + collection(pois) + '}';
}

// Answers ".../z/x/y.json?..." with that tile, anything else with an empty
// collection.
QByteArray AnswerTile(const QByteArray& path)
{
    static const QRegularExpression Tile(QStringLiteral(R"(/(\d+)/(\d+)/(\d+)(?:\.json)?(?:\?|$))"));
    const QRegularExpressionMatch m = Tile.match(QString::fromLatin1(path));
    if (!m.hasMatch())
        return R"({"type":"FeatureCollection","features":[]})";
    return VectorTile(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
}

struct TStartRun {
    double FirstFrameMs = -1;
    double DoneMs = -1;
};

// Starts program and reads its merged output until a line holding doneText,
// or until the watchdog; then ends the program.
TStartRun RunUntil(const QString& program, const QProcessEnvironment& env, const QByteArray& doneText)
{
    TStartRun run;
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer clock;
    clock.start();
    process.start(program, {});
    QByteArray output;
    while (clock.elapsed() < WatchdogMs && run.DoneMs < 0) {
        if (!process.waitForReadyRead(static_cast<int>(WatchdogMs - clock.elapsed())))
            break;
        output += process.readAll();
        const double now = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        if (run.FirstFrameMs < 0 && output.contains("first frame"))
            run.FirstFrameMs = now;
        if (output.contains(doneText))
            run.DoneMs = now;
    }
    process.kill();
    process.waitForFinished();
    return run;
}

void Report(benchmark::State& state, const TStartRun& run)
{
    if (run.DoneMs < 0) {
        state.SkipWithError("the program did not get there before the watchdog");
        return;
    }
    state.SetIterationTime(run.DoneMs / 1000.0);
    state.counters["first_frame_ms"] = run.FirstFrameMs;
}

void BM_Start_MinimalWindow(benchmark::State& state)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    const QString program = QStringLiteral(QV_MINIMAL_WINDOW_PATH);
    for (auto _ : state)
        Report(state, RunUntil(program, env, "first frame"));
}
BENCHMARK(BM_Start_MinimalWindow)
    ->Iterations(1)
    ->Repetitions(Repetitions)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

#ifdef QV_APP_PATH
// The application copied into a fresh folder, its hosts the loopback tile
// host (vector tiles) and a closed port (everything else).
class TAppCopy {
public:
    explicit TAppCopy(int tilePort)
    {
        FProgram = FFolder.filePath(QStringLiteral("Vostrel"));
        // QV_START_APP: another build of the application, to compare.
        const QString built = qEnvironmentVariableIsSet("QV_START_APP") ? qEnvironmentVariable("QV_START_APP")
                                                                        : QStringLiteral(QV_APP_PATH);
        QFile::copy(built, FProgram);
        FEnv = QProcessEnvironment::systemEnvironment();
        FEnv.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        FEnv.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("qv.app.info=true"));
        const QString closed = QStringLiteral("http://127.0.0.1:%1").arg(ClosedLoopbackPort());
        for (const char* name : { "QV_OSM_HOST", "QV_MAPQUEST_HOST", "QV_CLOUDMADE_HOST", "QV_OPENCYCLEMAP_HOST",
                 "QV_OPNV_HOST", "QV_ARCGIS_HOST", "QV_HERE_HOST", "QV_BING_REST_HOST" })
            FEnv.insert(QString::fromLatin1(name), closed);
        FEnv.insert(QStringLiteral("QV_VECTORMAPZEN_HOST"), QStringLiteral("http://127.0.0.1:%1").arg(tilePort));
    }
    TStartRun Start() const { return RunUntil(FProgram, FEnv, "view complete"); }
    void EmptyCache() const { QDir(FFolder.filePath(QStringLiteral("cache"))).removeRecursively(); }

private:
    QTemporaryDir FFolder;
    QString FProgram;
    QProcessEnvironment FEnv;
};

void BM_Start_App_WarmCache(benchmark::State& state)
{
    TBenchTileHost host(AnswerTile, "application/json");
    TAppCopy app(host.Port());
    if (app.Start().DoneMs < 0) {
        state.SkipWithError("the first start did not fill the disk cache");
        return;
    }
    const int downloaded = host.Requests();
    for (auto _ : state)
        Report(state, app.Start());
    state.counters["requests_warm"] = host.Requests() - downloaded;
}
BENCHMARK(BM_Start_App_WarmCache)
    ->Iterations(1)
    ->Repetitions(Repetitions)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_Start_App_ColdCache(benchmark::State& state)
{
    TBenchTileHost host(AnswerTile, "application/json");
    TAppCopy app(host.Port());
    for (auto _ : state) {
        app.EmptyCache();
        Report(state, app.Start());
    }
}
BENCHMARK(BM_Start_App_ColdCache)
    ->Iterations(1)
    ->Repetitions(Repetitions)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
#endif

} // namespace

int main(int argc, char** argv) { return RunBenchmarks(argc, argv); }
