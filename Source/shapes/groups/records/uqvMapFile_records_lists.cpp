// A shape's record by its kind, and the record texts of whole lists: one
// record per line, written in list order and read back into new shapes.
#include "uqvMapFile_records_ahead.h"
#include "uqvMapFile_records_fields.h"
#include "uqvNativeShape_base_build.h"
#include "uqvNativeShape_lists.h"
#include "uqvNativeShape_set.h"

#include "qvMemory.h"
#include "qvThreads.h"
#include "uqvMapUtil_http.h"
#include "uqvMapUtil_threads.h"
#include "uqvNativeShape_polygon.h"
#include "uqvNativeShape_pool.h"

#include "qvLog.h"

#include <algorithm>
#include <memory>
#include <type_traits>

using namespace qvrecords;

namespace {

// Puts a shape made for the list at its end. Its name, if any, was
// registered in the list when its record set it (names are only set
// through the setter, which registers them with the shape's list), so the
// list's own registration is skipped; a shape that left the list while it
// was read joins through the list's usual way.
void JoinList(TQVShapeList* list, std::unique_ptr<TQVShape> shape)
{
    if (shape->Parent() != list) {
        list->AddOwned(std::move(shape));
        return;
    }
    list->AppendBuilt(std::move(shape));
}

inline char16_t Unit(QChar c) { return c.unicode(); }
inline char16_t Unit(char c) { return uchar(c); }

// A line of a text is blank when every character is a space.
bool IsBlankLine(QStringView line)
{
    return std::all_of(line.begin(), line.end(), [](QChar c) { return c.isSpace(); });
}
bool IsBlankLine(QByteArrayView line) { return IsBlankUtf8(line); }

// The non-blank lines of a text (or of its UTF-8 bytes) as views (CR LF,
// CR and LF end a line).
qsizetype LineEnd(QStringView text, qsizetype start)
{
    while (start < text.size() && text[start] != QLatin1Char('\r') && text[start] != QLatin1Char('\n'))
        ++start;
    return start;
}
template <class TView> std::vector<TView> RecordLines(TView text)
{
    std::vector<TView> lines;
    const auto* data = text.data();
    const qsizetype n = text.size();
    // The bytes' line ends by the library's byte search.
    [[maybe_unused]] TQVUtf8LineEnds ends { QByteArrayView() };
    if constexpr (std::is_same_v<TView, QByteArrayView>)
        ends = TQVUtf8LineEnds(text);
    qsizetype start = 0;
    while (start < n) {
        qsizetype end = 0;
        if constexpr (std::is_same_v<TView, QByteArrayView>)
            end = ends.Next(start);
        else
            end = LineEnd(text, start);
        const TView line(data + start, end - start);
        if (!IsBlankLine(line))
            lines.push_back(line);
        if (end < n && Unit(data[end]) == '\r' && end + 1 < n && Unit(data[end + 1]) == '\n')
            ++end;
        start = end + 1;
    }
    return lines;
}

} // namespace

QString ShapeToRecord(TQVShape* shape)
{
    if (!shape || !shape->Serialize())
        return {};
    QString record;
    record.reserve(256);
    if (const TQVShapeKindInfo* kind = ShapeKindInfo(shape))
        kind->Write(record, shape);
    return record;
}

bool RecordToShape(TQVShape* shape, TQVParamParser& parser, const QString& line)
{
    const TQVShapeKindInfo* kind = ShapeKindInfo(shape);
    if (!kind)
        return false;
    parser.setText(line);
    kind->Read(shape, parser);
    return true;
}

QString ShapeListToText(TQVShapeList* list)
{
    QString text;
    const TQVShapeKindInfo* kind = ShapeKindInfo(list);
    if (!kind)
        return text;
    const int32_t count = list->Count();
    for (int32_t i = 0; i < count; ++i) {
        TQVShape* shape = list->getShape(i);
        if (!shape->Serialize())
            continue;
        const qsizetype before = text.size();
        kind->Write(text, shape);
        if (text.size() > before)
            text += QStringView(u"\r\n");
        if (i == 0 && count > 1) {
            // The first record tells the size of the others: one
            // allocation for the whole text, with a tenth to spare, in
            // huge pages where the system gives them (the text is written
            // once, front to back: its pages' first touch, one fault per
            // 4 KB, took most of the writing time).
            text.reserve(qsizetype(double(text.size()) * count * 1.1));
            AdviseLargeBuffer(text.data(), size_t(text.capacity()) * sizeof(QChar));
        }
    }
    return text;
}

namespace {
// The records of a list through one record buffer reused from shape to
// shape, each handed to put; the header goes before the first. The number
// of records written.
template <class TRecord, class TWrite, class TPut>
int32_t WriteRecords(TQVMapFileWriter& out, TQVShapeList* list, QStringView header, TWrite write, TPut put)
{
    TRecord record;
    if constexpr (std::is_same_v<TRecord, QString>)
        record.reserve(1024);
    int32_t written = 0;
    const int32_t count = list->Count();
    for (int32_t i = 0; i < count; ++i) {
        TQVShape* shape = list->getShape(i);
        if (!shape->Serialize())
            continue;
        // Cut to nothing, its room kept for the next record.
        if constexpr (std::is_same_v<TRecord, QString>)
            record.resize(0);
        else
            record.clear();
        write(record, shape);
        if (record.isEmpty())
            continue;
        if (written == 0 && !header.isEmpty())
            out.Line(header);
        put(record);
        ++written;
    }
    return written;
}
} // namespace

int32_t WriteShapeListLines(TQVMapFileWriter& out, TQVShapeList* list, QStringView header, const TQVRecordWriting& how)
{
    const TQVShapeKindInfo* kind = ShapeKindInfo(list);
    if (!kind)
        return 0;
    if (kind->WriteBytes && list->Count() >= how.TwoThreadsFrom)
        return WriteRecordBlocks(out, list, header, kind->WriteBytes, how.BlockRecords);
    // Straight to the file's bytes where the kind can; else as a text
    // converted on its way.
    if (kind->WriteBytes)
        return WriteRecords<TQVRecordBytes>(out, list, header, kind->WriteBytes, [&out](const TQVRecordBytes& record) {
            out.Utf8Line(QByteArrayView(record.data(), record.size()), record.MayBreakLine());
        });
    return WriteRecords<QString>(out, list, header, kind->Write, [&out](const QString& record) { out.Line(record); });
}

namespace {
// The longest the reader waits for records decoded ahead before it looks
// whether its events are due.
constexpr std::chrono::microseconds DecodeAheadWait { 1000 };

// A long line's or polygon's record: its text copied into the parser,
// indexed, its vertices read and their world points made on a thread of
// their own while the main thread serves its events; the shape then takes
// the vertices and the world points whole and reads its other fields here.
// False, the shape left unread, when its group went meanwhile.
bool ReadLongLineRecord(
    const TQVShapeKindInfo& kind, TQVShape* shape, QStringView record, const TQVGroupReadWatch& watch)
{
    auto* line = static_cast<TQVShapeLine*>(shape);
    TLineWorldPointsJob world = line->WorldPointsJob();
    TQVPointLines vertices;
    // A parser of its own: its copy of the record is given back off the
    // main thread too.
    auto parser = std::make_unique<TQVParamParser>(QString(), QLatin1Char(';'));
    RunOffMainThread([&] {
        parser->setText(record);
        vertices = ReadRecordVertices(*parser);
        world.Run(vertices.Positions());
    });
    if (!watch.Gone()) {
        if (kind.Kind == nsPolygon)
            ReadPolygonRecord(static_cast<TQVShapePolygone*>(shape), *parser, &vertices);
        else
            ReadLineRecord(line, *parser, &vertices);
        line->TakeWorldPoints(world);
    }
    // The stroke of the line for the view is prepared while the parser's
    // copy goes: the first frame with the line lays it over the map.
    TLinePictureJob picture = watch.Gone() ? TLinePictureJob() : line->PictureJob();
    RunOffMainThread([&] {
        parser.reset();
        picture.Run();
    });
    if (!watch.Gone())
        line->TakePicture(picture);
    return !watch.Gone();
}

// The same from the record's UTF-8 bytes: decoded off the main thread
// first (the decoding of a line of some megabytes would hold it too).
bool ReadLongLineRecord(
    const TQVShapeKindInfo& kind, TQVShape* shape, QByteArrayView record, const TQVGroupReadWatch& watch)
{
    QString text;
    RunOffMainThread([&] { text = MapFileDecodeUtf8(record); });
    if (watch.Gone()) {
        RunOffMainThread([&text] { text = QString(); });
        return false;
    }
    const bool read = ReadLongLineRecord(kind, shape, text, watch);
    RunOffMainThread([&text] { text = QString(); });
    return read;
}

// When the record reader serves its events: once a slice has passed since it
// last did. It looks at the clock after every record at first; while the
// records between two looks take less than a millisecond, it looks half as
// often (at most every MaxStride records), and once they take longer, often
// enough for about a millisecond between looks, so a slice runs over by
// about that much at most and the clock is not read for every record of a
// long list. A record can be a thousand times longer than the one before,
// so a look also follows LookChars of records (a long record has a look of
// its own), and lines and polygons, whose records vary so, have a look after
// each.
class TLoadPump {
public:
    explicit TLoadPump(bool strides)
        : FStrides(strides)
        , FLastPump(GetTickCountMs())
        , FLastLook(FLastPump)
    {
    }
    // The tick of the last look, which a shape made now takes as its style
    // time.
    uint32_t LastLook() const { return FLastLook; }
    // After a record: true when events were served (never unless serve is
    // set: a handler is called per shape instead, or the kind pumps
    // nothing).
    bool AfterRecord(bool serve, qsizetype chars)
    {
        FChars += chars;
        if (--FLeft > 0 && FChars < LookChars)
            return false;
        return Look(serve);
    }
    // Looks at the clock now (also while waiting for records decoded
    // ahead); true when events were served.
    bool Look(bool serve = true)
    {
        const uint32_t now = GetTickCountMs();
        // Records read since the last look.
        const uint32_t since = FStride - FLeft;
        if (since > 0 && FStrides) {
            const uint32_t took = now - FLastLook;
            FStride = took == 0 ? std::min(2 * FStride, MaxStride) : std::clamp(since / took, 1u, MaxStride);
        }
        Looked(now);
        if (!serve || now - FLastPump <= std::min(uint32_t(LoadMessagesInterval.load()), LoadSliceMs))
            return false;
        ProcessMessages();
        FLastPump = GetTickCountMs();
        // The time the events took is no record's.
        Looked(FLastPump);
        return true;
    }

private:
    static constexpr uint32_t MaxStride = 64;
    static constexpr qsizetype LookChars = 64 * 1024;
    void Looked(uint32_t now)
    {
        FLastLook = now;
        FChars = 0;
        FLeft = FStride;
    }

    const bool FStrides;
    uint32_t FLastPump;
    uint32_t FLastLook;
    // Records between two looks, and still to read before the next.
    uint32_t FStride = 1;
    uint32_t FLeft = 1;
    qsizetype FChars = 0;
};

// Reads one shape per line, inside an update of updateGroup when given. The
// events served and the handler called between records may free the list's
// group (with its set or map) or give its read up: the read then stops, and
// touches nothing more of a group that went.
template <class TView>
int32_t ReadLines(TQVShapeList* list, const TQVShapeKindInfo& kind, const std::vector<TView>& lines,
    TQVShapesGroup* set, TQVShapes* updateGroup, bool* cancelled, const TQVGroupReadWatch& watch,
    TQVNoFieldLines& noField)
{
    TQVParamParser parser(QString(), QLatin1Char(';'));
    const bool lineKind = kind.Kind == nsLine || kind.Kind == nsPolygon;
    // The shapes and their rare parts take their slots a run at a time.
    const TQVShapePool::TBatch slotRuns;
    // Ended however the read ends, a throwing handler included, unless
    // the group went meanwhile.
    struct TLinesUpdate {
        TQVShapesUpdate Update;
        const TQVGroupReadWatch& Watch;
        ~TLinesUpdate()
        {
            if (Watch.Gone())
                Update.Forget();
        }
    } update { TQVShapesUpdate(updateGroup), watch };
    const int32_t max = int32_t(lines.size());
    // A long load lets timers and paints run now and then.
    TLoadPump pump(!lineKind);
    int32_t made = 0;
    // One handler for every shape read here: a copy of a slot shares it.
    const TQVShapeEvent<TNotifyEvent> updateHook = [list](TObject* sender) { list->Update(sender); };
    TQVShapeEvent<TNotifyEvent>::TCopies hookCopies(updateHook);
    // A long list of points of interest or markers is decoded a few batches
    // ahead on threads of their own (of lines or polygons, the vertices);
    // the shapes are still made and filled here, in order. Stopped and
    // joined however the read ends.
    const std::unique_ptr<TQVRecordsAhead> ahead = DecodeAhead(kind, lines, list->World());
    // The lines without a field the threads saw, however the read ends.
    struct TNoFieldTaken {
        const TQVRecordsAhead* Ahead;
        TQVNoFieldLines& Out;
        ~TNoFieldTaken()
        {
            if (Ahead)
                Out = Ahead->NoField();
        }
    } noFieldTaken { ahead.get(), noField };
    for (int32_t i = 0; i < max; ++i) {
        // The next record's values: while they are decoded, events are
        // served as between records (never with a handler, which is called
        // per shape instead).
        while (ahead && !ahead->Next(DecodeAheadWait))
            if (!(set && set->OnLoadShapes()) && pump.Look() && watch.Stopped())
                return made;
        // Owned here until its list takes it, should a reader throw. Its
        // style time is the tick the reader read last.
        std::unique_ptr<TQVShape> owned;
        {
            const TQVShapeMadeTime madeAt(pump.LastLook());
            owned.reset(kind.Make(list));
        }
        TQVShape* shape = owned.get();
        hookCopies.CopyTo(shape->OnUpdate);
        if (!ahead)
            noField.Check(lines[size_t(i)], i);
        if ((!ahead || ahead->ReadsParser()) && (!lineKind || lines[size_t(i)].size() <= LongRecordChars))
            SetRecord(parser, lines[size_t(i)]);
        if (kind.Kind == nsInfoWindow) {
            // A window joins its list before its record is read; windows
            // raise no event and pump nothing.
            list->AddOwned(std::move(owned));
            kind.Read(shape, parser);
            ++made;
            pump.AfterRecord(false, lines[size_t(i)].size());
            continue;
        }
        // Lines and polygons mark themselves not ready while they read.
        if (!lineKind)
            shape->setReady(false);
        if (lineKind && lines[size_t(i)].size() > LongRecordChars) {
            if (ahead)
                ahead->Skip();
            if (!ReadLongLineRecord(kind, shape, lines[size_t(i)], watch)) {
                // Its list went: the shape leaves it before it goes.
                shape->OnUpdate = nullptr;
                shape->setParent(nullptr);
                return made;
            }
        } else if (ahead) {
            ahead->Apply(shape, parser);
        } else {
            kind.Read(shape, parser);
        }
        JoinList(list, std::move(owned));
        if (!lineKind)
            shape->setReady(true);
        ++made;
        if (kind.Kind == nsMarker)
            static_cast<TQVShapeMarkerList*>(list)->getMarker(list->Count() - 1); // remembered as the last made
        bool cancel = false;
        if (set && set->OnLoadShapes()) {
            auto handler = set->OnLoadShapes();
            handler(set->Parent(), shape->ClassName(), i + 1, max, cancel);
            if (cancel && cancelled)
                *cancelled = true;
            pump.AfterRecord(false, lines[size_t(i)].size());
        } else {
            pump.AfterRecord(true, lines[size_t(i)].size());
        }
        if (cancel || watch.Stopped())
            break;
    }
    return made;
}
} // namespace

int32_t TextToShapeList(TQVShapeList* list, QStringView text, bool* cancelled)
{
    // A list of no known kind reads nothing: its text is not even split.
    if (!ShapeKindInfo(list)) {
        if (cancelled)
            *cancelled = false;
        return 0;
    }
    // An empty line makes no shape (a list once wrote one for a shape that
    // was not serialised).
    return RecordsToShapeList(list, RecordLines(text), cancelled);
}

namespace {
// The text of a record's start, for a message.
QString RecordStart(QStringView line) { return line.left(80).toString(); }
QString RecordStart(QByteArrayView line) { return MapFileDecodeUtf8(line.first(std::min<qsizetype>(line.size(), 80))); }

// Whether a record names its shape (the list's name index is then sized
// for every record at once).
bool RecordNamed(QStringView line) { return !TQVParamParser(line.toString()).ParamView("name"_key).isEmpty(); }
bool RecordNamed(QByteArrayView line)
{
    TQVParamParser parser;
    parser.setUtf8(line);
    return !parser.ParamView("name"_key).isEmpty();
}

template <class TView> int32_t ReadRecords(TQVShapeList* list, const std::vector<TView>& lines, bool* cancelled)
{
    if (cancelled)
        *cancelled = false;
    const TQVShapeKindInfo* kind = ShapeKindInfo(list);
    if (!kind)
        return 0;
    if (lines.empty())
        return 0;
    // Named shapes: the name index grows once too.
    // (A long first record is not copied to find out.)
    const TView front = lines.front();
    list->Reserve(lines.size(), front.size() <= LongRecordChars && RecordNamed(front));
    TQVShapes* group = list->Parent();
    TQVShapesGroup* set = group ? group->Owner() : nullptr;
    // Vertex labels and walls of lines and polygons go to groups of their
    // own: one update of the group covers them all.
    const bool lineKind = kind->Kind == nsLine || kind->Kind == nsPolygon;
    // A line without a single "name=value" field has nothing to read: its
    // shape keeps every default. Told once per text, with a count, after
    // the read (the group may have gone by then).
    const QString groupName = group ? group->Name() : QString();
    TQVNoFieldLines noField;
    const TQVGroupReadWatch watch(group);
    const int32_t first = list->Count();
    const int32_t made = ReadLines(list, *kind, lines, set, lineKind ? group : nullptr, cancelled, watch, noField);
    if (noField.Count > 0)
        qCWarning(lcShapes) << noField.Count << "record lines of group" << groupName
                            << "hold no field and were read as default shapes; the first:"
                            << RecordStart(lines[size_t(noField.First)]);
    if (watch.Gone())
        return made;
    // Paths held back by the update are taken up now, so bounds and
    // positions are right as soon as the text is read (a handler may have
    // deleted shapes before them meanwhile).
    if (lineKind)
        for (int32_t i = std::min(first, std::max(0, list->Count() - made)); i < list->Count(); ++i)
            static_cast<TQVShapeLine*>(list->getShape(i))->DoPathChange();
    return made;
}
} // namespace

int32_t RecordsToShapeList(TQVShapeList* list, const std::vector<QStringView>& lines, bool* cancelled)
{
    return ReadRecords(list, lines, cancelled);
}

int32_t RecordsToShapeList(TQVShapeList* list, const std::vector<QByteArrayView>& lines, bool* cancelled)
{
    return ReadRecords(list, lines, cancelled);
}

int32_t Utf8TextToShapeList(TQVShapeList* list, QByteArrayView text, bool* cancelled)
{
    if (!ShapeKindInfo(list)) {
        if (cancelled)
            *cancelled = false;
        return 0;
    }
    // A text's own byte-order mark is no character of its first record.
    if (text.startsWith("\xEF\xBB\xBF"))
        text = text.sliced(3);
    return RecordsToShapeList(list, RecordLines(text), cancelled);
}
