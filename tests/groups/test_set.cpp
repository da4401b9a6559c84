// The set of groups: reserved groups, the registry and recycling, z-orders
// and the tile size.
#include "GroupsFixture.h"

#include "uqvMapUtil.h"

using namespace groupstest;

// Checks that a fresh set lists the unnamed default group at index 0 and the hint group at index
// 1, and how the hint group and its info window are set up.
TEST_F(GroupsTest, ReservedGroupsComeFirst)
{
    ASSERT_GE(Set->GroupCount(), 3);
    EXPECT_TRUE(Set->GroupAt(0)->Name().isEmpty());
    TQVShapes* hint = Set->GroupAt(1);
    EXPECT_EQ(hint->Name(), QStringLiteral("_hint_"));
    EXPECT_EQ(hint, Set->HintShapes());
    EXPECT_TRUE(hint->ProtectToExternClear);
    EXPECT_FALSE(hint->Serialize());
    EXPECT_FALSE(hint->Clickable());
    // The hint group's 10000 is the highest z-order in a fresh set, which is why TopZindex starts
    // at 10001.
    EXPECT_EQ(hint->ZIndex(), 10000);
    TQVShapeInfoWindow* window = Set->HintWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(window->CloseButton());
    EXPECT_TRUE(window->ContentCenter());
    EXPECT_EQ(window->Color(), 0xFFF5F5DCu);
    EXPECT_EQ(window->Style(), iwsRectangle);
    EXPECT_EQ(window->ZIndex(), 10000);
    EXPECT_EQ(window->Latitude(), 1000);
    // Clear leaves the reserved groups and brings a lost hint window back.
    hint->InfoWindows()->Clear();
    // The hint group's info windows were emptied just before, so a non-null HintWindow after Clear
    // means Clear makes the window again while keeping the same hint group object.
    Set->Clear();
    EXPECT_NE(Set->HintWindow(), nullptr);
    EXPECT_EQ(Set->HintShapes(), hint);
}

// Lookup ignores case, and a later spelling never renames the group: it keeps the name it was made
// with.
TEST_F(GroupsTest, NamesIgnoreCaseAndKeepTheFirstSpelling)
{
    TQVShapes* mixed = Set->getShapes(QStringLiteral("MyGroup"));
    EXPECT_EQ(Set->getShapes(QStringLiteral("mygroup")), mixed);
    EXPECT_EQ(mixed->Name(), QStringLiteral("MyGroup"));
    EXPECT_TRUE(Set->isExistsShapes(QStringLiteral("MYGROUP")));
}

TEST_F(GroupsTest, RemovedGroupsAreRecycledUpToTheLimit)
{
    struct TCase {
        int Held;
        bool Recycled;
    };
    // The limit is 200 recycled groups. With 199 held, the removed group is the 200th and is kept.
    // With 200 held, it is dropped and the count stays at 200.
    for (const TCase& c : { TCase { 199, true }, TCase { 200, false } }) {
        // Each case gets a fresh set, so the recycled count starts at zero and equals Held once
        // the held groups are removed.
        Set = std::make_unique<TQVShapesGroup>(
            &Canvas, &MapControl, &World, TNotifyEvent {}, TNotifyEvent {}, TOnShapeMove {});
        std::vector<TQVShapes*> made;
        for (int i = 0; i < c.Held; ++i)
            made.push_back(Set->getShapes(QStringLiteral("g%1").arg(i)));
        TQVShapes* group = Set->getShapes(QStringLiteral("last"));
        for (TQVShapes* held : made)
            Set->RemoveShapes(held);
        ASSERT_EQ(Set->RecycledCount(), c.Held);
        // Non-default settings and a marker show that a full group is still recycled or dropped by
        // the count alone.
        group->setZIndex(7);
        group->setClickable(false);
        group->Markers()->Add(shapetest::CentreLat, shapetest::CentreLng);
        Set->RemoveShapes(group);
        EXPECT_FALSE(Set->isExistsShapes(QStringLiteral("last")));
        EXPECT_EQ(Set->RecycledCount(), c.Recycled ? c.Held + 1 : c.Held) << c.Held;
    }
    // A new name takes the first recycled group, with default settings.
    Set = std::make_unique<TQVShapesGroup>(
        &Canvas, &MapControl, &World, TNotifyEvent {}, TNotifyEvent {}, TOnShapeMove {});
    TQVShapes* old = Set->getShapes(QStringLiteral("old"));
    old->setZIndex(7);
    old->setClickable(false);
    old->Markers()->Add(shapetest::CentreLat, shapetest::CentreLng);
    Set->RemoveShapes(old);
    // The recycled object comes back under the new name with its z-order, clickability and shapes
    // reset, and it leaves the recycle list.
    TQVShapes* reused = Set->getShapes(QStringLiteral("New"));
    EXPECT_EQ(reused, old);
    EXPECT_EQ(reused->Name(), QStringLiteral("New"));
    EXPECT_EQ(reused->ZIndex(), 0);
    EXPECT_TRUE(reused->Clickable());
    EXPECT_EQ(reused->Count(), 0);
    EXPECT_EQ(Set->RecycledCount(), 0);
    // The default and the hint group cannot be removed.
    Set->RemoveShapes(Set->getShapes(QString()));
    Set->RemoveShapes(Set->HintShapes());
    EXPECT_TRUE(Set->isExistsShapes(QString()));
    EXPECT_TRUE(Set->isExistsShapes(QStringLiteral("_hint_")));
}

TEST_F(GroupsTest, TopZindexIsOneAboveTheHighestGroup)
{
    EXPECT_EQ(Set->TopZindex(), 10001); // the hint group holds 10000
    // The vector tile group and the traffic group at z-order -1 stay below the hint group, so the
    // top does not move.
    VectorTileGroup(QStringLiteral("t"));
    TQVShapes* traffic = Set->getShapes(QStringLiteral("_traffic_"));
    traffic->setSerialize(false);
    traffic->setZIndex(-1);
    EXPECT_EQ(Set->TopZindex(), 10001);
    // A group at 20000 now holds the highest z-order, so the top follows it to 20001.
    GroupNamed(QStringLiteral("top"), 20000);
    EXPECT_EQ(Set->TopZindex(), 20001);
}

TEST_F(GroupsTest, TileSizeGivesScaledSizeInWholeTiles)
{
    struct TCase {
        int32_t Value;
        int32_t Scaled;
    };
    // The scaled size stays a whole tile of 256 or 512 and never exceeds the value: 300 gives 256
    // and 700 gives 512.
    for (const TCase& c : { TCase { 300, 256 }, TCase { 256, 256 }, TCase { 512, 512 }, TCase { 700, 512 } }) {
        Set->setTileSize(c.Value);
        // setTileSize writes through to the shared world, which keeps the raw value beside the
        // scaled one.
        EXPECT_EQ(World.TileSize(), c.Value);
        EXPECT_EQ(World.ScaleTileSize(), c.Scaled) << c.Value;
    }
}

TEST_F(GroupsTest, ZOrderChangeReordersTheGroups)
{
    TQVShapes* a = GroupNamed(QStringLiteral("a"), 5);
    TQVShapes* b = GroupNamed(QStringLiteral("b"), 10);
    // Builds the ordered list once. The lambda below reads ZIndexShapes afresh on each call.
    Set->UpdateZIndexShapes();
    auto position = [this](TQVShapes* g) {
        const auto& list = Set->ZIndexShapes();
        return std::find(list.begin(), list.end(), g) - list.begin();
    };
    EXPECT_LT(position(a), position(b));
    // No second UpdateZIndexShapes call follows, so changing one group's z-order must reorder the
    // set's list by itself.
    a->setZIndex(20);
    EXPECT_GT(position(a), position(b));
}
