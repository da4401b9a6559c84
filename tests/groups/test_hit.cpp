// Hit testing of the set of groups: which shape a screen point finds, and
// what hovering and clicking it do.
#include "GroupsFixture.h"

using namespace groupstest;

// Which shape of a small scene a point at (100, 100) finds.
enum class TWinner { FrontShape, HighGroup, FirstOfGroup, VectorTile, Item, None };
// The group whose cluster lies under the point, if any.
enum class TClusterIn { None, High, Low };

// Each row builds a small scene around the point (100, 100) and names the shape expected to win
// there; rows that give no Cluster get TClusterIn::None, so no cluster is planted.
struct THitCase {
    const char* Name;
    bool Front; // the low group's shape is brought to front
    bool High; // a shape of a higher group lies under the point
    bool Low; // two shapes of the low group lie under the point
    bool Tile; // a vector-tile shape lies under the point
    bool Handle; // the only shape is private and stands for another
    TWinner Winner;
    TClusterIn Cluster = TClusterIn::None;
};

class HitOrderTest : public GroupsTest, public ::testing::WithParamInterface<THitCase> { };

// Two clusterable markers at (100, 100) make the group's one cluster: a disc
// of 32 pixels from (84, 84) to (116, 116). The group's other markers stay
// out of it.
void GroupsTest::PlantCluster(TQVShapes* group)
{
    World.setMaxZoom(18);
    // Every marker already in the group is made unclusterable first. A group's own shapes at (100,
    // 100) therefore stay out, and the cluster holds exactly the two added below, as the test
    // asserts afterwards.
    for (int32_t i = 0; i < group->Markers()->Count(); ++i)
        group->Markers()->getMarker(i)->setClusterable(false);
    MarkerIn(group, 100, 100);
    MarkerIn(group, 100, 100);
    group->setClusterable(true);
}

TEST_P(HitOrderTest, FindsTheExpectedShape)
{
    const THitCase& c = GetParam();
    // The second argument ranks the groups: the shape in "high" (50) beats the one in "low" (5) in
    // the "higher group first" row.
    TQVShapes* low = GroupNamed(QStringLiteral("low"), 5);
    TQVShapes* high = GroupNamed(QStringLiteral("high"), 50);
    // Both low shapes sit on the same point. With nothing brought to front, the "lowest shape
    // order in a group" row expects lowFirst, the one added first.
    TQVShape* lowFirst = c.Low ? MarkerIn(low, 100, 100) : nullptr;
    TQVShape* lowSecond = c.Low ? MarkerIn(low, 100, 100) : nullptr;
    TQVShape* highShape = c.High ? MarkerIn(high, 100, 100) : nullptr;
    TQVShape* tile = c.Tile ? PoiIn(VectorTileGroup(QStringLiteral("t")), 100, 100) : nullptr;
    TQVShape* owner = nullptr;
    // The handle lies on the point but belongs to a non-serialized group, and its item is owner,
    // placed away at (20, 20). The hit lands on the handle and reports owner instead.
    if (c.Handle) {
        owner = MarkerIn(low, 20, 20);
        TQVShapes* handles = GroupNamed(QStringLiteral("handles"), 6);
        handles->setSerialize(false);
        TQVShape* handle = MarkerIn(handles, 100, 100);
        handle->setSerialize(false);
        handle->setItem(owner);
    }
    // Front is set only in rows where Low is also set, so lowSecond exists here.
    if (c.Front)
        lowSecond->BringToFront();
    TQVShapes* clustered = c.Cluster == TClusterIn::None ? nullptr : c.Cluster == TClusterIn::High ? high : low;
    if (clustered)
        PlantCluster(clustered);
    // The hit checks below run on the painted scene. A planted group must have formed exactly one
    // cluster of two markers, or the row's cluster expectation would not mean anything.
    Paint();
    TQVCluster* cluster = clustered ? clustered->Clusters()->Head() : nullptr;
    if (clustered) {
        ASSERT_EQ(clustered->Clusters()->Count(), 1) << c.Name;
        ASSERT_EQ(cluster->Count(), 2) << c.Name;
    }
    TQVShape* expected = nullptr;
    switch (c.Winner) {
    case TWinner::FrontShape:
        expected = lowSecond;
        break;
    case TWinner::HighGroup:
        expected = highShape;
        break;
    case TWinner::FirstOfGroup:
        expected = lowFirst;
        break;
    case TWinner::VectorTile:
        expected = tile;
        break;
    case TWinner::Item:
        expected = owner;
        break;
    case TWinner::None:
        break;
    }
    // ShapeByHover both returns the hit and records it, so ShapeHover must then report the same
    // shape; HoverCluster reports the cluster under the point, or null.
    EXPECT_EQ(Set->ShapeByHover(100, 100), expected) << c.Name;
    EXPECT_EQ(Set->ShapeHover(), expected) << c.Name;
    EXPECT_EQ(Set->HoverCluster(100, 100), cluster) << c.Name;
}

// The cluster rows show that a cluster in "high" hides shapes of its own and lower groups, while a
// cluster in "low" is never reached when "high" hits. A brought-to-front shape wins before any
// cluster, and vector-tile shapes still answer under one.
INSTANTIATE_TEST_SUITE_P(Table, HitOrderTest,
    ::testing::Values(THitCase { "front shape over everything", true, true, true, true, false, TWinner::FrontShape },
        THitCase { "higher group first", false, true, true, true, false, TWinner::HighGroup },
        THitCase { "lowest shape order in a group", false, false, true, true, false, TWinner::FirstOfGroup },
        THitCase { "vector-tile shapes last", false, false, false, true, false, TWinner::VectorTile },
        THitCase { "private shape reports its item", false, false, false, false, true, TWinner::Item },
        THitCase { "nothing under the point", false, false, false, false, false, TWinner::None },
        THitCase { "a cluster stops the scan of lower groups", false, false, true, false, false, TWinner::None,
            TClusterIn::High },
        THitCase { "a cluster covers its own group's shapes", false, true, true, false, false, TWinner::None,
            TClusterIn::High },
        THitCase { "a cluster below a hit is not reached", false, true, true, false, false, TWinner::HighGroup,
            TClusterIn::Low },
        THitCase {
            "front shape before clusters", true, false, true, false, false, TWinner::FrontShape, TClusterIn::High },
        THitCase { "vector-tile shapes still answer under a cluster", false, false, true, true, false,
            TWinner::VectorTile, TClusterIn::High }));

TEST_F(GroupsTest, NotClickableShapesAreSeenThrough)
{
    TQVShape* below = MarkerIn(GroupNamed(QStringLiteral("low"), 5), 100, 100);
    TQVShape* above = MarkerIn(GroupNamed(QStringLiteral("high"), 50), 100, 100);
    // The unclickable shape in the higher group is passed over, so the lower one answers. The
    // later miss at (180, 20) clears the hovered shape.
    above->setClickable(false);
    Paint();
    EXPECT_EQ(Set->ShapeByHover(100, 100), below);
    EXPECT_EQ(Set->ShapeByHover(180, 20), nullptr);
    EXPECT_EQ(Set->ShapeHover(), nullptr);
}

TEST_F(GroupsTest, NoHitWhileUpdating)
{
    TQVShape* marker = MarkerIn(Group, 100, 100);
    Paint();
    // While the set is updating, no shape is found even over a marker; after EndUpdate the same
    // point finds it without a new paint.
    Set->BeginUpdate();
    EXPECT_EQ(Set->ShapeByHover(100, 100), nullptr);
    Set->EndUpdate();
    EXPECT_EQ(Set->ShapeByHover(100, 100), marker);
}

TEST_F(GroupsTest, HoverSavesAndRestoresTheLook)
{
    TQVShapeMarker* marker = MarkerIn(Group, 100, 100);
    Paint();
    // The value 77 is planted before each hover change, so the test sees that both hovering on and
    // hovering off reset TimeStyleChanged to 0.
    marker->setTimeStyleChanged(77);
    ASSERT_EQ(Set->ShapeByHover(100, 100), marker);
    EXPECT_TRUE(marker->Hover());
    EXPECT_EQ(marker->TimeStyleChanged(), 0u);
    EXPECT_EQ(Group->ShapeHover(), marker);
    marker->setTimeStyleChanged(77);
    EXPECT_EQ(Set->ShapeByHover(180, 20), nullptr);
    EXPECT_FALSE(marker->Hover());
    EXPECT_EQ(marker->TimeStyleChanged(), 0u);
    EXPECT_EQ(Group->ShapeHover(), nullptr);
}

TEST_F(GroupsTest, ShapeFreedWhileHovered)
{
    TQVShapeMarker* marker = MarkerIn(Group, 100, 100);
    marker->setHint(QStringLiteral("a hint"));
    Paint();
    ASSERT_EQ(Set->ShapeByHover(100, 100), marker);
    // Deleting the hovered marker clears the hover in both the set and the group, and the next
    // paint draws nothing.
    Group->Markers()->Delete(0);
    EXPECT_EQ(Set->ShapeHover(), nullptr);
    EXPECT_EQ(Group->ShapeHover(), nullptr);
    EXPECT_EQ(Set->ShapeByHover(100, 100), nullptr);
    Paint();
    EXPECT_TRUE(Drawn.empty());
}

TEST_F(GroupsTest, ClickForwardingNeedsAClickableShape)
{
    TQVShape* marker = MarkerIn(Group, 100, 100);
    // A null shape and a marker both leave the click unhandled; only the info window below can
    // take it.
    EXPECT_FALSE(Set->HandledCLick(nullptr, 100, 100));
    EXPECT_FALSE(Set->HandledCLick(marker, 100, 100)); // a marker takes no click itself
    TQVShapeInfoWindow* window
        = Group->InfoWindows()->getInfoWindow(Group->InfoWindows()->Add(marker->Latitude(), marker->Longitude(), {}));
    Paint();
    bool closed = false;
    Set->setOnCloseInfoWindow([&](TObject* sender) { closed = sender == window; });
    // This point lies 3 pixels in from the window's top-right corner, inside the close box (14
    // pixels at scale 1). It closes the window only while the window is clickable.
    const int x = window->Left() + window->Width() - 3;
    const int y = window->Top() + 3;
    window->setClickable(false);
    EXPECT_FALSE(Set->HandledCLick(window, x, y));
    window->setClickable(true);
    EXPECT_TRUE(Set->HandledCLick(window, x, y));
    EXPECT_TRUE(closed);
}

TEST_F(GroupsTest, HoveredClusterFollowsThePointer)
{
    PlantCluster(Group);
    Paint();
    TQVCluster* cluster = Group->Clusters()->Head();
    ASSERT_NE(cluster, nullptr);
    // The planted disc spans 84 to 116, so (116, 116) counts as inside. The hover returns no shape
    // but records the cluster on the group, and the miss at (20, 20) clears it.
    EXPECT_EQ(Set->ShapeByHover(116, 116), nullptr); // edges included
    EXPECT_EQ(Group->HoveredCluster(), cluster);
    EXPECT_EQ(Set->ShapeByHover(20, 20), nullptr);
    EXPECT_EQ(Group->HoveredCluster(), nullptr);
    // While the group is updating, HoverCluster finds nothing even at the cluster's centre.
    Group->BeginUpdate();
    EXPECT_EQ(Group->HoverCluster(100, 100), nullptr);
    Group->EndUpdate();
    EXPECT_EQ(Group->HoverCluster(100, 100), cluster);
}

// The hint of a hovered road lies over the map near the road: a click on it
// goes to the road the hint belongs to, never to the hint itself.
TEST_F(GroupsTest, AClickOnAHoverHintGoesToItsShape)
{
    double lat1, lng1, lat2, lng2;
    // At turns screen points into coordinates, so the road runs level across y = 150 from x = 20
    // to x = 180.
    At(20, 150, lat1, lng1);
    At(180, 150, lat2, lng2);
    TQVShapeLine* road = Group->Lines()->getLine(Group->Lines()->Add(std::vector<double> { lat1, lng1, lat2, lng2 }));
    road->setHint(QStringLiteral("Main road"));
    Paint();
    ASSERT_EQ(Set->ShapeByHover(100, 150), road);
    TQVShapeInfoWindow* hint = Set->HintWindow();
    ASSERT_NE(hint, nullptr);
    ASSERT_TRUE(hint->Visible());
    // The hint's place is read only after a paint that follows the hover.
    Paint();
    // Inside the hint, away from the road.
    const int x = hint->Left() + hint->Width() / 2;
    const int y = hint->Top() + 3;
    // Keeping y under 140 puts the point at least 10 pixels above the road. A hit there can only
    // come through the hint.
    ASSERT_LT(y, 140);
    EXPECT_EQ(Set->ShapeByHover(x, y), road);
    EXPECT_EQ(Set->ShapeHover(), road);
    EXPECT_TRUE(hint->Visible());
}
