// Reads arbitrary text as a whole-map text of the component's own format:
// indexes its sections, reads the "[groupes]" and "[map]" sections, every
// group's sections and each record through the parameter parser, checks
// that escaping round-trips every value, and reads the records of each
// section into shapes of every kind (points of interest, markers, lines,
// polygons, info windows) of a set of groups, writing them back, as a text
// and to a file record by record (the same bytes). Every input must end,
// without a fault.
#include "uqvGraphics.h"
#include "uqvMapFile.h"
#include "uqvMapFile_records.h"
#include "uqvNativeShape.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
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
    Map->Set->MapSaveEncodedPolyline = encoded;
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
                for (const QString& key : Keys)
                    if (parser.getParam(key) != indexed.getParam(key) || parser.Start() != indexed.Start())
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
