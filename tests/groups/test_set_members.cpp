// Members of shapes, lists, groups and the set: group removal, the group's
// update event, the set's bounds refresh, the screen-point writers, the
// marker list's icon, the text of shapes and lists, the load event's kind.
#include "GroupsFixture.h"
#include "uqvMapFile_records.h"

#include <QImage>

using namespace groupstest;

// Remove on a group goes through the set: the name leaves the registry and the group is recycled,
// one more than before.
TEST_F(GroupsTest, GroupRemoveTakesItOutThroughTheSet)
{
    TQVShapes* group = Set->getShapes(QStringLiteral("gone"));
    MarkerIn(group, 100, 100);
    const int recycled = Set->RecycledCount();
    group->Remove();
    EXPECT_FALSE(Set->isExistsShapes(QStringLiteral("gone")));
    EXPECT_EQ(Set->RecycledCount(), recycled + 1);
    // The default and the hint group stay.
    Set->getShapes(QString())->Remove();
    Set->HintShapes()->Remove();
    EXPECT_TRUE(Set->isExistsShapes(QString()));
    EXPECT_TRUE(Set->isExistsShapes(QStringLiteral("_hint_")));
    EXPECT_FALSE(Set->getShapes(QString())->isLoading());
}

// The set is built with its own update handler. Each group's OnUpdate is that handler, and the
// group, not the set, arrives as the sender.
TEST_F(GroupsTest, GroupUpdateEventIsTheSets)
{
    int calls = 0;
    TObject* seen = nullptr;
    auto set = std::make_unique<TQVShapesGroup>(
        &Canvas, &MapControl, &World,
        [&](TObject* sender) {
            ++calls;
            seen = sender;
        },
        TNotifyEvent {}, TOnShapeMove {});
    TQVShapes* group = set->getShapes(QStringLiteral("g"));
    ASSERT_TRUE(bool(group->OnUpdate()));
    group->OnUpdate()(group);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(seen, group);
}

// One UpdateBounds call on the set recomputes the lists of every group. For example, markers at
// 47.0/1.0 and 47.5/1.5 give a south-west latitude of 47.0 and a north-east longitude of 1.5.
TEST_F(GroupsTest, SetUpdateBoundsRunsEveryGroupsLists)
{
    TQVShapes* second = Set->getShapes(QStringLiteral("second"));
    second->Markers()->Add(47.0, 1.0);
    second->Markers()->Add(47.5, 1.5);
    Group->Pois()->Add(46.0, 0.5);
    Group->Pois()->Add(46.5, 0.75);
    Set->UpdateBounds();
    EXPECT_DOUBLE_EQ(second->Markers()->SouthWestLatitude(), 47.0);
    EXPECT_DOUBLE_EQ(second->Markers()->NorthEastLongitude(), 1.5);
    EXPECT_DOUBLE_EQ(Group->Pois()->SouthWestLatitude(), 46.0);
    EXPECT_DOUBLE_EQ(Group->Pois()->NorthEastLatitude(), 46.5);
}

TEST_F(GroupsTest, ShapeScreenPointWriters)
{
    TQVShapeMarker* marker = MarkerIn(Group, 100, 100);
    // Screen coordinates are stored as given, negative ones included, with no check against the
    // canvas.
    marker->setX(17);
    marker->setY(-4);
    EXPECT_EQ(marker->X(), 17);
    EXPECT_EQ(marker->Y(), -4);
}

TEST_F(GroupsTest, MarkerListKeepsItsIcon)
{
    TQVShapeMarkerList* markers = Group->Markers();
    // FIcon is a public field: null until assigned, then holding the assigned image.
    EXPECT_TRUE(markers->FIcon.isNull());
    QImage icon(8, 8, QImage::Format_ARGB32_Premultiplied);
    icon.fill(Qt::red);
    markers->FIcon = icon;
    EXPECT_EQ(markers->FIcon.pixelColor(3, 3), QColor(Qt::red));
}

TEST_F(GroupsTest, ShapeAndListTextAreTheirRecords)
{
    TQVShapeMarker* marker = MarkerIn(Group, 100, 100);
    marker->setName(QStringLiteral("m1"));
    TQVShapePOI* poi = PoiIn(Group, 50, 50);
    // A shape's text is exactly its record, and a list's text is the text of its shapes joined by
    // ShapeListToText.
    EXPECT_EQ(marker->ToTxt(), ShapeToRecord(marker));
    EXPECT_EQ(poi->ToTxt(), ShapeToRecord(poi));
    EXPECT_EQ(Group->Markers()->ToTxt(), ShapeListToText(Group->Markers()));
    // Reading a record into a shape and a list's text into another list.
    TQVShapes* copy = Set->getShapes(QStringLiteral("copy"));
    // A list's text read into another group's list rebuilds the marker, name included.
    copy->Markers()->setToTxt(Group->Markers()->ToTxt());
    ASSERT_EQ(copy->Markers()->Count(), 1);
    EXPECT_EQ(copy->Markers()->getMarker(0)->Name(), QStringLiteral("m1"));
    TQVShapeMarker* target = copy->Markers()->getMarker(0);
    // A record read back into a shape gives the same position and the same text again.
    target->setToTxt(marker->ToTxt());
    EXPECT_DOUBLE_EQ(target->Latitude(), marker->Latitude());
    EXPECT_EQ(target->ToTxt(), marker->ToTxt());
}

TEST_F(GroupsTest, LoadEventNamesTheShapesClass)
{
    TQVShapeMarker* marker = MarkerIn(Group, 100, 100);
    TQVShapePOI* poi = PoiIn(Group, 50, 50);
    const QString text = Group->ToTxt();
    std::vector<QString> kinds;
    // The handler fires once per shape read, with the class name as the kind.
    Set->setOnLoadShapes([&kinds](TObject*, const QString& kind, int32_t, int32_t, bool&) { kinds.push_back(kind); });
    Set->getShapes(QStringLiteral("loaded"))->setToTxt(text);
    const std::vector<QString> expected { QStringLiteral("TQVShapePOI"), QStringLiteral("TQVShapeMarker") };
    // The marker was added first, yet the POI is reported first, so the group's text lists its
    // POIs before its markers.
    EXPECT_EQ(kinds, expected);
    (void)marker;
    (void)poi;
}

// 200 points are enough for the GeoJSON to be parsed by a worker. A Remove during that parse only
// hides the group and leaves it registered. Running the event loop lets the worker finish, and
// only then does the group go.
TEST_F(GroupsTest, GroupRemovedWhileItsWorkerFillsItGoesWhenTheWorkerEnds)
{
    TQVShapes* group = Set->getShapes(QStringLiteral("filling"));
    QString features;
    for (int i = 0; i < 200; ++i)
        features += QStringLiteral(
            R"(%1{"type":"Feature","properties":{},"geometry":{"type":"Point","coordinates":[2.%2,48.0]}})")
                        .arg(i ? QStringLiteral(",") : QString())
                        .arg(i);
    group->setToGeoJSon(
        QStringLiteral(R"({"type":"FeatureCollection","features":[)") + features + QStringLiteral("]}"));
    ASSERT_NE(group->GeoJSONWorker(), nullptr); // its hand-over waits for the main thread
    group->Remove();
    EXPECT_TRUE(group->isLoading());
    EXPECT_FALSE(group->Visible());
    EXPECT_TRUE(Set->isExistsShapes(QStringLiteral("filling")));
    // PumpUntil runs the event loop until the group is unregistered, or reports failure.
    EXPECT_TRUE(PumpUntil([this] { return !Set->isExistsShapes(QStringLiteral("filling")); }));
}
