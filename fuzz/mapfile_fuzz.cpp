// Reads arbitrary text as a whole-map text of the component's own format:
// indexes its sections, reads the "[groupes]" and "[map]" sections, every
// group's sections and each record through the parameter parser, checks
// that escaping round-trips every value, and reads the records of each
// section into shapes of every kind (points of interest, markers, lines,
// polygons, info windows) of a set of groups, writing them back, as a text
// and to a file record by record (the same bytes). The same input read from
// its UTF-8 bytes (records, sections, lists) must give what its decoded text
// gives. Every input must end, without a fault.
#include "uqvGraphics.h"
#include "uqvMapFile.h"
#include "uqvMapFile_records.h"
#include "uqvNativeShape.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

// A small map the shapes live on: one set of groups, made once.
struct TFuzzMap {
    TObject Control;
    TQVWorldInfo World;
    TQVCanvas Canvas;
    std::unique_ptr<TQVShapesGroup> Set;

    TFuzzMap()
    {
        World.setTileSize(256);
        World.setZoom(10);
        World.setWidth(200);
        World.setHeight(200);
        Canvas.setWidth(200);
        Canvas.setHeight(200);
        Set = std::make_unique<TQVShapesGroup>(
            &Canvas, &Control, &World, TNotifyEvent {}, TNotifyEvent {}, TOnShapeMove {});
    }
};

TFuzzMap* Map = nullptr;

// Keys of the records, in the order a marker is written, and once more.
const QString Keys[] = { QStringLiteral("name"), QStringLiteral("desc"), QStringLiteral("lat"), QStringLiteral("lng"),
    QStringLiteral("title"), QStringLiteral("name"), QStringLiteral("w"), QStringLiteral("color") };

// The same keys worked out once, as the record readers give them.
const TQVParamKey ParamKeys[]
    = { "name"_key, "desc"_key, "lat"_key, "lng"_key, "title"_key, "name"_key, "w"_key, "color"_key };

// The bytes of a file.
QByteArray FileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A list written to a file record by record holds the bytes of its text
// saved whole.
void CheckWrittenFile(TQVShapeList* list, const QString& text)
{
    const QString dir = QDir::tempPath() + QStringLiteral("/fuzz_mapfile_%1").arg(QCoreApplication::applicationPid());
    const QString lines = dir + QStringLiteral("-lines.txt");
    const QString whole = dir + QStringLiteral("-whole.txt");
    TQVMapFileWriter out(lines);
    WriteShapeListLines(out, list, {});
    if (!out.Commit() || !SaveTextToFile(whole, text) || FileBytes(lines) != FileBytes(whole))
        std::abort();
}

// Each list of a group gets the records; what it made is written back
// and read once more, so the writers see every odd value the readers took.
// checkFile: the list is also written to a file record by record.
void ReadIntoShapes(const QString& records, bool encoded, bool checkFile = false)
{
    Map->Set->setMapSaveEncodedPolyline(encoded);
    TQVShapes* group = Map->Set->getShapes(QStringLiteral("fuzz"));
    TQVShapeList* lists[]
        = { group->Pois(), group->Markers(), group->Lines(), group->Polygones(), group->InfoWindows() };
    for (TQVShapeList* list : lists) {
        TextToShapeList(list, records);
        const QString written = ShapeListToText(list);
        if (checkFile)
            CheckWrittenFile(list, written);
        list->Clear();
        TextToShapeList(list, written);
        list->Clear();
    }
    // Handle, label and wall groups the records made go with the map's groups.
    Map->Set->Clear();
}

// The reads of a record from its bytes equal the reads of its text, keys
// given as texts or worked out once.
void CheckRecordBytes(const QByteArray& record)
{
    TQVParamParser text;
    TQVParamParser bytes;
    TQVParamParser textByKey;
    TQVParamParser bytesByKey;
    // As the record reads inside a decoded file (not at its start).
    const QString decoded = QString::fromUtf8("\n" + record).mid(1);
    text.setText(decoded);
    textByKey.setText(decoded);
    bytes.setUtf8(record);
    bytesByKey.setUtf8(record);
    const auto same = [](double a, double b) { return a == b || (a != a && b != b); };
    for (int round = 0; round < 2; ++round) {
        for (size_t k = 0; k < std::size(Keys); ++k) {
            const QString& key = Keys[k];
            const TQVParamKey& worked = ParamKeys[k];
            const QString a = text.ToStr(key);
            const QString b = bytes.ToStr(key);
            const double da = text.ToDouble(key, -1.5);
            const double db = bytes.ToDouble(key, -1.5);
            if (a != b || a.isNull() != b.isNull() || text.getParam(key) != bytes.getParam(key) || !same(da, db)
                || text.ToInt(key, 3) != bytes.ToInt(key, 3) || text.ToBool(key, true) != bytes.ToBool(key, true)
                || text.ToColor(key, 0x12345678u) != bytes.ToColor(key, 0x12345678u)
                || !same(text.ToDoubleDot(key, 2.5), bytes.ToDoubleDot(key, 2.5)))
                std::abort();
            for (TQVParamParser* p : { &textByKey, &bytesByKey })
                if (p->ToStr(worked) != a || p->getParam(worked) != text.getParam(key)
                    || !same(p->ToDouble(worked, -1.5), da) || p->ToInt(worked, 3) != text.ToInt(key, 3)
                    || p->ToBool(worked, true) != text.ToBool(key, true)
                    || p->ToColor(worked, 0x12345678u) != text.ToColor(key, 0x12345678u)
                    || !same(p->ToDoubleDot(worked, 2.5), text.ToDoubleDot(key, 2.5)))
                    std::abort();
            if (bytesByKey.Start() != bytes.Start() || bytesByKey.Index() != bytes.Index())
                std::abort();
        }
        // Once more through the index of the pairs.
        (void)text.getParam(QStringLiteral("\x01"));
        (void)bytes.getParam(QStringLiteral("\x01"));
        (void)textByKey.getParam("\x01"_key);
        (void)bytesByKey.getParam("\x01"_key);
    }
    if (text.Text() != bytes.Text())
        std::abort();
}

// A plain decimal read by the parser's quick way is the library's nearest
// double.
void CheckPlainDecimal(const QByteArray& text)
{
    double fast = 0;
    if (!FastDouble(QByteArrayView(text), fast))
        return;
    double exact = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), exact, std::chars_format::fixed);
    if (r.ec != std::errc() || r.ptr != text.data() + text.size() || fast != exact
        || std::signbit(fast) != std::signbit(exact))
        std::abort();
}

// The sections of a file indexed in its bytes equal those of its text, and
// so do the shapes read from them.
void CheckFileBytes(const QByteArray& input, const QString& text)
{
    TQVMapDataFile decoded(text);
    TQVMapDataFile utf8;
    utf8.setUtf8(input, input);
    if (decoded.Count() != utf8.Count())
        std::abort();
    for (int32_t i = 0; i < decoded.Count(); ++i)
        if (decoded.Line(i) != utf8.Line(i))
            std::abort();
    for (const TQVGroupInfo& group : ReadGroupsSection(decoded)) {
        const QString prefix = GroupSectionPrefix(group.Name);
        for (const QString& section : { QV_SECTION_MARKERS, QV_SECTION_POIS, QV_SECTION_LINES }) {
            const std::vector<QStringView> a = decoded.SectionRecords(prefix + section);
            const std::vector<QByteArrayView> b = utf8.SectionUtf8Records(prefix + section);
            if (a.size() != b.size() || decoded.ReadSection(prefix + section) != utf8.ReadSection(prefix + section))
                std::abort();
            for (size_t k = 0; k < a.size(); ++k)
                if (a[k] != MapFileDecodeUtf8(b[k]))
                    std::abort();
        }
    }
    TQVShapes* fromText = Map->Set->getShapes(QStringLiteral("text"));
    TQVShapes* fromBytes = Map->Set->getShapes(QStringLiteral("bytes"));
    if (TextToShapeList(fromText->Markers(), text) != Utf8TextToShapeList(fromBytes->Markers(), input)
        || ShapeListToText(fromText->Markers()) != ShapeListToText(fromBytes->Markers())
        || TextToShapeList(fromText->Pois(), text) != Utf8TextToShapeList(fromBytes->Pois(), input)
        || ShapeListToText(fromText->Pois()) != ShapeListToText(fromBytes->Pois()))
        std::abort();
    Map->Set->Clear();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Pictures named by info-window content go to the picture thread: every
    // transfer is sent to a closed port on this machine, never to a host.
    for (const char* name : { "http_proxy", "https_proxy", "HTTPS_PROXY", "ALL_PROXY", "all_proxy" })
        qputenv(name, "http://127.0.0.1:9");
    qunsetenv("no_proxy");
    qunsetenv("NO_PROXY");
    static QGuiApplication app(*argc, *argv);
    Map = new TFuzzMap;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    CheckFileBytes(input, text);
    for (const QByteArray& line : input.split('\n')) {
        CheckRecordBytes(line);
        CheckPlainDecimal(line);
    }
    TQVMapDataFile file(text);
    (void)ReadMapSection(file);
    TQVParamParser parser;
    TQVParamParser indexed;
    for (const TQVGroupInfo& group : ReadGroupsSection(file)) {
        const TQVGroupSections sections = ReadGroupSections(file, GroupSectionPrefix(group.Name));
        for (const QString& records : { sections.Pois, sections.Markers, sections.Labels, sections.Lines,
                 sections.Polygons, sections.InfoWindows }) {
            for (const QString& line : SplitMapFileLines(records)) {
                // Keys read in turn give what the built index gives.
                parser.setText(line);
                indexed.setText(line);
                (void)indexed.getParam(QStringLiteral("\x01"));
                // A record may hold that key itself: the place of the last
                // value found is then the probe's until a key is found.
                const bool probeFound = indexed.Start() >= 0;
                for (const QString& key : Keys)
                    if (parser.getParam(key) != indexed.getParam(key)
                        || (!probeFound && parser.Start() != indexed.Start()))
                        std::abort();
                parser.setText(line);
                (void)parser.ToStr(QStringLiteral("name"));
                (void)parser.ToDouble(QStringLiteral("lat"), -1);
                (void)parser.ToInt(QStringLiteral("w"), 32);
                (void)parser.ToBool(QStringLiteral("visible"), true);
                (void)parser.ToColor(QStringLiteral("color"), 0xFF000000u);
                const QString value = parser.getParam(QStringLiteral("desc"));
                if (MapFileUnescape(MapFileEscape(value)) != value)
                    std::abort();
            }
            if (!records.isEmpty())
                ReadIntoShapes(records, size % 2 == 0);
        }
    }
    // The raw text as records too: a fuzzer finds record lines faster than
    // whole sections.
    ReadIntoShapes(text, size % 2 == 1, true);
    if (MapFileUnescape(MapFileEscape(text)) != text)
        std::abort();
    return 0;
}
