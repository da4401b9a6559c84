// Position -> world pixel -> position per point, in one binary:
//   WorldInfo: TQVWorldInfo::LatLngToWorldXY + WorldXYToLatLng (the code under test);
//   BareFormula: the textbook slippy-map formula in a plain loop (the limit);
//   BareSameMath: the very expressions TQVWorldInfo evaluates, in a plain
//     loop without hooks, range checks or saturation (the limit for its math);
//   PROJ: proj_trans EPSG:4326 -> EPSG:3857 and back, scaled to pixels.
// All round to whole world pixels at zoom 18 with 256-pixel tiles. Each pass
// over the points is a function of its own (Pass*), so that
// valgrind --tool=callgrind --toggle-collect='*Pass*' counts the per-point
// instructions without the set-up (see bench/README.md).
#include "uqvMapUtil.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <random>
#include <vector>

#ifdef QV_HAVE_PROJ
#include <proj.h>
#endif

namespace {
constexpr int Zoom = 18;
constexpr int TileSizePx = 256;
constexpr double Pi = 3.14159265358979323846;
const double WorldPx = TileSizePx * std::ldexp(1.0, Zoom);

struct Position {
    double Lat;
    double Lng;
};

const std::vector<Position>& Positions()
{
    static const std::vector<Position> points = [] {
        std::mt19937_64 rng(42);
        std::uniform_real_distribution<double> lat(-85, 85), lng(-180, 180);
        std::vector<Position> v(4096);
        for (auto& p : v)
            p = { lat(rng), lng(rng) };
        return v;
    }();
    return points;
}

template <typename Pass> void Run(benchmark::State& state, Pass pass)
{
    const auto& pts = Positions();
    for (auto _ : state)
        benchmark::DoNotOptimize(pass(pts));
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(pts.size()));
}

[[gnu::noinline]] double PassWorldInfo(const TQVWorldInfo& world, const std::vector<Position>& pts)
{
    double sum = 0;
    for (const Position& p : pts) {
        int64_t x, y;
        world.LatLngToWorldXY(p.Lat, p.Lng, x, y);
        double lat, lng;
        world.WorldXYToLatLng(x, y, lat, lng);
        sum += lat + lng;
    }
    return sum;
}

void WorldInfo(benchmark::State& state)
{
    TQVWorldInfo world;
    world.setTileSize(TileSizePx);
    world.setZoom(Zoom);
    Run(state, [&](const std::vector<Position>& pts) { return PassWorldInfo(world, pts); });
}
BENCHMARK(WorldInfo);

[[gnu::noinline]] double PassBareFormula(const std::vector<Position>& pts)
{
    const double w = WorldPx;
    double sum = 0;
    for (const Position& p : pts) {
        const double phi = p.Lat * Pi / 180;
        const int64_t x = std::llrint((p.Lng + 180) / 360 * w);
        const int64_t y = std::llrint((1 - std::log(std::tan(phi) + 1 / std::cos(phi)) / Pi) / 2 * w);
        const double lng = x / w * 360 - 180;
        const double lat = std::atan(std::sinh(Pi * (1 - 2 * y / w))) * 180 / Pi;
        sum += lat + lng;
    }
    return sum;
}

void BareFormula(benchmark::State& state) { Run(state, PassBareFormula); }
BENCHMARK(BareFormula);

[[gnu::noinline]] double PassBareSameMath(const std::vector<Position>& pts)
{
    const double w = WorldPx;
    const double res = 40075016.68557849 / w;
    const double half = 20037508.342789244;
    const double perDegree = 111319.49079327357;
    double sum = 0;
    for (const Position& p : pts) {
        const double my = perDegree * std::log(std::tan((90 - p.Lat) * Pi / 360)) / (Pi / 180);
        const int64_t x = std::llrint((half + p.Lng * perDegree) / res);
        const int64_t y = std::llrint((half + my) / res);
        const double lng = x * 360 / w - 180;
        const double t = (y * (40075016.68557849 / w) - half) / half * 180;
        const double lat = -((2 * std::atan(std::exp(t * Pi / 180)) - Pi / 2) * 180 / Pi);
        sum += lat + lng;
    }
    return sum;
}

void BareSameMath(benchmark::State& state) { Run(state, PassBareSameMath); }
BENCHMARK(BareSameMath);

#ifdef QV_HAVE_PROJ
[[gnu::noinline]] double PassPROJ(PJ* pj, const std::vector<Position>& pts)
{
    const double half = 20037508.342789244;
    const double metresPerPixel = 2 * half / WorldPx;
    double sum = 0;
    for (const Position& p : pts) {
        PJ_COORD c = proj_coord(p.Lng, p.Lat, 0, 0);
        c = proj_trans(pj, PJ_FWD, c);
        const int64_t x = std::llrint((c.xy.x + half) / metresPerPixel);
        const int64_t y = std::llrint((half - c.xy.y) / metresPerPixel);
        c = proj_coord(x * metresPerPixel - half, half - y * metresPerPixel, 0, 0);
        c = proj_trans(pj, PJ_INV, c);
        sum += c.lp.lam + c.lp.phi;
    }
    return sum;
}

void PROJ(benchmark::State& state)
{
    PJ_CONTEXT* ctx = proj_context_create();
    PJ* raw = proj_create_crs_to_crs(ctx, "EPSG:4326", "EPSG:3857", nullptr);
    PJ* pj = raw ? proj_normalize_for_visualization(ctx, raw) : nullptr; // longitude first
    if (pj)
        Run(state, [&](const std::vector<Position>& pts) { return PassPROJ(pj, pts); });
    else
        state.SkipWithError("PROJ cannot build EPSG:4326 -> EPSG:3857");
    if (pj)
        proj_destroy(pj);
    if (raw)
        proj_destroy(raw);
    proj_context_destroy(ctx);
}
BENCHMARK(PROJ);
#endif
} // namespace

BENCHMARK_MAIN();
