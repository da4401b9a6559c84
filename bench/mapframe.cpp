// One frame of the map at 1920 x 1080 with every tile in the memory cache,
// against the bare loop that draws the same tile pictures at the same places
// and shows the result the same way. Three frames: at rest, panned (the view
// moves between frames), and turned by 30 degrees.
//
// A frame of the map is a paint of the control (QWidget::render into a
// 1920 x 1080 picture): DrawMap redraws the back buffer (empty colour, the
// tile window in spiral order through the tile server's memory cache, paint
// events, attribution) and copies it through the control's turn. The bare
// loop fills a bitmap, draws each tile picture with QPainter::drawImage at
// its place, then copies that bitmap to the same picture through the same
// turn.
#include "uqvMapUtil.h"
#include "uqvNativeMapControl.h"
#include "uqvNativeTileServer.h"

#include "BenchMain.h"
#include <QBuffer>
#include <QPainter>
#include <QWidget>

#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int FrameW = 1920;
constexpr int FrameH = 1080;
// The two view positions of the pan frame, as pixel offsets of the centre.
constexpr int PanDX = 37;
constexpr int PanDY = 23;

class TBenchMap : public RAVEvezorOvo {
public:
    using RAVEvezorOvo::RAVEvezorOvo;
    void ForceRedraw() { FFrame.BufferValid = false; }
    int32_t X() const { return FView.X; }
    int32_t Y() const { return FView.Y; }
    const std::vector<TPoint>& Spiral() const { return FView.Spiral; }
    TNativeMapServer* Server() const { return FMapServer.get(); }
};

QByteArray TilePng(int32_t x, int32_t y)
{
    QImage image(256, 256, QImage::Format_RGB32);
    image.fill(QColor((x * 37) & 0xFF, (y * 53) & 0xFF, 160));
    QPainter p(&image);
    p.setPen(Qt::white);
    p.drawLine(0, 0, 255, 255);
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// One placed tile picture of the reference loop.
struct TPlaced {
    QImage Picture;
    QRectF Place;
};

// The map in its window, with its tiles in memory, and the same tiles for
// the bare loop.
struct TScene {
    std::unique_ptr<QWidget> Window;
    TBenchMap* Map = nullptr;
    TLatLng Rest;
    TLatLng Panned;

    TScene()
    {
        Window = std::make_unique<QWidget>();
        Window->resize(FrameW, FrameH);
        Map = new TBenchMap(Window.get());
        Map->SetSize(FrameW, FrameH);
        Map->setLowTileServer(tsNone);
        Window->show();
        QImage warm(FrameW, FrameH, QImage::Format_ARGB32_Premultiplied);
        Map->render(&warm); // the first paint
        Rest = Map->Center();
        Panned = Map->FromXYToLatLng(FrameW / 2 + PanDX, FrameH / 2 + PanDY);
        for (const TLatLng& at : { Rest, Panned }) {
            Map->setCenter(at);
            for (const TPoint& slot : Map->Spiral()) {
                const int32_t tx = -Map->X() / 256 + slot.X;
                const int32_t ty = -Map->Y() / 256 + slot.Y;
                Map->AddStreamTile(TilePng(tx, ty), tx, ty, Map->Zoom());
            }
        }
        Map->setCenter(Rest);
    }

    // The tiles the map draws at centre at, placed as the map places them.
    std::vector<TPlaced> Placed(const TLatLng& at)
    {
        Map->setCenter(at);
        std::vector<TPlaced> placed;
        const int32_t z = Map->Zoom();
        for (auto it = Map->Spiral().rbegin(); it != Map->Spiral().rend(); ++it) {
            const int32_t tx = -Map->X() / 256 + it->X;
            const int32_t ty = -Map->Y() / 256 + it->Y;
            const int32_t index = Map->Server()->MemoryCache().IndexOf(TTileKey { z, tx, ty });
            if (index < 0)
                continue;
            placed.push_back({ Map->Server()->MemoryCache().Entry(index).Picture,
                QRectF(Map->X() + 256.0 * tx, Map->Y() + 256.0 * ty, 256, 256) });
        }
        Map->setCenter(Rest);
        return placed;
    }
};

// Made on first use, freed before the application object goes (the map's
// window and threads must not outlive it).
std::unique_ptr<TScene> gScene;

TScene& Scene() { return SceneIn(gScene); }

QTransform TurnAboutCentre(double angle)
{
    QTransform t;
    t.translate(FrameW / 2.0, FrameH / 2.0);
    t.rotate(angle);
    t.translate(-FrameW / 2.0, -FrameH / 2.0);
    return t;
}

// The bare loop: fill, draw each tile, show the bitmap (turned when angle).
void BareFrame(QImage& back, QImage& target, const std::vector<TPlaced>& placed, double angle)
{
    QPainter p(&back);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(back.rect(), QColor::fromRgba(0xFFC0C0C0));
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    for (const TPlaced& t : placed)
        p.drawImage(t.Place, t.Picture, QRectF(t.Picture.rect()));
    p.end();
    QPainter q(&target);
    if (angle != 0) {
        q.fillRect(target.rect(), Qt::lightGray);
        q.setTransform(TurnAboutCentre(angle));
        q.setRenderHint(QPainter::SmoothPixmapTransform, true);
    }
    q.drawImage(QRectF(0, 0, FrameW, FrameH), back, QRectF(back.rect()));
    q.end();
}

void MapFrame(QImage& target)
{
    Scene().Map->ForceRedraw();
    Scene().Map->render(&target, QPoint(), QRegion(), QWidget::RenderFlags());
}

// The map's frames at angle; with pan, the centre alternates between the
// two positions.
void MapFrames(benchmark::State& state, double angle, bool pan)
{
    TScene& s = Scene();
    s.Map->setRotationAngle(angle);
    QImage target(FrameW, FrameH, QImage::Format_ARGB32_Premultiplied);
    bool panned = false;
    for (auto _ : state) {
        if (pan) {
            panned = !panned;
            s.Map->setCenter(panned ? s.Panned : s.Rest);
        }
        MapFrame(target);
    }
    state.counters["tiles"] = s.Map->DrawTiles();
    s.Map->setCenter(s.Rest);
    s.Map->setRotationAngle(0);
}

// The bare loop's frames, likewise.
void BareFrames(benchmark::State& state, double angle, bool pan)
{
    const std::vector<TPlaced> rest = Scene().Placed(Scene().Rest);
    const std::vector<TPlaced> panned = Scene().Placed(Scene().Panned);
    QImage back(FrameW, FrameH, QImage::Format_ARGB32_Premultiplied);
    QImage target(FrameW, FrameH, QImage::Format_ARGB32_Premultiplied);
    bool moved = false;
    for (auto _ : state) {
        moved = pan && !moved;
        BareFrame(back, target, moved ? panned : rest, angle);
    }
    state.counters["tiles"] = double(rest.size());
}

void BM_MapFrame_Rest(benchmark::State& state) { MapFrames(state, 0, false); }
void BM_BareLoop_Rest(benchmark::State& state) { BareFrames(state, 0, false); }
void BM_MapFrame_Pan(benchmark::State& state) { MapFrames(state, 0, true); }
void BM_BareLoop_Pan(benchmark::State& state) { BareFrames(state, 0, true); }
void BM_MapFrame_Turned30(benchmark::State& state) { MapFrames(state, 30, false); }
void BM_BareLoop_Turned30(benchmark::State& state) { BareFrames(state, 30, false); }

BENCHMARK(BM_MapFrame_Rest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareLoop_Rest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MapFrame_Pan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareLoop_Pan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MapFrame_Turned30)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareLoop_Turned30)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return RunBenchmarks(
        argc, argv,
        [] {
            // The two frames show the same picture (attribution aside).
            QImage a(FrameW, FrameH, QImage::Format_ARGB32_Premultiplied), b = a, back = a;
            MapFrame(a);
            BareFrame(back, b, Scene().Placed(Scene().Rest), 0);
            int differ = 0;
            for (int y = 0; y < FrameH - 40; y += 7)
                for (int x = 0; x < FrameW; x += 7)
                    differ += a.pixel(x, y) != b.pixel(x, y);
            std::fprintf(stderr, "differing samples: %d\n", differ);
            return true;
        },
        [] { gScene.reset(); });
}
