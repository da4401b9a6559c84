// The selection's life with its shapes: shapes freed while selected (one,
// their group, the whole set) leave it with one change event afterwards,
// deselecting all keeps the shapes and Clear deletes them; and its text,
// KML and file forms.
#include "SelectionFixture.h"

#include "uqvMapFile.h"
#include "uqvMapFile_records.h"

#include <QFile>

namespace selecttest {

using SelectLifecycle = SelectionTest;

TEST_F(SelectLifecycle, FreedShapesLeaveTheSelectionWithOneLaterChangeEvent)
{
    std::vector<TQVShapeMarker*> markers;
    for (int i = 0; i < 4; ++i)
        markers.push_back(MarkerIn(Alpha, 20 + 10 * i, 50));
    TQVShapePOI* other = PoiIn(Set->getShapes(QStringLiteral("Other")), 90, 90);
    ASSERT_EQ(SelectPixels(0, 0, 100, 100), 5);
    Changes = 0;

    struct Step {
        const char* name;
        std::function<void()> free;
        int32_t left;
    };
    const Step steps[] = {
        { "one shape deleted from its list", [&] { Alpha->Markers()->Delete(1); }, 4 },
        { "its group cleared", [&] { Alpha->Clear(); }, 1 },
    };
    for (const Step& step : steps) {
        const int before = Changes;
        step.free();
        EXPECT_EQ(Selection->Count(), step.left) << step.name;
        // Never from inside the freeing: the event comes on the event loop,
        // once for all the shapes that went together.
        EXPECT_EQ(Changes, before) << step.name;
        ASSERT_TRUE(PumpUntil([&] { return Changes > before; })) << step.name;
        ASSERT_TRUE(PumpQueuedCalls());
        EXPECT_EQ(Changes, before + 1) << step.name;
        for (TQVShape* shape : Selected())
            EXPECT_TRUE(shape->Selected()) << step.name;
    }
    // Clearing the set deselects all first: one event at once, none later.
    ASSERT_EQ(Selected(), (std::vector<TQVShape*> { other }));
    const int before = Changes;
    Set->Clear();
    EXPECT_EQ(Selection->Count(), 0);
    EXPECT_EQ(Changes, before + 1);
    ASSERT_TRUE(PumpQueuedCalls());
    EXPECT_EQ(Changes, before + 1);
}

TEST_F(SelectLifecycle, FreeingAGroupOfManySelectedShapesStaysLinear)
{
    // 40,000 shapes freed one by one out of a list of 40,000: a removal
    // that searched the list would take minutes here (and under ASan).
    TQVShapes* many = GroupNamed(QStringLiteral("Many"), 1);
    const auto [lat, lng] = LatLngAt(100, 100);
    for (int i = 0; i < 40000; ++i)
        many->Markers()->Add(lat + i * 1e-7, lng);
    ASSERT_EQ(SelectPixels(0, 0, 200, 200), 40000);
    many->Clear();
    EXPECT_EQ(Selection->Count(), 0);
    EXPECT_EQ(Selection->getShape(0), nullptr);
}

TEST_F(SelectLifecycle, RemovedGroupAndDestroyedSetLeaveNothingBehind)
{
    TQVShapes* doomed = GroupNamed(QStringLiteral("Doomed"), 1);
    MarkerIn(doomed, 50, 50);
    TQVShapeMarker* kept = MarkerIn(Alpha, 60, 60);
    ASSERT_EQ(SelectPixels(0, 0, 100, 100), 2);
    Set->RemoveShapes(doomed);
    EXPECT_EQ(Selection->Count(), 1);
    EXPECT_EQ(Selection->getShape(0), static_cast<TQVShape*>(kept));
    // The set goes with a selected shape in it: no event reaches the test
    // after the set is gone (ASan sees any use of the freed selection).
    Selection->OnChange = nullptr;
    Set.reset();
    ASSERT_TRUE(PumpQueuedCalls());
}

TEST_F(SelectLifecycle, UnselectingAllKeepsTheShapesClearDeletesThem)
{
    TQVShapeMarker* a = MarkerIn(Alpha, 50, 50);
    TQVShapeMarker* b = MarkerIn(Alpha, 60, 60);
    b->setDraggable(true);
    Set->setShapeHover(b);
    Set->setShapeDrag(b);
    ASSERT_EQ(SelectPixels(0, 0, 100, 100), 2);
    Changes = 0;
    Selection->UnSelectedAll();
    EXPECT_EQ(Selection->Count(), 0);
    EXPECT_FALSE(a->Selected());
    EXPECT_EQ(Alpha->Markers()->Count(), 2);
    EXPECT_EQ(Changes, 1);
    Selection->UnSelectedAll(); // nothing selected: no event
    EXPECT_EQ(Changes, 1);

    ASSERT_EQ(SelectPixels(0, 0, 100, 100), 2);
    Changes = 0;
    Selection->Clear();
    EXPECT_EQ(Alpha->Markers()->Count(), 0);
    EXPECT_EQ(Selection->Count(), 0);
    EXPECT_EQ(Set->ShapeHover(), nullptr);
    EXPECT_EQ(Set->ShapeDrag(), nullptr);
    EXPECT_EQ(Changes, 1);
    ASSERT_TRUE(PumpQueuedCalls());
    EXPECT_EQ(Changes, 1);
}

TEST_F(SelectLifecycle, ClearKeepsTheShapesOfAGroupAWorkerIsFilling)
{
    TQVShapeMarker* marker = MarkerIn(Alpha, 50, 50);
    marker->setSelected(true);
    Alpha->setLoading(true);
    Selection->Clear();
    Alpha->setLoading(false);
    EXPECT_EQ(Alpha->Markers()->Count(), 1);
    EXPECT_FALSE(marker->Selected());
}

using SelectText = SelectionTest;

TEST_F(SelectText, TextHoldsTheSelectedRecordsByKindWithoutGroupPrefix)
{
    EXPECT_EQ(Selection->ToTxt(), QString());
    EXPECT_EQ(Selection->ToKml(), QString());
    TQVShapeMarker* marker = MarkerIn(Alpha, 50, 50);
    TQVShapeLine* line = LineIn(Alpha, 10, 10, 30, 30);
    TQVShapePOI* poi = PoiIn(Set->getShapes(QString()), 60, 60);
    marker->setSelected(true);
    line->setSelected(true);
    poi->setSelected(true);

    const QString text = Selection->ToTxt();
    const QString expected = QStringLiteral("[pois]\r\n") + ShapeToRecord(poi) + QStringLiteral("\r\n\r\n[markers]\r\n")
        + ShapeToRecord(marker) + QStringLiteral("\r\n\r\n[polylines]\r\n") + ShapeToRecord(line)
        + QStringLiteral("\r\n");
    EXPECT_EQ(text, expected);

    // Without points of interest the first section follows a line break.
    poi->setSelected(false);
    EXPECT_TRUE(Selection->ToTxt().startsWith(QStringLiteral("\r\n[markers]\r\n")));

    // The text reads back into a group as the same shapes.
    TQVShapes* copy = GroupNamed(QStringLiteral("Copy"), 0);
    copy->setToTxt(Selection->ToTxt());
    EXPECT_EQ(copy->Markers()->Count(), 1);
    EXPECT_EQ(copy->Lines()->Count(), 1);
    EXPECT_NEAR(copy->Markers()->getMarker(0)->Latitude(), marker->Latitude(), 1e-9);
}

TEST_F(SelectText, KmlIsADocumentOfThePlacemarksAndLeavesNoGroupToSave)
{
    TQVShapeMarker* marker = MarkerIn(Alpha, 50, 50);
    marker->setHint(QStringLiteral("here"));
    LineIn(Alpha, 10, 10, 30, 30)->setSelected(true);
    marker->setSelected(true);

    const QString kml = Selection->ToKml();
    EXPECT_TRUE(kml.startsWith(QStringLiteral("<?xml")));
    EXPECT_EQ(kml.count(QStringLiteral("<Placemark>")), 2);
    EXPECT_TRUE(kml.contains(QStringLiteral("<name><![CDATA[here")));
    EXPECT_TRUE(kml.contains(QStringLiteral("<LineString>")));
    // The copies are gone and the group is not written with the map.
    ASSERT_TRUE(Set->isExistsShapes(QStringLiteral("_SelectedShapesList_")));
    TQVShapes* work = Set->getShapes(QStringLiteral("_SelectedShapesList_"));
    EXPECT_EQ(work->Count(), 0);
    EXPECT_FALSE(work->Serialize());
    EXPECT_FALSE(Set->ToTxt().contains(QStringLiteral("_SelectedShapesList_")));
    EXPECT_EQ(Selection->Count(), 2);
}

TEST_F(SelectText, SaveToFileWritesKmlForAKmlNameAndTheTextOtherwise)
{
    const QString dir = MakeTempDir();
    EXPECT_FALSE(Selection->SaveToFile(dir + QStringLiteral("/none.txt")));
    EXPECT_FALSE(QFile::exists(dir + QStringLiteral("/none.txt")));
    MarkerIn(Alpha, 50, 50)->setSelected(true);
    struct Case {
        const char* name;
        bool kml;
    };
    const Case cases[] = { { "sel.kml", true }, { "SEL.KML.bak", true }, { "sel.txt", false }, { "sel", false } };
    for (const Case& c : cases) {
        const QString path = dir + QLatin1Char('/') + QLatin1String(c.name);
        ASSERT_TRUE(Selection->SaveToFile(path)) << c.name;
        QString written;
        ASSERT_TRUE(ReadTextFile(path, written)) << c.name;
        EXPECT_EQ(written.contains(QStringLiteral("<kml")), c.kml) << c.name;
        EXPECT_EQ(written.contains(QStringLiteral("[markers]")), !c.kml) << c.name;
    }
}
} // namespace selecttest
