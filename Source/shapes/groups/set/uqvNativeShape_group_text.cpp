// A group's lists as the component's own text, and the group's own files.
#include "uqvMapFile.h"
#include "uqvMapFile_records.h"
#include "uqvNativeShape_group.h"
#include "uqvNativeShape_lists.h"
#include "uqvNativeShape_pool.h"
#include "uqvNativeShape_set.h"

#include "qvLog.h"
#include "qvThreads.h"
#include "uqvMapUtil.h"
#include "uqvMapUtil_threads.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <iterator>
#include <utility>
#include <vector>

/* Reading a text into a group:
   idle -> loading (mark set, the set's cancel flag cleared, an update of
   the group open while it has a map) -> the sections read into the lists,
   shape by shape; the list readers pump events now and then, and a paint
   meanwhile skips the loading group -> always, even when a load handler
   cancels or throws: marked modified, the loading mark cleared, the group's
   3027 posted on the set's queue, the update closed -> idle. */

namespace {

// A text of more lines than this has its records listed off the main thread.
constexpr int32_t BigTextLines = 100000;

// A group that its GeoJSON worker fills is changed by that thread: the text
// waits (pumping, so the worker's hand-over runs) until the worker has
// finished or been aborted. The worker leaves the group only in a hand-over
// on the main thread, so the wait sleeps between events. False when the
// group went meanwhile (the events served may free it with its set).
bool WaitForGeoJSONWorker(const TQVShapes* group)
{
    const TQVGroupReadWatch watch(group);
    PumpEventsUntil([&] { return watch.Gone() || !group->GeoJSONWorker() || group->isDestroying(); });
    return !watch.Gone();
}

// The end of a read, whatever ended it (a throwing handler included);
// nothing at all once the group went.
class TReadScope {
public:
    TReadScope(TQVShapes* group, bool update, bool& reading)
        : FGroup(group)
        , FAlive(group->AliveToken())
        , FUpdate(update)
        , FReading(reading)
    {
        FReading = true;
        FGroup->setLoading(true);
        if (FUpdate)
            FGroup->BeginUpdate();
    }
    ~TReadScope()
    {
        if (!*FAlive)
            return;
        FReading = false;
        FGroup->setModified(true);
        FGroup->setLoading(false);
        // A group on its way out announces no load: the notice would name
        // a group that is gone by the time it is delivered.
        TQVShapesGroup* set = FGroup->Owner();
        if (!FGroup->RemoveWhenLoaded() && set && FGroup->ParentControl() && set->Notify())
            set->Notify()->NotifyMessage(QV_NOTIFY_LOAD, FGroup, nullptr);
        if (FUpdate)
            FGroup->EndUpdate();
    }
    TReadScope(const TReadScope&) = delete;
    TReadScope& operator=(const TReadScope&) = delete;

private:
    TQVShapes* FGroup;
    std::shared_ptr<const std::atomic<bool>> FAlive;
    bool FUpdate;
    bool& FReading;
    // The groups a read makes (labels of vertex texts) each set their
    // z-order: the set sorts its groups once, after the read.
    TQVZOrderHold FZOrder { FGroup->Owner() };
};

// The records of each section, read where they lie in the text (no copy of
// a section is made); a big text's are listed on a thread of their own while
// the main thread serves its events. False when the read stopped before its
// end (the group went, or was removed or cleared meanwhile); a load
// handler's cancel ends it as read.
bool ReadGroupRecords(TQVShapes* group, const TQVMapDataFile& file, const QString& prefix)
{
    const TQVGroupReadWatch watch(group);
    const std::pair<TQVShapeList*, const QString*> sections[] = {
        { group->Pois(), &QV_SECTION_POIS },
        { group->Markers(), &QV_SECTION_MARKERS },
        { group->Lines(), &QV_SECTION_LINES },
        { group->Polygones(), &QV_SECTION_POLYGONS },
        { group->InfoWindows(), &QV_SECTION_INFOWINDOWS },
        { group->Pois(), &QV_SECTION_LABELS },
    };
    // The records of each section, read where they lie in the text (no copy
    // of a section is made); a big text's are listed on a thread of their
    // own while the main thread serves its events. A file read as bytes
    // gives its records as bytes: each value is decoded once, when read.
    const auto readRecords = [&](auto sectionRecords) {
        decltype(sectionRecords(QString())) records[std::size(sections)];
        auto listRecords = [&] {
            for (size_t i = 0; i < std::size(sections); ++i)
                records[i] = sectionRecords(prefix + *sections[i].second);
        };
        if (file.Count() > BigTextLines)
            RunOffMainThread(listRecords);
        else
            listRecords();
        for (size_t i = 0; i < std::size(sections); ++i) {
            if (watch.Stopped())
                return false;
            bool cancel = false;
            RecordsToShapeList(sections[i].first, records[i], &cancel);
            if (watch.Gone())
                return false;
            TQVShapesGroup* set = group->Owner();
            if (cancel && set)
                set->setCancelLoad(true);
            if (set && set->CancelLoad())
                break;
        }
        return !watch.Stopped();
    };
    if (file.IsUtf8())
        return readRecords([&file](const QString& name) { return file.SectionUtf8Records(name); });
    return readRecords([&file](const QString& name) { return file.SectionRecords(name); });
}

// A GPX or KML body made a whole document (a group writes only its
// elements), so that the file reads back through its importer.
QString GpxDocument(const QString& body)
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                          "<gpx xmlns=\"http://www.topografix.com/GPX/1/1\" "
                          "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                          "xsi:schemaLocation=\"http://www.topografix.com/GPX/1/1 "
                          "http://www.topografix.com/GPX/1/1/gpx.xsd\" version=\"1.1\" creator=\"RAVEvezorOvo\">")
        + body + QStringLiteral("</gpx>");
}

// The prefix of the group's own sections: its name while the set writes or
// reads a whole map, none otherwise.
QString OwnSectionPrefix(const TQVShapes* group)
{
    const bool named = group->Owner() && group->Owner()->SerializeGroup();
    return named ? GroupSectionPrefix(group->Name()) : QString();
}

bool IsXmlDocument(const QString& text) { return text.startsWith(QLatin1String("<?xml")); }

// The group's GeoJSON is its features separated by ','.
QString GeoJSONDocument(const QString& features)
{
    static const QRegularExpression collection(QStringLiteral("^\\{\\s*\"type\"\\s*:\\s*\"FeatureCollection\""));
    if (collection.match(features).hasMatch())
        return features;
    return QStringLiteral("{\"type\":\"FeatureCollection\",\"features\":[") + features + QStringLiteral("]}");
}

} // namespace

QString TQVShapes::ToTxt() const { return SectionsText(OwnSectionPrefix(this)); }

QString TQVShapes::SectionsText(const QString& prefix) const
{
    if (!FSerialize || !WaitForGeoJSONWorker(this))
        return {};
    TQVGroupRecords records;
    records.Pois = ShapeListToText(FPois.get());
    records.Markers = ShapeListToText(FMarkers.get());
    records.Lines = ShapeListToText(FLines.get());
    records.Polygons = ShapeListToText(FPolys.get());
    records.InfoWindows = ShapeListToText(FInfoWindows.get());
    return GroupSectionsText(prefix, records);
}

int32_t TQVShapes::WriteSections(TQVMapFileWriter& out, const QString& prefix) const
{
    if (!FSerialize || !WaitForGeoJSONWorker(this))
        return 0;
    // Records begin with a key and end with ';' or a word, so the records
    // as they come are the trimmed sections GroupSectionsText joins.
    const std::pair<TQVShapeList*, const QString*> lists[] = {
        { FPois.get(), &QV_SECTION_POIS },
        { FMarkers.get(), &QV_SECTION_MARKERS },
        { FLines.get(), &QV_SECTION_LINES },
        { FPolys.get(), &QV_SECTION_POLYGONS },
        { FInfoWindows.get(), &QV_SECTION_INFOWINDOWS },
    };
    int32_t written = 0;
    for (const auto& [list, section] : lists)
        written += WriteShapeListLines(out, list, SectionHeader(prefix, *section));
    return written;
}

void TQVShapes::setToTxt(const QString& value) { ReadText(TQVMapDataFile(value)); }

bool TQVShapes::ReadText(const TQVMapDataFile& file) { return ReadSections(file, OwnSectionPrefix(this)); }

bool TQVShapes::ReadSections(const TQVMapDataFile& file, const QString& prefix)
{
    if (FDestroying)
        return false;
    // Its list readers serve events and call the load handler: a text
    // given to the group meanwhile would be read into lists half read.
    if (FReadingText) {
        qCWarning(lcShapes) << "group" << FName << "refused a text given while it reads another";
        return false;
    }
    const TQVGroupReadWatch watch(this);
    if (FOwner)
        FOwner->setCancelLoad(false);
    if (!WaitForGeoJSONWorker(this))
        return false;
    bool whole = true;
    {
        // Without a map there is no view to read shapes for: nothing is
        // read, the group still ends its load as usual.
        const bool read = ParentControl() != nullptr;
        TReadScope scope(this, read, FReadingText);
        if (read)
            whole = ReadGroupRecords(this, file, prefix);
    }
    if (watch.Gone())
        return false;
    // Asked while the read ran, done now that it has ended.
    if (FClearWhenRead) {
        FClearWhenRead = false;
        Clear();
    }
    if (FRemoveWhenLoaded && !HasLoaders() && FOwner) {
        FOwner->RemoveShapes(this); // may free the group
        return false;
    }
    // Loaders that waited for the read take over now.
    WakeConvertWorkers();
    for (TGeoJSONEntry& entry : std::exchange(FGeoJSONAfterRead, {}))
        AddGeoJSON(std::move(entry));
    return whole;
}

bool TQVShapes::LoadShapesFromFile(const QString& fileNameOrUrl)
{
    if (FDestroying || FRemoveWhenLoaded || FReadingFile || FReadingText)
        return false;
    // Read, converted and indexed on a thread of its own: the map keeps
    // painting meanwhile, and the group is loading (a removal or a Clear
    // asked meanwhile waits for the read's end). The text is indexed as if
    // "#GENERIC#" stood before it, without copying it to put it there. The
    // events served meanwhile may free the group with its set or map: the
    // load then touches nothing of it.
    const TQVGroupReadWatch watch(this);
    // The slabs a Clear just emptied wait for the shapes this read makes.
    const TQVShapePool::TKeepReserves keepReserves;
    const QString name = FName;
    TQVMapDataFile file;
    bool empty = true;
    FReadingFile = true;
    setLoading(true);
    try {
        RunOffMainThread([&] {
            // A file of the component's own text is indexed in its bytes,
            // never decoded whole.
            if (MapFileKind(fileNameOrUrl) == mfkNative && !fileNameOrUrl.isEmpty()
                && QFileInfo(fileNameOrUrl).isFile()) {
                QByteArray bytes;
                QByteArrayView utf8;
                empty = !ReadTextFileBytes(fileNameOrUrl, bytes, utf8) || IsBlankUtf8(utf8);
                if (!empty)
                    file.setUtf8(bytes, utf8, true);
                return;
            }
            const QString text = FileToShapesText(fileNameOrUrl);
            empty = QStringView(text).trimmed().isEmpty();
            if (!empty)
                file.setText(text, true);
        });
    } catch (...) {
        // A converter of the library's user may throw anything: nothing
        // is read, and the group leaves its loading state all the same.
        qCWarning(lcShapes) << "reading" << NameForLog(fileNameOrUrl) << "into group" << name
                            << "failed:" << CurrentExceptionText();
        empty = true;
    }
    if (watch.Gone()) {
        qCDebug(lcShapes) << "group" << name << "went while" << fileNameOrUrl << "was read";
        return false;
    }
    FReadingFile = false;
    // Loading still while a worker fills the group (its end clears it).
    if (!FGeoJSONWorker && FConvertWorkers.empty())
        setLoading(false);
    if (FClearWhenRead) {
        FClearWhenRead = false;
        Clear();
        return false;
    }
    if (FRemoveWhenLoaded) {
        if (!HasLoaders() && FOwner)
            FOwner->RemoveShapes(this);
        return false;
    }
    if (empty)
        return false;
    return ReadText(file);
}

bool TQVShapes::SaveToFile(const QString& fileName)
{
    // Asked from a handler of a read under way: the file would hold half
    // of the group.
    if (FReadingText) {
        qCWarning(lcShapes) << "group" << FName << "refused to save" << fileName << "while a text is read into it";
        return false;
    }
    QString text;
    switch (MapFileKind(fileName)) {
    case mfkGpx:
        text = ToGpx().trimmed();
        if (!text.isEmpty() && !IsXmlDocument(text))
            text = GpxDocument(text);
        break;
    case mfkKml:
        text = ToKml().trimmed();
        if (!text.isEmpty() && !IsXmlDocument(text))
            text = KMLDocument(text);
        break;
    case mfkGeoJSON:
        text = ToGeoJSon().trimmed();
        if (!text.isEmpty())
            text = GeoJSONDocument(text);
        break;
    case mfkNative: {
        // Written record by record: the group's text is never held whole.
        TQVMapFileWriter out(fileName);
        // No record, no file (the writer dropped without Commit).
        if (WriteSections(out, OwnSectionPrefix(this)) == 0)
            return false;
        return out.Commit();
    }
    }
    // A form that yields nothing writes no file: an empty file would read
    // back as nothing, or fail in its importer.
    if (QStringView(text).trimmed().isEmpty())
        return false;
    return SaveTextToFile(fileName, text);
}
