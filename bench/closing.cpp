// Closing a shown map: the time to delete its window while cars drive on it
// (markers with a picture and a move animation, as the application's click
// makes them), beside the same map closed with none.
//
// The map is 640 x 480 at zoom 14, every tile and service host a closed
// loopback port; the cars drive for a second before the close, so the 50 ms
// tick steps them and repaints all along. Each case runs once a repetition
// (manual time: the close measured) and reports
//   close_ms   time to delete the window with the map,
//   markers    cars on the map.
#include "uqvBingRest.h"
#include "uqvMapUtil.h"
#include "uqvNativeMapControl.h"
#include "uqvNativeShape.h"
#include "uqvNativeTileServer.h"
#include "uqvServiceRequest.h"

#include "BenchMain.h"
#include "LoopbackPort.h"
#include "Pictures.h"
#include <QBuffer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <benchmark/benchmark.h>
#include <chrono>
#include <memory>

namespace {

using Clock = std::chrono::steady_clock;

void RunEventsFor(double seconds)
{
    QEventLoop loop;
    QTimer::singleShot(int(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
}

QString CarPicture()
{
    const QByteArray png = EncodedPicture(QColor(200, 20, 30), "PNG", 48, 48);
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64());
}

// Cars as the application makes them: a draggable, clusterable marker with
// a picture that drives at 50 km/h, heading where it goes.
void AddCars(TNativeMapControl* map, int count)
{
    const QString picture = CarPicture();
    for (int i = 0; i < count; ++i) {
        const TLatLng at = map->FromXYToLatLng(40 + (i * 53) % 560, 40 + (i * 37) % 400);
        auto* car = dynamic_cast<TQVShapeMarker*>(map->AddMarker(at.Lat, at.Lng));
        if (!car)
            continue;
        car->setfilename(picture);
        car->setDraggable(true);
        auto drive = std::make_unique<TQVAnimationMoveToDirection>(50, 90 + (i * 47) % 270);
        drive->setHeading(true);
        TQVAnimationMoveToDirection* started = drive.get();
        car->setAnimation(std::move(drive));
        started->Start();
        car->setClusterable(true);
    }
}

// A loopback port that takes connections and never answers: a host of a
// network that drops what it is sent. Closed when it goes.
class TSilentHost {
public:
    TSilentHost()
    {
        FFd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr {};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof(addr);
        if (FFd >= 0 && bind(FFd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0 && listen(FFd, 64) == 0
            && getsockname(FFd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
            FPort = ntohs(addr.sin_port);
    }
    ~TSilentHost()
    {
        if (FFd >= 0)
            close(FFd);
    }
    TSilentHost(const TSilentHost&) = delete;
    TSilentHost& operator=(const TSilentHost&) = delete;
    uint16_t Port() const { return FPort; }

private:
    int FFd = -1;
    uint16_t FPort = 9;
};

double CloseMs(int cars, bool silent)
{
    TSilentHost silentHost;
    const QString host = QStringLiteral("http://127.0.0.1:%1").arg(silent ? silentHost.Port() : ClosedLoopbackPort());
    PointTileHostsAt(host);
    for (int h = 0; h < ServiceHostCount; ++h)
        setServiceHost(static_cast<TServiceHost>(h), host);
    QTemporaryDir cache;
    auto window = std::make_unique<QWidget>();
    window->resize(640, 480);
    auto* map = new TNativeMapControl(window.get());
    map->SetSize(640, 480);
    map->setLocalCache(cache.path());
    window->show();
    RunEventsFor(0.5);
    map->setCenter(48.03, 2.03);
    map->setZoom(14);
    AddCars(map, cars);
    RunEventsFor(1.0);
    const Clock::time_point closing = Clock::now();
    window.reset();
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - closing).count();
    ResetTileHostSettings();
    ResetServiceHosts();
    ResetBingRestHost();
    return ms;
}

void Report(benchmark::State& state, int cars)
{
    const bool silent = state.range(1) != 0;
    for (auto _ : state) {
        const double ms = CloseMs(cars, silent);
        state.SetIterationTime(ms / 1000);
        state.counters["close_ms"] = ms;
        state.counters["markers"] = cars;
    }
}

void BM_Close_MovingCars(benchmark::State& state) { Report(state, int(state.range(0))); }

// The reference: the same map closed with no car.
void BM_Close_NoCars(benchmark::State& state) { Report(state, 0); }

} // namespace

// Arguments: cars, and whether the hosts take connections and never answer
// (else they refuse them).
BENCHMARK(BM_Close_MovingCars)
    ->Args({ 5, 0 })
    ->Args({ 50, 0 })
    ->Args({ 5, 1 })
    ->Args({ 50, 1 })
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Close_NoCars)
    ->Args({ 0, 0 })
    ->Args({ 0, 1 })
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) { return RunBenchmarks(argc, argv); }
