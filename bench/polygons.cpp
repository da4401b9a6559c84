// One frame of 100,000 small polygons (squares of one to two pixels on a
// grid, as a GeoJSON file of parcels gives them) on a 640 x 480 map at zoom
// 14 (the grid's middle at the view's centre, about 37,500 of them in view): the set's whole pass (draw lists,
// looks, screen outlines, fill and outline of each polygon) at rest, with
// the view moved by a pixel (every screen outline made anew) and as the
// first frame of polygons just made (as after a file's load), beside a bare QPainter that fills and outlines the
// same outlines in the same order with the same brush, pen and opacities.
//
// BM_PolygonsFirstFrame also reports cold_ms, the process's first frame of
// the polygons (made once, before the repeated runs).
//
// The check before timing: the frame is the bare loop's picture, pixel for
// pixel.
#include "BenchMain.h"
#include "ShapeScene.h"
#include "uqvNativeShape_polygon.h"

#include <QElapsedTimer>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

constexpr int ViewW = 640;
constexpr int ViewH = 480;
constexpr int PolygonCount = 100000;
constexpr int Columns = 300;
constexpr double Step = 0.0002;

struct TPolygonScene : TShapeScene {
    // The outlines in drawing order, with the look they are drawn in.
    struct TBareRing {
        std::vector<QPointF> Points;
    };
    std::vector<TBareRing> Rings;
    TQVShapes* Group = nullptr;
    bool Shifted = false;
    // The process's first frame of the polygons: the heap grows under it
    // (what a first frame after a load meets), unlike the repeated runs.
    double ColdFrameMs = 0;

    TPolygonScene()
        : TShapeScene(ViewW, ViewH, 16)
    {
        DrawShapesTime = 1000000; // the whole frame, however long it takes
        ShapesToDrawTime = 1000000;
        SetViewCorners();
        Group = Set->getShapes(QStringLiteral("parcels"));
        Fill();
        QElapsedTimer first;
        first.start();
        Frame();
        ColdFrameMs = double(first.nsecsElapsed()) / 1e6;
        TakeRings();
    }
    // The group's polygons made anew: none has been drawn yet.
    void Fill()
    {
        const double lng0 = 2.35 - 0.03;
        const double lat0 = 48.85 - 0.03;
        Group->Clear();
        Group->BeginUpdate();
        for (int i = 0; i < PolygonCount; ++i) {
            const double x = lng0 + (i % Columns) * Step;
            const double y = lat0 + (i / Columns) * Step;
            const double h = Step / 2;
            Group->Polygones()->Add(std::vector<double> { y, x, y, x + h, y + h, x + h, y + h, x });
        }
        Group->DecEndUpdate();
    }
    void Frame()
    {
        Canvas.Canvas().Clear(0xFFFFFFFF);
        Canvas.BeginUpdate();
        Set->Draw();
        Canvas.EndUpdate();
    }
    // Moves the view a pixel to the right and back, frame by frame.
    void ShiftedFrame()
    {
        Shifted = !Shifted;
        World.setleft(World.left() + (Shifted ? 1 : -1));
        Frame();
    }
    void TakeRings()
    {
        Rings.clear();
        for (TQVShape* shape : Group->ShapesDraw()) {
            const auto* poly = static_cast<const TQVShapePolygone*>(shape);
            TBareRing ring;
            for (const TPointF& p : poly->ScreenOutline())
                ring.Points.emplace_back(p.X, p.Y);
            Rings.push_back(std::move(ring));
        }
    }
    // Every polygon has the default look: filled at half opacity, outlined
    // 4 pixels wide.
    void BareFrame(QImage& target) const
    {
        const TQVShapePolygone* look = Group->Polygones()->getPoly(0);
        target.fill(0xFFFFFFFF);
        QPainter p(&target);
        p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
        const QBrush brush(QColor::fromRgba(look->FillColor()));
        QPen pen(QColor::fromRgba(look->Color()));
        pen.setWidthF(look->Weight());
        pen.setCapStyle(Qt::FlatCap);
        pen.setJoinStyle(Qt::MiterJoin);
        for (const TBareRing& ring : Rings) {
            p.setPen(Qt::NoPen);
            p.setBrush(brush);
            p.setOpacity(look->FillOpacity() / 100.0);
            p.drawPolygon(ring.Points.data(), int(ring.Points.size()));
            p.setPen(pen);
            p.setBrush(Qt::NoBrush);
            p.setOpacity(look->Opacity() / 100.0);
            p.drawPolygon(ring.Points.data(), int(ring.Points.size()));
        }
    }
};

std::unique_ptr<TPolygonScene> Scene;

void BM_PolygonsFrameAtRest(benchmark::State& state)
{
    TPolygonScene& s = SceneIn(Scene);
    for (auto _ : state)
        s.Frame();
    state.counters["drawn"] = double(s.Group->ShapesDraw().size());
}

void BM_PolygonsFrameMoved(benchmark::State& state)
{
    TPolygonScene& s = SceneIn(Scene);
    for (auto _ : state)
        s.ShiftedFrame();
    state.counters["drawn"] = double(s.Group->ShapesDraw().size());
}

// The first frame after the polygons were made (their looks, world and
// screen outlines all made by the frame), as after a file's load.
void BM_PolygonsFirstFrame(benchmark::State& state)
{
    TPolygonScene& s = SceneIn(Scene);
    for (auto _ : state) {
        state.PauseTiming();
        s.Fill();
        state.ResumeTiming();
        s.Frame();
    }
    state.counters["drawn"] = double(s.Group->ShapesDraw().size());
    state.counters["cold_ms"] = s.ColdFrameMs;
}

void BM_BarePolygonsFrame(benchmark::State& state)
{
    TPolygonScene& s = SceneIn(Scene);
    QImage target(ViewW, ViewH, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state)
        s.BareFrame(target);
    state.counters["drawn"] = double(s.Rings.size());
}

} // namespace

BENCHMARK(BM_PolygonsFrameAtRest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PolygonsFrameMoved)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PolygonsFirstFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BarePolygonsFrame)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    auto check = [] {
        TPolygonScene& s = SceneIn(Scene);
        if (s.Rings.size() < size_t(PolygonCount) / 4)
            return false;
        return s.FrameIsBare([&] { s.Frame(); }, [&](QImage& bare) { s.BareFrame(bare); });
    };
    return RunBenchmarks(argc, argv, check, [] { Scene.reset(); });
}
