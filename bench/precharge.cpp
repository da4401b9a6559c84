// Precharging a box of tiles: every uncached tile of a z10 box of 100,000
// tiles queued on the precharging thread, against a bare hash insert of the
// same tile keys.
#include "uqvNativeTileServer.h"

#include "BenchMain.h"

#include <QHash>
#include <benchmark/benchmark.h>
#include <cmath>
#include <numbers>

namespace {

constexpr int32_t BoxZoom = 10;
// 400 columns x 250 rows.
constexpr int32_t BoxWest = 300;
constexpr int32_t BoxColumns = 400;
constexpr int32_t BoxNorth = 200;
constexpr int32_t BoxRows = 250;
constexpr int32_t BoxTiles = BoxColumns * BoxRows;

// Position of the centre of tile (x, y) at zoom z.
double CentreLongitude(int32_t z, int32_t x) { return (x + 0.5) / double(1 << z) * 360.0 - 180.0; }
double CentreLatitude(int32_t z, int32_t y)
{
    const double n = std::numbers::pi * (1.0 - 2.0 * (y + 0.5) / double(1 << z));
    return std::atan(std::sinh(n)) * 180.0 / std::numbers::pi;
}

struct TBox {
    double NorthEastLatitude = CentreLatitude(BoxZoom, BoxNorth);
    double NorthEastLongitude = CentreLongitude(BoxZoom, BoxWest + BoxColumns - 1);
    double SouthWestLatitude = CentreLatitude(BoxZoom, BoxNorth + BoxRows - 1);
    double SouthWestLongitude = CentreLongitude(BoxZoom, BoxWest);
};

// A server whose threads hold still (paused), with one tile of the box in
// memory and its host on a loopback port nobody serves.
std::unique_ptr<TNativeMapServer> MakeServer(TObject& parent)
{
    setTileHostSetting(TTileHost::OSM, QStringLiteral("http://127.0.0.1:9"));
    auto server = std::make_unique<TNativeMapServer>(nullptr, &parent, 20, 0);
    server->setPause(true);
    return server;
}

void BM_PrechargeBox(benchmark::State& state)
{
    TObject parent;
    auto server = MakeServer(parent);
    const TBox box;
    for (auto _ : state) {
        server->ChargingTileFromBounds(
            BoxZoom, box.NorthEastLatitude, box.NorthEastLongitude, box.SouthWestLatitude, box.SouthWestLongitude);
        state.PauseTiming();
        if (server->LoadingTiles() != BoxTiles)
            state.SkipWithError("the box did not queue all its tiles");
        server->ClearThread();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * BoxTiles);
    server.reset();
    ResetTileHostSettings();
}
BENCHMARK(BM_PrechargeBox)->Unit(benchmark::kMillisecond);

// Reference: the same keys inserted into a bare hash.
void BM_BareQHashInsert(benchmark::State& state)
{
    for (auto _ : state) {
        QHash<TTileJobId, int32_t> hash;
        int32_t n = 0;
        for (int32_t x = BoxWest; x < BoxWest + BoxColumns; ++x)
            for (int32_t y = BoxNorth; y < BoxNorth + BoxRows; ++y)
                hash.insert(TTileJobId { tsOSM, BoxZoom, x, y }, n++);
        benchmark::DoNotOptimize(hash.size());
        state.PauseTiming();
        hash = {};
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * BoxTiles);
}
BENCHMARK(BM_BareQHashInsert)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) { return RunBenchmarks(argc, argv); }
