// The main thread while a loader worker builds shapes: a shown map whose
// group's GeoJSON worker turns a text of 100,000 small polygons into shapes
// (each shape's setters queue their messages for the main thread), while a
// 10 ms QTimer ticks on the main thread; beside the same map idle for as long
// with the same timer. Then the map is closed (its window deleted) right
// after the load, with the 100,000 shapes in it.
//
// Big files: the map's LoadFromFile of a 200 MB GPX file (1,000,000
// waypoints, a quarter of them in view) and of a text file in the
// component's own format whose one record line is 100 MB (a line of about
// 4.7 million vertices), each measured like the worker's load from the call
// until the group no longer loads and no message waits. After the GPX load
// the map is painted ten times at rest (synchronous repaints): the longest
// beside the budgets of the pass.
//
// Each case runs once (manual time: the seconds measured) and reports
//   ticks_per_s   10 ms ticks the main thread served per second,
//   max_gap_ms    the longest time between two ticks (target: 50 ms at most),
//   gaps_over_50ms  how many gaps between ticks were longer than 50 ms,
//   shapes        shapes built (the load case),
//   close_ms      time to delete the window with the map (the load case),
//   paint_max_ms  the longest paint at rest after the GPX load,
//   budget_ms     the pass's budgets at rest (collecting + drawing).
#include "uqvBingRest.h"
#include "uqvMapUtil.h"
#include "uqvNativeMapControl.h"
#include "uqvNativeShape.h"
#include "uqvNativeTileServer.h"

#include "BenchMain.h"
#include "GeoJSONSamples.h"
#include "LoopbackPort.h"
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <memory>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int ShapeCount = 100000;

// A 10 ms timer of the main thread that keeps its longest gap.
class TTickWatch {
public:
    TTickWatch()
    {
        QObject::connect(&FTimer, &QTimer::timeout, [this] {
            const Clock::time_point now = Clock::now();
            FMaxGap = std::max(FMaxGap, now - FLast);
            if (now - FLast > std::chrono::milliseconds(50))
                ++FLongGaps;
            FLast = now;
            ++FTicks;
        });
        FTimer.setTimerType(Qt::PreciseTimer);
    }
    void Start()
    {
        FLast = FStart = Clock::now();
        FTimer.start(10);
    }
    void Stop()
    {
        FTimer.stop();
        const Clock::time_point now = Clock::now();
        FMaxGap = std::max(FMaxGap, now - FLast); // a starved end counts too
        FSeconds = std::chrono::duration<double>(now - FStart).count();
    }
    double Seconds() const { return FSeconds; }
    void Report(benchmark::State& state) const
    {
        state.SetIterationTime(FSeconds);
        state.counters["ticks_per_s"] = double(FTicks) / FSeconds;
        state.counters["max_gap_ms"] = std::chrono::duration<double, std::milli>(FMaxGap).count();
        state.counters["gaps_over_50ms"] = double(FLongGaps);
    }

private:
    QTimer FTimer;
    Clock::time_point FStart;
    Clock::time_point FLast;
    Clock::duration FMaxGap {};
    int64_t FTicks = 0;
    int64_t FLongGaps = 0;
    double FSeconds = 0;
};

// Runs the main thread's event loop until done() holds (tested every ms).
void RunUntil(const std::function<bool()>& done)
{
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (done())
            loop.quit();
    });
    check.start(1);
    loop.exec();
}

void RunFor(double seconds)
{
    const Clock::time_point end
        = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    RunUntil([end] { return Clock::now() >= end; });
}

// A shown 640 x 480 map of one window at zoom 14 over the squares, every tile
// host a closed loopback port.
struct TShownMap {
    QTemporaryDir Cache;
    std::unique_ptr<QWidget> Window = std::make_unique<QWidget>();
    TNativeMapControl* Map = nullptr;

    TShownMap()
    {
        const QString host = QStringLiteral("http://127.0.0.1:%1").arg(ClosedLoopbackPort());
        PointTileHostsAt(host);
        Window->resize(640, 480);
        Map = new TNativeMapControl(Window.get());
        Map->SetSize(640, 480);
        Map->setLocalCache(Cache.path());
        Map->setLowTileServer(tsNone);
        Window->show();
        RunFor(1.0);
        Map->setCenter(48.03, 2.03);
        Map->setZoom(14);
        RunFor(0.5);
    }
    ~TShownMap()
    {
        Window.reset();
        ResetTileHostSettings();
        ResetBingRestHost();
    }
};

// Seconds the load took in the last load case: the idle case runs as long.
double gLoadSeconds = 3.0;

void BM_LoadWorker_100kShapes(benchmark::State& state)
{
    const QString text = GeoJSONSquares(ShapeCount);
    for (auto _ : state) {
        TShownMap shown;
        TQVShapesGroup* set = shown.Map->ShapesGroup();
        TQVShapes* group = set->getShapes(QStringLiteral("load"));
        TTickWatch ticks;
        ticks.Start();
        group->setToGeoJSon(text);
        RunUntil([&] { return !group->isLoading() && set->PendingNotices() == 0; });
        ticks.Stop();
        gLoadSeconds = ticks.Seconds();
        ticks.Report(state);
        state.counters["shapes"] = double(group->Count());
        const Clock::time_point closing = Clock::now();
        shown.Window.reset();
        state.counters["close_ms"] = std::chrono::duration<double, std::milli>(Clock::now() - closing).count();
    }
}

// The reference: the same map with nothing to load, ticking as long.
void BM_IdleMap_SameTicks(benchmark::State& state)
{
    for (auto _ : state) {
        TShownMap shown;
        TTickWatch ticks;
        ticks.Start();
        RunFor(gLoadSeconds);
        ticks.Stop();
        ticks.Report(state);
    }
}

// The big files, written once per run of the binary.
struct TBigFiles {
    QTemporaryDir Dir;
    QString Gpx = Dir.filePath(QStringLiteral("big.gpx"));
    QString Text = Dir.filePath(QStringLiteral("bigline.txt"));

    TBigFiles()
    {
        WriteGpx();
        WriteOneLineText();
    }
    // 1,000,000 waypoints of about 200 bytes in a box of 0.12 x 0.12
    // degrees around the view (a quarter in view).
    void WriteGpx() const
    {
        QFile file(Gpx);
        if (!file.open(QIODevice::WriteOnly))
            return;
        QByteArray chunk;
        chunk += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gpx version=\"1.1\" creator=\"bench\">\n";
        uint32_t seed = 7;
        auto next = [&seed] {
            seed = seed * 1664525u + 1013904223u;
            return double(seed >> 8) / double(1u << 24);
        };
        for (int i = 0; i < 1000000; ++i) {
            const double lat = 47.97 + 0.12 * next();
            const double lng = 1.97 + 0.12 * next();
            chunk += "<wpt lat=\"" + QByteArray::number(lat, 'f', 7) + "\" lon=\"" + QByteArray::number(lng, 'f', 7)
                + "\"><ele>" + QByteArray::number(100 + i % 300)
                + "</ele><time>2020-05-01T10:00:00Z</time><name>Waypoint " + QByteArray::number(i)
                + "</name><desc>A point of the bench, number " + QByteArray::number(i)
                + "</desc><sym>Flag</sym></wpt>\n";
            if (chunk.size() > (1 << 20)) {
                file.write(chunk);
                chunk.clear();
            }
        }
        chunk += "</gpx>\n";
        file.write(chunk);
    }
    // One polyline record of 100 MB: its vertices with six decimals.
    void WriteOneLineText() const
    {
        QFile file(Text);
        if (!file.open(QIODevice::WriteOnly))
            return;
        QByteArray chunk = "[polylines]\r\ncolor=#FF0000;weight=2;latlng=";
        qint64 written = 0;
        for (int i = 0; written + chunk.size() < 100 * 1000 * 1000; ++i) {
            if (i > 0)
                chunk += ',';
            chunk += QByteArray::number(48.0 + 0.06 * (i % 1000) / 1000.0, 'f', 6) + ','
                + QByteArray::number(2.0 + 0.06 * (i / 1000 % 1000) / 1000.0, 'f', 6);
            if (chunk.size() > (1 << 20)) {
                written += chunk.size();
                file.write(chunk);
                chunk.clear();
            }
        }
        chunk += ";\r\n";
        file.write(chunk);
    }
};

TBigFiles& BigFiles()
{
    static TBigFiles files;
    return files;
}

// Whether the map's shapes are all loaded and told.
bool ShapesSettled(TNativeMapControl* map)
{
    TQVShapesGroup* set = map->ShapesGroup();
    return !set->isLoading() && !set->getShapes(QString())->HasLoaders() && set->PendingNotices() == 0;
}

// Loads path into a shown map, the ticks watched; returns the map shown.
void LoadBigFile(benchmark::State& state, const QString& path, TShownMap& shown)
{
    TTickWatch ticks;
    ticks.Start();
    const bool loaded = shown.Map->LoadFromFile(path);
    RunUntil([&] { return ShapesSettled(shown.Map); });
    ticks.Stop();
    ticks.Report(state);
    state.counters["loaded"] = loaded ? 1 : 0;
    state.counters["shapes"] = double(shown.Map->ShapesGroup()->Count());
}

// The longest of ten synchronous paints.
double LongestPaint(TNativeMapControl* map)
{
    double longest = 0;
    for (int i = 0; i < 10; ++i) {
        QElapsedTimer paint;
        paint.start();
        map->repaint();
        longest = std::max(longest, double(paint.nsecsElapsed()) / 1e6);
    }
    return longest;
}

void BM_LoadFile_Gpx200MB(benchmark::State& state)
{
    const QString path = BigFiles().Gpx;
    for (auto _ : state) {
        TShownMap shown;
        LoadBigFile(state, path, shown);
        // No tile to wait for: only the shapes' share of a paint.
        shown.Map->setTileServer(tsNone);
        state.counters["paint_max_ms"] = LongestPaint(shown.Map);
        state.counters["budget_ms"] = ShapesToDrawTime.load() + DrawShapesTime.load();
    }
}

void BM_LoadFile_TextOneLine100MB(benchmark::State& state)
{
    const QString path = BigFiles().Text;
    for (auto _ : state) {
        TShownMap shown;
        LoadBigFile(state, path, shown);
    }
}

BENCHMARK(BM_LoadFile_Gpx200MB)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadFile_TextOneLine100MB)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadWorker_100kShapes)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdleMap_SameTicks)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) { return RunBenchmarks(argc, argv); }
