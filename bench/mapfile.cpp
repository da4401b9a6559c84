// Saving 100,000 markers to a file in the component's text format and
// reading them back into a group, beside a raw write and read of the same
// bytes (the file system's share of the work). A file is read as a file of
// the component's text is: its UTF-8 bytes, never decoded whole. The file
// lies in the temporary folder (TMPDIR): on a disk, the flush of a durable
// save waits for the disk; TMPDIR=/dev/shm (a tmpfs) leaves the code's own
// share. Beside them the same records written and read by the plainest
// code that handles them alone (PlainSaveAndRead).
#include "BenchMain.h"
#include "uqvMapFile.h"
#include "uqvMapFile_records.h"
#include "uqvNativeShape.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <string_view>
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

// The bytes written to the file as they are, with no temporary file and no
// flush.
void WriteRaw(QByteArrayView bytes)
{
    QFile out(Scene->Path);
    out.open(QIODevice::WriteOnly);
    out.write(bytes.data(), bytes.size());
}

void BM_RawWriteAndRead(benchmark::State& state)
{
    QByteArray buffer(Scene->Bytes.size(), '\0');
    const int64_t faults = ProcessFaults();
    for (auto _ : state) {
        WriteRaw(Scene->Bytes);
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

// The plainest code that writes and reads these records: each marker's
// fields in a struct, its record written field by field into one buffer,
// and read back by splitting it at ';' and '=' with a switch on the key.
// No shapes, no writer or parser for every kind, no UTF-16 texts, no checks
// of the values, one thread: what these records cost without anything the
// component must do beside them, a yardstick for the case rather than a
// bound no code could pass. The setup checks that it writes the very bytes
// of the file and that what it reads writes them again.
struct TPlainMarker {
    std::string Name, Title;
    double Latitude = 0, Longitude = 0, Altitude = 0, Scale = 1;
    double North = 0, South = 0, East = 0, West = 0;
    int32_t Width = 0, Height = 0, Tag = 0, ZIndex = 0, Opacity = 0;
    int32_t XAnchor = 0, YAnchor = 0, Icon = 0;
    uint32_t Color = 0, HoverColor = 0;
    bool Clickable = false, Draggable = false, Visible = false, Rotate = false, Fit = false, Clusterable = false;
};

std::vector<TPlainMarker> PlainMarkers()
{
    TQVShapeMarkerList* list = Scene->Source->Markers();
    std::vector<TPlainMarker> plain(size_t(list->Count()));
    for (int32_t i = 0; i < list->Count(); ++i) {
        const TQVShapeMarker* m = list->getMarker(i);
        TPlainMarker& p = plain[size_t(i)];
        p.Name = m->Name().toStdString();
        p.Title = m->Hint().toStdString();
        p.Latitude = m->Latitude();
        p.Longitude = m->Longitude();
        p.Altitude = m->StoredAltitude();
        p.Scale = m->Scale();
        p.North = m->NorthEastLatitude();
        p.South = m->SouthWestLatitude();
        p.East = m->NorthEastLongitude();
        p.West = m->SouthWestLongitude();
        p.Width = m->StoredWidth();
        p.Height = m->StoredHeight();
        p.Tag = m->Tag();
        p.ZIndex = m->ZIndex();
        p.Opacity = m->Opacity();
        p.XAnchor = m->XAnchor();
        p.YAnchor = m->YAnchor();
        p.Icon = m->Icon();
        p.Color = m->Color();
        p.HoverColor = m->HoverColor();
        p.Clickable = m->OwnClickable();
        p.Draggable = m->Draggable();
        p.Visible = m->OwnVisible();
        p.Rotate = m->Rotation();
        p.Fit = m->fitBounds();
        p.Clusterable = m->Clusterable();
    }
    return plain;
}

char* PlainPut(char* out, std::string_view text)
{
    std::memcpy(out, text.data(), text.size());
    return out + text.size();
}
char* PlainText(char* out, const std::string& text)
{
    for (const char c : text) {
        if (c == ';')
            out = PlainPut(out, "#59#");
        else if (c == '=')
            out = PlainPut(out, "#61#");
        else if (c == '#')
            out = PlainPut(out, "#35#");
        else if (c == '\r')
            out = PlainPut(out, "#13#");
        else if (c == '\n')
            out = PlainPut(out, "#10#");
        else
            *out++ = c;
    }
    return out;
}
char* PlainInt(char* out, int64_t value) { return std::to_chars(out, out + 24, value).ptr; }
char* PlainFloat(char* out, double value)
{
    // Whole numbers (the missing altitude, the scale, an unset box) as
    // their digits.
    if (value == std::trunc(value) && std::fabs(value) < 1e15)
        return PlainInt(out, int64_t(value));
    return std::to_chars(out, out + 32, value, std::chars_format::general, 15).ptr;
}
char* PlainBool(char* out, bool value) { return PlainPut(out, value ? "true" : "false"); }
char* PlainColor(char* out, uint32_t value)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    *out++ = '#';
    for (int shift = 20; shift >= 0; shift -= 4)
        *out++ = hex[(value >> shift) & 15];
    return out;
}

// The records after a byte-order mark, each ended by CR LF; out has room.
qsizetype PlainWrite(const std::vector<TPlainMarker>& markers, char* out)
{
    char* const start = out;
    out = PlainPut(out, "\xEF\xBB\xBF");
    for (const TPlainMarker& m : markers) {
        out = PlainText(PlainPut(out, "name="), m.Name);
        out = PlainPut(out, ";desc=;prop=qvshape:TQVShapeMarker;adress=;clickable=");
        out = PlainFloat(PlainPut(PlainBool(out, m.Clickable), ";alt="), m.Altitude);
        out = PlainInt(PlainPut(out, ";w="), m.Width);
        out = PlainInt(PlainPut(out, ";h="), m.Height);
        out = PlainInt(PlainPut(out, ";tag="), m.Tag);
        out = PlainInt(PlainPut(out, ";zindex="), m.ZIndex);
        out = PlainBool(PlainPut(out, ";drag="), m.Draggable);
        out = PlainBool(PlainPut(out, ";visible="), m.Visible);
        out = PlainFloat(PlainPut(out, ";lat="), m.Latitude);
        out = PlainFloat(PlainPut(out, ";lng="), m.Longitude);
        out = PlainText(PlainPut(out, ";title="), m.Title);
        out = PlainInt(PlainPut(out, ";opacity="), m.Opacity);
        out = PlainBool(PlainPut(out, ";rot="), m.Rotate);
        out = PlainInt(PlainPut(out, ";xa="), m.XAnchor);
        out = PlainInt(PlainPut(out, ";ya="), m.YAnchor);
        out = PlainInt(PlainPut(out, ";icon-id="), m.Icon);
        out = PlainColor(PlainPut(out, ";icon=;color="), m.Color);
        out = PlainColor(PlainPut(out, ";hcolor="), m.HoverColor);
        out = PlainBool(PlainPut(out, ";fit="), m.Fit);
        out = PlainFloat(PlainPut(out, ";scale="), m.Scale);
        out = PlainBool(PlainPut(out, ";cl="), m.Clusterable);
        out = PlainFloat(PlainPut(out, ";no="), m.North);
        out = PlainFloat(PlainPut(out, ";so="), m.South);
        out = PlainFloat(PlainPut(out, ";ea="), m.East);
        out = PlainFloat(PlainPut(out, ";we="), m.West);
        out = PlainPut(out, ";\r\n");
    }
    return out - start;
}

void PlainUnescape(std::string_view value, std::string& text)
{
    text.clear();
    for (size_t i = 0; i < value.size(); ++i) {
        const size_t end = value[i] == '#' ? value.find('#', i + 1) : std::string_view::npos;
        int code = 0;
        if (end != std::string_view::npos
            && std::from_chars(value.data() + i + 1, value.data() + end, code).ptr == value.data() + end) {
            text.push_back(char(code));
            i = end;
        } else {
            text.push_back(value[i]);
        }
    }
}

// The records read back into markers, one a line; the count read.
size_t PlainRead(std::string_view bytes, std::vector<TPlainMarker>& markers)
{
    if (bytes.starts_with("\xEF\xBB\xBF"))
        bytes.remove_prefix(3);
    size_t count = 0;
    while (!bytes.empty() && count < markers.size()) {
        const size_t lineEnd = std::min(bytes.find("\r\n"), bytes.size());
        std::string_view line = bytes.substr(0, lineEnd);
        bytes.remove_prefix(std::min(lineEnd + 2, bytes.size()));
        TPlainMarker& m = markers[count++];
        while (!line.empty()) {
            // Fields are short: a byte loop, not a library search a field.
            size_t equals = 0;
            while (equals < line.size() && line[equals] != '=')
                ++equals;
            if (equals == line.size())
                break;
            size_t end = equals + 1;
            while (end < line.size() && line[end] != ';')
                ++end;
            const std::string_view key = line.substr(0, equals);
            const std::string_view value = line.substr(equals + 1, end - equals - 1);
            line.remove_prefix(std::min(end + 1, line.size()));
            const char* first = value.data();
            const char* last = first + value.size();
            const auto number = [&](auto& field) {
                // A whole number read as one.
                int64_t whole = 0;
                if (std::from_chars(first, last, whole).ptr == last)
                    field = decltype(+field)(whole);
                else
                    std::from_chars(first, last, field);
            };
            const auto flag = [&](bool& field) { field = value == "true"; };
            const auto color = [&](uint32_t& field) {
                // Written without alpha: opaque.
                if (!value.empty() && std::from_chars(first + 1, last, field, 16).ec == std::errc())
                    field |= 0xFF000000u;
            };
            switch (key.size() < 2 ? key.size() : key[0] + 256 * key[1]) {
            case 'n' + 256 * 'a':
                PlainUnescape(value, m.Name);
                break;
            case 'c' + 256 * 'l':
                flag(key.size() == 2 ? m.Clusterable : m.Clickable);
                break;
            case 'a' + 256 * 'l':
                number(m.Altitude);
                break;
            case 1:
                number(key[0] == 'w' ? m.Width : m.Height);
                break;
            case 't' + 256 * 'a':
                number(m.Tag);
                break;
            case 'z' + 256 * 'i':
                number(m.ZIndex);
                break;
            case 'd' + 256 * 'r':
                flag(m.Draggable);
                break;
            case 'v' + 256 * 'i':
                flag(m.Visible);
                break;
            case 'l' + 256 * 'a':
                number(m.Latitude);
                break;
            case 'l' + 256 * 'n':
                number(m.Longitude);
                break;
            case 't' + 256 * 'i':
                PlainUnescape(value, m.Title);
                break;
            case 'o' + 256 * 'p':
                number(m.Opacity);
                break;
            case 'r' + 256 * 'o':
                flag(m.Rotate);
                break;
            case 'x' + 256 * 'a':
                number(m.XAnchor);
                break;
            case 'y' + 256 * 'a':
                number(m.YAnchor);
                break;
            case 'i' + 256 * 'c':
                if (key.size() == 7)
                    number(m.Icon);
                break;
            case 'c' + 256 * 'o':
                color(m.Color);
                break;
            case 'h' + 256 * 'c':
                color(m.HoverColor);
                break;
            case 'f' + 256 * 'i':
                flag(m.Fit);
                break;
            case 's' + 256 * 'c':
                number(m.Scale);
                break;
            case 'n' + 256 * 'o':
                number(m.North);
                break;
            case 's' + 256 * 'o':
                number(m.South);
                break;
            case 'e' + 256 * 'a':
                number(m.East);
                break;
            case 'w' + 256 * 'e':
                number(m.West);
                break;
            default:
                break; // desc, prop, adress, icon: empty or fixed here
            }
        }
    }
    return count;
}

// The source markers' fields, copied once by the setup.
std::vector<TPlainMarker> Plain;

// The plainest code's save and read, through the raw reference's file
// calls into a buffer touched beforehand. Counters: the CPU of writing the
// records and of reading them, in ms a round.
void BM_PlainSaveAndRead(benchmark::State& state)
{
    std::vector<char> room(size_t(Scene->Bytes.size()) + 4096);
    QByteArray buffer(Scene->Bytes.size(), '\0');
    std::vector<TPlainMarker> read(Plain.size());
    double writing = 0, reading = 0;
    for (auto _ : state) {
        double start = ProcessCpuMs();
        const qsizetype size = PlainWrite(Plain, room.data());
        writing += ProcessCpuMs() - start;
        WriteRaw(QByteArrayView(room.data(), size));
        ReadInto(buffer);
        start = ProcessCpuMs();
        benchmark::DoNotOptimize(PlainRead(std::string_view(buffer.data(), size_t(buffer.size())), read));
        reading += ProcessCpuMs() - start;
    }
    if (read.back().Name != Plain.back().Name || read.back().Title != Plain.back().Title)
        state.SkipWithError("the last record did not come back");
    state.counters["write_cpu_ms"] = writing / double(state.iterations());
    state.counters["read_cpu_ms"] = reading / double(state.iterations());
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
BENCHMARK(BM_PlainSaveAndRead)->Unit(benchmark::kMillisecond);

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
            // The plainest code writes the same bytes, and the markers it
            // reads write them again.
            Plain = PlainMarkers();
            std::vector<char> room(size_t(Scene->Bytes.size()) + 4096);
            const qsizetype size = PlainWrite(Plain, room.data());
            std::vector<TPlainMarker> read(Plain.size());
            std::vector<char> again(room.size());
            same = same && QByteArrayView(room.data(), size) == QByteArrayView(Scene->Bytes)
                && PlainRead(std::string_view(room.data(), size_t(size)), read) == Plain.size()
                && QByteArrayView(again.data(), PlainWrite(read, again.data())) == QByteArrayView(Scene->Bytes);
            return same;
        },
        [] {
            Plain = {};
            delete Scene;
            Scene = nullptr;
        });
}
