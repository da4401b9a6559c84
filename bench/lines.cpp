// A line of 1,000,000 vertices (a GPS-like random walk, steps up to 0.001
// degrees) on a 1024 x 768 view at zoom 14, in one binary:
//   LinePanFrame: one frame of a pan by one pixel: the screen points rebuilt
//     from the reduced world points, clipped to the box around the view and
//     drawn through the drawing surface;
//   LineZoomFrame: the same after a zoom: the world points projected and
//     reduced again (Douglas-Peucker) first;
//   ReferenceDrawPolyline: the bare QPainter::drawPolyline of the already
//     projected view points of every vertex, same pen, same surface size;
//   LineVertexBytes: the resident memory a second line of the same vertices
//     adds, per vertex ("bytes_per_vertex"), and after it was drawn once
//     ("after_draw"), beside
//   ReferencePositionBytes: the same number of bare 16-byte positions.
// The memory cases read the process's resident size (free memory given back
// to the system before each reading); they take one iteration a repetition.
// Before timing, the binary stops with an error unless the line shows in the
// view and both pictures hold ink in the same box (within 3 pixels).
#include "BenchMain.h"
#include "qvMemory.h"
#include "uqvGraphics.h"
#include "uqvNativeShape.h"

#include <QImage>
#include <QPainter>
#include <QPolygonF>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <fstream>
#include <memory>
#include <random>
#include <unistd.h>
#include <vector>

namespace {
constexpr int32_t VertexCount = 1000000;
constexpr int ViewWidth = 1024;
constexpr int ViewHeight = 768;

struct TScene {
    TObject Parent;
    TQVWorldInfo World;
    TQVCanvas Canvas;
    std::unique_ptr<TQVShapesGroup> Set;
    TQVShapeLine* Line = nullptr;
    QPolygonF Projected; // every vertex in view pixels
    std::vector<double> Pairs; // latitude, longitude of every vertex

    TScene()
    {
        World.setTileSize(256);
        World.setZoom(14);
        World.setWidth(ViewWidth);
        World.setHeight(ViewHeight);
        World.setScale(1);
        Canvas.setWidth(ViewWidth);
        Canvas.setHeight(ViewHeight);
        Set = std::make_unique<TQVShapesGroup>(
            &Canvas, &Parent, &World, TNotifyEvent {}, TNotifyEvent {}, TOnShapeMove {});
        std::mt19937_64 rng(42);
        std::uniform_real_distribution<double> step(-0.001, 0.001);
        std::vector<double>& pairs = Pairs;
        pairs.reserve(2 * VertexCount);
        double lat = 48.85, lng = 2.35;
        for (int32_t i = 0; i < VertexCount; ++i) {
            lat += step(rng);
            lng += step(rng);
            pairs.push_back(lat);
            pairs.push_back(lng);
        }
        // The view centred on the middle vertex.
        CentreOn(pairs[VertexCount], pairs[VertexCount + 1]);
        TQVShapes* group = Set->getShapes(QStringLiteral("bench"));
        Line = group->Lines()->getLine(group->Lines()->Add(pairs));
        Line->setWeight(4);
        Line->setColor(0xFFFF0000);
        Projected.reserve(VertexCount);
        for (int32_t i = 0; i < VertexCount; ++i) {
            int64_t wx, wy;
            World.LatLngToWorldXY(pairs[2 * size_t(i)], pairs[2 * size_t(i) + 1], wx, wy);
            Projected.append(QPointF(double(wx - World.left()), double(wy - World.top())));
        }
    }
    void CentreOn(double lat, double lng)
    {
        int64_t wx, wy;
        World.LatLngToWorldXY(lat, lng, wx, wy);
        World.setleft(wx - ViewWidth / 2);
        World.settop(wy - ViewHeight / 2);
        double neLat, neLng, swLat, swLng;
        World.XYToLatLng(ViewWidth, 0, neLat, neLng);
        World.XYToLatLng(0, ViewHeight, swLat, swLng);
        World.setNorthEastLatitude(neLat);
        World.setNorthEastLongitude(neLng);
        World.setSouthWestLatitude(swLat);
        World.setSouthWestLongitude(swLng);
    }
    void DrawLine()
    {
        Canvas.Canvas().Clear(0xFFFFFFFF);
        Canvas.BeginUpdate();
        Line->Draw();
        Canvas.EndUpdate();
    }
    QImage Reference() const
    {
        QImage image(ViewWidth, ViewHeight, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(255, 0, 0), 4, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
        painter.drawPolyline(Projected);
        return image;
    }
};

TScene& Scene()
{
    static TScene scene;
    return scene;
}

QRect Ink(const QImage& image)
{
    int left = image.width(), top = image.height(), right = -1, bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qRed(row[x]) > 200 && qGreen(row[x]) < 80) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

bool Check()
{
    TScene& s = Scene();
    if (!s.Line->ShowOnMap(false)) {
        std::fprintf(stderr, "lines: the line is not in the view\n");
        return false;
    }
    s.DrawLine();
    const QRect ours = Ink(s.Canvas.Bitmap());
    const QRect ref = Ink(s.Reference());
    auto near = [](int a, int b) { return std::abs(a - b) <= 3; };
    if (ours.isEmpty() || ref.isEmpty() || !near(ours.left(), ref.left()) || !near(ours.right(), ref.right())
        || !near(ours.top(), ref.top()) || !near(ours.bottom(), ref.bottom())) {
        std::fprintf(stderr, "lines: pictures differ (%d,%d,%d,%d vs %d,%d,%d,%d)\n", ours.left(), ours.top(),
            ours.right(), ours.bottom(), ref.left(), ref.top(), ref.right(), ref.bottom());
        return false;
    }
    std::fprintf(stderr, "lines: %d vertices, %d kept, %d screen points\n", VertexCount, s.Line->MaxWorldPointsCount(),
        s.Line->MaxDrawPointsCount());
    return true;
}

void LinePanFrame(benchmark::State& state)
{
    TScene& s = Scene();
    int64_t dx = 1;
    for (auto _ : state) {
        s.World.setleft(s.World.left() + dx);
        dx = -dx;
        s.DrawLine();
        benchmark::DoNotOptimize(s.Canvas.Bitmap().constBits());
    }
}
BENCHMARK(LinePanFrame)->Unit(benchmark::kMillisecond);

void LineZoomFrame(benchmark::State& state)
{
    TScene& s = Scene();
    for (auto _ : state) {
        s.Line->ComputeWorldPoints();
        s.DrawLine();
        benchmark::DoNotOptimize(s.Canvas.Bitmap().constBits());
    }
}
BENCHMARK(LineZoomFrame)->Unit(benchmark::kMillisecond);

void ReferenceDrawPolyline(benchmark::State& state)
{
    TScene& s = Scene();
    QImage image(ViewWidth, ViewHeight, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(255, 0, 0), 4, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
        painter.drawPolyline(s.Projected);
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(ReferenceDrawPolyline)->Unit(benchmark::kMillisecond);

// Resident bytes of the process, after the allocator gave its free memory
// back.
double LinesResidentBytes()
{
    GiveBackFreeMemory();
    std::ifstream statm("/proc/self/statm");
    long long size = 0, resident = 0;
    statm >> size >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE));
}

void LineVertexBytes(benchmark::State& state)
{
    TScene& s = Scene();
    TQVShapes* group = s.Set->getShapes(QStringLiteral("memory"));
    double made = 0, drawn = 0;
    for (auto _ : state) {
        const double before = LinesResidentBytes();
        TQVShapeLine* line = group->Lines()->getLine(group->Lines()->Add(s.Pairs));
        made = LinesResidentBytes() - before;
        if (line->ShowOnMap(false)) {
            s.Canvas.BeginUpdate();
            line->Draw();
            s.Canvas.EndUpdate();
        }
        drawn = LinesResidentBytes() - before;
        group->Clear();
    }
    state.counters["bytes_per_vertex"] = made / VertexCount;
    state.counters["after_draw"] = drawn / VertexCount;
}
BENCHMARK(LineVertexBytes)->Iterations(1)->Unit(benchmark::kMillisecond);

void ReferencePositionBytes(benchmark::State& state)
{
    TScene& s = Scene();
    double made = 0;
    for (auto _ : state) {
        const double before = LinesResidentBytes();
        std::vector<TLatLng> positions(VertexCount);
        for (int32_t i = 0; i < VertexCount; ++i) {
            positions[size_t(i)].Lat = s.Pairs[2 * size_t(i)];
            positions[size_t(i)].Lng = s.Pairs[2 * size_t(i) + 1];
        }
        benchmark::DoNotOptimize(positions.data());
        made = LinesResidentBytes() - before;
    }
    state.counters["bytes_per_vertex"] = made / VertexCount;
}
BENCHMARK(ReferencePositionBytes)->Iterations(1)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    return RunBenchmarks(argc, argv, Check, [] { Scene().Set.reset(); });
}
