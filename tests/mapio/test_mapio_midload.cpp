// Loads that serve events or call the load handler between records, with
// the set going, the group removed or cleared, or one of its lists emptied
// meanwhile: the load stops and says so, touches nothing that went (a
// sanitizer build shows any touch) and leaves what it made consistent. The
// middle of a load is seen from the load handler or from a zero-interval
// timer that fires in the reader's pumps (a clock that moves 50 ms at every
// read makes the reader pump after each record).
#include "MapIoFixture.h"

#include "TestSupport.h"
#include "uqvMapUtil_http.h"

#include <QDir>
#include <QFile>
#include <QTimer>
#include <atomic>
#include <functional>
#include <optional>
#include <stdexcept>

namespace {

using mapiotest::MapIoTest;

const QString MidLoadGroup = QStringLiteral("g");
constexpr int32_t MidLoadPois = 20;
constexpr int32_t MidLoadMarkers = 5;

// The records of the group: points of interest, then markers.
QString MidLoadRecords(const QString& prefix)
{
    QString text = QStringLiteral("[%1pois]\r\n").arg(prefix);
    for (int i = 0; i < MidLoadPois; ++i)
        text += QStringLiteral("name=p%1;lat=48;lng=2;\r\n").arg(i);
    text += QStringLiteral("[%1markers]\r\n").arg(prefix);
    for (int i = 0; i < MidLoadMarkers; ++i)
        text += QStringLiteral("name=m%1;lat=48.01;lng=2;\r\n").arg(i);
    return text;
}

// The same records as the whole map's text of the group "g".
QString MidLoadMapText()
{
    return QStringLiteral("\r\n") + MidLoadRecords(MidLoadGroup + QLatin1Char('.'))
        + QStringLiteral("[groupes]\r\nname=g;minzoom=2;maxzoom=25;clickable=true;zindex=0\r\n");
}

// The same number of shapes as GPX waypoints.
QString MidLoadGpx()
{
    QString gpx = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><gpx version=\"1.1\">");
    for (int i = 0; i < MidLoadPois + MidLoadMarkers; ++i)
        gpx += QStringLiteral("<wpt lat=\"48\" lon=\"2\"><name>w%1</name></wpt>").arg(i);
    return gpx + QStringLiteral("</gpx>");
}

// One line record of count vertices (about 20 characters each): past some
// 55,000 its record is taken apart while the main thread serves events.
QString MidLoadLongLine(int count)
{
    QString text = QStringLiteral("[polylines]\r\nname=long;latlng=");
    text.reserve(qsizetype(count) * 22 + 64);
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            text += QLatin1Char(',');
        text += QString::number(48.0 + 0.01 * (i % 1000) / 1000.0, 'f', 6) + QLatin1Char(',')
            + QString::number(2.0 + 0.01 * (i / 1000) / 1000.0, 'f', 6);
    }
    return text + QStringLiteral(";\r\n");
}

bool MidLoadWrite(const QString& path, const QString& text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) == text.toUtf8().size();
}

enum class MidLoadRoad { GroupText, GroupFile, SetText, SetFile, GroupGpx };
enum class MidLoadAction { DeleteSet, RemoveGroup, ClearGroup, ClearList };
enum class MidLoadTrigger { Handler, Pump };

const char* MidLoadName(MidLoadRoad road)
{
    static const char* const names[] = { "group text", "group file", "set text", "set file", "group GPX" };
    return names[int(road)];
}

const char* MidLoadName(MidLoadAction action)
{
    static const char* const names[] = { "set deleted", "group removed", "group cleared", "list emptied" };
    return names[int(action)];
}

class MapIoMidLoad : public MapIoTest {
protected:
    ~MapIoMidLoad() override
    {
        SetTickCountHook({});
        LoadMessagesInterval = SavedInterval;
    }

    // The group "g" of the set read into, nil when it (or the set) is gone.
    TQVShapes* Target() const
    {
        if (!Copy || !Copy->isExistsShapes(MidLoadGroup))
            return nullptr;
        return Copy->getShapes(MidLoadGroup);
    }

    // Once, when the group's records are being read: the action.
    void ActOnce(MidLoadAction action)
    {
        TQVShapes* group = Target();
        if (Acted || !group || !group->ReadingText())
            return;
        Acted = true;
        ShapesAtAction = group->Count();
        switch (action) {
        case MidLoadAction::DeleteSet:
            Copy.reset();
            break;
        case MidLoadAction::RemoveGroup:
            group->Remove();
            break;
        case MidLoadAction::ClearGroup:
            group->Clear();
            break;
        case MidLoadAction::ClearList:
            if (group->Pois()->Count() > 0)
                group->Pois()->Clear();
            else
                group->Markers()->Clear();
            break;
        }
    }

    // Starts the load by its road; its result, none for the GPX road (its
    // worker reads the text in its hand-over, waited for here).
    std::optional<bool> Load(MidLoadRoad road)
    {
        switch (road) {
        case MidLoadRoad::GroupText:
            return Copy->getShapes(MidLoadGroup)->ReadText(TQVMapDataFile(MidLoadRecords(QString())));
        case MidLoadRoad::GroupFile: {
            const QString path = Dir + QStringLiteral("/group.txt");
            EXPECT_TRUE(MidLoadWrite(path, MidLoadRecords(QString())));
            return Copy->getShapes(MidLoadGroup)->LoadShapesFromFile(path);
        }
        case MidLoadRoad::SetText:
            return Copy->ReadMapFile(TQVMapDataFile(MidLoadMapText()));
        case MidLoadRoad::SetFile: {
            const QString path = Dir + QStringLiteral("/set.txt");
            EXPECT_TRUE(MidLoadWrite(path, MidLoadMapText()));
            return Copy->LoadFromFile(path);
        }
        case MidLoadRoad::GroupGpx:
            Copy->getShapes(MidLoadGroup)->setToGpx(MidLoadGpx());
            EXPECT_TRUE(PumpUntil([this] {
                TQVShapes* group = Target();
                return Acted && (!group || !group->isLoading());
            }));
            // The worker's last calls (its join, when its set went during
            // its hand-over) have run.
            EXPECT_TRUE(PumpQueuedCalls());
            return std::nullopt;
        }
        return std::nullopt;
    }

    // A clock that moves 50 ms at every read: the list readers pump after
    // every record.
    void PumpAfterEveryRecord()
    {
        SetTickCountHook([this] { return Now += 50; });
    }

    const int32_t SavedInterval = LoadMessagesInterval.load();
    std::atomic<uint32_t> Now { 1000000 };
    bool Acted = false;
    int32_t ShapesAtAction = -1;
    QString Dir = MakeTempDir();
};

TEST_F(MapIoMidLoad, LoadStopsWhenItsSetGroupOrListGoesMidway)
{
    const MidLoadRoad roads[] = { MidLoadRoad::GroupText, MidLoadRoad::GroupFile, MidLoadRoad::SetText,
        MidLoadRoad::SetFile, MidLoadRoad::GroupGpx };
    const MidLoadAction actions[]
        = { MidLoadAction::DeleteSet, MidLoadAction::RemoveGroup, MidLoadAction::ClearGroup, MidLoadAction::ClearList };
    const int32_t total = MidLoadPois + MidLoadMarkers;
    for (const MidLoadTrigger trigger : { MidLoadTrigger::Handler, MidLoadTrigger::Pump })
        for (const MidLoadRoad road : roads)
            for (const MidLoadAction action : actions) {
                const std::string what = std::string(MidLoadName(road)) + ", " + MidLoadName(action)
                    + (trigger == MidLoadTrigger::Handler ? " by the load handler" : " by a timer in a pump");
                // A deadlock (a join waiting for the very hand-over that runs
                // the load) ends the run here.
                Watchdog watchdog(60000, what.c_str());
                Copy = std::make_unique<TQVShapesGroup>(
                    &Canvas, &MapControl, &World, TNotifyEvent {}, TNotifyEvent {}, TOnShapeMove {});
                Copy->Styles()->setRules(QString());
                Acted = false;
                ShapesAtAction = -1;
                int handlerCalls = 0;
                QTimer timer;
                if (trigger == MidLoadTrigger::Handler) {
                    Copy->setOnLoadShapes([&](TObject*, const QString&, int32_t, int32_t, bool&) {
                        ++handlerCalls;
                        ActOnce(action);
                    });
                } else {
                    LoadMessagesInterval = 0;
                    PumpAfterEveryRecord();
                    timer.setInterval(0);
                    QObject::connect(&timer, &QTimer::timeout, [&] { ActOnce(action); });
                    timer.start();
                }
                const std::optional<bool> loaded = Load(road);
                timer.stop();
                SetTickCountHook({});
                LoadMessagesInterval = SavedInterval;

                EXPECT_TRUE(Acted) << what << ": nothing ran mid-load";
                EXPECT_EQ(ShapesAtAction, 1) << what << ": the action did not come after the first record";
                TQVShapes* group = Target();
                switch (action) {
                case MidLoadAction::DeleteSet:
                    EXPECT_EQ(Copy, nullptr) << what;
                    EXPECT_EQ(handlerCalls, trigger == MidLoadTrigger::Handler ? 1 : 0) << what;
                    break;
                case MidLoadAction::RemoveGroup:
                    ASSERT_NE(Copy, nullptr) << what;
                    EXPECT_EQ(group, nullptr) << what << ": the group was not removed";
                    break;
                case MidLoadAction::ClearGroup:
                    ASSERT_NE(group, nullptr) << what;
                    EXPECT_EQ(group->Count(), 0) << what;
                    EXPECT_FALSE(group->isLoading()) << what;
                    EXPECT_FALSE(group->ReadingText()) << what;
                    break;
                case MidLoadAction::ClearList:
                    // The read goes on into the emptied list.
                    ASSERT_NE(group, nullptr) << what;
                    EXPECT_EQ(group->Count(), total - 1) << what;
                    EXPECT_FALSE(group->isLoading()) << what;
                    EXPECT_EQ(group->UpdateCount(), 0) << what;
                    break;
                }
                // Only a load that ran to its end says it loaded.
                if (loaded) {
                    EXPECT_EQ(*loaded, action == MidLoadAction::ClearList) << what;
                }
                if (Copy) {
                    EXPECT_FALSE(Copy->ReadingText()) << what;
                    EXPECT_FALSE(Copy->isBeginUpdate()) << what;
                }
            }
}

TEST_F(MapIoMidLoad, LoadsAndSavesAskedMidwayAreRefused)
{
    const QString groupFile = Dir + QStringLiteral("/second-group.txt");
    const QString setFile = Dir + QStringLiteral("/second-set.txt");
    const QString stray = QStringLiteral("[pois]\r\nname=stray;lat=48;lng=2;\r\n");
    const QString strayMap = QStringLiteral("\r\n[g.pois]\r\nname=stray;lat=48;lng=2;\r\n[groupes]\r\nname=g\r\n");
    ASSERT_TRUE(MidLoadWrite(groupFile, stray));
    ASSERT_TRUE(MidLoadWrite(setFile, strayMap));
    struct Case {
        const char* What;
        std::function<bool(TQVShapes*, TQVShapesGroup*)> Ask;
        QString Written;
    };
    const Case cases[] = {
        { "a second group file", [&](TQVShapes* g, TQVShapesGroup*) { return g->LoadShapesFromFile(groupFile); }, {} },
        { "a second group text", [&](TQVShapes* g, TQVShapesGroup*) { return g->ReadText(TQVMapDataFile(stray)); },
            {} },
        { "a second map text", [&](TQVShapes*, TQVShapesGroup* s) { return s->ReadMapFile(TQVMapDataFile(strayMap)); },
            {} },
        { "a second set file", [&](TQVShapes*, TQVShapesGroup* s) { return s->LoadFromFile(setFile); }, {} },
        { "a group save", [&](TQVShapes* g, TQVShapesGroup*) { return g->SaveToFile(Dir + QStringLiteral("/g.txt")); },
            Dir + QStringLiteral("/g.txt") },
        { "a set save", [&](TQVShapes*, TQVShapesGroup* s) { return s->SaveToFile(Dir + QStringLiteral("/s.txt")); },
            Dir + QStringLiteral("/s.txt") },
    };
    QStringList names;
    for (int i = 0; i < MidLoadPois; ++i)
        names << QStringLiteral("p%1").arg(i);
    for (const MidLoadRoad road : { MidLoadRoad::GroupText, MidLoadRoad::SetFile })
        for (const Case& c : cases) {
            const std::string what = std::string(c.What) + " during a " + MidLoadName(road) + " load";
            Copy = std::make_unique<TQVShapesGroup>(
                &Canvas, &MapControl, &World, TNotifyEvent {}, TNotifyEvent {}, TOnShapeMove {});
            Copy->Styles()->setRules(QString());
            std::optional<bool> asked;
            Copy->setOnLoadShapes([&](TObject*, const QString&, int32_t, int32_t, bool&) {
                if (!asked)
                    asked = c.Ask(Target(), Copy.get());
            });
            const std::optional<bool> loaded = Load(road);
            ASSERT_TRUE(asked.has_value()) << what;
            EXPECT_FALSE(*asked) << what;
            EXPECT_TRUE(loaded.value_or(false)) << what;
            TQVShapes* group = Target();
            ASSERT_NE(group, nullptr) << what;
            EXPECT_EQ(PoiNames(group), names) << what;
            EXPECT_EQ(group->Markers()->Count(), MidLoadMarkers) << what;
            EXPECT_FALSE(Copy->ReadingText()) << what;
            if (!c.Written.isEmpty()) {
                EXPECT_FALSE(QFile::exists(c.Written)) << what;
            }
        }
}

TEST_F(MapIoMidLoad, GeoJSONGivenMidwayIsParsedAfterTheText)
{
    const QString point = QStringLiteral(R"({"type":"FeatureCollection","features":[{"type":"Feature",)"
                                         R"("properties":{},"geometry":{"type":"Point","coordinates":[2,48]}}]})");
    // What the text makes in a group of its own.
    TQVShapes* alone = Copy->getShapes(QStringLiteral("alone"));
    alone->setToGeoJSon(point);
    ASSERT_TRUE(PumpUntil([alone] { return !alone->isLoading(); }));
    const int32_t made = alone->Count();
    ASSERT_GT(made, 0);
    TQVShapes* group = Copy->getShapes(MidLoadGroup);
    bool workerMidway = true;
    bool given = false;
    Copy->setOnLoadShapes([&](TObject*, const QString&, int32_t, int32_t, bool&) {
        if (given)
            return;
        given = true;
        group->setToGeoJSon(point);
        workerMidway = group->GeoJSONWorker() != nullptr;
    });
    EXPECT_TRUE(group->ReadText(TQVMapDataFile(MidLoadRecords(QString()))));
    // No worker filled the group while the main thread read into it.
    EXPECT_FALSE(workerMidway);
    ASSERT_TRUE(PumpUntil([group] { return !group->isLoading(); }));
    EXPECT_EQ(group->Count(), MidLoadPois + MidLoadMarkers + made);
}

TEST_F(MapIoMidLoad, LongLineRecordStopsWhenItsSetOrGroupGoesMidway)
{
    const QString text = MidLoadLongLine(70000);
    ASSERT_GT(text.size(), 1 << 20);
    for (const MidLoadAction action :
        { MidLoadAction::DeleteSet, MidLoadAction::RemoveGroup, MidLoadAction::ClearGroup }) {
        const std::string what = std::string("long line, ") + MidLoadName(action);
        Copy = std::make_unique<TQVShapesGroup>(
            &Canvas, &MapControl, &World, TNotifyEvent {}, TNotifyEvent {}, TOnShapeMove {});
        Acted = false;
        // The record is taken apart on a thread of its own while the main
        // thread serves its events: the timer fires there.
        QTimer timer;
        timer.setInterval(0);
        QObject::connect(&timer, &QTimer::timeout, [&] { ActOnce(action); });
        timer.start();
        const bool loaded = Copy->getShapes(MidLoadGroup)->ReadText(TQVMapDataFile(text));
        timer.stop();
        EXPECT_TRUE(Acted) << what;
        EXPECT_EQ(ShapesAtAction, 0) << what << ": the action did not come while the record was read";
        EXPECT_FALSE(loaded) << what;
        TQVShapes* group = Target();
        switch (action) {
        case MidLoadAction::DeleteSet:
            EXPECT_EQ(Copy, nullptr) << what;
            break;
        case MidLoadAction::RemoveGroup:
            ASSERT_NE(Copy, nullptr) << what;
            EXPECT_EQ(group, nullptr) << what;
            break;
        default:
            ASSERT_NE(group, nullptr) << what;
            EXPECT_EQ(group->Count(), 0) << what;
            EXPECT_FALSE(group->isLoading()) << what;
            break;
        }
    }
}

TEST_F(MapIoMidLoad, SelectionKmlStopsWhenItsSetGoesMidway)
{
    TQVShapes* group = Copy->getShapes(MidLoadGroup);
    ASSERT_TRUE(group->ReadText(TQVMapDataFile(MidLoadRecords(QString()))));
    TQVSelectedShapesList* selection = Copy->SelectedShapes();
    for (int32_t i = 0; i < group->Pois()->Count(); ++i)
        ASSERT_TRUE(selection->AddShape(group->Pois()->at(i)));
    // The selection's copies are read into a group of the set: its reader
    // calls the handler, which deletes the set (the selection with it).
    int calls = 0;
    Copy->setOnLoadShapes([&](TObject*, const QString&, int32_t, int32_t, bool&) {
        ++calls;
        Copy.reset();
    });
    EXPECT_TRUE(selection->ToKml().isEmpty());
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(Copy, nullptr);
}

TEST_F(MapIoMidLoad, HandlerThatDeletesTheSetAndThrowsLeavesItAlone)
{
    for (const MidLoadRoad road : { MidLoadRoad::GroupText, MidLoadRoad::SetText, MidLoadRoad::GroupGpx }) {
        Copy = std::make_unique<TQVShapesGroup>(
            &Canvas, &MapControl, &World, TNotifyEvent {}, TNotifyEvent {}, TOnShapeMove {});
        Acted = false;
        Copy->setOnLoadShapes([this](TObject*, const QString&, int32_t, int32_t, bool&) {
            ActOnce(MidLoadAction::DeleteSet);
            throw std::runtime_error("load handler failed");
        });
        // A hand-over catches what its read throws; the other roads pass
        // it on to their caller.
        if (road == MidLoadRoad::GroupGpx)
            Load(road);
        else
            EXPECT_THROW(Load(road), std::runtime_error) << MidLoadName(road);
        EXPECT_TRUE(Acted) << MidLoadName(road);
        EXPECT_EQ(Copy, nullptr) << MidLoadName(road);
    }
}

// A GeoJSON text of count points (its worker hands them over in the main
// thread's events).
QString MidSavePoints(int count)
{
    QString features;
    for (int i = 0; i < count; ++i)
        features += QStringLiteral(
            R"(%1{"type":"Feature","properties":{},"geometry":{"type":"Point","coordinates":[2.%2,48.0]}})")
                        .arg(i ? QStringLiteral(",") : QString())
                        .arg(i);
    return QStringLiteral(R"({"type":"FeatureCollection","features":[)") + features + QStringLiteral("]}");
}

TEST_F(MapIoMidLoad, SaveStopsWhenItsSetGoesWhileAGroupsWorkerEnds)
{
    const QString path = QDir(MakeTempDir()).filePath(QStringLiteral("midsave.txt"));
    for (const bool toFile : { false, true }) {
        {
            QFile old(path);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write("before");
        }
        Copy = std::make_unique<TQVShapesGroup>(
            &Canvas, &MapControl, &World, TNotifyEvent {}, TNotifyEvent {}, TOnShapeMove {});
        // The group written first is being filled by its worker, whose
        // hand-over waits for the main thread: the save serves events.
        TQVShapes* filling = Copy->getShapes(QStringLiteral("a"));
        ASSERT_TRUE(Copy->getShapes(MidLoadGroup)->ReadText(TQVMapDataFile(MidLoadRecords(QString()))));
        filling->setToGeoJSon(MidSavePoints(200));
        ASSERT_NE(filling->GeoJSONWorker(), nullptr);
        bool saving = true;
        bool goneWhileSaving = false;
        QTimer::singleShot(0, [&] {
            goneWhileSaving = saving;
            Copy.reset();
        });
        TQVShapesGroup* set = Copy.get();
        if (toFile)
            EXPECT_FALSE(set->SaveToFile(path));
        else
            EXPECT_TRUE(set->ToTxt().isEmpty());
        saving = false;
        ASSERT_TRUE(goneWhileSaving) << "file " << toFile;
        EXPECT_EQ(Copy, nullptr);
        QFile kept(path);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), QByteArray("before")) << "file " << toFile;
    }
}

} // namespace
