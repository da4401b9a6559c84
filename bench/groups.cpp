// The set of groups with 100,000 markers in 20 groups: a whole shapes pass of
// a frame (draw lists built, ordered and drawn) beside the bare QPainter loop
// that draws the same pictures at the same places in the same order, and the
// hit test under the pointer beside a bare scan of the markers' rectangles.
#include "BenchMain.h"
#include "ShapeScene.h"

#include <QPainter>
#include <benchmark/benchmark.h>
#include <memory>
#include <random>

namespace {

constexpr int ViewW = 1024;
constexpr int ViewH = 768;
constexpr int GroupCount = 20;
constexpr int ShapeCount = 100000;
constexpr int IconSide = 16;

struct TScene : TShapeScene {
    // The markers' places in the order the set draws them.
    std::vector<QPoint> Places;
    std::vector<QPoint> Pointers;

    TScene()
        : TShapeScene(ViewW, ViewH, IconSide)
    {
        DrawShapesTime = 1000000; // the whole frame, however long it takes
        ShapesToDrawTime = 1000000;
        SetViewCorners();
        double lat, lng;
        std::mt19937 rng(7);
        std::uniform_int_distribution<int> xs(0, ViewW - 1), ys(0, ViewH - 1);
        for (int g = 0; g < GroupCount; ++g) {
            TQVShapes* group = Set->getShapes(QStringLiteral("group%1").arg(g));
            group->setZIndex((g * 7) % GroupCount); // created out of z-order
            group->BeginUpdate();
            for (int i = 0; i < ShapeCount / GroupCount; ++i) {
                World.XYToLatLng(xs(rng), ys(rng), lat, lng);
                group->Markers()->getMarker(group->Markers()->Add(lat, lng))->setfilename(Icon);
            }
            group->DecEndUpdate();
        }
        for (int i = 0; i < 1000; ++i)
            Pointers.emplace_back(xs(rng), ys(rng));
        Frame();
        for (TQVShapes* group : Set->ZIndexShapes())
            for (TQVShape* shape : group->ShapesDraw())
                Places.emplace_back(shape->Left(), shape->Top());
    }
    void Frame()
    {
        Canvas.Canvas().Clear(0xFFFFFFFF);
        Canvas.BeginUpdate();
        Set->Draw();
        Canvas.EndUpdate();
    }
    void BareFrame(QImage& target) const
    {
        target.fill(0xFFFFFFFF);
        QPainter painter(&target);
        const QRectF src(0, 0, IconPicture.width(), IconPicture.height());
        for (const QPoint& p : Places)
            painter.drawImage(QRectF(p.x(), p.y(), IconSide, IconSide), IconPicture, src);
    }
};

TScene* Scene = nullptr;

TScene& GetScene()
{
    if (!Scene)
        Scene = new TScene();
    return *Scene;
}

void BM_GroupsFrame(benchmark::State& state)
{
    TScene& s = GetScene();
    for (auto _ : state)
        s.Frame();
    state.SetItemsProcessed(state.iterations() * ShapeCount);
}

// The draw-list pass alone (view tests, draw lists, ordering): the part of
// a frame that the bare loop does not have.
void BM_GroupsDrawLists(benchmark::State& state)
{
    TScene& s = GetScene();
    for (auto _ : state)
        s.Set->ShapesToDraw();
    state.SetItemsProcessed(state.iterations() * ShapeCount);
}

void BM_BareDrawLoop(benchmark::State& state)
{
    TScene& s = GetScene();
    QImage target(ViewW, ViewH, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state)
        s.BareFrame(target);
    state.SetItemsProcessed(state.iterations() * ShapeCount);
}

void BM_HitUnderPointer(benchmark::State& state)
{
    TScene& s = GetScene();
    size_t i = 0;
    for (auto _ : state) {
        const QPoint& p = s.Pointers[i++ % s.Pointers.size()];
        benchmark::DoNotOptimize(s.Set->ShapeByHover(p.x(), p.y()));
    }
}

// The same answer from the markers' rectangles: groups from the top, inside
// a group the first drawn.
void BM_BareRectScan(benchmark::State& state)
{
    TScene& s = GetScene();
    struct TGroupRects {
        std::vector<QRect> Rects;
    };
    std::vector<TGroupRects> groups;
    for (TQVShapes* group : s.Set->ZIndexShapes()) {
        groups.emplace_back();
        for (TQVShape* shape : group->ShapesDraw())
            groups.back().Rects.emplace_back(shape->Left(), shape->Top(), shape->Width() + 1, shape->Height() + 1);
    }
    size_t i = 0;
    for (auto _ : state) {
        const QPoint& p = s.Pointers[i++ % s.Pointers.size()];
        const QRect* hit = nullptr;
        for (auto g = groups.rbegin(); g != groups.rend() && !hit; ++g)
            for (const QRect& r : g->Rects)
                if (r.contains(p)) {
                    hit = &r;
                    break;
                }
        benchmark::DoNotOptimize(hit);
    }
}

} // namespace

BENCHMARK(BM_GroupsFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GroupsDrawLists)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareDrawLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HitUnderPointer)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareRectScan)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    // Both frames must be the same picture before anything is timed.
    auto check = [] {
        TScene& s = GetScene();
        if (s.IconPicture.isNull() || s.Places.size() != size_t(ShapeCount))
            return false;
        return s.FrameIsBare([&] { s.Frame(); }, [&](QImage& bare) { s.BareFrame(bare); });
    };
    return RunBenchmarks(argc, argv, check, [] {
        delete Scene;
        Scene = nullptr;
    });
}
