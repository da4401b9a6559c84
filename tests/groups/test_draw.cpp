// Drawing of the set of groups: order of shapes and groups, time budgets,
// the zoom-out rule, loading groups and faults met while drawing.
#include "GroupsFixture.h"

#include <stdexcept>

using namespace groupstest;

namespace {

// Returns the shape's position in the list, or −1 when it is absent, so a single call checks both
// presence and order.
int IndexIn(const std::vector<TQVShape*>& list, const TQVShape* shape)
{
    auto it = std::find(list.begin(), list.end(), shape);
    return it == list.end() ? -1 : int(it - list.begin());
}

} // namespace

// Keys here add 100 for a draggable marker and 1000 per z-order step, as 3102 and 4003 show. The
// shapes draw in rising key, and ShapesDraw holds that same order.
TEST_F(GroupsTest, ShapesOfOneGroupDrawInShapeOrder)
{
    // marker 0 (key 3000), marker 1 (3001), draggable marker 2 (3102),
    // point 0 (4000), marker 3 at z-order 1 (4003).
    TQVShapeMarker* m0 = MarkerIn(Group, 50, 50);
    TQVShapeMarker* m1 = MarkerIn(Group, 60, 50);
    TQVShapeMarker* dragged = MarkerIn(Group, 70, 50);
    dragged->setDraggable(true);
    TQVShapePOI* p0 = PoiIn(Group, 80, 50);
    TQVShapeMarker* raised = MarkerIn(Group, 90, 50);
    raised->setZIndex(1);
    Paint();
    const std::vector<TQVShape*> expected { m0, m1, dragged, p0, raised };
    EXPECT_EQ(Group->ShapesDraw(), expected);
    EXPECT_EQ(Drawn, expected);
}

TEST_F(GroupsTest, EqualKeysDrawMarkerBeforePoint)
{
    // Marker 1000 has key 1000 + 3 x 1000, the same as point 0's 0 + 4 x 1000.
    for (int i = 0; i < 1000; ++i)
        AddMarkerAt(20, 20);
    TQVShapeMarker* marker = MarkerIn(Group, 100, 100);
    TQVShapePOI* poi = PoiIn(Group, 100, 100);
    ASSERT_EQ(marker->ZIndexOrder(), poi->ZIndexOrder());
    Paint();
    // The thousand markers added at (20, 20) are drawn too but have no recording hook, so only the
    // two recorded shapes appear.
    ASSERT_EQ(Drawn.size(), 2u);
    EXPECT_EQ(Drawn[0], marker);
    EXPECT_EQ(Drawn[1], poi);
}

// The vector-tile group is drawn first through ShapesFirstDraw, then the others in rising z-order
// 5, 20, 50. BringToFront makes inLow draw once more after every group, so it appears twice.
TEST_F(GroupsTest, VectorTilesFirstThenGroupsByZOrderThenFrontShape)
{
    TQVShapes* high = GroupNamed(QStringLiteral("high"), 50);
    TQVShapes* low = GroupNamed(QStringLiteral("low"), 5);
    TQVShapes* mid = GroupNamed(QStringLiteral("mid"), 20);
    TQVShape* inHigh = MarkerIn(high, 100, 100);
    TQVShape* inLow = MarkerIn(low, 100, 100);
    TQVShape* inMid = MarkerIn(mid, 100, 100);
    TQVShape* tile = PoiIn(VectorTileGroup(QStringLiteral("10\\1\\2")), 100, 100);
    inLow->BringToFront();
    Paint();
    const std::vector<TQVShape*> expected { tile, inLow, inMid, inHigh, inLow };
    EXPECT_EQ(Drawn, expected);
    ASSERT_EQ(Set->ShapesFirstDraw().size(), 1u);
    EXPECT_EQ(IndexIn(Set->ShapesFirstDraw(), tile), 0);
}

TEST_F(GroupsTest, MovingMapDrawsGroupsInOrderOfCreation)
{
    TQVShape* inHigh = MarkerIn(GroupNamed(QStringLiteral("high"), 50), 100, 100);
    TQVShape* inLow = MarkerIn(GroupNamed(QStringLiteral("low"), 5), 100, 100);
    // While the map moves, groups draw in order of creation, high before low. At rest the z-order
    // sort applies again.
    Set->setIsMoving(true);
    Paint();
    const std::vector<TQVShape*> expected { inHigh, inLow };
    EXPECT_EQ(Drawn, expected);
    Set->setIsMoving(false);
    Paint();
    const std::vector<TQVShape*> atRest { inLow, inHigh };
    EXPECT_EQ(Drawn, atRest);
}

TEST_F(GroupsTest, DrawingPassStopsWhenItsBudgetIsSpent)
{
    // The marker in the ordinary group would come after the tiles in drawing order, so it is never
    // reached once the budget cuts the pass.
    SteppedClock clock;
    TQVShapes* tiles = VectorTileGroup(QStringLiteral("k"));
    std::vector<TQVShape*> shapes;
    for (int i = 0; i < 5; ++i) {
        TQVShape* shape = PoiIn(tiles, 20 + 30 * i, 100);
        shape->OnAfterDraw = [this, &clock](TQVCanvas*, TRect&, TQVShape* item) {
            Drawn.push_back(item);
            clock.Step(300); // each shape takes 300 ms
        };
        shapes.push_back(shape);
    }
    TQVShape* later = MarkerIn(Group, 100, 100);
    // 800 ms at rest: the third shape passes the budget, the rest waits.
    Paint();
    ASSERT_EQ(Drawn.size(), 3u);
    EXPECT_EQ(Drawn[2], shapes[2]);
    EXPECT_EQ(IndexIn(Drawn, later), -1);
    // The next paint starts over.
    Paint();
    EXPECT_EQ(Drawn.size(), 3u);
    EXPECT_FALSE(Set->InDraw());
}

TEST_F(GroupsTest, DrawListPassCutAtRestAsksForAnotherPaint)
{
    SteppedClock clock;
    GroupNamed(QStringLiteral("a"), 1);
    GroupNamed(QStringLiteral("b"), 2);
    // With each clock read costing 100 ms, building the draw list overruns its budget, returns
    // false and asks for exactly one repaint. With the clock still, the second call takes all five
    // groups: the three named in the comment below plus a and b.
    clock.PerRead(100); // every look at the clock costs 100 ms
    const int before = Repaints;
    EXPECT_FALSE(Set->ShapesToDraw());
    // Default, hint and "test" groups taken: 100, 200, then 300 > 250 ms.
    EXPECT_EQ(Set->ZIndexShapes().size(), 3u);
    EXPECT_EQ(Repaints, before + 1);
    clock.PerRead(0);
    EXPECT_TRUE(Set->ShapesToDraw());
    EXPECT_EQ(Set->ZIndexShapes().size(), 5u);
}

// Tag 15 with zoom bounds 14 to 16: at zoom 15 the group shows, at 16 it is hidden but keeps its
// point, and at 17, with RemoveIfZoomOut set, its shapes are cleared.
TEST_F(GroupsTest, VectorTileGroupFollowsItsZoom)
{
    TQVShapes* tiles = VectorTileGroup(QStringLiteral("15\\1\\1"));
    tiles->RemoveIfZoomOut = true;
    tiles->Tag = 15;
    tiles->setMinZoom(14);
    tiles->setMaxZoom(16);
    PoiIn(tiles, 100, 100);
    Set->setScreenComplete(true);
    struct TCase {
        uint8_t Zoom;
        bool Visible;
        int32_t Count;
    };
    for (const TCase& c : { TCase { 15, true, 1 }, TCase { 16, false, 1 }, TCase { 17, false, 0 } }) {
        World.setZoom(c.Zoom);
        CentreOn(shapetest::CentreLat, shapetest::CentreLng);
        Paint();
        EXPECT_EQ(tiles->Visible(), c.Visible) << int(c.Zoom);
        EXPECT_EQ(tiles->Count(), c.Count) << int(c.Zoom);
    }
    // Cleared once: later passes neither clear it again nor ask for paints.
    const int before = Repaints;
    Paint();
    Paint();
    EXPECT_EQ(Repaints, before);
}

// A loading group is skipped by drawing and by hover lookup, and it survives both Clear and
// RemoveShapes. Once loading is off, it draws again.
TEST_F(GroupsTest, LoadingGroupIsLeftAlone)
{
    TQVShapes* loading = GroupNamed(QStringLiteral("loading"), 5);
    TQVShape* marker = MarkerIn(loading, 100, 100);
    Paint();
    ASSERT_EQ(Drawn.size(), 1u);
    loading->setLoading(true);
    Paint();
    EXPECT_TRUE(Drawn.empty());
    EXPECT_EQ(IndexIn(std::vector<TQVShape*>(), marker), -1);
    EXPECT_EQ(Set->ShapeByHover(100, 100), nullptr);
    Set->Clear();
    Set->RemoveShapes(loading);
    EXPECT_EQ(loading->Count(), 1);
    EXPECT_TRUE(Set->isExistsShapes(QStringLiteral("loading")));
    loading->setLoading(false);
    Paint();
    EXPECT_EQ(Drawn.size(), 1u);
}

// A throw from a hook ends the pass before the shapes after it and clears the drawing flags of
// both set and group. The next paint, with a recording hook in place of the throwing one, draws
// both shapes.
TEST_F(GroupsTest, ErrorInDrawingHookEndsOnlyThatPass)
{
    TQVShape* first = MarkerIn(Group, 50, 50);
    TQVShape* second = MarkerIn(Group, 100, 100);
    first->OnAfterDraw = [](TQVCanvas*, TRect&, TQVShape*) { throw std::runtime_error("hook failed"); };
    Paint();
    EXPECT_EQ(IndexIn(Drawn, second), -1);
    EXPECT_FALSE(Set->InDraw());
    EXPECT_FALSE(Group->InDraw);
    Record(first);
    Paint();
    const std::vector<TQVShape*> expected { first, second };
    EXPECT_EQ(Drawn, expected);
}

// The hook removes its own group in mid-pass. The rest of that group is skipped, and the group is
// emptied and recycled. The next group up still draws in the same pass.
TEST_F(GroupsTest, GroupRemovedByItsOwnShapesHook)
{
    TQVShapes* doomed = GroupNamed(QStringLiteral("doomed"), 5);
    TQVShape* a = MarkerIn(doomed, 50, 50);
    MarkerIn(doomed, 100, 100);
    TQVShape* other = MarkerIn(GroupNamed(QStringLiteral("other"), 6), 150, 150);
    a->OnAfterDraw = [this, doomed](TQVCanvas*, TRect&, TQVShape* item) {
        Drawn.push_back(item);
        Set->RemoveShapes(doomed);
    };
    Paint();
    // The removed group stops drawing; the groups above it still draw.
    const std::vector<TQVShape*> expected { a, other };
    EXPECT_EQ(Drawn, expected);
    EXPECT_FALSE(Set->isExistsShapes(QStringLiteral("doomed")));
    EXPECT_EQ(Set->RecycledCount(), 1);
    EXPECT_EQ(doomed->Count(), 0);
    Paint();
    EXPECT_EQ(Drawn, std::vector<TQVShape*> { other });
}

// Removing shapes after a pass takes them out of the first-draw list, the group's draw list and
// the hover record. Nothing is left pointing at them, and the next paint draws nothing.
TEST_F(GroupsTest, ShapeFreedAfterPassLeavesNoEntryBehind)
{
    TQVShapes* tiles = VectorTileGroup(QStringLiteral("t"));
    TQVShape* tile = PoiIn(tiles, 100, 100);
    TQVShape* marker = MarkerIn(Group, 100, 100);
    Paint();
    ASSERT_EQ(Set->ShapesFirstDraw().size(), 1u);
    ASSERT_EQ(Set->ShapeByHover(100, 100), marker);
    marker->Remove();
    tile->Remove();
    EXPECT_TRUE(Set->ShapesFirstDraw().empty());
    EXPECT_TRUE(Group->ShapesDraw().empty());
    EXPECT_EQ(Set->ShapeHover(), nullptr);
    EXPECT_EQ(Set->ShapeByHover(100, 100), nullptr);
    Paint();
    EXPECT_TRUE(Drawn.empty());
}
