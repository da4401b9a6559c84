// The whole-map text of a set of groups: groups with their settings and
// prefixed sections, groups not serialised, texts without "[groupes]",
// hostile names and values, cancelling a load, and what a load looks like
// from inside its pumping.
#include "MapIoFixture.h"

#include <gtest/gtest.h>

namespace {

using mapiotest::MapIoTest;

class MapIoText : public MapIoTest { };

TEST_F(MapIoText, WholeMapRoundTripKeepsGroupsSettingsAndShapes)
{
    TQVShapes* home = Set->getShapes(QString());
    PoiIn(home, QStringLiteral("p0"));
    MarkerIn(home, QStringLiteral("m0"));
    TQVShapes* ways = Set->getShapes(QStringLiteral("Ways"));
    ways->setMinZoom(5);
    ways->setMaxZoom(12);
    ways->setClickable(false);
    ways->setZIndex(7);
    MarkerIn(ways, QStringLiteral("w0"));
    MarkerIn(ways, QStringLiteral("w1"));
    TQVShapes* hidden = Set->getShapes(QStringLiteral("hidden"));
    hidden->setSerialize(false);
    PoiIn(hidden, QStringLiteral("secret"));

    const QString text = Set->ToTxt();
    EXPECT_TRUE(text.startsWith(QStringLiteral("\r\n[pois]\r\nname=p0;")));
    EXPECT_TRUE(text.contains(QStringLiteral("\r\n[Ways.markers]\r\nname=w0;")));
    EXPECT_TRUE(text.endsWith(QStringLiteral("\r\n[groupes]\r\n"
                                             "name=;minzoom=2;maxzoom=25;clickable=true;zindex=0\r\n"
                                             "name=test;minzoom=2;maxzoom=25;clickable=true;zindex=0\r\n"
                                             "name=Ways;minzoom=5;maxzoom=12;clickable=false;zindex=7\r\n")));
    // Neither its sections nor its line: the group is not in the text at all.
    EXPECT_FALSE(text.contains(QStringLiteral("hidden")));
    EXPECT_FALSE(text.contains(QStringLiteral("secret")));
    EXPECT_FALSE(text.contains(QStringLiteral("_hint_")));

    Copy->setToTxt(text);
    EXPECT_FALSE(Copy->isExistsShapes(QStringLiteral("hidden")));
    TQVShapes* copyHome = Copy->getShapes(QString());
    TQVShapes* copyWays = Copy->getShapes(QStringLiteral("ways"));
    EXPECT_EQ(PoiNames(copyHome), QStringList { QStringLiteral("p0") });
    EXPECT_EQ(MarkerNames(copyHome), QStringList { QStringLiteral("m0") });
    EXPECT_EQ(MarkerNames(copyWays), (QStringList { QStringLiteral("w0"), QStringLiteral("w1") }));
    EXPECT_EQ(copyWays->Name(), QStringLiteral("Ways"));
    EXPECT_EQ(copyWays->MinZoom(), 5);
    EXPECT_EQ(copyWays->MaxZoom(), 12);
    EXPECT_FALSE(copyWays->Clickable());
    EXPECT_EQ(copyWays->ZIndex(), 7);
    EXPECT_EQ(Copy->Count(), Set->Count() - 1);
    // Each group read posts its load notice once and is no longer loading.
    const std::vector<TObject*> loaded = Loaded(CopyQueue);
    EXPECT_EQ(loaded, (std::vector<TObject*> { copyHome, Copy->getShapes(QStringLiteral("test")), copyWays }));
    EXPECT_FALSE(Copy->isLoading());
    EXPECT_FALSE(Copy->SerializeGroup());
    EXPECT_EQ(Copy->UpdateCounter(), 0);
    // Written again, the copy gives the same text.
    EXPECT_EQ(Copy->ToTxt(), text);
    // Reading adds to what the groups hold.
    Copy->setToTxt(text);
    EXPECT_EQ(copyWays->Markers()->Count(), 4);
}

TEST_F(MapIoText, TextWithoutGroupsSectionLoadsIntoTheDefaultGroup)
{
    Copy->setToTxt(QStringLiteral("[pois]\r\nname=a;lat=48;lng=2;\r\n\r\n[markers]\r\nname=m;lat=48;lng=2;\r\n"
                                  "[labels]\r\nname=l;lat=48;lng=2;\r\n[x.pois]\r\nname=other;lat=1;lng=1;\r\n"));
    TQVShapes* home = Copy->getShapes(QString());
    EXPECT_EQ(PoiNames(home), (QStringList { QStringLiteral("a"), QStringLiteral("l") }));
    EXPECT_EQ(MarkerNames(home), QStringList { QStringLiteral("m") });
    EXPECT_FALSE(Copy->isExistsShapes(QStringLiteral("x")));
    EXPECT_EQ(home->Count(), 3);
    EXPECT_EQ(Loaded(CopyQueue), std::vector<TObject*> { home });
}

TEST_F(MapIoText, HostileGroupNamesAndValuesReloadAsThemselves)
{
    // Each name holds what the framing uses: separators, line ends, brackets,
    // the escape character, a section header.
    const QString names[] = {
        QStringLiteral("a;b"),
        QStringLiteral("key=value"),
        QStringLiteral("two\r\nlines"),
        QStringLiteral("cr\ronly\nlf"),
        QStringLiteral("[markers]"),
        QStringLiteral("x#59#y"),
        QStringLiteral("Ünïcødé 東京"),
    };
    for (const QString& name : names) {
        TQVShapes* group = Set->getShapes(name);
        // A value that holds a header line must never open a section.
        PoiIn(group, name + QStringLiteral("\r\n[markers]\r\nname=evil;lat=1;lng=1;"));
    }
    const QString text = Set->ToTxt();
    Copy->setToTxt(text);
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        ASSERT_TRUE(Copy->isExistsShapes(name));
        TQVShapes* group = Copy->getShapes(name);
        EXPECT_EQ(group->Name(), name);
        EXPECT_EQ(PoiNames(group), QStringList { name + QStringLiteral("\r\n[markers]\r\nname=evil;lat=1;lng=1;") });
        EXPECT_EQ(group->Markers()->Count(), 0);
    }
    EXPECT_EQ(Copy->GroupCount(), Set->GroupCount());
    EXPECT_EQ(Copy->Count(), Set->Count());
    EXPECT_EQ(Copy->ToTxt(), text);
}

TEST_F(MapIoText, CancelAtTheFirstRecordKeepsOneShapeAndSkipsTheRest)
{
    QString text = QStringLiteral("[pois]\r\n");
    for (int i = 0; i < 3; ++i)
        text += QStringLiteral("name=p%1;lat=48;lng=2;\r\n").arg(i);
    text += QStringLiteral("[markers]\r\nname=m;lat=48;lng=2;\r\n");
    int events = 0;
    Copy->setOnLoadShapes([&events](TObject*, const QString&, int32_t index, int32_t, bool& cancel) {
        ++events;
        cancel = index == 1;
    });
    Copy->setToTxt(text);
    TQVShapes* home = Copy->getShapes(QString());
    EXPECT_EQ(events, 1);
    EXPECT_EQ(PoiNames(home), QStringList { QStringLiteral("p0") });
    EXPECT_EQ(home->Markers()->Count(), 0);
    EXPECT_TRUE(Copy->CancelLoad());
    // A cancelled load still ends as a load: notice posted, no longer loading.
    EXPECT_EQ(Loaded(CopyQueue), std::vector<TObject*> { home });
    EXPECT_FALSE(home->isLoading());
    EXPECT_EQ(home->UpdateCount(), 0);

    // The next load starts with the flag cleared.
    Copy->setOnLoadShapes(nullptr);
    home->setToTxt(text);
    EXPECT_FALSE(Copy->CancelLoad());
    EXPECT_EQ(home->Pois()->Count(), 4);
    EXPECT_EQ(home->Markers()->Count(), 1);
}

TEST_F(MapIoText, PumpingBetweenRecordsSeesTheGroupLoading)
{
    // A clock that moves 50 ms at every read: the list reader pumps events
    // every few records.
    uint32_t now = 1000000;
    SetTickCountHook([&now] { return now += 50; });
    QString text = QStringLiteral("[pois]\r\n");
    for (int i = 0; i < 20; ++i)
        text += QStringLiteral("name=p%1;lat=48;lng=2;\r\n").arg(i);
    TQVShapes* home = Copy->getShapes(QString());
    // Events waiting when the load starts run inside its first pump, as a
    // paint would: each sees the group loading.
    int ran = 0;
    int sawLoading = 0;
    for (int i = 0; i < 5; ++i)
        PostToMainThread([&] {
            ++ran;
            sawLoading += home->isLoading() ? 1 : 0;
        });
    home->setToTxt(text);
    SetTickCountHook({});
    EXPECT_EQ(home->Pois()->Count(), 20);
    EXPECT_EQ(ran, 5);
    EXPECT_EQ(sawLoading, 5);
    EXPECT_FALSE(home->isLoading());
    EXPECT_GT(home->PrepareShapesToDraw(), 0);
}

TEST_F(MapIoText, GroupWithoutMapReadsNothingButEndsItsLoad)
{
    TQvNotify queue;
    TQVShapesGroup alone(&Canvas, nullptr, &World, TNotifyEvent {}, TNotifyEvent {}, TOnShapeMove {});
    alone.setNotify(&queue);
    TQVShapes* home = alone.getShapes(QString());
    home->setToTxt(QStringLiteral("[pois]\r\nname=a;lat=48;lng=2;\r\n"));
    EXPECT_EQ(home->Count(), 0);
    EXPECT_FALSE(home->isLoading());
    EXPECT_EQ(queue.Count(), 0);
    alone.setNotify(nullptr);
}

} // namespace
