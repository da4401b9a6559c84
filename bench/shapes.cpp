// Drawing 100,000 markers and 100,000 points of interest in view on a map at
// rest (screen position, view test, draw), beside the bare QPainter calls
// that draw the same pictures and figures at the same places.
#include "BenchMain.h"
#include "ShapeScene.h"

#include <QPainter>
#include <benchmark/benchmark.h>
#include <memory>
#include <random>

namespace {

constexpr int ViewW = 1024;
constexpr int ViewH = 768;
constexpr int ShapeCount = 100000;

// Built once: 100,000 markers and 100,000 points of interest, each placed at a random view pixel
// turned into latitude and longitude by World.XYToLatLng. The fixed seed 7 gives every run the
// same places, and markers and points of interest take turns drawing from the one generator.
struct TScene : TShapeScene {
    TQVShapes* Group = nullptr;

    TScene()
        : TShapeScene(ViewW, ViewH, 16)
    {
        Group = Set->getShapes(QStringLiteral("bench"));
        std::mt19937 rng(7);
        std::uniform_int_distribution<int> xs(0, ViewW - 1), ys(0, ViewH - 1);
        Group->BeginUpdate();
        for (int i = 0; i < ShapeCount; ++i) {
            double lat, lng;
            World.XYToLatLng(xs(rng), ys(rng), lat, lng);
            TQVShapeMarker* m = Group->Markers()->getMarker(Group->Markers()->Add(lat, lng));
            m->setfilename(Icon);
            World.XYToLatLng(xs(rng), ys(rng), lat, lng);
            TQVShapePOI* p = Group->Pois()->getPoi(Group->Pois()->Add(lat, lng));
            p->setWidth(12);
            p->setHeight(12);
            p->setColor(0xFFCC3344);
        }
        Group->DecEndUpdate();
        // At rest: the last paint pass has cleared the modified mark.
        Group->setModified(false);
    }
};

// Made on first use by GetScene and shared by all four cases; the clean-up given to RunBenchmarks
// in main deletes it.
TScene* Scene = nullptr;

TScene& GetScene()
{
    if (!Scene)
        Scene = new TScene();
    return *Scene;
}

void BM_MarkersAtRest(benchmark::State& state)
{
    TScene& s = GetScene();
    for (auto _ : state) {
        // Each pass starts on a white canvas, as the bare case does with target.fill.
        s.Canvas.Canvas().Clear(0xFFFFFFFF);
        s.Canvas.BeginUpdate();
        // ShowOnMap(false) runs inside the timed loop, so each pass counts screen position and
        // view test as well as Draw.
        for (TQVShapeMarker* m : *s.Group->Markers())
            if (m->ShowOnMap(false))
                m->Draw();
        s.Canvas.EndUpdate();
    }
    state.SetItemsProcessed(state.iterations() * ShapeCount);
}

void BM_BareDrawImage(benchmark::State& state)
{
    TScene& s = GetScene();
    std::vector<QPoint> places;
    // ShowOnMap runs once here, outside the timed loop, before Left and Top are read, so the bare
    // case times only the drawImage calls.
    for (TQVShapeMarker* m : *s.Group->Markers()) {
        m->ShowOnMap(false);
        places.emplace_back(m->Left(), m->Top());
    }
    QImage target(ViewW, ViewH, QImage::Format_ARGB32_Premultiplied);
    // The whole picture is the source, scaled into the 16 by 16 box at each place.
    const QRectF src(0, 0, s.IconPicture.width(), s.IconPicture.height());
    for (auto _ : state) {
        target.fill(0xFFFFFFFF);
        // A new painter each pass; it ends at the close of the loop body, so its finishing work is
        // timed too.
        QPainter painter(&target);
        for (const QPoint& p : places)
            painter.drawImage(QRectF(p.x(), p.y(), 16, 16), s.IconPicture, src);
    }
    state.SetItemsProcessed(state.iterations() * ShapeCount);
}

void BM_PoisAtRest(benchmark::State& state)
{
    TScene& s = GetScene();
    for (auto _ : state) {
        s.Canvas.Canvas().Clear(0xFFFFFFFF);
        s.Canvas.BeginUpdate();
        for (TQVShapePOI* p : *s.Group->Pois())
            if (p->ShowOnMap(false))
                p->Draw();
        s.Canvas.EndUpdate();
    }
    state.SetItemsProcessed(state.iterations() * ShapeCount);
}

void BM_BareDrawEllipse(benchmark::State& state)
{
    TScene& s = GetScene();
    std::vector<QRect> boxes;
    for (TQVShapePOI* p : *s.Group->Pois()) {
        p->ShowOnMap(false);
        // QRect from two corners includes both, so Left 10 and Right2 21 give width 12.
        boxes.emplace_back(QPoint(p->Left(), p->Top()), QPoint(p->Right2(), p->Bottom2()));
    }
    QImage target(ViewW, ViewH, QImage::Format_ARGB32_Premultiplied);
    const QColor fill = QColor::fromRgba(0xFFCC3344);
    // The outline is the fill colour darkened by DarkenColor with 32.
    const QColor border = QColor::fromRgba(DarkenColor(0xFFCC3344, 32));
    for (auto _ : state) {
        target.fill(0xFFFFFFFF);
        QPainter painter(&target);
        // Antialiasing applies to both the fill and the outline ellipse.
        painter.setRenderHint(QPainter::Antialiasing);
        for (const QRect& r : boxes) {
            // Fill, then outline, as two calls: the surface's figure model.
            painter.setPen(Qt::NoPen);
            painter.setBrush(fill);
            painter.drawEllipse(QRectF(r.left(), r.top(), r.width(), r.height()));
            painter.setPen(QPen(border, 1));
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(QRectF(r.left(), r.top(), r.width(), r.height()));
        }
    }
    state.SetItemsProcessed(state.iterations() * ShapeCount);
}

} // namespace

BENCHMARK(BM_MarkersAtRest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareDrawImage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PoisAtRest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareDrawEllipse)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return RunBenchmarks(argc, argv, {}, [] {
        // Cleared after deleting so that GetScene would build a fresh scene rather than use freed
        // memory.
        delete Scene;
        Scene = nullptr;
    });
}
