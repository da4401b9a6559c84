// An off-screen render of 1920 x 1080 at zoom 14 from a warm disk cache,
// against the bare loop that reads the same tile files, decodes them and
// draws them at the same places with QPainter.
//
// A render is one request by centre and zoom followed by the owning map's
// tick that delivers it: a pooled hidden map takes the owning map's tile
// service and disk cache, is sized to 1920 x 1080, places its view, reads
// every cached tile file of its window during its one paint (decoding each
// into its memory cache), draws them and its attribution, and hands over a
// copy of its picture; then it is emptied and pooled again. The bare loop
// reads each file, decodes it with QImage::loadFromData and draws it with
// QPainter::drawImage into a 1920 x 1080 picture. Before the runs the binary
// checks that both give the same picture (attribution aside).
#include "uqvMapUtil.h"
#include "uqvNativeMapControl.h"
#include "uqvNativeMapControl_offscreen.h"
#include "uqvNativeTileServer.h"

#include "BenchMain.h"
#include "LoopbackPort.h"
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QTemporaryDir>
#include <QWidget>

#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int RenderW = 1920;
constexpr int RenderH = 1080;
constexpr int RenderZoom = 14;
constexpr double RenderLat = 48.8566;
constexpr double RenderLng = 2.3522;

QByteArray OffScreenTilePng(int32_t x, int32_t y)
{
    QImage image(256, 256, QImage::Format_RGB32);
    image.fill(QColor((x * 37) & 0xFF, (y * 53) & 0xFF, 160));
    QPainter p(&image);
    p.setPen(Qt::white);
    p.drawLine(0, 0, 255, 255);
    p.drawText(QRect(0, 0, 256, 256), Qt::AlignCenter, QStringLiteral("%1/%2").arg(x).arg(y));
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The world pixel of the render's centre, rounded as the map rounds it.
void CentrePixel(int64_t& wx, int64_t& wy)
{
    const double side = 256.0 * double(1 << RenderZoom);
    const double rad = RenderLat * M_PI / 180.0;
    wx = int64_t(std::llround((RenderLng + 180.0) / 360.0 * side));
    wy = int64_t(std::llround((1.0 - std::asinh(std::tan(rad)) / M_PI) / 2.0 * side));
}

// One tile file of the bare loop and where it goes.
struct TCachedTile {
    QString File;
    QRectF Place;
};

struct TScene {
    QTemporaryDir Cache;
    std::unique_ptr<QWidget> Window;
    RAVEvezorOvo* Map = nullptr;
    TQVOffScreenScreenShot* Shots = nullptr;
    std::vector<TCachedTile> Tiles; // the tiles that show in the picture
    QImage Delivered;
    int Deliveries = 0;

    TScene()
    {
        const QString host = QStringLiteral("http://127.0.0.1:%1").arg(ClosedLoopbackPort());
        PointTileHostsAt(host);
        // A ring of two tiles beyond the picture on every side, all cached.
        int64_t wx = 0, wy = 0;
        CentrePixel(wx, wy);
        const int64_t x0 = wx - RenderW / 2;
        const int64_t y0 = wy - RenderH / 2;
        for (int64_t tx = x0 / 256 - 2; tx <= (x0 + RenderW) / 256 + 2; ++tx)
            for (int64_t ty = y0 / 256 - 2; ty <= (y0 + RenderH) / 256 + 2; ++ty) {
                const QString path = TileCachePath(
                    Cache.path(), QStringLiteral("OSM"), QString(), false, RenderZoom, int32_t(tx), int32_t(ty));
                QDir().mkpath(QFileInfo(path).path());
                QFile file(path);
                if (file.open(QIODevice::WriteOnly))
                    file.write(OffScreenTilePng(int32_t(tx), int32_t(ty)));
                const QRectF place(double(tx * 256 - x0), double(ty * 256 - y0), 256, 256);
                if (place.intersects(QRectF(0, 0, RenderW, RenderH)))
                    Tiles.push_back({ path, place });
            }
        Window = std::make_unique<QWidget>();
        Window->resize(320, 240);
        Map = new RAVEvezorOvo(Window.get());
        Map->SetSize(320, 240);
        Map->setLowTileServer(tsNone);
        Map->setLocalCache(Cache.path());
        Window->show();
        Shots = Map->ScreenShots();
        Shots->setWidth(RenderW);
        Shots->setHeight(RenderH);
        Shots->OnScreenShot = [this](const QString&, QImage picture) {
            Delivered = std::move(picture);
            ++Deliveries;
        };
    }
    ~TScene()
    {
        Window.reset();
        ResetTileHostSettings();
    }

    // One render, start to delivery; the number of ticks it took.
    int Render()
    {
        const int before = Deliveries;
        Shots->ScreenShot(RenderLat, RenderLng, RenderZoom, QStringLiteral("bench"));
        int ticks = 0;
        while (Deliveries == before && ticks < 100000) {
            static_cast<void>(Shots->ProcessOffScreenMaps());
            ++ticks;
        }
        return ticks;
    }
};

std::unique_ptr<TScene> gScene;

TScene& Scene() { return SceneIn(gScene); }

// The bare loop: read, decode and draw every tile that shows.
void BareRender(QImage& target)
{
    QPainter p(&target);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(target.rect(), QColor::fromRgba(0xFFC0C0C0));
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    for (const TCachedTile& t : Scene().Tiles) {
        QFile file(t.File);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        QImage picture;
        picture.loadFromData(file.readAll());
        p.drawImage(t.Place, picture, QRectF(picture.rect()));
    }
    p.end();
}

void BM_OffScreenRender_1920x1080(benchmark::State& state)
{
    TScene& s = Scene();
    int ticks = 0;
    for (auto _ : state)
        ticks = s.Render();
    state.counters["ticks"] = ticks;
    state.counters["tiles"] = double(s.Tiles.size());
}

void BM_BareDiskTiles_1920x1080(benchmark::State& state)
{
    QImage target(RenderW, RenderH, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state)
        BareRender(target);
    state.counters["tiles"] = double(Scene().Tiles.size());
}

BENCHMARK(BM_OffScreenRender_1920x1080)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareDiskTiles_1920x1080)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return RunBenchmarks(
        argc, argv,
        [] {
            // The render and the bare loop show the same picture (the
            // attribution's corner aside), and the render takes one tick.
            TScene& s = Scene();
            const int ticks = s.Render();
            QImage bare(RenderW, RenderH, QImage::Format_ARGB32_Premultiplied);
            BareRender(bare);
            const QImage& render = s.Delivered;
            if (render.size() != bare.size()) {
                std::fprintf(stderr, "render of %dx%d\n", render.width(), render.height());
                return false;
            }
            int differ = 0, samples = 0;
            for (int y = 0; y < RenderH - 40; y += 7)
                for (int x = 0; x < RenderW; x += 7, ++samples)
                    differ += render.pixel(x, y) != bare.pixel(x, y);
            std::fprintf(stderr, "ticks to deliver: %d; differing samples: %d of %d\n", ticks, differ, samples);
            return differ == 0;
        },
        [] { gScene.reset(); });
}
