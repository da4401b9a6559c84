// Saving 100,000 markers to a file in the component's text format and
// reading them back into a group, beside a raw write and read of the same
// bytes (the file system's share of the work). A file is read as a file of
// the component's text is: its UTF-8 bytes, never decoded whole. The file
// lies in the temporary folder (TMPDIR): on a disk, the flush of a durable
// save waits for the disk; TMPDIR=/dev/shm (a tmpfs) leaves the code's own
// share.
#include "BenchMain.h"
#include "uqvMapFile.h"
#include "uqvMapFile_records.h"
#include "uqvNativeShape.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <benchmark/benchmark.h>
#include <memory>
#include <random>
#include <sys/resource.h>
#include <vector>

namespace {

constexpr int MarkerCount = 100000;

struct TScene {
    TObject Control;
    TQVWorldInfo World;
    TQVCanvas Canvas;
    std::unique_ptr<TQVShapesGroup> Set;
    TQVShapes* Source = nullptr;
    QString Path = QDir::tempPath() + QStringLiteral("/bench_mapfile_%1.txt").arg(QCoreApplication::applicationPid());
    QByteArray Bytes; // the saved file, for the raw reference

    TScene()
    {
        World.setTileSize(256);
        World.setZoom(14);
        World.setWidth(1024);
        World.setHeight(768);
        Canvas.setWidth(1024);
        Canvas.setHeight(768);
        Set = std::make_unique<TQVShapesGroup>(
            &Canvas, &Control, &World, TNotifyEvent {}, TNotifyEvent {}, TOnShapeMove {});
        Source = Set->getShapes(QStringLiteral("source"));
        std::mt19937 rng(7);
        std::uniform_real_distribution<double> lat(48.0, 49.0), lng(2.0, 3.0);
        Source->BeginUpdate();
        for (int i = 0; i < MarkerCount; ++i) {
            TQVShapeMarker* m = Source->Markers()->getMarker(Source->Markers()->Add(lat(rng), lng(rng)));
            m->setName(QStringLiteral("marker %1; n=%1").arg(i));
            m->setHint(QStringLiteral("Stop %1").arg(i));
        }
        Source->EndUpdate();
    }
    ~TScene() { QFile::remove(Path); }
};

TScene* Scene = nullptr;

// CPU time of every thread of the process so far, in ms.
double ProcessCpuMs()
{
    rusage r {};
    getrusage(RUSAGE_SELF, &r);
    return double(r.ru_utime.tv_sec + r.ru_stime.tv_sec) * 1e3 + double(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e3;
}

// Minor page faults of the process so far.
int64_t ProcessFaults()
{
    rusage r {};
    getrusage(RUSAGE_SELF, &r);
    return r.ru_minflt;
}

// The records written straight to the file, as a group saves them: one
// record buffer, converted and written in chunks.
bool SaveMarkers()
{
    TQVMapFileWriter out(Scene->Path);
    WriteShapeListLines(out, Scene->Source->Markers(), {});
    return out.Commit();
}

void BM_MarkersSaveAndRead(benchmark::State& state)
{
    // Counter: the CPU time of every thread (the main one, the one making
    // records, the ones decoding ahead) a round, the clear left out.
    double cpu = 0;
    for (auto _ : state) {
        const double start = ProcessCpuMs();
        SaveMarkers();
        QByteArray bytes;
        QByteArrayView text;
        ReadTextFileBytes(Scene->Path, bytes, text);
        TQVShapes* copy = Scene->Set->getShapes(QStringLiteral("copy"));
        copy->BeginUpdate();
        const int32_t made = Utf8TextToShapeList(copy->Markers(), text);
        copy->EndUpdate();
        benchmark::DoNotOptimize(made);
        cpu += ProcessCpuMs() - start;
        state.PauseTiming();
        copy->Markers()->Clear();
        state.ResumeTiming();
    }
    state.counters["cpu_all_ms"] = cpu / double(state.iterations());
    state.SetItemsProcessed(state.iterations() * MarkerCount);
}

// The bytes read back into one buffer made and touched before the timing:
// a fresh buffer of 36 MB is 9,000 page faults, which on a virtual machine
// cost from nothing to 200 ms by whether the allocator hands back memory the
// cases before left touched. The reference is the file system's share alone.
void ReadInto(QByteArray& buffer)
{
    QFile in(Scene->Path);
    in.open(QIODevice::ReadOnly);
    qsizetype got = 0;
    while (got < buffer.size()) {
        const qint64 n = in.read(buffer.data() + got, buffer.size() - got);
        if (n <= 0)
            break;
        got += qsizetype(n);
    }
    benchmark::DoNotOptimize(got);
}

void BM_RawWriteAndRead(benchmark::State& state)
{
    QByteArray buffer(Scene->Bytes.size(), '\0');
    const int64_t faults = ProcessFaults();
    for (auto _ : state) {
        {
            QFile out(Scene->Path);
            out.open(QIODevice::WriteOnly);
            out.write(Scene->Bytes);
        }
        ReadInto(buffer);
    }
    state.counters["faults"] = double(ProcessFaults() - faults) / double(state.iterations());
    state.SetItemsProcessed(state.iterations() * MarkerCount);
}

// The same bytes saved as the text format saves them, so that a crash
// never leaves half a file: written to a temporary file, flushed to the disk
// and renamed over the old one; then read back. The file system's share of
// a durable save.
void BM_RawDurableSaveAndRead(benchmark::State& state)
{
    QByteArray buffer(Scene->Bytes.size(), '\0');
    for (auto _ : state) {
        {
            QSaveFile out(Scene->Path);
            out.open(QIODevice::WriteOnly);
            out.write(Scene->Bytes);
            if (!out.commit())
                state.SkipWithError("the file was not saved");
        }
        ReadInto(buffer);
    }
    state.SetItemsProcessed(state.iterations() * MarkerCount);
}

// The same through a group's own road: its sections written and saved
// (`SaveToFile`), the file read, its sections found and the markers made in
// another group (`LoadShapesFromFile`).
void BM_GroupSaveAndLoad(benchmark::State& state)
{
    for (auto _ : state) {
        Scene->Source->SaveToFile(Scene->Path);
        TQVShapes* copy = Scene->Set->getShapes(QStringLiteral("copy"));
        benchmark::DoNotOptimize(copy->LoadShapesFromFile(Scene->Path));
        state.PauseTiming();
        if (copy->Markers()->Count() != MarkerCount)
            state.SkipWithError("the markers did not come back");
        copy->Markers()->Clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * MarkerCount);
}

// The two halves apart: the records written and saved; the file read and
// its markers made.
void BM_MarkersSave(benchmark::State& state)
{
    const double start = ProcessCpuMs(); // as in MarkersSaveAndRead
    for (auto _ : state)
        SaveMarkers();
    state.counters["cpu_all_ms"] = (ProcessCpuMs() - start) / double(state.iterations());
    state.SetItemsProcessed(state.iterations() * MarkerCount);
}

void BM_MarkersRead(benchmark::State& state)
{
    SaveTextToFile(Scene->Path, ShapeListToText(Scene->Source->Markers()));
    double cpu = 0; // as in MarkersSaveAndRead
    for (auto _ : state) {
        const double start = ProcessCpuMs();
        QByteArray bytes;
        QByteArrayView text;
        ReadTextFileBytes(Scene->Path, bytes, text);
        TQVShapes* copy = Scene->Set->getShapes(QStringLiteral("copy"));
        copy->BeginUpdate();
        benchmark::DoNotOptimize(Utf8TextToShapeList(copy->Markers(), text));
        copy->EndUpdate();
        cpu += ProcessCpuMs() - start;
        state.PauseTiming();
        copy->Markers()->Clear();
        state.ResumeTiming();
    }
    state.counters["cpu_all_ms"] = cpu / double(state.iterations());
    state.SetItemsProcessed(state.iterations() * MarkerCount);
}

// The four steps apart: records written to a text, the text saved, the
// file read, the text made into markers.
void BM_StepWriteText(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(ShapeListToText(Scene->Source->Markers()).size());
    state.SetItemsProcessed(state.iterations() * MarkerCount);
}

void BM_StepSaveFile(benchmark::State& state)
{
    const QString text = ShapeListToText(Scene->Source->Markers());
    for (auto _ : state)
        SaveTextToFile(Scene->Path, text);
    state.SetItemsProcessed(state.iterations() * MarkerCount);
}

void BM_StepReadFile(benchmark::State& state)
{
    SaveTextToFile(Scene->Path, ShapeListToText(Scene->Source->Markers()));
    for (auto _ : state) {
        QString text;
        ReadTextFile(Scene->Path, text);
        benchmark::DoNotOptimize(text.size());
    }
    state.SetItemsProcessed(state.iterations() * MarkerCount);
}

void BM_StepMakeMarkers(benchmark::State& state)
{
    const QString text = ShapeListToText(Scene->Source->Markers());
    for (auto _ : state) {
        TQVShapes* copy = Scene->Set->getShapes(QStringLiteral("copy"));
        copy->BeginUpdate();
        benchmark::DoNotOptimize(TextToShapeList(copy->Markers(), text));
        copy->EndUpdate();
        state.PauseTiming();
        copy->Markers()->Clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * MarkerCount);
}

// The same two steps on the road a file of the component's text takes:
// the file's bytes read without decoding them, the markers made from the
// bytes in memory.
void BM_StepReadBytes(benchmark::State& state)
{
    SaveTextToFile(Scene->Path, ShapeListToText(Scene->Source->Markers()));
    for (auto _ : state) {
        QByteArray bytes;
        QByteArrayView text;
        ReadTextFileBytes(Scene->Path, bytes, text);
        benchmark::DoNotOptimize(text.size());
    }
    state.SetItemsProcessed(state.iterations() * MarkerCount);
}

void BM_StepMakeMarkersUtf8(benchmark::State& state)
{
    const QByteArray bytes = ShapeListToText(Scene->Source->Markers()).toUtf8();
    for (auto _ : state) {
        TQVShapes* copy = Scene->Set->getShapes(QStringLiteral("copy"));
        copy->BeginUpdate();
        benchmark::DoNotOptimize(Utf8TextToShapeList(copy->Markers(), bytes));
        copy->EndUpdate();
        state.PauseTiming();
        copy->Markers()->Clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * MarkerCount);
}

// The records alone: each of the 100,000 records read from its bytes into
// one marker (the parser and the record readers, without a marker made for
// each), beside StepMakeMarkersUtf8.
void BM_StepReadRecords(benchmark::State& state)
{
    const QByteArray bytes = ShapeListToText(Scene->Source->Markers()).toUtf8();
    std::vector<QByteArrayView> lines;
    for (qsizetype start = 0; start < bytes.size();) {
        const qsizetype end = bytes.indexOf("\r\n", start);
        lines.push_back(QByteArrayView(bytes).sliced(start, (end < 0 ? bytes.size() : end) - start));
        start = end < 0 ? bytes.size() : end + 2;
    }
    TQVShapes* scratch = Scene->Set->getShapes(QStringLiteral("scratch"));
    TQVShapeMarker* marker = scratch->Markers()->getMarker(scratch->Markers()->Add(48.5, 2.5));
    TQVParamParser parser;
    for (auto _ : state) {
        for (const QByteArrayView line : lines) {
            parser.setUtf8(line);
            ReadMarkerRecord(marker, parser);
        }
        benchmark::DoNotOptimize(marker->Latitude());
    }
    if (marker->Name() != Scene->Source->Markers()->getMarker(MarkerCount - 1)->Name())
        state.SkipWithError("the last record was not read");
    scratch->Markers()->Clear();
    state.SetItemsProcessed(state.iterations() * MarkerCount);
}

// What making the markers costs without their records: 100,000 markers
// added at their positions (no name, no hint), beside StepMakeMarkers.
// Made again right after each clear, as a file read again into its group.
// Counters: the resident growth once made, right after the clear (the
// emptied slabs kept for the next markers), after a turn of the event loop
// and after three (given back, a part at each turn), in MB.
void BM_StepNewMarkers(benchmark::State& state)
{
    QCoreApplication::processEvents();
    const int64_t start = ResidentBytes();
    int64_t made = 0, cleared = 0;
    for (auto _ : state) {
        TQVShapes* copy = Scene->Set->getShapes(QStringLiteral("copy"));
        copy->BeginUpdate();
        TQVShapeMarkerList* markers = copy->Markers();
        for (int i = 0; i < MarkerCount; ++i)
            markers->Add(48.0 + i * 1e-5, 2.0 + i * 1e-5);
        copy->EndUpdate();
        state.PauseTiming();
        made = ResidentBytes() - start;
        copy->Markers()->Clear();
        cleared = ResidentBytes() - start;
        state.ResumeTiming();
    }
    QCoreApplication::processEvents();
    const int64_t turned = ResidentBytes() - start;
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    const int64_t turnedThrice = ResidentBytes() - start;
    state.counters["made_mb"] = double(made) / 1e6;
    state.counters["cleared_mb"] = double(cleared) / 1e6;
    state.counters["after_turn_mb"] = double(turned) / 1e6;
    state.counters["after_3_turns_mb"] = double(turnedThrice) / 1e6;
    state.SetItemsProcessed(state.iterations() * MarkerCount);
}

BENCHMARK(BM_StepWriteText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StepSaveFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StepReadFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StepMakeMarkers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StepReadBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StepMakeMarkersUtf8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StepReadRecords)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StepNewMarkers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MarkersSave)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MarkersRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MarkersSaveAndRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GroupSaveAndLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawWriteAndRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawDurableSaveAndRead)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return RunBenchmarks(
        argc, argv,
        [] {
            // Both cases move the same bytes, and the markers come back whole.
            Scene = new TScene;
            if (!SaveTextToFile(Scene->Path, ShapeListToText(Scene->Source->Markers())))
                return false;
            QFile file(Scene->Path);
            if (!file.open(QIODevice::ReadOnly))
                return false;
            Scene->Bytes = file.readAll();
            file.close();
            // The records written straight to the file give the same bytes.
            if (!SaveMarkers() || !file.open(QIODevice::ReadOnly) || file.readAll() != Scene->Bytes)
                return false;
            file.close();
            // Both reading roads (the decoded text, the file's bytes) give
            // the markers back whole.
            QString text;
            ReadTextFile(Scene->Path, text);
            TQVShapes* copy = Scene->Set->getShapes(QStringLiteral("check"));
            if (TextToShapeList(copy->Markers(), text) != MarkerCount)
                return false;
            bool same = ShapeListToText(copy->Markers()) == ShapeListToText(Scene->Source->Markers());
            copy->Markers()->Clear();
            QByteArray bytes;
            QByteArrayView utf8;
            if (!ReadTextFileBytes(Scene->Path, bytes, utf8)
                || Utf8TextToShapeList(copy->Markers(), utf8) != MarkerCount)
                return false;
            same = same && ShapeListToText(copy->Markers()) == ShapeListToText(Scene->Source->Markers());
            copy->Markers()->Clear();
            return same;
        },
        [] {
            delete Scene;
            Scene = nullptr;
        });
}
