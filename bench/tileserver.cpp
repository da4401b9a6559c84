// The tile road: what a tile costs the main thread after its download
// (hand-over, memory cache, disk write; the decode runs on the download
// thread and is timed on its own) against a bare decode plus file write; the
// end-to-end rate from a loopback tile host against the road's own tick; a
// memory-cache lookup against a bare hash lookup.
#include "uqvNativeTileServer.h"

#include "BenchMain.h"
#include "BenchTileHost.h"
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

constexpr int PictureCount = 64;
#ifndef QV_ROAD_ITERATIONS
#define QV_ROAD_ITERATIONS 4000
#endif
constexpr int32_t BenchZoom = 16;

// Map-like tiles: a background, roads, blocks and a label, about as large
// as real 256-pixel PNG tiles.
const std::vector<QByteArray>& Pictures()
{
    static const std::vector<QByteArray> pictures = [] {
        std::vector<QByteArray> result;
        QRandomGenerator random(42);
        for (int n = 0; n < PictureCount; ++n) {
            QImage image(256, 256, QImage::Format_RGB32);
            image.fill(QColor(242, 239, 233));
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            for (int i = 0; i < 12; ++i) {
                p.setPen(Qt::NoPen);
                p.setBrush(QColor(217, 208, 201));
                p.drawRect(random.bounded(256), random.bounded(256), 10 + random.bounded(40), 10 + random.bounded(40));
            }
            for (int i = 0; i < 8; ++i) {
                p.setPen(QPen(QColor(255, 255, 255), 3 + random.bounded(6)));
                p.drawLine(random.bounded(256), random.bounded(256), random.bounded(256), random.bounded(256));
            }
            p.setPen(Qt::black);
            p.drawText(20 + random.bounded(100), 30 + random.bounded(200), QStringLiteral("Rue %1").arg(n));
            p.end();
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "PNG");
            result.push_back(bytes);
        }
        return result;
    }();
    return pictures;
}

// Tile i of a run: 16 rows per column, as a view fills its columns.
int32_t TileX(int64_t i) { return static_cast<int32_t>(i / 16); }
int32_t TileY(int64_t i) { return static_cast<int32_t>(i % 16); }

// What a download thread makes of tile i once its bytes are in: the job,
// the bytes, the picture decoded there.
std::unique_ptr<TTileInfo> ThreadSide(int64_t i)
{
    const QByteArray& picture = Pictures()[static_cast<size_t>(i % PictureCount)];
    TTileJob job;
    job.Service = tsOSM;
    job.X = TileX(i);
    job.Y = TileY(i);
    job.Z = BenchZoom;
    job.Address = QStringLiteral("http://bench/%1/%2/%3.png").arg(BenchZoom).arg(TileX(i)).arg(TileY(i));
    job.Visible = true;
    job.DecodePicture = true;
    auto tile = std::make_unique<TTileInfo>(std::move(job), TOnMapServerTileStream());
    tile->setBytes(picture);
    tile->setPicture(DecodeTilePicture(picture));
    return tile;
}

// The road after the download, as the main thread sees it: the 16 ms
// tick's CheckForTiles (hand-over out of the received list, memory cache
// with its trim, disk file written whole, tile report), then the repaint's
// hit (from memory, or from disk when the trim that ran at its arrival took
// it out again). What the download thread does first (decode the picture,
// move the tile into the received list) runs outside the timing: see
// BM_RoadThreadSide.
void BM_RoadAfterDownload(benchmark::State& state)
{
    const auto& pictures = Pictures();
    // The road hands over one tile per 16 ms tick; the clock moves so, which
    // makes the cache trim (at most every 2000 ms) run as often per tile as
    // in a map.
    uint32_t now = 1000000;
    SetTickCountHook([&now] { return now; });
    QTemporaryDir dir;
    TObject parent;
    TNativeMapServer server(nullptr, &parent, 20, 0);
    server.setLocalCache(dir.path());
    // The view is at the bench zoom: arrivals of other zooms are dropped.
    server.AddToCache(tsOSM, 9999, 9999, BenchZoom, pictures[0]);
    server.setDraw(true);
    server.DrawTile(true, 9999, 9999, BenchZoom, 256, server.DirectLoadLocalTile());
    bool arriving = false;
    int64_t stored = 0;
    server.setOnLoadTile([&](TObject*, int32_t, int32_t, int32_t, TTileArrival t) {
        if (arriving && t == TTileArrival::Shown)
            ++stored;
    });
    TTileReceivedList& received = server.ReceiveTileList();
    int64_t i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The download thread's part: the picture decoded, the tile itself
        // moved into the received list.
        if (received.InsertFront(ThreadSide(i)))
            state.SkipWithError("a tile was refused as a duplicate");
        state.ResumeTiming();
        arriving = true;
        server.CheckForTiles();
        arriving = false;
        // The repaint that follows finds it in memory as a visible tile; the
        // view moves on every 16 tiles.
        if (i % 16 == 0)
            server.ClearTileVisible();
        if (!server.DrawTile(true, TileX(i), TileY(i), BenchZoom, 256, server.DirectLoadLocalTile()).Drawn())
            state.SkipWithError("a tile was not found again");
        now += 16;
        ++i;
    }
    SetTickCountHook({});
    if (stored != i)
        state.SkipWithError("a tile was not stored");
    state.SetItemsProcessed(i);
}
BENCHMARK(BM_RoadAfterDownload)->Iterations(QV_ROAD_ITERATIONS)->Unit(benchmark::kMicrosecond);

// The download thread's part of the same road, per tile: the picture
// decoded (DecodeTilePicture: header check, cut-off check, decode, pixel
// format) and the tile moved into a received list, then taken out again.
void BM_RoadThreadSide(benchmark::State& state)
{
    TTileReceivedList received;
    int64_t i = 0;
    for (auto _ : state) {
        std::unique_ptr<TTileInfo> tile = ThreadSide(i);
        if (tile->Undecodable())
            state.SkipWithError("a picture did not decode");
        if (received.InsertFront(std::move(tile)))
            state.SkipWithError("a tile was refused as a duplicate");
        benchmark::DoNotOptimize(received.TakeFront());
        ++i;
    }
    state.SetItemsProcessed(i);
}
BENCHMARK(BM_RoadThreadSide)->Iterations(QV_ROAD_ITERATIONS)->Unit(benchmark::kMicrosecond);

// Reference: decode the same pictures and write each to its file.
void BM_BareDecodeAndWrite(benchmark::State& state)
{
    const auto& pictures = Pictures();
    QTemporaryDir dir;
    QSet<QString> folders;
    int64_t i = 0;
    for (auto _ : state) {
        const QByteArray& picture = pictures[static_cast<size_t>(i % PictureCount)];
        QImage image = QImage::fromData(picture);
        benchmark::DoNotOptimize(image.constBits());
        const QString folder = dir.path() + QStringLiteral("/OSM/%1/%2").arg(BenchZoom).arg(TileX(i));
        if (!folders.contains(folder)) {
            QDir().mkpath(folder);
            folders.insert(folder);
        }
        QFile file(folder + QLatin1Char('/') + QString::number(TileY(i)));
        if (!file.open(QIODevice::WriteOnly) || file.write(picture) != picture.size())
            state.SkipWithError("write failed");
        file.close();
        ++i;
    }
    state.SetItemsProcessed(i);
}
BENCHMARK(BM_BareDecodeAndWrite)->Iterations(QV_ROAD_ITERATIONS)->Unit(benchmark::kMicrosecond);

constexpr int WindowTiles = 64; // an 8 x 8 window of visible tiles
constexpr uint32_t TickMs = 16;

// End to end: a view of 64 tiles asked by two paints, downloaded by the
// server's threads from the loopback host, and taken one per 16 ms tick
// until all are in the memory cache. Counter ticks_per_tile: 1 is what the
// tick allows.
void BM_EndToEndFromLoopback(benchmark::State& state)
{
    TBenchTileHost host(Pictures()[1], "image/png");
    setTileHostSetting(TTileHost::OSM, QStringLiteral("http://127.0.0.1:%1/{s}").arg(host.Port()));
    TObject parent;
    int64_t ticks = 0;
    int64_t tiles = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        auto server = std::make_unique<TNativeMapServer>(nullptr, &parent, 20, 0);
        server->setLocalCache(dir.path());
        server->setDraw(true);
        state.ResumeTiming();
        for (int pass = 0; pass < 2; ++pass)
            for (int32_t n = 0; n < WindowTiles; ++n)
                server->DrawTile(true, 1000 + n % 8, 2000 + n / 8, BenchZoom, 256, server->DirectLoadLocalTile());
        // Watchdog: ten times the ideal number of ticks.
        for (int tick = 0; server->CacheCount() < WindowTiles && tick < 10 * WindowTiles; ++tick) {
            WaitMs(TickMs);
            server->CheckForTiles();
            ++ticks;
        }
        tiles += server->CacheCount();
        if (server->CacheCount() < WindowTiles)
            state.SkipWithError("tiles missing after the watchdog");
        state.PauseTiming();
        server.reset();
        state.ResumeTiming();
    }
    ResetTileHostSettings();
    state.counters["ticks_per_tile"] = tiles > 0 ? static_cast<double>(ticks) / static_cast<double>(tiles) : 0;
    state.SetItemsProcessed(tiles);
}
BENCHMARK(BM_EndToEndFromLoopback)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

// Reference: the ticks alone, one per tile of the window.
void BM_TicksAlone(benchmark::State& state)
{
    int64_t tiles = 0;
    for (auto _ : state) {
        for (int tick = 0; tick < WindowTiles; ++tick)
            WaitMs(TickMs);
        tiles += WindowTiles;
    }
    state.SetItemsProcessed(tiles);
}
BENCHMARK(BM_TicksAlone)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

// 512 cached tiles looked up in a shuffled order.
struct TLookupSet {
    std::vector<TTileKey> Keys;
    QImage Picture = QImage(256, 256, QImage::Format_RGB32);
    TLookupSet()
    {
        for (int32_t n = 0; n < 512; ++n)
            Keys.push_back(TTileKey { BenchZoom, 30000 + n % 32, 20000 + n / 32 });
        std::shuffle(Keys.begin(), Keys.end(), std::mt19937(7));
    }
    TTileMemoryCache Cache() const
    {
        TTileMemoryCache cache;
        for (const auto& key : Keys)
            cache.Append({ key, Picture, {} });
        return cache;
    }
};

void BM_MemoryCacheLookup(benchmark::State& state)
{
    TLookupSet set;
    TTileMemoryCache cache = set.Cache();
    size_t n = 0;
    for (auto _ : state) {
        const int32_t index = cache.IndexOf(set.Keys[n++ & 511]);
        benchmark::DoNotOptimize(cache.Entry(index).Picture.constBits());
    }
}
BENCHMARK(BM_MemoryCacheLookup);

// The lookup of a visible tile: found, then moved to the front.
void BM_MemoryCacheVisibleHit(benchmark::State& state)
{
    TLookupSet set;
    TTileMemoryCache cache = set.Cache();
    size_t n = 0;
    for (auto _ : state) {
        const int32_t index = cache.IndexOf(set.Keys[n++ & 511]);
        cache.Exchange(index, 0);
        benchmark::DoNotOptimize(cache.Entry(0).Picture.constBits());
    }
}
BENCHMARK(BM_MemoryCacheVisibleHit);

// Reference: a bare hash from key to picture.
void BM_BareHashLookup(benchmark::State& state)
{
    TLookupSet set;
    QHash<TTileKey, QImage> hash;
    for (const auto& key : set.Keys)
        hash.insert(key, set.Picture);
    size_t n = 0;
    for (auto _ : state) {
        const auto it = hash.constFind(set.Keys[n++ & 511]);
        benchmark::DoNotOptimize(it.value().constBits());
    }
}
BENCHMARK(BM_BareHashLookup);

} // namespace

int main(int argc, char** argv) { return RunBenchmarks(argc, argv); }
