// What vertex-heavy vector tiles cost while the view pans: a shown 640 x 480
// map of the vector-tile service at zoom 16, its host on 127.0.0.1, pans a
// tile east every step (40 steps, each until the frame is complete or 2 s).
// Each tile of the heavy cases is one polygon of many vertices (under the
// 8 MiB body limit); the reference is the same pan over ordinary tiles (a
// building and a stream).
//
// Each case runs once and reports
//   peak_rss_mb      growth of the process's peak resident set over the case
//                    (the peak is reset before it starts),
//   end_rss_mb       growth of the resident set at the end,
//   budget_vertices  VectorTileLimits().KeptVertices,
//   groups           vector-tile groups at the end,
//   tiles            tile requests the host answered.
#include "uqvMapUtil.h"
#include "uqvNativeMapControl.h"
#include "uqvNativeShape.h"
#include "uqvNativeTileServer.h"

#include "BenchMain.h"
#include "BenchTileHost.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QWidget>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <malloc.h>

namespace {

constexpr int32_t Zoom = 16;
constexpr int Steps = 40;
constexpr double MiB = 1024.0 * 1024.0;

void RunFor(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(2);
    }
}

// One polygon of vertices positions on a circle inside tile (x, y), five
// decimals a coordinate.
QByteArray HeavyTile(int32_t x, int32_t y, int32_t vertices)
{
    const double west = TileXToLongitude(x, Zoom), east = TileXToLongitude(x + 1, Zoom);
    const double north = TileYToLatitude(y, Zoom), south = TileYToLatitude(y + 1, Zoom);
    const double cx = (west + east) / 2, cy = (north + south) / 2;
    const double rx = (east - west) * 0.4, ry = (north - south) * 0.4;
    QByteArray ring;
    ring.reserve(qsizetype(vertices) * 20);
    for (int32_t i = 0; i < vertices; ++i) {
        const double a = 2 * M_PI * (i == vertices - 1 ? 0 : i) / vertices;
        if (i > 0)
            ring += ',';
        ring += '[' + QByteArray::number(cx + rx * std::cos(a), 'f', 5) + ','
            + QByteArray::number(cy + ry * std::sin(a), 'f', 5) + ']';
    }
    return R"({"water":{"type":"FeatureCollection","features":[{"type":"Feature","geometry":{"type":"Polygon","coordinates":[[)"
        + ring + R"(]]},"properties":{"kind":"lake"}}]}})";
}

// A building square and a stream, as an ordinary sparse tile holds.
QByteArray OrdinaryTile(int32_t x, int32_t y)
{
    const double west = TileXToLongitude(x, Zoom), east = TileXToLongitude(x + 1, Zoom);
    const double north = TileYToLatitude(y, Zoom), south = TileYToLatitude(y + 1, Zoom);
    auto at = [&](double fx, double fy) {
        return '[' + QByteArray::number(west + (east - west) * fx, 'f', 7) + ','
            + QByteArray::number(north + (south - north) * fy, 'f', 7) + ']';
    };
    return R"({"buildings":{"type":"FeatureCollection","features":[{"type":"Feature","geometry":{"type":"Polygon","coordinates":[[)"
        + at(0.25, 0.25) + ',' + at(0.75, 0.25) + ',' + at(0.75, 0.75) + ',' + at(0.25, 0.75) + ',' + at(0.25, 0.25)
        + R"(]]},"properties":{"kind":"building"}}]},"water":{"type":"FeatureCollection","features":[{"type":"Feature","geometry":{"type":"LineString","coordinates":[)"
        + at(0.05, 0.1) + ',' + at(0.95, 0.1) + R"(]},"properties":{"kind":"stream"}}]}})";
}

// Pans a shown vector map over tiles of vertices each (0: ordinary tiles).
void PanRun(benchmark::State& state, int32_t vertices)
{
    TBenchTileHost host(
        [vertices](const QByteArray& path) {
            static const QRegularExpression pattern(QStringLiteral("/(\\d+)/(\\d+)/(\\d+)\\.json"));
            const QRegularExpressionMatch m = pattern.match(QString::fromLatin1(path));
            if (!m.hasMatch())
                return QByteArray("{}");
            const int32_t x = m.captured(2).toInt(), y = m.captured(3).toInt();
            return vertices > 0 ? HeavyTile(x, y, vertices) : OrdinaryTile(x, y);
        },
        "application/json");
    for (auto _ : state) {
        QTemporaryDir cache;
        const QString base = QStringLiteral("http://127.0.0.1:%1").arg(host.Port());
        PointTileHostsAt(base);
        malloc_trim(0);
        ResetPeakResident();
        const int64_t start = ResidentBytes();
        int32_t groups = 0;
        {
            auto window = std::make_unique<QWidget>();
            window->resize(640, 480);
            auto* map = new TNativeMapControl(window.get());
            map->SetSize(640, 480);
            map->setLocalCache(cache.path());
            map->setLowTileServer(tsNone);
            map->setVectorMapZenKey(QStringLiteral("bench"));
            map->setTileServer(tsVectorMapZen);
            window->show();
            RunFor(500);
            const double lat = 48.8534;
            double lng = 2.3488;
            map->setZoom(Zoom);
            map->setCenter(lat, lng);
            const double step = 360.0 / double(1 << Zoom);
            for (int i = 0; i < Steps; ++i) {
                lng += step;
                map->setCenter(lat, lng);
                QElapsedTimer wait;
                wait.start();
                do
                    RunFor(50);
                while (wait.elapsed() < 2000 && !(map->RequestTiles() > 0 && map->DrawTiles() == map->RequestTiles()));
            }
            groups = map->ShapesGroup()->GroupCount();
        }
        const int64_t peak = PeakResidentBytes() - start;
        malloc_trim(0);
        state.counters["peak_rss_mb"] = double(peak) / MiB;
        state.counters["end_rss_mb"] = double(ResidentBytes() - start) / MiB;
        state.counters["budget_vertices"] = double(VectorTileLimits().KeptVertices.load());
        state.counters["groups"] = double(groups);
        state.counters["tiles"] = double(host.Requests());
        ResetTileHostSettings();
    }
}

void BM_Reference_PanOrdinaryTiles(benchmark::State& state) { PanRun(state, 0); }
// Under the vertex limit: kept within the budget while the view pans.
void BM_PanHeavyTiles_400kVertices(benchmark::State& state) { PanRun(state, 400000); }
// The same without the budget of vertices: the groups out of view counted
// by number and shapes only, as before.
void BM_PanHeavyTiles_400kVertices_NoVertexBudget(benchmark::State& state)
{
    const int32_t kept = VectorTileLimits().KeptVertices.load();
    VectorTileLimits().KeptVertices = -1;
    PanRun(state, 400000);
    VectorTileLimits().KeptVertices = kept;
}

BENCHMARK(BM_Reference_PanOrdinaryTiles)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PanHeavyTiles_400kVertices)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PanHeavyTiles_400kVertices_NoVertexBudget)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) { return RunBenchmarks(argc, argv); }
