// The set of groups as the component's own text and its files.
#include "uqvMapFile.h"
#include "uqvNativeShape_pool.h"
#include "uqvNativeShape_set.h"

#include "qvLog.h"
#include "uqvMapUtil_threads.h"

#include <QFileInfo>
#include <QSet>
#include <algorithm>

namespace {

uint8_t ZoomByte(int32_t value) { return uint8_t(std::clamp(value, 0, 255)); }

// What a converted form must at least look like before a worker gets it:
// an XML document for GPX and KML, a JSON object or array for GeoJSON.
bool LooksLike(TQVMapFileKind kind, const QString& text)
{
    const QStringView body = QStringView(text).trimmed();
    if (body.isEmpty())
        return false;
    switch (kind) {
    case mfkGpx:
    case mfkKml:
        return body.front() == QLatin1Char('<');
    case mfkGeoJSON:
        return body.front() == QLatin1Char('{') || body.front() == QLatin1Char('[');
    case mfkNative:
        break;
    }
    return true;
}

// The line of a group in the "[groupes]" section.
TQVGroupInfo SetTextGroupInfo(const TQVShapes* group)
{
    TQVGroupInfo info;
    info.Name = group->Name();
    info.MinZoom = group->MinZoom();
    info.MaxZoom = group->MaxZoom();
    info.Clickable = group->Clickable();
    info.ZIndex = group->ZIndex();
    return info;
}

} // namespace

std::vector<TQVShapesGroup::TSavedGroup> TQVShapesGroup::SavedGroups() const
{
    std::vector<TSavedGroup> saved;
    for (TQVShapes* group : SerialisedGroups())
        saved.push_back({ group, group->AliveToken() });
    return saved;
}

std::vector<TQVShapes*> TQVShapesGroup::SerialisedGroups() const
{
    std::vector<TQVShapes*> serialised;
    std::scoped_lock guard(FListLock);
    for (const auto& entry : FList)
        if (entry.second->Serialize())
            serialised.push_back(entry.second.get());
    return serialised;
}

QString TQVShapesGroup::ToTxt() const
{
    if (FMasterGroup)
        return FMasterGroup->ToTxt();
    // A group's text waits for its GeoJSON worker, serving events: the set
    // or a group may go meanwhile. A group that went is left out; when the
    // set goes there is no whole text to give.
    const std::shared_ptr<const std::atomic<bool>> alive = AliveToken();
    const std::vector<TSavedGroup> serialised = SavedGroups();
    std::vector<TQVGroupText> groups;
    groups.reserve(serialised.size());
    for (const auto& [group, groupAlive] : serialised) {
        if (!*alive)
            break;
        if (!*groupAlive)
            continue;
        TQVGroupText text;
        text.Info = SetTextGroupInfo(group);
        text.Sections = group->SectionsText(GroupSectionPrefix(group->Name()));
        groups.push_back(std::move(text));
    }
    if (!*alive) {
        qCWarning(lcShapes) << "the set went while its text was made: no text";
        return {};
    }
    return WholeMapText(groups);
}

bool TQVShapesGroup::WriteTxtFile(const QString& fileName) const
{
    // The lines of WholeMapText, written as they are made: an empty first
    // line, each group's sections (an empty line for a group without
    // any), then "[groupes]" and one line per group.
    TQVMapFileWriter out(fileName);
    out.Line(QStringView());
    std::vector<TQVGroupInfo> infos;
    // As in ToTxt: a group that went meanwhile is left out, and a set that
    // went leaves the file as it was (the new one is not committed).
    const std::shared_ptr<const std::atomic<bool>> alive = AliveToken();
    for (const auto& [group, groupAlive] : SavedGroups()) {
        if (!*alive)
            break;
        if (!*groupAlive)
            continue;
        infos.push_back(SetTextGroupInfo(group));
        if (group->WriteSections(out, GroupSectionPrefix(group->Name())) == 0)
            out.Line(QStringView());
    }
    if (!*alive) {
        qCWarning(lcShapes) << "the set went while" << fileName << "was written: the file is left as it was";
        return false;
    }
    out.Line(SectionHeader(QString(), QV_SECTION_GROUPS));
    for (const TQVGroupInfo& info : infos)
        out.Line(GroupInfoLine(info));
    return out.Commit();
}

void TQVShapesGroup::setToTxt(const QString& value)
{
    if (FMasterGroup) {
        FMasterGroup->setToTxt(value);
        return;
    }
    // The text is indexed once; each group then finds its sections at once.
    ReadMapFile(TQVMapDataFile(value));
}

bool TQVShapesGroup::ReadingText() const
{
    if (FMasterGroup)
        return FMasterGroup->ReadingText();
    if (FReadingMap)
        return true;
    std::scoped_lock guard(FListLock);
    return std::any_of(FList.begin(), FList.end(), [](const auto& entry) { return entry.second->ReadingText(); });
}

bool TQVShapesGroup::ReadMapFile(const TQVMapDataFile& file)
{
    if (FMasterGroup)
        return FMasterGroup->ReadMapFile(file);
    // Its group readers serve events and call the load handler: a whole
    // map given meanwhile would be read into groups half read.
    if (FReadingMap) {
        qCWarning(lcShapes) << "a map text given to the set while it reads another was refused";
        return false;
    }
    // The events served may free the set with its map: it is then left
    // alone, its flags and its update included.
    const std::shared_ptr<std::atomic<bool>> alive = FAlive;
    struct TMapReadScope {
        TQVShapesGroup* Set;
        const std::shared_ptr<std::atomic<bool>>& Alive;
        TQVShapesGroupUpdate Update { Set };
        // The groups are sorted by z-order once, when the read ends.
        TQVZOrderHold ZOrder { Set };
        TMapReadScope(TQVShapesGroup* set, const std::shared_ptr<std::atomic<bool>>& alive)
            : Set(set)
            , Alive(alive)
        {
            Set->FReadingMap = true;
            Set->FSerializeGroup = true;
        }
        ~TMapReadScope()
        {
            if (!*Alive) {
                Update.Forget();
                return;
            }
            Set->FSerializeGroup = false;
            Set->FReadingMap = false;
        }
    };
    TMapReadScope scope(this, alive);
    // The shapes of every group take their slots from the same runs: a run
    // given back at the end of each group's list would empty (and unmap)
    // the slab it had just begun, and the next group would map it afresh.
    const TQVShapePool::TBatch slotRuns;
    bool whole = true;
    // A group listed twice (two texts joined) is read once: its sections
    // already hold the records of both.
    QSet<QString> seen;
    for (const TQVGroupInfo& info : ReadGroupsSection(file)) {
        const QString key = info.Name.toLower();
        if (seen.contains(key))
            continue;
        seen.insert(key);
        TQVShapes* group = getShapes(info.Name);
        group->setMinZoom(ZoomByte(info.MinZoom));
        group->setMaxZoom(ZoomByte(info.MaxZoom));
        group->FClickable = info.Clickable;
        // The setter's rule without its re-sort of all groups (once below):
        // reading a map stays linear in its number of groups.
        const int32_t zIndex = group->FSerialize && info.ZIndex < 0 ? 0 : info.ZIndex;
        if (zIndex != group->FZindex) {
            group->FZindex = zIndex;
            group->FModified = true;
        }
        // A group that gave its read up (removed or cleared meanwhile)
        // costs only its own records.
        if (!group->ReadSections(file, GroupSectionPrefix(info.Name)))
            whole = false;
        if (!*alive) {
            qCDebug(lcShapes) << "the set went while a map text was read into it";
            return false;
        }
    }
    UpdateZIndexShapes();
    return whole;
}

bool TQVShapesGroup::LoadFromFile(const QString& fileNameOrUrl)
{
    if (FMasterGroup)
        return FMasterGroup->LoadFromFile(fileNameOrUrl);
    // The list readers pump events: a load asked meanwhile is refused.
    if (FLoadingFile)
        return false;
    // The set may go (with its map) while its file is read: the mark is
    // then left alone and nothing more of the set is touched.
    const std::shared_ptr<std::atomic<bool>> alive = FAlive;
    struct TLoadingFileScope {
        bool& Flag;
        const std::shared_ptr<std::atomic<bool>>& Alive;
        ~TLoadingFileScope()
        {
            if (*Alive)
                Flag = false;
        }
    };
    FLoadingFile = true;
    const TLoadingFileScope loading { FLoadingFile, alive };
    // The slabs of groups cleared before the read wait for its shapes.
    const TQVShapePool::TKeepReserves keepReserves;
    QString text;
    QString baseDir;
    TQVMapFileKind kind = mfkNative;
    // The file is read, and a text of the component's own format indexed,
    // on a thread of its own: the map keeps painting meanwhile.
    TQVMapDataFile file;
    bool read = false;
    bool blank = false; // a file of the component's text read as bytes holds only blanks
    RunOffMainThread([&] {
        // A file of the component's own text is indexed in its bytes,
        // never decoded whole.
        if (MapFileKind(fileNameOrUrl) == mfkNative && !fileNameOrUrl.isEmpty() && QFileInfo(fileNameOrUrl).isFile()) {
            QByteArray bytes;
            QByteArrayView utf8;
            read = ReadTextFileBytes(fileNameOrUrl, bytes, utf8);
            if (read) {
                baseDir = MapFileBaseDir(fileNameOrUrl);
                blank = IsBlankUtf8(utf8);
                file.setUtf8(bytes, utf8);
            }
            return;
        }
        read = LoadMapFileText(fileNameOrUrl, text, baseDir, &kind);
        if (read && kind == mfkNative)
            file.setText(text);
    });
    if (!*alive || !read)
        return false;
    FBaseDir = baseDir;
    if (file.IsUtf8() ? blank : !LooksLike(kind, text))
        return false;
    TQVShapes* defaultGroup = getShapes(QString());
    switch (kind) {
    case mfkGpx:
        defaultGroup->setToGpx(text);
        return true;
    case mfkKml:
        setToKml(text); // the default group takes the base folder with it
        return true;
    case mfkGeoJSON:
        defaultGroup->setToGeoJSon(text);
        return true;
    case mfkNative:
        break;
    }
    text.clear(); // the index keeps its own reference
    const int32_t shapes = Count();
    const int32_t groups = GroupCount();
    // A read that stopped before its end (the set went, a group was removed
    // or cleared meanwhile) is no load.
    if (!ReadMapFile(file) || !*alive)
        return false;
    return Count() > shapes || GroupCount() > groups;
}

bool TQVShapesGroup::SaveToFile(const QString& fileName)
{
    if (FMasterGroup)
        return FMasterGroup->SaveToFile(fileName);
    // Asked from a handler of a read under way: the file would hold half
    // of what is being read.
    if (ReadingText()) {
        qCWarning(lcShapes) << "the set refused to save" << fileName << "while a text is read into it";
        return false;
    }
    // Each kind is written in the form its load reads back.
    QString text;
    switch (MapFileKind(fileName)) {
    case mfkGpx:
        text = ToGpx();
        break;
    case mfkKml:
        text = ToKml();
        break;
    case mfkGeoJSON:
        text = ToGeoJSon();
        break;
    case mfkNative:
        // Never empty: the "[groupes]" section is always written.
        return WriteTxtFile(fileName);
    }
    // A writer that yields nothing writes no file.
    if (QStringView(text).trimmed().isEmpty())
        return false;
    return SaveTextToFile(fileName, text);
}
