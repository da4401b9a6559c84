// How long freeing or aborting the service clients takes while their
// requests are stuck on a host that never answers, or while a worker reads a
// huge answer; and what a synchronous route on a huge answer costs. The
// reference of the stop cases is the floor: one bare HTTP transfer on the
// same silent host, ended by its stop flag. The reference of the huge route
// is the bare download of the same answer.
#include "BenchMain.h"
#include "LoopbackPort.h"
#include "MapQuestRequests.h"
#include "qvHttp.h"
#include "uqvBingRest.h"
#include "uqvgeoLocalise.h"

#include <QByteArray>
#include <arpa/inet.h>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// A host on 127.0.0.1 that serves each connection on a thread of its own:
// paths holding "directions" get Body at once when it is set; every other
// request (and every request when Body is empty) is held without an answer
// until the host goes.
class TProbeHost {
public:
    explicit TProbeHost(QByteArray body = QByteArray())
        : FBody(std::move(body))
    {
        FSocket = ListenOnLoopback(FPort);
        FAccept = std::thread([this] { Accept(); });
    }
    ~TProbeHost()
    {
        {
            std::scoped_lock guard(FLock);
            FStop = true;
        }
        FWake.notify_all();
        ::shutdown(FSocket, SHUT_RDWR);
        ::close(FSocket);
        FAccept.join();
        for (std::thread& thread : FServing)
            thread.join();
    }
    TProbeHost(const TProbeHost&) = delete;
    TProbeHost& operator=(const TProbeHost&) = delete;

    QString Url() const { return QStringLiteral("http://127.0.0.1:%1").arg(FPort); }
    int Requests() const { return FRequests.load(); }
    // Answers sent whole.
    int Sent() const { return FSent.load(); }
    // Waits until count requests arrived (at most 10 s).
    bool WaitRequests(int count) const
    {
        for (int i = 0; i < 10000 && Requests() < count; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return Requests() >= count;
    }

private:
    void Accept()
    {
        for (;;) {
            const int client = ::accept(FSocket, nullptr, nullptr);
            if (client < 0)
                return;
            std::scoped_lock guard(FLock);
            FServing.emplace_back([this, client] { Serve(client); });
        }
    }
    void Serve(int client)
    {
        char request[4096];
        const ssize_t got = ::recv(client, request, sizeof request - 1, 0);
        if (got > 0) {
            ++FRequests;
            request[got] = 0;
            if (!FBody.isEmpty() && std::strstr(request, "directions") != nullptr) {
                const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: "
                    + QByteArray::number(FBody.size()) + "\r\nConnection: close\r\n\r\n";
                const QByteArray all = head + FBody;
                for (qsizetype sent = 0; sent < all.size();) {
                    const ssize_t n = ::send(client, all.constData() + sent, size_t(all.size() - sent), MSG_NOSIGNAL);
                    if (n <= 0)
                        break;
                    sent += n;
                }
                ++FSent;
            } else {
                std::unique_lock guard(FLock);
                FWake.wait(guard, [this] { return FStop; });
            }
        }
        ::close(client);
    }

    QByteArray FBody;
    int FSocket = -1;
    int FPort = 0;
    std::mutex FLock;
    std::condition_variable FWake;
    bool FStop = false; // under FLock
    std::atomic<int> FRequests { 0 };
    std::atomic<int> FSent { 0 };
    std::thread FAccept;
    std::vector<std::thread> FServing; // under FLock
};

void PointHostsAt(const TProbeHost& host)
{
    for (int i = 0; i < ServiceHostCount; ++i)
        setServiceHost(TServiceHost(i), host.Url());
    setBingRestHost(host.Url());
}

// A route answer of 8 M one-digit numbers, just under the 16 MiB body limit.
// inShape: the numbers are the route's shape points; otherwise they fill a
// member the reader passes over, so only its stop check ends the reading.
QByteArray HugeRoute(bool inShape)
{
    QByteArray numbers;
    numbers.reserve(16'000'000);
    for (int i = 0; i < 8'000'000; ++i)
        numbers += i ? ",1" : "1";
    if (inShape)
        return R"({"route":{"distance":1,"time":1,"shape":{"maneuverIndexes":[0],"shapePoints":[)" + numbers
            + R"(]},"legs":[]}})";
    return R"({"route":{"distance":1,"time":1,"filler":[)" + numbers
        + R"(],"shape":{"maneuverIndexes":[0],"shapePoints":[1,2,3,4]},"legs":[]}})";
}

double SecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void StartEveryType(TOpenMapQuestServices& mq) { StartEveryMapQuestType(mq); }
constexpr int EveryTypeRequests = EveryMapQuestTypeRequests;

// Reference: one bare transfer on a silent host, ended by its stop flag.
void BM_HttpStop_SilentHost(benchmark::State& state)
{
    for (auto _ : state) {
        TProbeHost host;
        std::atomic<bool> stop { false };
        THttpOptions options;
        options.Abort = &stop;
        std::thread worker([&] { HttpGet(host.Url() + QStringLiteral("/silent"), options); });
        host.WaitRequests(1);
        const auto start = std::chrono::steady_clock::now();
        stop = true;
        worker.join();
        state.SetIterationTime(SecondsSince(start));
    }
}

// Times stop on an owner made by make whose requests, started by start,
// are all stuck on a silent host; with a body, the directions request gets
// it and stop comes 100 ms after it was sent, while it is being read.
template <class T>
void TimeStuckStop(benchmark::State& state, int requests, const std::function<std::unique_ptr<T>()>& make,
    const std::function<void(T&)>& start, const std::function<void(std::unique_ptr<T>&)>& stop,
    const QByteArray& body = QByteArray())
{
    for (auto _ : state) {
        TProbeHost host(body);
        PointHostsAt(host);
        std::unique_ptr<T> owner = make();
        start(*owner);
        host.WaitRequests(requests);
        for (int i = 0; i < 10000 && !body.isEmpty() && host.Sent() == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (!body.isEmpty())
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const auto begin = std::chrono::steady_clock::now();
        stop(owner);
        state.SetIterationTime(SecondsSince(begin));
    }
}

std::unique_ptr<TOpenMapQuestServices> NewMapQuest() { return std::make_unique<TOpenMapQuestServices>(); }

void BM_MapQuestAbort_EveryTypeStuck(benchmark::State& state)
{
    TimeStuckStop<TOpenMapQuestServices>(
        state, EveryTypeRequests, NewMapQuest, StartEveryType, [](auto& mq) { mq->Abort(); });
}

void BM_MapQuestFree_EveryTypeStuck(benchmark::State& state)
{
    TimeStuckStop<TOpenMapQuestServices>(
        state, EveryTypeRequests, NewMapQuest, StartEveryType, [](auto& mq) { mq.reset(); });
}

// range(0) 1: the directions request reads the 16 MB answer meanwhile.
void BM_GeoFree_EveryClientStuck(benchmark::State& state)
{
    TimeStuckStop<TQVGeoLocalise>(
        state, EveryTypeRequests + 2, [] { return std::make_unique<TQVGeoLocalise>(nullptr); },
        [](TQVGeoLocalise& geo) {
            StartEveryType(*geo.MapQuestServices());
            geo.TrafficArea(1, 2, 3, 4);
            geo.PlaceSearch(1, 2, QStringLiteral("node[amenity=cafe]"));
        },
        [](auto& geo) { geo.reset(); }, state.range(0) ? HugeRoute(false) : QByteArray());
}

// Freed while its worker reads a 16 MB route answer: the answer has been
// sent whole, and the worker is given range(1) ms to be into its reading
// (decoding the text first, then reading the numbers).
void BM_MapQuestFree_HugeRouteBeingRead(benchmark::State& state)
{
    const QByteArray body = HugeRoute(state.range(0) != 0);
    const auto settle = std::chrono::milliseconds(state.range(1));
    for (auto _ : state) {
        TProbeHost host(body);
        PointHostsAt(host);
        auto mq = std::make_unique<TOpenMapQuestServices>();
        mq->AsyncDirections(QStringLiteral("from=1,2&to=3,4&outFormat=json"));
        for (int i = 0; i < 10000 && host.Sent() == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::this_thread::sleep_for(settle);
        const auto start = std::chrono::steady_clock::now();
        mq.reset();
        state.SetIterationTime(SecondsSince(start));
    }
}

// A synchronous route on a 16 MB answer; the counter is the peak resident
// memory it added.
void BM_SyncRoute_HugeAnswer(benchmark::State& state)
{
    const QByteArray body = HugeRoute(state.range(0) != 0);
    TProbeHost host(body);
    PointHostsAt(host);
    TOpenMapQuestServices mq;
    int64_t peak = 0;
    for (auto _ : state) {
        const int64_t before = ResidentBytes();
        ResetPeakResident();
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(mq.Directions(QStringLiteral("from=1,2&to=3,4&outFormat=json")));
        state.SetIterationTime(SecondsSince(start));
        peak = std::max(peak, PeakResidentBytes() - before);
    }
    state.counters["peak_MB"] = double(peak) / (1024 * 1024);
}

// Reference: the bare download of the same answer.
void BM_HttpGet_HugeAnswer(benchmark::State& state)
{
    const QByteArray body = HugeRoute(true);
    TProbeHost host(body);
    int64_t peak = 0;
    for (auto _ : state) {
        const int64_t before = ResidentBytes();
        ResetPeakResident();
        const auto start = std::chrono::steady_clock::now();
        THttpOptions options;
        options.MaxBodyBytes = ServiceMaxBodyBytes.load();
        benchmark::DoNotOptimize(HttpGet(host.Url() + QStringLiteral("/directions"), options).Body.size());
        state.SetIterationTime(SecondsSince(start));
        peak = std::max(peak, PeakResidentBytes() - before);
    }
    state.counters["peak_MB"] = double(peak) / (1024 * 1024);
}

BENCHMARK(BM_HttpStop_SilentHost)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_MapQuestAbort_EveryTypeStuck)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_MapQuestFree_EveryTypeStuck)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_GeoFree_EveryClientStuck)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_MapQuestFree_HugeRouteBeingRead)
    ->Args({ 1, 100 })
    ->Args({ 0, 100 })
    ->Args({ 0, 800 })
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_SyncRoute_HugeAnswer)->Arg(1)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_HttpGet_HugeAnswer)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv) { return RunBenchmarks(argc, argv); }
