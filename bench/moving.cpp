// What one moving marker costs a map: a shown map of one window whose tiles
// are all in memory, with one marker driving at 50 km/h (the application's
// car), in view and 3 km out of view, measured over some seconds of the real
// event loop as bench_idle measures an idle map, beside the same reference (a
// shown window with a label and no timer). Counters as in bench_idle:
// wakeups_per_s, main_wakeups_per_s, cpu_percent, paints_per_s, ticks_per_s.
// The length is QV_IDLE_SECONDS (default 10) per case, after 2 s of settling.
#include "uqvBingRest.h"
#include "uqvMapUtil.h"
#include "uqvNativeMapControl.h"
#include "uqvNativeShape.h"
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

// The map of bench_idle with its tiles loaded and one marker driving east at
// 50 km/h from offsetMetres east of the centre (0: the middle of the view).
void MovingMarker(benchmark::State& state, double offsetMetres)
{
    MeasureShownMap(state, 18, [offsetMetres](TIdleMap& map) {
        map.FillTileWindow();
        double lat = 0, lng = 0;
        GeoDestination(map.Latitude(), map.Longitude(), 90, offsetMetres, lat, lng);
        TQVShapeMarker* car = map.Shapes()->Markers()->getMarker(map.Shapes()->Markers()->Add(lat, lng));
        auto drive = std::make_unique<TQVAnimationMoveToDirection>(50, 90);
        TQVAnimationMoveToDirection* started = drive.get();
        car->setAnimation(std::move(drive));
        started->Start();
    });
}

void BM_MovingMarker_InView(benchmark::State& state) { MovingMarker(state, 0); }
void BM_MovingMarker_OutOfView(benchmark::State& state) { MovingMarker(state, 3000); }
BENCHMARK(BM_MovingMarker_InView)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_MovingMarker_OutOfView)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv) { return RunBenchmarks(argc, argv); }
