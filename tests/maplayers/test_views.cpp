// Secondary views: other maps showing this map's shapes through their set of
// groups, whose master becomes this map's set.
#include "MapLayersFixture.h"

#include <stdexcept>

class MapViewsTest : public MapLayersTest {
protected:
    void SetUp() override
    {
        MapLayersTest::SetUp();
        View = NewMap(ViewWindow);
        ASSERT_TRUE(PumpUntil([this] { return View->CanDraw(); }));
    }
    void TearDown() override
    {
        ViewWindow.reset();
        View = nullptr;
        MapLayersTest::TearDown();
    }

    std::unique_ptr<QWidget> ViewWindow;
    TMapInternals* View = nullptr;
};

TEST_F(MapViewsTest, GetViewGivesNoneOutsideTheList)
{
    Map->AddView(View);
    ASSERT_EQ(Map->ViewCount(), 1);
    struct Case {
        int32_t index;
        TNativeMapControl* view;
    };
    const Case cases[] = { { -1, nullptr }, { 0, View }, { 1, nullptr }, { Map->ViewCount(), nullptr },
        { INT32_MIN, nullptr }, { INT32_MAX, nullptr } };
    for (const Case& c : cases)
        EXPECT_EQ(Map->getView(c.index), c.view) << c.index;
}

TEST_F(MapViewsTest, AViewSharesTheMastersGroupsButKeepsItsVectorTileGroups)
{
    Map->AddView(View);
    EXPECT_EQ(View->ShapesGroup()->MasterGroup(), Map->ShapesGroup());
    EXPECT_EQ(View->Shapes(), Map->Shapes());
    EXPECT_EQ(View->getShapesGroup(QStringLiteral("Roads")), Map->getShapesGroup(QStringLiteral("roads")));
    TQVShapes* own = View->getShapesGroup(QStringLiteral("_JSON_1_2_3"));
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own, Map->getShapesGroup(QStringLiteral("_JSON_1_2_3")));
    // Added twice, listed once; nil and the map itself are ignored.
    Map->AddView(View);
    Map->AddView(nullptr);
    Map->AddView(Map);
    EXPECT_EQ(Map->ViewCount(), 1);
    EXPECT_EQ(Map->ShapesGroup()->MasterGroup(), nullptr);
}

TEST_F(MapViewsTest, AddViewOnAViewRaisesItsMessageAndChangesNothing)
{
    std::unique_ptr<QWidget> thirdWindow;
    TMapInternals* third = NewMap(thirdWindow);
    Map->AddView(View);
    try {
        View->AddView(third);
        FAIL() << "AddView on a secondary view did not raise";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "Impossible because the control is a secondary view");
    }
    EXPECT_EQ(View->ViewCount(), 0);
    EXPECT_EQ(third->ShapesGroup()->MasterGroup(), nullptr);
    EXPECT_EQ(View->ShapesGroup()->MasterGroup(), Map->ShapesGroup());
    // The master itself may add more views.
    Map->AddView(third);
    EXPECT_EQ(Map->ViewCount(), 2);
    EXPECT_EQ(Map->getView(1), third);
}

TEST_F(MapViewsTest, ReleasingAViewGivesItItsOwnGroupsBack)
{
    Map->AddView(View);
    Map->ReleaseView(View);
    EXPECT_EQ(Map->ViewCount(), 0);
    EXPECT_EQ(View->ShapesGroup()->MasterGroup(), nullptr);
    EXPECT_NE(View->Shapes(), Map->Shapes());
    // The view's set counts no update left open by the release.
    EXPECT_EQ(View->ShapesGroup()->UpdateCounter(), 0);
    EXPECT_FALSE(View->ShapesGroup()->isBeginUpdate());
    Map->ReleaseView(nullptr);

    Map->AddView(View);
    Map->ReleaseAllView();
    EXPECT_EQ(Map->ViewCount(), 0);
    EXPECT_EQ(View->ShapesGroup()->MasterGroup(), nullptr);
}

// Either side may go first: a freed view leaves the master's list, a freed
// master releases its views.
TEST_F(MapViewsTest, AFreedViewLeavesTheListAndAFreedMasterReleasesItsViews)
{
    Map->AddView(View);
    ViewWindow.reset();
    View = nullptr;
    EXPECT_EQ(Map->ViewCount(), 0);
    EXPECT_EQ(Map->getView(0), nullptr);

    View = NewMap(ViewWindow);
    Map->AddView(View);
    Map->AddMarker(View->Latitude(), View->Longitude());
    Window.reset();
    Map = nullptr;
    EXPECT_EQ(View->ShapesGroup()->MasterGroup(), nullptr);
    // The view draws and hit-tests its own groups again.
    View->Redraw();
    EXPECT_EQ(View->ShapesGroup()->ShapeByHover(320, 240), nullptr);
}

// The view collects the master's shapes through the master's area search and
// lends each its own world and canvas: a marker at the view's centre is drawn
// and hit at the view's centre, wherever the master shows it. (Skipped while
// the set's area search finds nothing.)
TEST_F(MapViewsTest, AViewDrawsAndHitsTheMastersShapesInItsOwnPlace)
{
    Map->AddView(View);
    View->setCenter(Map->Latitude() + 0.01, Map->Longitude() + 0.01);
    TQVShape* marker = Map->AddMarker(View->Latitude(), View->Longitude());
    std::vector<TQVShape*> found;
    Map->ShapesGroup()->FindByArea(View->SouthWestLatitude(), View->SouthWestLongitude(), View->NorthEastLatitude(),
        View->NorthEastLongitude(), &found, 0, {}, false);
    ASSERT_EQ(found.size(), 1u);
    View->Redraw();
    EXPECT_EQ(View->ShapesGroup()->MasterShapeList(), found);
    const TPointF at = View->PixelOf({ View->Longitude(), View->Latitude() });
    // Drawn at the view's centre, on the view's back buffer.
    const QImage shown = View->BackBuffer();
    EXPECT_NE(shown.pixel(int(at.X), int(at.Y)), shown.pixel(20, 20));
    EXPECT_EQ(View->ShapesGroup()->ShapeByHover(int32_t(at.X), int32_t(at.Y)), marker);
    EXPECT_EQ(View->ShapesGroup()->ShapeHover(), marker);
    EXPECT_EQ(View->ShapesGroup()->ShapeByHover(20, 20), nullptr);
    ASSERT_TRUE(View->ShapesGroup()->ShapeByHover(int32_t(at.X), int32_t(at.Y)));
    // The shape keeps the master's world after the view's calls.
    EXPECT_EQ(marker->World(), Map->WorldInfo());
    // Freed by the master, it leaves the view's list.
    Map->Remove(marker);
    EXPECT_TRUE(View->ShapesGroup()->MasterShapeList().empty());
    EXPECT_EQ(View->ShapesGroup()->ShapeHover(), nullptr);
}
