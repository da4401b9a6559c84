// Dashed polylines through the drawing surface against the bare QPainter
// calls that draw the same picture: 10,000 lines of 50 points, width 2,
// dash pattern, 80 % opacity, antialiased, on a 1024 x 768 bitmap.
#include "uqvGraphics.h"

#include "BenchMain.h"
#include <QGuiApplication>
#include <QPainter>

#include <benchmark/benchmark.h>
#include <cstdio>
#include <random>

namespace {

constexpr int LineCount = 10000;
constexpr int PointsPerLine = 50;
constexpr int BitmapW = 1024;
constexpr int BitmapH = 768;
constexpr TAlphaColor LineColour = 0xFF1F4E79;
constexpr float LineOpacity = 0.8f;

// Random walks of 50 points (steps up to 16 pixels each way), as a map's
// line shapes look on screen; the same lines for every case.
const std::vector<std::vector<TPoint>>& Lines()
{
    static const std::vector<std::vector<TPoint>> lines = [] {
        std::mt19937 rng(20240601);
        std::uniform_int_distribution<int> sx(0, BitmapW - 1), sy(0, BitmapH - 1), step(-16, 16);
        std::vector<std::vector<TPoint>> all(LineCount);
        for (auto& line : all) {
            TPoint p { sx(rng), sy(rng) };
            for (int i = 0; i < PointsPerLine; ++i) {
                line.push_back(p);
                p.X = std::clamp(p.X + step(rng), 0, BitmapW - 1);
                p.Y = std::clamp(p.Y + step(rng), 0, BitmapH - 1);
            }
        }
        return all;
    }();
    return lines;
}

// The surface ready to draw: white, line opacity set.
void PrepareCanvas(TQVCanvas& canvas)
{
    canvas.setWidth(BitmapW);
    canvas.setHeight(BitmapH);
    canvas.Canvas().Clear(0xFFFFFFFF);
    canvas.setOpacity(LineOpacity);
}

// The first count lines through the surface, in one scene.
void DrawThroughCanvas(TQVCanvas& canvas, size_t count)
{
    const auto& lines = Lines();
    canvas.BeginUpdate();
    for (size_t k = 0; k < count; ++k)
        canvas.Poly(false, lines[k], PointsPerLine - 1, 2, LineColour, psDash);
    canvas.EndUpdate();
}

// The reference: the first count lines with bare painter calls, the pen made
// once per line, then one drawLine per segment.
void DrawBare(QImage& image, size_t count)
{
    const auto& lines = Lines();
    QPainter p(&image);
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    for (size_t k = 0; k < count; ++k) {
        const auto& line = lines[k];
        QPen pen(QColor::fromRgba(LineColour), 2, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
        pen.setDashPattern({ 3, 1 });
        p.setPen(pen);
        p.setOpacity(LineOpacity);
        for (int i = 0; i + 1 < PointsPerLine; ++i)
            p.drawLine(QPointF(line[i].X, line[i].Y), QPointF(line[i + 1].X, line[i + 1].Y));
    }
}

QImage WhiteImage()
{
    QImage image(BitmapW, BitmapH, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    return image;
}

void BM_CanvasDashedPolylines(benchmark::State& state)
{
    TQVCanvas canvas;
    PrepareCanvas(canvas);
    for (auto _ : state) {
        DrawThroughCanvas(canvas, LineCount);
        benchmark::DoNotOptimize(canvas.Bitmap().constBits());
    }
    state.SetItemsProcessed(state.iterations() * LineCount);
}

void BM_BareDrawLinePerSegment(benchmark::State& state)
{
    QImage image = WhiteImage();
    for (auto _ : state) {
        DrawBare(image, LineCount);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.SetItemsProcessed(state.iterations() * LineCount);
}

// The cases compare like with like only when they draw the same picture:
// checked once on the first 200 lines before timing.
bool SamePicture()
{
    TQVCanvas canvas;
    PrepareCanvas(canvas);
    DrawThroughCanvas(canvas, 200);
    QImage image = WhiteImage();
    DrawBare(image, 200);
    return image == canvas.Bitmap();
}

} // namespace

BENCHMARK(BM_CanvasDashedPolylines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareDrawLinePerSegment)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return RunBenchmarks(argc, argv, [] {
        if (SamePicture())
            return true;
        fprintf(stderr, "the surface and the bare calls draw different pictures\n");
        return false;
    });
}
