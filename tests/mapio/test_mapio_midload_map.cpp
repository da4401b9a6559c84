// The map's own file loaded while the map is deleted, or the group read
// into removed or cleared, from the load handler or from a timer in the
// reader's pumps: the load says it did not load, and nothing that went is
// touched (a sanitizer build shows any touch).
#include "../mapcontrol/MapTestSupport.h"
#include "uqvMapFile.h"
#include "uqvNativeShape.h"

#include <QFile>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

namespace {

enum class MapMidLoadAction { DeleteMap, RemoveGroup, ClearGroup };

// A map file: its view, then 250 points of interest of the group "g" (the
// map's load handler serves events every 100 records).
QString MapMidLoadText()
{
    QString text = QStringLiteral("[map]\r\nlatitude=48\r\nlongitude=2\r\nzoom=12\r\ntileserver=osm\r\n[g.pois]\r\n");
    for (int i = 0; i < 250; ++i)
        text += QStringLiteral("name=p%1;lat=48;lng=2;\r\n").arg(i);
    return text + QStringLiteral("[groupes]\r\nname=g;minzoom=2;maxzoom=25;clickable=true;zindex=0\r\n");
}

} // namespace

class MapIoMidLoadMap : public ::testing::Test {
protected:
    TQVShapes* MapMidLoadTarget() const
    {
        if (!Map || !Map->ShapesGroup()->isExistsShapes(QStringLiteral("g")))
            return nullptr;
        return Map->getShapesGroup(QStringLiteral("g"));
    }

    void MapMidLoadAct(MapMidLoadAction action)
    {
        TQVShapes* group = MapMidLoadTarget();
        if (Acted || !group || !group->ReadingText())
            return;
        Acted = true;
        switch (action) {
        case MapMidLoadAction::DeleteMap:
            Map.reset();
            break;
        case MapMidLoadAction::RemoveGroup:
            group->Remove();
            break;
        case MapMidLoadAction::ClearGroup:
            group->Clear();
            break;
        }
    }

    TLoopbackTileHosts Hosts;
    QString Dir = MakeTempDir();
    std::unique_ptr<TMapInternals> Map;
    bool Acted = false;
};

TEST_F(MapIoMidLoadMap, MapFileLoadStopsWhenTheMapOrItsGroupGoesMidway)
{
    const QString path = Dir + QStringLiteral("/midway.map");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(MapMidLoadText().toUtf8());
    }
    for (const bool byHandler : { true, false })
        for (const MapMidLoadAction action :
            { MapMidLoadAction::DeleteMap, MapMidLoadAction::RemoveGroup, MapMidLoadAction::ClearGroup }) {
            const std::string what = std::string(action == MapMidLoadAction::DeleteMap ? "map deleted"
                                             : action == MapMidLoadAction::RemoveGroup ? "group removed"
                                                                                       : "group cleared")
                + (byHandler ? " by the load handler" : " by a timer in a pump");
            Map = std::make_unique<TMapInternals>();
            ASSERT_TRUE(Map->ShowAndPaint(320, 240)) << what;
            Acted = false;
            QTimer timer;
            if (byHandler) {
                Map->setOnLoadShapes([&](TObject*, const QString&, int32_t, int32_t, bool&) { MapMidLoadAct(action); });
            } else {
                // The map's own load handler serves events every 100
                // records: the timer fires there.
                ASSERT_TRUE(Map->AntiFreezeOnLoad());
                timer.setInterval(0);
                QObject::connect(&timer, &QTimer::timeout, [&] { MapMidLoadAct(action); });
                timer.start();
            }
            EXPECT_FALSE(Map->LoadFromFile(path)) << what;
            timer.stop();
            EXPECT_TRUE(Acted) << what;
            switch (action) {
            case MapMidLoadAction::DeleteMap:
                EXPECT_EQ(Map, nullptr) << what;
                break;
            case MapMidLoadAction::RemoveGroup:
                ASSERT_NE(Map, nullptr) << what;
                EXPECT_EQ(MapMidLoadTarget(), nullptr) << what;
                break;
            case MapMidLoadAction::ClearGroup:
                ASSERT_NE(MapMidLoadTarget(), nullptr) << what;
                EXPECT_EQ(MapMidLoadTarget()->Count(), 0) << what;
                EXPECT_FALSE(MapMidLoadTarget()->isLoading()) << what;
                break;
            }
            if (Map) {
                EXPECT_FALSE(Map->ShapesGroup()->ReadingText()) << what;
                // The view was read before the groups.
                EXPECT_EQ(Map->Zoom(), 12) << what;
            }
            Map.reset();
        }
}

TEST_F(MapIoMidLoadMap, HighResolutionReloadStopsWhenTheMapGoesMidway)
{
    Map = std::make_unique<TMapInternals>();
    ASSERT_TRUE(Map->ShowAndPaint(320, 240));
    Map->settoTxt(MapMidLoadText());
    ASSERT_EQ(MapMidLoadTarget()->Count(), 250);
    // The switch reads the map's text again; the map's load handler serves
    // events every 100 records, and the timer deletes the map there.
    QTimer timer;
    timer.setInterval(0);
    QObject::connect(&timer, &QTimer::timeout, [&] { MapMidLoadAct(MapMidLoadAction::DeleteMap); });
    timer.start();
    Map->setHiRes(!Map->HiRes());
    timer.stop();
    EXPECT_TRUE(Acted);
    EXPECT_EQ(Map, nullptr);
}
