// A shape's record by its kind, and the record texts of whole lists: one
// record per line, written in list order and read back into new shapes.
#include "uqvMapFile_records_fields.h"
#include "uqvNativeShape_lists.h"
#include "uqvNativeShape_set.h"

#include "qvThreads.h"
#include "uqvMapUtil_http.h"

#include "qvLog.h"

#include <algorithm>
#include <memory>

using namespace qvrecords;

namespace {

// The kind of a list, found once per list instead of once per shape.
enum class TListKind { None, Poi, Marker, Line, Polygon, InfoWindow };

TListKind KindOfList(TQVShapeList* list)
{
    if (dynamic_cast<TQVShapeMarkerList*>(list))
        return TListKind::Marker;
    if (dynamic_cast<TQVShapePOIList*>(list))
        return TListKind::Poi;
    if (dynamic_cast<TQVShapePolygoneList*>(list))
        return TListKind::Polygon;
    if (dynamic_cast<TQVShapeLineList*>(list))
        return TListKind::Line;
    if (dynamic_cast<TQVShapeInfoWindowList*>(list))
        return TListKind::InfoWindow;
    return TListKind::None;
}

TListKind KindOfShape(TQVShape* shape)
{
    if (dynamic_cast<TQVShapeMarker*>(shape))
        return TListKind::Marker;
    if (dynamic_cast<TQVShapePOI*>(shape))
        return TListKind::Poi;
    if (dynamic_cast<TQVShapePolygone*>(shape))
        return TListKind::Polygon;
    if (dynamic_cast<TQVShapeLine*>(shape))
        return TListKind::Line;
    if (dynamic_cast<TQVShapeInfoWindow*>(shape))
        return TListKind::InfoWindow;
    return TListKind::None;
}

// Appends the record of a shape known to be of the kind; false for none.
bool AppendRecord(QString& out, TQVShape* shape, TListKind kind)
{
    switch (kind) {
    case TListKind::Marker:
        AppendMarkerRecord(out, static_cast<TQVShapeMarker*>(shape));
        return true;
    case TListKind::Poi:
        AppendPOIRecord(out, static_cast<TQVShapePOI*>(shape));
        return true;
    case TListKind::Polygon:
        AppendPolygonRecord(out, static_cast<TQVShapePolygone*>(shape));
        return true;
    case TListKind::Line:
        AppendLineRecord(out, static_cast<TQVShapeLine*>(shape));
        return true;
    case TListKind::InfoWindow:
        AppendInfoWindowRecord(out, static_cast<TQVShapeInfoWindow*>(shape));
        return true;
    case TListKind::None:
        break;
    }
    return false;
}

void ReadRecord(TQVShape* shape, TQVParamParser& parser, TListKind kind)
{
    switch (kind) {
    case TListKind::Marker:
        ReadMarkerRecord(static_cast<TQVShapeMarker*>(shape), parser);
        break;
    case TListKind::Poi:
        ReadPOIRecord(static_cast<TQVShapePOI*>(shape), parser);
        break;
    case TListKind::Polygon:
        ReadPolygonRecord(static_cast<TQVShapePolygone*>(shape), parser);
        break;
    case TListKind::Line:
        ReadLineRecord(static_cast<TQVShapeLine*>(shape), parser);
        break;
    case TListKind::InfoWindow:
        ReadInfoWindowRecord(static_cast<TQVShapeInfoWindow*>(shape), parser);
        break;
    case TListKind::None:
        break;
    }
}

TQVShape* MakeShape(TQVShapeList* list, TListKind kind)
{
    switch (kind) {
    case TListKind::Marker:
        return new TQVShapeMarker(list);
    case TListKind::Poi:
        return new TQVShapePOI(list);
    case TListKind::Polygon:
        return new TQVShapePolygone(list);
    case TListKind::Line:
        return new TQVShapeLine(list);
    case TListKind::InfoWindow:
        return new TQVShapeInfoWindow(list);
    case TListKind::None:
        break;
    }
    return nullptr;
}

TNativeShape NativeKind(TListKind kind)
{
    switch (kind) {
    case TListKind::Marker:
        return nsMarker;
    case TListKind::Polygon:
        return nsPolygon;
    case TListKind::Line:
        return nsLine;
    case TListKind::InfoWindow:
        return nsInfoWindow;
    case TListKind::Poi:
    case TListKind::None:
        break;
    }
    return nsPoi;
}

// The storage of a list, reserved once for a text of many records.
struct ListFields : TQVShapeList {
    static constexpr auto Shapes = &ListFields::FList;
    static constexpr auto Names = &ListFields::FNames;
};

// Puts a shape made for the list at its end. Its name, if any, was
// registered in the list when its record set it (names are only set
// through the setter, which registers them with the shape's list), so the
// list's own registration is skipped; a shape that left the list while it
// was read joins through the list's usual way.
void JoinList(TQVShapeList* list, TQVShape* shape)
{
    if (shape->Parent() != list) {
        list->AddItem(shape);
        return;
    }
    (list->*ListFields::Shapes).push_back(shape);
}

// The non-blank lines of a text as views (CR LF, CR and LF end a line).
std::vector<QStringView> RecordLines(const QString& text)
{
    std::vector<QStringView> lines;
    const QChar* data = text.constData();
    const qsizetype n = text.size();
    qsizetype start = 0;
    while (start < n) {
        qsizetype end = start;
        bool blank = true;
        while (end < n && data[end] != QLatin1Char('\r') && data[end] != QLatin1Char('\n')) {
            if (blank && !data[end].isSpace())
                blank = false;
            ++end;
        }
        if (!blank)
            lines.push_back(QStringView(data + start, end - start));
        if (end < n && data[end] == QLatin1Char('\r') && end + 1 < n && data[end + 1] == QLatin1Char('\n'))
            ++end;
        start = end + 1;
    }
    return lines;
}

// Ends a group's update however the reading loop is left.
class TGroupUpdate {
public:
    explicit TGroupUpdate(TQVShapes* group)
        : FGroup(group)
    {
        if (FGroup)
            FGroup->BeginUpdate();
    }
    ~TGroupUpdate()
    {
        if (FGroup)
            FGroup->EndUpdate();
    }
    TGroupUpdate(const TGroupUpdate&) = delete;
    TGroupUpdate& operator=(const TGroupUpdate&) = delete;

private:
    TQVShapes* FGroup;
};

} // namespace

QString ShapeToRecord(TQVShape* shape)
{
    if (!shape || !shape->Serialize())
        return {};
    QString record;
    record.reserve(256);
    AppendRecord(record, shape, KindOfShape(shape));
    return record;
}

bool RecordToShape(TQVShape* shape, TQVParamParser& parser, const QString& line)
{
    const TListKind kind = shape ? KindOfShape(shape) : TListKind::None;
    if (kind == TListKind::None)
        return false;
    parser.setText(line);
    ReadRecord(shape, parser, kind);
    return true;
}

QString ShapeListToText(TQVShapeList* list)
{
    QString text;
    const TListKind kind = list ? KindOfList(list) : TListKind::None;
    if (kind == TListKind::None)
        return text;
    const int32_t count = list->Count();
    for (int32_t i = 0; i < count; ++i) {
        TQVShape* shape = list->getShape(i);
        if (!shape->Serialize())
            continue;
        const qsizetype before = text.size();
        AppendRecord(text, shape, kind);
        if (text.size() > before)
            text += QLatin1String("\r\n");
        if (i == 0 && count > 1) {
            // The first record tells the size of the others: one
            // allocation for the whole text, with a tenth to spare.
            text.reserve(qsizetype(double(text.size()) * count * 1.1));
        }
    }
    return text;
}

namespace {
// Reads one shape per line, inside an update of updateGroup when given.
int32_t ReadLines(TQVShapeList* list, TListKind kind, const std::vector<QStringView>& lines, TQVShapesGroup* set,
    TQVShapes* updateGroup, bool* cancelled)
{
    TQVParamParser parser(QString(), QLatin1Char(';'));
    const bool lineKind = kind == TListKind::Line || kind == TListKind::Polygon;
    TGroupUpdate update(updateGroup);
    const int32_t max = int32_t(lines.size());
    uint32_t lastPump = GetTickCountMs();
    int32_t made = 0;
    for (int32_t i = 0; i < max; ++i) {
        // Owned here until its list takes it, should a reader throw.
        std::unique_ptr<TQVShape> owned(MakeShape(list, kind));
        TQVShape* shape = owned.get();
        shape->OnUpdate = [list](TObject* sender) { list->Update(sender); };
        parser.setText(lines[size_t(i)]);
        if (kind == TListKind::InfoWindow) {
            // A window joins its list before its record is read; windows
            // raise no event and pump nothing.
            list->AddItem(owned.release());
            ReadRecord(shape, parser, kind);
            ++made;
            continue;
        }
        // Lines and polygons mark themselves not ready while they read.
        if (!lineKind)
            shape->setReady(false);
        ReadRecord(shape, parser, kind);
        JoinList(list, owned.release());
        if (!lineKind)
            shape->setReady(true);
        ++made;
        if (kind == TListKind::Marker)
            static_cast<TQVShapeMarkerList*>(list)->getMarker(list->Count() - 1); // remembered as the last made
        if (set && set->OnLoadShapes) {
            bool cancel = false;
            auto handler = set->OnLoadShapes;
            handler(set->Parent(), NativeKind(kind), i + 1, max, cancel);
            if (cancel) {
                if (cancelled)
                    *cancelled = true;
                break;
            }
        } else if (GetTickCountMs() - lastPump > uint32_t(LoadMessagesInterval.load())) {
            // A long load lets timers and paints run now and then.
            ProcessMessages();
            lastPump = GetTickCountMs();
        }
    }
    return made;
}
} // namespace

int32_t TextToShapeList(TQVShapeList* list, const QString& text, bool* cancelled)
{
    if (cancelled)
        *cancelled = false;
    const TListKind kind = list ? KindOfList(list) : TListKind::None;
    if (kind == TListKind::None)
        return 0;
    // An empty line makes no shape (a list once wrote one for a shape that
    // was not serialised).
    const std::vector<QStringView> lines = RecordLines(text);
    if (lines.empty())
        return 0;
    (list->*ListFields::Shapes).reserve(size_t(list->Count()) + lines.size());
    // Named shapes: the name index grows once, not by doubling.
    {
        TQVParamParser first(lines.front().toString());
        if (!first.ParamView(QStringLiteral("name")).isEmpty()) {
            auto& names = list->*ListFields::Names;
            names.reserve(names.size() + qsizetype(lines.size()));
        }
    }
    TQVShapes* group = list->Parent();
    TQVShapesGroup* set = group ? group->Owner() : nullptr;
    // Vertex labels and walls of lines and polygons go to groups of their
    // own: one update of the group covers them all.
    const bool lineKind = kind == TListKind::Line || kind == TListKind::Polygon;
    // A line without a single "name=value" field has nothing to read: its
    // shape keeps every default. Told once per text, with a count.
    const auto noField = [](QStringView line) { return !line.contains(QLatin1Char('=')); };
    if (const auto bad = std::find_if(lines.begin(), lines.end(), noField); bad != lines.end())
        qCWarning(lcShapes) << std::count_if(bad, lines.end(), noField) << "record lines of group"
                            << (group ? group->Name() : QString())
                            << "hold no field and were read as default shapes; the first:" << bad->left(80).toString();
    const int32_t first = list->Count();
    const int32_t made = ReadLines(list, kind, lines, set, lineKind ? group : nullptr, cancelled);
    // Paths held back by the update are taken up now, so bounds and
    // positions are right as soon as the text is read.
    if (lineKind)
        for (int32_t i = first; i < list->Count(); ++i)
            static_cast<TQVShapeLine*>(list->getShape(i))->DoPathChange();
    return made;
}
