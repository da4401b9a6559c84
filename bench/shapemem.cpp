// What a marker and a point of interest cost in memory: the growth of the
// process's resident set while 100,000 of them are made in a group (and
// after one drawing pass over them), beside 100,000 plain structs holding
// only what a marker carries (position, picture reference, a few flags),
// allocated one by one as shapes are.
//
// Each case runs once per repetition and reports
//   bytes_per_shape    resident growth per shape once made,
//   bytes_after_draw   resident growth per shape after one ShowOnMap + Draw
//                      (the reference: after reading every struct once).
// Freed memory is handed back (malloc_trim, and a turn of the event loop,
// at which the shape pools give back the slabs of lists cleared whole)
// before each measurement, so a case does not reuse the pages an earlier
// one left in the allocator or the pools.
#include "BenchMain.h"
#include "ShapeScene.h"
#include "uqvNativeShape_pool.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr int ViewW = 1024;
constexpr int ViewH = 768;
constexpr int ShapeCount = 100000;

int64_t ShapeMemTrimmedResident()
{
    // The slabs a clear kept go back a part at each turn: every part.
    TQVShapePool::ReleaseReserves();
    QCoreApplication::processEvents();
    malloc_trim(0);
    return ResidentBytes();
}

std::unique_ptr<TShapeScene> Scene;

TShapeScene& GetScene()
{
    if (!Scene)
        Scene = std::make_unique<TShapeScene>(ViewW, ViewH, 16);
    return *Scene;
}

// Random places in view, the same for every case.
std::vector<std::pair<double, double>> ShapeMemPlaces(TShapeScene& s)
{
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> xs(0, ViewW - 1), ys(0, ViewH - 1);
    std::vector<std::pair<double, double>> places(ShapeCount);
    for (auto& p : places)
        s.World.XYToLatLng(xs(rng), ys(rng), p.first, p.second);
    return places;
}

void ShapeMemReport(benchmark::State& state, int64_t made, int64_t drawn)
{
    state.counters["bytes_per_shape"] = double(made) / ShapeCount;
    state.counters["bytes_after_draw"] = double(drawn) / ShapeCount;
}

// Makes 100,000 shapes of one kind through add, measures, draws them once,
// measures again and frees the group.
template <class Add> void ShapeMemRun(benchmark::State& state, Add add)
{
    TShapeScene& s = GetScene();
    const auto places = ShapeMemPlaces(s);
    for (auto _ : state) {
        const int64_t start = ShapeMemTrimmedResident();
        TQVShapes* group = s.Set->getShapes(QStringLiteral("mem"));
        group->BeginUpdate();
        for (const auto& p : places)
            add(group, p.first, p.second);
        group->DecEndUpdate();
        const int64_t made = ResidentBytes() - start;
        s.Canvas.BeginUpdate();
        for (TQVShape* shape : *group->Markers())
            if (shape->ShowOnMap(false))
                shape->Draw();
        for (TQVShape* shape : *group->Pois())
            if (shape->ShowOnMap(false))
                shape->Draw();
        s.Canvas.EndUpdate();
        const int64_t drawn = ResidentBytes() - start;
        s.Set->RemoveShapes(group);
        ShapeMemReport(state, made, drawn);
    }
}

void BM_MarkersResident(benchmark::State& state)
{
    const QString icon = GetScene().Icon;
    ShapeMemRun(state, [&icon](TQVShapes* group, double lat, double lng) {
        group->Markers()->getMarker(group->Markers()->Add(lat, lng))->setfilename(icon);
    });
}

void BM_PoisResident(benchmark::State& state)
{
    ShapeMemRun(state, [](TQVShapes* group, double lat, double lng) {
        TQVShapePOI* p = group->Pois()->getPoi(group->Pois()->Add(lat, lng));
        p->setWidth(12);
        p->setHeight(12);
        p->setColor(0xFFCC3344);
    });
}

// The data a marker carries and nothing else.
struct TShapeMemPlainMarker {
    double Lat = 0;
    double Lng = 0;
    QString Picture;
    bool Visible = true;
    bool Draggable = false;
    bool Clickable = true;
    uint8_t Opacity = 100;
};

void BM_PlainStructResident(benchmark::State& state)
{
    TShapeScene& s = GetScene();
    const auto places = ShapeMemPlaces(s);
    for (auto _ : state) {
        const int64_t start = ShapeMemTrimmedResident();
        std::vector<std::unique_ptr<TShapeMemPlainMarker>> markers;
        for (const auto& p : places) {
            auto m = std::make_unique<TShapeMemPlainMarker>();
            m->Lat = p.first;
            m->Lng = p.second;
            m->Picture = s.Icon;
            markers.push_back(std::move(m));
        }
        const int64_t made = ResidentBytes() - start;
        int visible = 0;
        for (const auto& m : markers)
            visible += m->Visible && !m->Picture.isEmpty();
        benchmark::DoNotOptimize(visible);
        const int64_t drawn = ResidentBytes() - start;
        markers.clear();
        ShapeMemReport(state, made, drawn);
    }
}

} // namespace

BENCHMARK(BM_PlainStructResident)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MarkersResident)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PoisResident)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return RunBenchmarks(argc, argv, {}, [] { Scene.reset(); });
}
