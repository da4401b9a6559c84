// What a shown map costs while it runs, for the benchmarks that measure it
// over seconds of the real event loop (bench_idle, bench_moving): the event
// loop run, the process's and the main thread's voluntary context switches,
// its CPU time, a paint counter and a map whose tile window can be filled.
#pragma once

#include "BenchMain.h"
#include "LoopbackPort.h"
#include "Pictures.h"
#include "uqvBingRest.h"
#include "uqvMapUtil.h"
#include "uqvNativeMapControl.h"
#include "uqvNativeTileServer.h"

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
#include <functional>
#include <memory>
#include <sys/resource.h>

namespace idlemeasure {

inline constexpr int SettleMs = 2000;

inline int IdleSeconds()
{
    bool ok = false;
    const int seconds = qEnvironmentVariableIntValue("QV_IDLE_SECONDS", &ok);
    return ok && seconds > 0 ? seconds : 10;
}

// Runs the main thread's event loop for ms of real time: it blocks in the
// platform's wait between events, as the program does.
inline void RunEventLoop(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

// Voluntary context switches of the main thread (/proc/self/status shows the
// process's first thread).
inline long MainThreadSwitches()
{
    QFile file(QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.startsWith("voluntary_ctxt_switches:"))
            return line.mid(24).trimmed().toLong();
    }
    return 0;
}

struct TUsage {
    long Switches = 0;
    long MainSwitches = 0;
    double CpuSeconds = 0;
    std::chrono::steady_clock::time_point At;

    static TUsage Now()
    {
        rusage r {};
        getrusage(RUSAGE_SELF, &r);
        TUsage u;
        u.Switches = r.ru_nvcsw;
        u.MainSwitches = MainThreadSwitches();
        u.CpuSeconds
            = double(r.ru_utime.tv_sec + r.ru_stime.tv_sec) + 1e-6 * double(r.ru_utime.tv_usec + r.ru_stime.tv_usec);
        u.At = std::chrono::steady_clock::now();
        return u;
    }
};

// Measures one run of the event loop and reports it as the case's only
// iteration.
inline void MeasureIdle(benchmark::State& state)
{
    const int ms = IdleSeconds() * 1000;
    for (auto _ : state) {
        const TUsage before = TUsage::Now();
        RunEventLoop(ms);
        const TUsage after = TUsage::Now();
        const double seconds = std::chrono::duration<double>(after.At - before.At).count();
        state.SetIterationTime(seconds);
        state.counters["wakeups_per_s"] = double(after.Switches - before.Switches) / seconds;
        state.counters["main_wakeups_per_s"] = double(after.MainSwitches - before.MainSwitches) / seconds;
        state.counters["cpu_percent"] = 100.0 * (after.CpuSeconds - before.CpuSeconds) / seconds;
    }
}

// Counts the paint events a widget receives.
class TPaintCounter : public QObject {
public:
    int64_t Paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++Paints;
        return QObject::eventFilter(watched, event);
    }
};

// Gives the bench the map's tile window and main server.
class TIdleMap : public TNativeMapControl {
public:
    using TNativeMapControl::TNativeMapControl;
    // Puts a picture of every slot of the tile window into the memory cache,
    // so painting asks for no tile.
    void FillTileWindow()
    {
        const QByteArray png = EncodedPicture(QColor(200, 220, 200), "PNG", 256, 256);
        for (const TPoint& slot : FView.Spiral) {
            const int32_t tx = -FView.X / 256 + slot.X;
            const int32_t ty = -FView.Y / 256 + slot.Y;
            AddStreamTile(png, tx, ty, Zoom());
        }
        RequestRepaint();
    }
    // Rounds of the two timers so far.
    uint64_t TimerRounds() const
    {
        return (FThreadedTimer ? FThreadedTimer->Rounds() : 0)
            + (FThreadedPumpRotation ? FThreadedPumpRotation->Rounds() : 0);
    }
};

// The reference: a shown window with a label, nothing else.
inline void MeasureMinimalWindow(benchmark::State& state)
{
    auto window = std::make_unique<QWidget>();
    window->resize(640, 480);
    auto* label = new QLabel(QStringLiteral("100 %"), window.get());
    label->move(8, 8);
    window->show();
    RunEventLoop(SettleMs);
    MeasureIdle(state);
}

// A shown 640 x 480 map of one window, OpenStreetMap at its zoom, every tile
// host (and the Bing REST host) a loopback port that refuses connections, an
// empty disk cache. ready runs once the map has settled half the time (it
// may fill the tile window, start an animation); then the map settles again
// and is measured: its paints and timer rounds a second beside MeasureIdle's.
inline void MeasureShownMap(benchmark::State& state, int32_t zoom, const std::function<void(TIdleMap&)>& ready)
{
    const QString host = QStringLiteral("http://127.0.0.1:%1").arg(ClosedLoopbackPort());
    PointTileHostsAt(host);
    QTemporaryDir cache;
    {
        auto window = std::make_unique<QWidget>();
        window->resize(640, 480);
        auto* map = new TIdleMap(window.get());
        map->SetSize(640, 480);
        map->setLocalCache(cache.path());
        map->setLowTileServer(tsNone);
        if (zoom > 0)
            map->setZoom(zoom);
        TPaintCounter paints;
        map->installEventFilter(&paints);
        window->show();
        RunEventLoop(SettleMs / 2);
        ready(*map);
        RunEventLoop(SettleMs / 2);
        const int64_t settled = paints.Paints;
        const uint64_t rounds = map->TimerRounds();
        MeasureIdle(state);
        state.counters["paints_per_s"] = double(paints.Paints - settled) / IdleSeconds();
        state.counters["ticks_per_s"] = double(map->TimerRounds() - rounds) / IdleSeconds();
        map->removeEventFilter(&paints);
    } // the map and its threads end before the next case
    ResetTileHostSettings();
    ResetBingRestHost();
}

} // namespace idlemeasure
