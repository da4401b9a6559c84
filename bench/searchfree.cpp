// How long freeing the places search and the photo search takes while their
// worker reads a large answer, against freeing an idle client (the worker
// woken and joined, nothing to stop).
//
// A case starts a search at a loopback host that answers at once with a
// large body, waits until the host has sent it and then DelayMs more (the
// worker is reading by then), and times the client's destructor alone:
// it raises the stop, the worker ends its reading and is joined. The bodies:
//   - places: 400,000 nodes with a tag each (an Overpass answer for a whole
//     region, 25 MB);
//   - photos: 400,000 photo objects (22 MB); and one object whose single
//     array holds 7.5 million numbers (15 MiB: the reader meets no object or
//     array to end at).
// The answer limit of the service clients is raised to 64 MiB for these
// bodies.
// Freeing time is wall time (manual timing), so the figure includes the
// wait for the worker to notice the stop.
#include "qvThreads.h"
#include "uqvMapUtil_http.h"
#include "uqvNativePanoramio.h"
#include "uqvNativePlace.h"
#include "uqvServiceRequest.h"

#include "BenchMain.h"
#include "BenchTileHost.h"
#include <QCoreApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>
#include <chrono>
#include <memory>
#include <thread>

namespace {

constexpr int SearchFreeNodes = 400000;

QByteArray SearchFreePlacesBody()
{
    QByteArray body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<osm version=\"0.6\">\n";
    body.reserve(SearchFreeNodes * 42);
    for (int i = 0; i < SearchFreeNodes; ++i)
        body += "<node id=\"" + QByteArray::number(i) + "\" lat=\"48.1\" lon=\"2.3\"><tag k=\"a\" v=\"b\"/></node>\n";
    return body + "</osm>\n";
}

QByteArray SearchFreePhotosBody()
{
    QByteArray body = "{\"has_more\":false,\"photos\":[";
    body.reserve(SearchFreeNodes * 40);
    for (int i = 0; i < SearchFreeNodes; ++i)
        body += "{\"photo_id\":" + QByteArray::number(i) + ",\"latitude\":1.5,\"longitude\":2.5},";
    body.chop(1);
    return body + "]}";
}

QByteArray SearchFreeNumbersBody()
{
    QByteArray body = "{\"photos\":[{\"n\":[";
    const QByteArray number = "1,";
    body.reserve(16 * 1024 * 1024);
    while (body.size() < 15 * 1024 * 1024)
        body += number;
    body.chop(1);
    return body + "]}]}";
}

void SearchFreePump(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Starts the search of a fresh client at host, waits until the host has sent
// its answer and delayMs more, then times the client's destructor.
template <class TClient, class TStart> double SearchFreeOnce(TBenchTileHost& host, int delayMs, TStart start)
{
    auto client = std::make_unique<TClient>();
    const int before = host.Requests();
    start(*client);
    QElapsedTimer waited;
    waited.start();
    while (host.Requests() == before && waited.elapsed() < 10000)
        SearchFreePump(1);
    SearchFreePump(delayMs);
    const auto t0 = std::chrono::steady_clock::now();
    client.reset();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void SearchFreeRun(benchmark::State& state, const QByteArray& body, bool places)
{
    TBenchTileHost host(body, "text/plain");
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(host.Port());
    setServiceHost(TServiceHost::Xapi, base);
    setServiceHost(TServiceHost::Photos, base);
    ServiceMaxBodyBytes = 64ll * 1024 * 1024;
    const int delayMs = int(state.range(0));
    for (auto _ : state) {
        double seconds = 0;
        if (places)
            seconds = SearchFreeOnce<TQVPlaces>(host, delayMs, [](TQVPlaces& p) {
                p.Radius = 0;
                p.Search(QStringLiteral("node[amenity=*]"));
            });
        else
            seconds = SearchFreeOnce<TQVNativePanoramio>(host, delayMs, [](TQVNativePanoramio& p) { p.Search(); });
        state.SetIterationTime(seconds);
        // The delivery of a search that was not stopped in time, if any.
        SearchFreePump(5);
    }
    ResetServiceHosts();
    ServiceMaxBodyBytes = 16ll * 1024 * 1024;
}

void BM_FreePlaces_Reading(benchmark::State& state) { SearchFreeRun(state, SearchFreePlacesBody(), true); }
BENCHMARK(BM_FreePlaces_Reading)->Arg(1000)->Arg(3000)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_FreePhotos_Reading(benchmark::State& state) { SearchFreeRun(state, SearchFreePhotosBody(), false); }
BENCHMARK(BM_FreePhotos_Reading)->Arg(300)->Arg(600)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_FreePhotos_ReadingNumbers(benchmark::State& state) { SearchFreeRun(state, SearchFreeNumbersBody(), false); }
BENCHMARK(BM_FreePhotos_ReadingNumbers)
    ->Arg(300)
    ->Arg(600)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The reference: a client that never searched.
template <class TClient> void SearchFreeIdle(benchmark::State& state)
{
    for (auto _ : state) {
        auto client = std::make_unique<TClient>();
        SearchFreePump(5);
        const auto t0 = std::chrono::steady_clock::now();
        client.reset();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
}
void BM_FreePlaces_Idle(benchmark::State& state) { SearchFreeIdle<TQVPlaces>(state); }
BENCHMARK(BM_FreePlaces_Idle)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);
void BM_FreePhotos_Idle(benchmark::State& state) { SearchFreeIdle<TQVNativePanoramio>(state); }
BENCHMARK(BM_FreePhotos_Idle)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) { return RunBenchmarks(argc, argv); }
