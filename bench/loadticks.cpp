// The main thread while a loader worker builds shapes: a shown map whose
// group's GeoJSON worker turns a text of 100,000 small polygons into shapes
// (each shape's setters queue their messages for the main thread), while a
// 10 ms QTimer ticks on the main thread; beside the same map idle for as long
// with the same timer. Then the map is closed (its window deleted) right
// after the load, with the 100,000 shapes in it.
//
// Each case runs once (manual time: the seconds measured) and reports
//   ticks_per_s   10 ms ticks the main thread served per second,
//   max_gap_ms    the longest time between two ticks (target: 50 ms at most),
//   gaps_over_50ms  how many gaps between ticks were longer than 50 ms,
//   shapes        shapes built (the load case),
//   close_ms      time to delete the window with the map (the load case).
#include "uqvBingRest.h"
#include "uqvMapUtil.h"
#include "uqvNativeMapControl.h"
#include "uqvNativeShape.h"
#include "uqvNativeTileServer.h"

#include "BenchMain.h"
#include "GeoJSONSamples.h"
#include "LoopbackPort.h"
#include <QEventLoop>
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
        for (int h = 0; h < TileHostCount; ++h)
            setTileHostSetting(static_cast<TTileHost>(h), host);
        setBingRestHost(host);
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

BENCHMARK(BM_LoadWorker_100kShapes)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdleMap_SameTicks)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) { return RunBenchmarks(argc, argv); }
