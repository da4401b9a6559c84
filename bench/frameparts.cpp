// A frame whose shapes are drawn in parts, beside the same frame in one pass
// (the map-frame benchmarks' road: a paint of the control, QWidget::render
// into a 1920 x 1080 picture, every tile in the memory cache), and what a
// paint of the platform costs while the frame's parts are still drawn.
//
// The shapes are 30,000 small filled squares over the view (five layers of 6,000); the slice of a
// part is the default 25 ms.
//
//   BM_FrameInParts       a redraw, then the event loop until the last part
//                         is drawn (the last whole frame kept meanwhile)
//   BM_FrameOnePass       the reference: the same redraw with parts off
//   BM_PaintBetweenParts  one paint of the control while a part waits: it
//                         shows the last whole frame
//   BM_PaintWholeShown    the reference: one paint that shows the back
//                         buffer of a whole frame
//
// The check before the timing grabs the control after every part of one
// frame and counts the grabs that differ from the last whole frame (the
// shown_partial line): it must be 0.
#include "uqvMapUtil.h"
#include "uqvMapUtil_http.h"
#include "uqvNativeMapControl.h"
#include "uqvNativeShape.h"
#include "uqvNativeTileServer.h"

#include "BenchMain.h"
#include <QBuffer>
#include <QCoreApplication>
#include <QPainter>
#include <QWidget>

#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>

namespace {

constexpr int FrameW = 1920;
constexpr int FrameH = 1080;
constexpr int Squares = 30000;

class TPartsMap : public RAVEvezorOvo {
public:
    using RAVEvezorOvo::RAVEvezorOvo;
    void ForceRedraw() { FFrame.BufferValid = false; }
    bool PartPending() const { return FFrame.PartPending; }
    int32_t X() const { return FView.X; }
    int32_t Y() const { return FView.Y; }
    const std::vector<TPoint>& Spiral() const { return FView.Spiral; }
    const QImage& BackBuffer() const { return FQVCanvas->Bitmap(); }
};

QByteArray TilePng(int32_t x, int32_t y)
{
    QImage image(256, 256, QImage::Format_RGB32);
    image.fill(QColor((x * 37) & 0xFF, (y * 53) & 0xFF, 160));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

struct TScene {
    std::unique_ptr<QWidget> Window = std::make_unique<QWidget>();
    TPartsMap* Map = nullptr;
    QImage Target { FrameW, FrameH, QImage::Format_ARGB32_Premultiplied };

    TScene()
    {
        Window->resize(FrameW, FrameH);
        Map = new TPartsMap(Window.get());
        Map->SetSize(FrameW, FrameH);
        Map->setLowTileServer(tsNone);
        Window->show();
        Map->render(&Target); // the first paint
        for (const TPoint& slot : Map->Spiral()) {
            const int32_t tx = -Map->X() / 256 + slot.X;
            const int32_t ty = -Map->Y() / 256 + slot.Y;
            Map->AddStreamTile(TilePng(tx, ty), tx, ty, Map->Zoom());
        }
        TQVShapes* group = Map->ShapesGroup()->getShapes(QStringLiteral("squares"));
        for (int i = 0; i < Squares; ++i) {
            const int x = 10 + (i % 100) * 19 + (i / 6000) * 2;
            const int y = 10 + (i / 100 % 60) * 17 + (i / 6000) * 2;
            const TLatLng a = Map->FromXYToLatLng(x, y);
            const TLatLng b = Map->FromXYToLatLng(x + 9, y + 9);
            auto* p = group->Polygones()->getPoly(group->Polygones()->Add(
                std::vector<double> { a.Lat, a.Lng, a.Lat, b.Lng, b.Lat, b.Lng, b.Lat, a.Lng }));
            p->setFillColor(0xFF2050C0);
            p->setColor(0xFF000000);
        }
        // Budgets that never cut the frame short: the frames compare whole.
        DrawShapesTime = 1000000;
        ShapesToDrawTime = 1000000;
        Frame(true);
    }

    // A redraw; in parts, the event loop runs until the last part. Returns
    // the parts drawn after the first.
    int Frame(bool inParts)
    {
        DrawShapesPartTime = inParts ? 25 : 0;
        Map->ForceRedraw();
        Map->render(&Target);
        int parts = 0;
        while (Map->PartPending()) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            ++parts;
        }
        return parts;
    }
    // A redraw whose first part leaves the rest waiting.
    void FirstPart()
    {
        DrawShapesPartTime = 25;
        Map->ForceRedraw();
        Map->render(&Target);
    }
};

std::unique_ptr<TScene> gScene;
TScene& Scene() { return SceneIn(gScene); }

void BM_FrameInParts(benchmark::State& state)
{
    int parts = 0;
    for (auto _ : state)
        parts = Scene().Frame(true);
    state.counters["later_parts"] = parts;
}

void BM_FrameOnePass(benchmark::State& state)
{
    for (auto _ : state)
        Scene().Frame(false);
}

void BM_PaintBetweenParts(benchmark::State& state)
{
    TScene& s = Scene();
    s.FirstPart();
    if (!s.Map->PartPending()) {
        state.SkipWithError("the frame was drawn in one part");
        return;
    }
    for (auto _ : state)
        s.Map->render(&s.Target);
    s.Frame(true);
}

void BM_PaintWholeShown(benchmark::State& state)
{
    TScene& s = Scene();
    s.Frame(false);
    for (auto _ : state)
        s.Map->render(&s.Target);
}

BENCHMARK(BM_FrameInParts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameOnePass)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintBetweenParts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintWholeShown)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return RunBenchmarks(
        argc, argv,
        [] {
            // Every grab between the parts of a frame shows the last whole
            // frame, and the frame in parts ends on the one-pass picture.
            TScene& s = Scene();
            s.Frame(false);
            const QImage whole = s.Map->BackBuffer().copy();
            s.FirstPart();
            int grabs = 0;
            int partial = 0;
            QImage shown(FrameW, FrameH, QImage::Format_ARGB32_Premultiplied);
            while (s.Map->PartPending()) {
                s.Map->render(&shown);
                ++grabs;
                partial += shown != whole;
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            }
            const bool same = s.Map->BackBuffer() == whole;
            std::fprintf(stderr, "grabs between parts: %d, shown_partial: %d, same end picture: %s\n", grabs, partial,
                same ? "yes" : "no");
            return partial == 0 && grabs > 0 && same;
        },
        [] {
            gScene.reset();
            AssignStartDefaults();
        });
}
