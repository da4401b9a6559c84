// What large photos cost the image thread: a loopback photo host serves 60
// JPEG photos of 3,800 x 3,800 pixels (small files, 55 MiB each decoded), and
// a "paint" every 50 ms asks for all of them, as 60 photo markers in view do,
// for 20 s. Beside it the reference: one such photo decoded by QImage and
// held (the least any program showing one of them at its size pays).
//
// Each case runs once and reports
//   peak_rss_mb     growth of the process's peak resident set over the case
//                   (the peak is reset before it starts),
//   cached_mb       decoded pictures the cache holds at the end,
//   budget_mb       PictureLimits().PictureCacheMB,
//   shown           photos available to the paint at the end,
//   downloads       GET requests the host answered,
//   paint_max_ms    the longest paint's asks on the main thread.
#include "uqvMapUtil.h"
#include "uqvThreadGraphics.h"

#include "BenchMain.h"
#include "BenchTileHost.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QRandomGenerator>
#include <QThread>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <malloc.h>

namespace {

constexpr int PhotoCount = 60;
constexpr int PhotoSide = 3800;
constexpr int RunMs = 20000;
constexpr int PaintEveryMs = 50;

// A photo-like JPEG: a gradient with a little noise, so it is a few
// hundred kilobytes at most, not a blank page.
const QByteArray& PhotoJpeg()
{
    static const QByteArray bytes = [] {
        QImage photo(PhotoSide, PhotoSide, QImage::Format_RGB32);
        QRandomGenerator random(3);
        for (int y = 0; y < PhotoSide; ++y) {
            auto* line = reinterpret_cast<QRgb*>(photo.scanLine(y));
            for (int x = 0; x < PhotoSide; ++x)
                line[x] = qRgb(x * 255 / PhotoSide, y * 255 / PhotoSide, 128 + int(random.bounded(8)));
        }
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        photo.save(&buffer, "JPEG", 40);
        return jpeg;
    }();
    return bytes;
}

int64_t StartOfCase()
{
    malloc_trim(0);
    ResetPeakResident();
    return ResidentBytes();
}

constexpr double MiB = 1024.0 * 1024.0;

// The 60 photos asked at each paint, fitted into maxSide (0: their own size).
void PhotosRun(benchmark::State& state, int32_t maxSide)
{
    const QByteArray& jpeg = PhotoJpeg();
    for (auto _ : state) {
        TBenchTileHost host(jpeg, "image/jpeg");
        std::vector<QString> names;
        for (int i = 0; i < PhotoCount; ++i)
            names.push_back(QStringLiteral("http://127.0.0.1:%1/photo%2.jpg").arg(host.Port()).arg(i));
        const int64_t start = StartOfCase();
        int shown = 0;
        double paintMaxMs = 0;
        int64_t cached = 0;
        {
            // The shared image thread's interval.
            TThreadGraphicPool pool(false, 30);
            QElapsedTimer run;
            run.start();
            while (run.elapsed() < RunMs) {
                QElapsedTimer paint;
                paint.start();
                shown = 0;
                for (const QString& name : names)
                    shown += pool.getGraphic(name, maxSide).isNull() ? 0 : 1;
                paintMaxMs = std::max(paintMaxMs, paint.nsecsElapsed() / 1e6);
                QCoreApplication::processEvents();
                QThread::msleep(PaintEveryMs);
            }
            cached = pool.CachedBytes();
        }
        state.counters["peak_rss_mb"] = double(PeakResidentBytes() - start) / MiB;
        state.counters["cached_mb"] = double(cached) / MiB;
        state.counters["budget_mb"] = double(PictureLimits().PictureCacheMB.load());
        state.counters["shown"] = double(shown);
        // The host counts HEAD and GET alike: one pair per download.
        state.counters["downloads"] = double(host.Requests()) / 2;
        state.counters["paint_max_ms"] = paintMaxMs;
    }
}

void BM_Photos_OwnSize(benchmark::State& state) { PhotosRun(state, 0); }
void BM_Photos_FittedTo60(benchmark::State& state) { PhotosRun(state, 60); }

// The reference: one photo decoded and held.
void BM_Reference_OnePhotoDecoded(benchmark::State& state)
{
    const QByteArray& jpeg = PhotoJpeg();
    for (auto _ : state) {
        const int64_t start = StartOfCase();
        {
            const QImage photo = QImage::fromData(jpeg).convertToFormat(QImage::Format_ARGB32_Premultiplied);
            benchmark::DoNotOptimize(photo.constBits());
            state.counters["cached_mb"] = double(photo.sizeInBytes()) / MiB;
        }
        state.counters["peak_rss_mb"] = double(PeakResidentBytes() - start) / MiB;
    }
}

BENCHMARK(BM_Reference_OnePhotoDecoded)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Photos_OwnSize)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Photos_FittedTo60)->Iterations(1)->Unit(benchmark::kMillisecond);

bool Describe()
{
    std::printf("photo: %d x %d pixels, %lld bytes as JPEG, %d photos, asked every %d ms for %d s\n", PhotoSide,
        PhotoSide, static_cast<long long>(PhotoJpeg().size()), PhotoCount, PaintEveryMs, RunMs / 1000);
    return true;
}

} // namespace

int main(int argc, char** argv) { return RunBenchmarks(argc, argv, Describe); }
