// What an idle map costs: a shown map of one window with nothing to do
// (no tile host reachable, no shapes, no animation), measured over some
// seconds of the real event loop, beside the least Qt Widgets program part:
// a shown window with a label and no timer, which sleeps (0 wake-ups/s).
// A bare process part running two QTimers of 16 ms and 50 ms shows what the
// map's two ticks would cost if they never slept.
//
// Each case runs once (manual time: the seconds measured) and reports
//   wakeups_per_s       voluntary context switches of the whole process
//                       (getrusage: every thread's sleeps) per second,
//   main_wakeups_per_s  those of the main thread alone (/proc/self/status),
//   cpu_percent         user + system CPU time of the process per second,
//   ticks_per_s         rounds of the map's two timers per second.
// The length is QV_IDLE_SECONDS (default 10) per case, after a settling time
// of 2 s in which the map's first paint and its refused tile requests end.
#include "uqvBingRest.h"
#include "uqvMapUtil.h"
#include "uqvNativeMapControl.h"
#include "uqvNativeTileServer.h"

#include "BenchMain.h"
#include "IdleMeasure.h"
#include "LoopbackPort.h"
#include <QBuffer>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <benchmark/benchmark.h>
#include <chrono>
#include <memory>
#include <sys/resource.h>

namespace {

using namespace idlemeasure;

// The reference: a shown window with a label, nothing else.
void BM_MinimalWindow(benchmark::State& state) { MeasureMinimalWindow(state); }
// Registered first: the map's process-wide threads must not run beside it.
BENCHMARK(BM_MinimalWindow)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// What two ticks that never sleep cost: a bare process part with the two
// timers of a map.
void BM_BareTimers16And50(benchmark::State& state)
{
    int64_t ticks = 0;
    QTimer fast;
    QTimer slow;
    QObject::connect(&fast, &QTimer::timeout, [&ticks] { ++ticks; });
    QObject::connect(&slow, &QTimer::timeout, [&ticks] { ++ticks; });
    fast.start(16);
    slow.start(50);
    RunEventLoop(SettleMs);
    MeasureIdle(state);
    state.counters["ticks"] = double(ticks);
}
BENCHMARK(BM_BareTimers16And50)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// A shown 640 x 480 map of one window, OpenStreetMap at zoom 14, every tile
// host (and the Bing REST host) a loopback port that refuses connections, an
// empty disk cache. With tilesLoaded every tile of the view is in memory, as
// after the view loaded: the map has nothing to do. Without, every tile of
// the view stays missing.
void IdleMap(benchmark::State& state, bool tilesLoaded)
{
    MeasureShownMap(state, 0, [tilesLoaded](TIdleMap& map) {
        if (tilesLoaded)
            map.FillTileWindow();
    });
}

void BM_IdleMap_TilesLoaded(benchmark::State& state) { IdleMap(state, true); }
void BM_IdleMap_HostUnreachable(benchmark::State& state) { IdleMap(state, false); }
BENCHMARK(BM_IdleMap_TilesLoaded)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_IdleMap_HostUnreachable)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv) { return RunBenchmarks(argc, argv); }
