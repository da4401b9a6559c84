// The draw-list pass inside one group, bounded by MaxShapesPerPass: a group
// larger than the bound is drawn whole over successive paints, each going on
// where the last stopped, and a change in between starts the pass over.
#include "GroupsFixture.h"

#include "uqvMapUtil_http.h"

using namespace groupstest;

// The bound of the pass for one test; the default comes back after it.
class DrawPartsBound {
public:
    explicit DrawPartsBound(int32_t shapes) { MaxShapesPerPass = shapes; }
    ~DrawPartsBound() { MaxShapesPerPass = 40000000; }
    DrawPartsBound(const DrawPartsBound&) = delete;
    DrawPartsBound& operator=(const DrawPartsBound&) = delete;
};

struct DrawPartsCase {
    bool Moving;
    // Shapes one paint adds to the group's draw list.
    size_t PerPass;
};

class DrawPartsTest : public GroupsTest, public testing::WithParamInterface<DrawPartsCase> {
protected:
    // Ten markers in a row across the view, in list order.
    std::vector<TQVShape*> TenMarkers()
    {
        std::vector<TQVShape*> markers;
        for (int i = 0; i < 10; ++i)
            markers.push_back(MarkerIn(Group, 10 + 18 * i, 100));
        return markers;
    }
};

TEST_P(DrawPartsTest, GroupLargerThanTheBoundIsDrawnWholeOverSuccessivePaints)
{
    const DrawPartsCase c = GetParam();
    DrawPartsBound bound(4);
    const std::vector<TQVShape*> markers = TenMarkers();
    Set->setMAxShapesToDraw(1000);
    size_t expected = 0;
    int paints = 0;
    while (expected < markers.size()) {
        ASSERT_LT(paints, 10) << "the pass never came to the end of the group";
        Set->setIsMoving(c.Moving);
        const int repaints = Repaints;
        Paint();
        ++paints;
        expected = std::min(markers.size(), expected + c.PerPass);
        // Each paint draws what the passes so far found, in list order.
        const std::vector<TQVShape*> found(markers.begin(), markers.begin() + std::ptrdiff_t(expected));
        EXPECT_EQ(Drawn, found);
        EXPECT_EQ(Group->ShapesDraw(), found);
        // A pass that stopped short asks for the next paint; the last does not.
        EXPECT_EQ(Repaints, repaints + (expected < markers.size() ? 1 : 0));
        EXPECT_EQ(Group->DrawListIncomplete(), expected < markers.size());
    }
    EXPECT_EQ(paints, int((markers.size() + c.PerPass - 1) / c.PerPass));
    // Whole now: the next paint draws every marker again at once.
    Set->setIsMoving(c.Moving);
    Paint();
    EXPECT_EQ(Drawn, markers);
}

INSTANTIATE_TEST_SUITE_P(Bound, DrawPartsTest,
    testing::Values(DrawPartsCase { false, 4 }, // at rest: MaxShapesPerPass
        DrawPartsCase { true, 2 })); // moving: half of it

TEST_F(GroupsTest, ChangeBetweenPartsStartsTheDrawListPassOver)
{
    DrawPartsBound bound(4);
    std::vector<TQVShape*> markers;
    for (int i = 0; i < 6; ++i)
        markers.push_back(MarkerIn(Group, 10 + 30 * i, 60));
    Paint();
    ASSERT_EQ(Drawn.size(), 4u);
    // A new shape: the pass starts again from the first.
    markers.push_back(MarkerIn(Group, 100, 150));
    Paint();
    EXPECT_EQ(Drawn, std::vector<TQVShape*>(markers.begin(), markers.begin() + 4));
    // The view moves: again from the first.
    World.setleft(World.left() + 1);
    Paint();
    EXPECT_EQ(Drawn, std::vector<TQVShape*>(markers.begin(), markers.begin() + 4));
    // Left alone, the pass comes to its end.
    Paint();
    EXPECT_EQ(Drawn, markers);
    EXPECT_FALSE(Group->DrawListIncomplete());
}

// A whole pass in parts of a frame: the set stops once each part's slice
// has run out and goes on where it stopped, so every shape is drawn once,
// in the order of one pass, the looks of a list too large to style at once
// brought up to date over the parts.
struct PassInPartsCase {
    uint32_t SliceMs;
    int Markers;
};

class PassInPartsTest : public GroupsTest, public testing::WithParamInterface<PassInPartsCase> {
protected:
    ~PassInPartsTest() override { AssignStartDefaults(); }
};

TEST_P(PassInPartsTest, EveryShapeIsDrawnOnceInTheOrderOfOnePass)
{
    const PassInPartsCase c = GetParam();
    // Budgets that the clock moving on each read never reaches.
    DrawShapesTime = 100000000;
    ShapesToDrawTime = 100000000;
    TQVShapes* tiles = VectorTileGroup(QStringLiteral("t"));
    for (int i = 0; i < 20; ++i)
        MarkerIn(tiles, 5 + i * 9, 20);
    TQVShapes* low = GroupNamed(QStringLiteral("low"), 1);
    TQVShapes* high = GroupNamed(QStringLiteral("high"), 2);
    for (int i = 0; i < c.Markers; ++i)
        MarkerIn(low, 5 + i % 190, 5 + (i / 190) % 190);
    for (int i = 0; i < 40; ++i)
        MarkerIn(high, 10 + i * 4, 150);
    Set->setShapeBringToFront(MarkerIn(low, 100, 100));
    SteppedClock clock;
    Paint();
    const std::vector<TQVShape*> whole = Drawn;
    ASSERT_GT(whole.size(), size_t(c.Markers));
    // The same frame in parts.
    clock.PerRead(1);
    Drawn.clear();
    ASSERT_TRUE(Canvas.BeginUpdate());
    int parts = 1;
    bool ended = Set->DrawPart(true, c.SliceMs);
    while (!ended && parts < 1000000) {
        ASSERT_TRUE(Set->PartCanGoOn());
        ended = Set->DrawPart(false, c.SliceMs);
        ++parts;
    }
    Canvas.EndUpdate();
    EXPECT_TRUE(ended);
    EXPECT_GT(parts, 2);
    EXPECT_FALSE(Set->PartPending());
    EXPECT_EQ(Drawn, whole);
}

INSTANTIATE_TEST_SUITE_P(Slices, PassInPartsTest,
    testing::Values(PassInPartsCase { 1, 300 }, PassInPartsCase { 7, 300 },
        PassInPartsCase { 40, 5000 })); // a list whose looks are brought up to date over parts

// A change of the set between two parts: the waiting pass may not go on.
TEST_F(GroupsTest, ChangeOfTheSetBetweenPartsStopsThePassFromGoingOn)
{
    for (int i = 0; i < 50; ++i)
        MarkerIn(Group, 5 + i * 3, 60);
    SteppedClock clock;
    clock.PerRead(1);
    const std::vector<std::function<void()>> changes {
        [&] { MarkerIn(Group, 100, 100); },
        [&] { Set->Remove(Group->Markers()->getMarker(0)); },
        [&] { Set->getShapes(QStringLiteral("another")); },
        [&] { Group->setVisible(false); },
        [&] { Set->setShapeHover(Group->Markers()->getMarker(1)); },
    };
    for (size_t i = 0; i < changes.size(); ++i) {
        Group->setVisible(true);
        ASSERT_TRUE(Canvas.BeginUpdate());
        ASSERT_FALSE(Set->DrawPart(true, 2)) << "change " << i;
        Canvas.EndUpdate();
        ASSERT_TRUE(Set->PartCanGoOn());
        changes[i]();
        EXPECT_FALSE(Set->PartCanGoOn()) << "change " << i;
        Set->DropPart();
    }
}

// The draw-list pass's budget counts the time of every part of the frame: a
// budget that no single part reaches still cuts the pass, and the group is
// drawn with what it found.
TEST_F(GroupsTest, DrawListBudgetCountsOverThePartsOfAFrame)
{
    struct TDefaults {
        ~TDefaults() { AssignStartDefaults(); }
    } defaults;
    for (int i = 0; i < 600; ++i)
        MarkerIn(Group, 5 + i % 190, 5 + (i / 190) * 20);
    ShapesToDrawTime = 12;
    SteppedClock clock;
    clock.PerRead(1);
    ASSERT_TRUE(Canvas.BeginUpdate());
    int parts = 1;
    bool ended = Set->DrawPart(true, 3);
    while (!ended && parts < 1000) {
        ended = Set->DrawPart(false, 3);
        ++parts;
    }
    Canvas.EndUpdate();
    EXPECT_GT(parts, 2);
    EXPECT_TRUE(Group->DrawListIncomplete());
    EXPECT_GT(Group->ShapesDraw().size(), 0u);
    EXPECT_LT(Group->ShapesDraw().size(), 600u);
    EXPECT_EQ(Drawn, Group->ShapesDraw());
}
