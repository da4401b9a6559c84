// A frame whose shapes take longer than their slice: drawn over several
// turns of the event loop on the kept back buffer, ending on the picture a
// frame in one pass makes; given up for a whole new frame when anything
// changes between its parts; never in parts off screen or while moving.
//
// The clock is the fake one, moved on by every read of the main thread, so
// a part lasts a fixed number of reads and the parts fall the same way on
// every run.
#include "PaintTestSupport.h"

#include "Pictures.h"
#include "qvThreads.h"
#include "uqvMapUtil_http.h"
#include "uqvNativeShape.h"

#include <functional>
#include <string>

namespace {

// The budgets and the slice of one test; the defaults come back after it.
class PartSettings {
public:
    PartSettings(int32_t sliceMs, int32_t drawMs = 1000000, int32_t collectMs = 1000000)
    {
        DrawShapesPartTime = sliceMs;
        DrawShapesTime = drawMs;
        ShapesToDrawTime = collectMs;
    }
    ~PartSettings() { AssignStartDefaults(); }
    PartSettings(const PartSettings&) = delete;
    PartSettings& operator=(const PartSettings&) = delete;
};

class MapPaintParts : public PaintTest {
public:
    TMapInternals* TheMap() const { return Map; }

protected:
    void SetUp() override
    {
        PaintTest::SetUp();
        ShowMap();
        FillMemoryCache(Map->Zoom());
        Set = Map->ShapesGroup();
    }
    void TearDown() override
    {
        Clock->StepEachRead(0);
        PaintTest::TearDown();
    }

    // A redraw whose shapes go on in parts until the frame has ended;
    // true when its first part left shapes to draw.
    bool DrawInParts()
    {
        PartSettings slice(2);
        Clock->StepEachRead(1);
        Map->Redraw();
        const bool inParts = Map->PartPending();
        EXPECT_TRUE(Settle());
        return inParts;
    }
    // Pumps until no part waits; false when one still does after the limit.
    bool Settle()
    {
        // A frame given up leaves the back buffer invalid until the whole
        // frame that replaces it has been drawn.
        const bool settled = PumpUntil([this] { return !Map->PartPending() && Map->ValidMap(); }, 20000);
        Clock->StepEachRead(0);
        return settled;
    }

public:
    QImage OnePass()
    {
        PartSettings off(0);
        Map->Redraw();
        EXPECT_FALSE(Map->PartPending());
        return Map->BackBuffer().copy();
    }

    TQVShapes* Group(const char* name) { return Set->getShapes(QString::fromLatin1(name)); }
    // A grid of small squares, count of them, from the view's pixel (x, y).
    void Squares(TQVShapes* group, int count, int x0 = 20, int y0 = 20, TAlphaColor colour = 0xFF2050C0)
    {
        for (int i = 0; i < count; ++i) {
            const int x = x0 + (i % 30) * 19;
            const int y = y0 + (i / 30) * 19;
            const TLatLng a = Map->At(x, y);
            const TLatLng b = Map->At(x + 9, y + 9);
            auto* p = group->Polygones()->getPoly(group->Polygones()->Add(
                std::vector<double> { a.Lat, a.Lng, a.Lat, b.Lng, b.Lat, b.Lng, b.Lat, a.Lng }));
            p->setFillColor(colour);
            p->setColor(0xFF000000);
        }
    }
    TQVShapeMarker* Marker(TQVShapes* group, int x, int y)
    {
        const TLatLng at = Map->At(x, y);
        return group->Markers()->getMarker(group->Markers()->Add(at.Lat, at.Lng));
    }

protected:
    TQVShapesGroup* Set = nullptr;
};

// ------------------------------------------------------------ the scenes

struct Scene {
    const char* Name;
    std::function<void(MapPaintParts&, TQVShapesGroup*)> Build;
};

class PartsScene : public MapPaintParts, public testing::WithParamInterface<Scene> { };

// The same scene in one pass and in parts: the same pixels, one
// shapes-paint event per frame, after the last part.
TEST_P(PartsScene, FrameInPartsEndsOnTheOnePassPicture)
{
    GetParam().Build(*this, Set);
    int shapesPaints = 0;
    bool pendingAtEvent = false;
    Map->OnShapesPaint = [&](TObject*, TQVCanvas*) {
        ++shapesPaints;
        pendingAtEvent = pendingAtEvent || Map->PartPending();
    };
    const QImage whole = OnePass();
    ASSERT_EQ(shapesPaints, 1);
    shapesPaints = 0;
    EXPECT_TRUE(DrawInParts()) << "the scene is drawn in parts";
    // Nothing more is asked of the event loop once the last part is drawn.
    EXPECT_FALSE(Map->Frame().PartPosted);
    EXPECT_EQ(shapesPaints, 1);
    EXPECT_FALSE(pendingAtEvent);
    EXPECT_EQ(Map->BackBuffer(), whole);
    // And the widget shows it.
    EXPECT_EQ(Map->grab().toImage().convertToFormat(whole.format()).pixel(320, 240), whole.pixel(320, 240));
}

INSTANTIATE_TEST_SUITE_P(Scenes, PartsScene,
    testing::Values(Scene { "Polygons", [](MapPaintParts& t, TQVShapesGroup*) { t.Squares(t.Group("a"), 400); } },
        Scene { "MarkersWithPictures",
            [](MapPaintParts& t, TQVShapesGroup*) {
                QImage picture(12, 12, QImage::Format_ARGB32_Premultiplied);
                picture.fill(0xFFE02020);
                for (int i = 0; i < 200; ++i)
                    t.Marker(t.Group("m"), 15 + (i % 25) * 24, 15 + (i / 25) * 50)->setGraphic(picture);
            } },
        Scene { "Lines",
            [](MapPaintParts& t, TQVShapesGroup*) {
                TQVShapes* g = t.Group("l");
                for (int i = 0; i < 120; ++i) {
                    const TLatLng a = t.TheMap()->At(10 + i * 5, 20);
                    const TLatLng b = t.TheMap()->At(600 - i * 4, 460);
                    g->Lines()
                        ->getLine(g->Lines()->Add(std::vector<double> { a.Lat, a.Lng, b.Lat, b.Lng }))
                        ->setColor(0xFF10A010);
                }
            } },
        Scene { "GroupsInZOrderAndAClusterableOne",
            [](MapPaintParts& t, TQVShapesGroup*) {
                t.Squares(t.Group("low"), 150, 20, 20, 0xFF20C020);
                TQVShapes* high = t.Group("high");
                high->setZIndex(5);
                t.Squares(high, 150, 25, 25, 0xFFC02020);
                TQVShapes* clustered = t.Group("clustered");
                clustered->setClusterable(true);
                for (int i = 0; i < 150; ++i)
                    t.Marker(clustered, 30 + (i % 15) * 40, 200 + (i / 15) * 25);
            } },
        Scene { "VectorTileGroupAndBroughtToFront",
            [](MapPaintParts& t, TQVShapesGroup* set) {
                TQVShapes* tiles = t.Group("_JSON_tile");
                tiles->setSerialize(false);
                tiles->setZIndex(VectorTileZIndex);
                t.Squares(tiles, 200, 20, 20, 0xFF808020);
                t.Squares(t.Group("over"), 200, 30, 30, 0xFF2020C0);
                TQVShapeMarker* front = t.Marker(t.Group("front"), 40, 40);
                front->setColor(0xFFFF00FF);
                set->setShapeBringToFront(front);
            } },
        Scene { "AttributionAndAShapesPaintHandler",
            [](MapPaintParts& t, TQVShapesGroup*) {
                t.Squares(t.Group("a"), 400, 300, 300);
                t.TheMap()->setCopyrightTile(QStringLiteral("(c) parts of a frame"));
                t.TheMap()->setShowCopyrightTile(true);
                t.TheMap()->OnShapesPaint = [](TObject*, TQVCanvas* canvas) {
                    canvas->Canvas().FillRect(QRectF(300, 300, 60, 60), 0, 0, 1.0f);
                };
            } }),
    [](const testing::TestParamInfo<Scene>& info) { return std::string(info.param.Name); });

// ----------------------------------------------------- changes between parts

struct Change {
    const char* Name;
    std::function<void(MapPaintParts&, TQVShapesGroup*, TQVShapes*)> Make;
};

class PartsChange : public MapPaintParts, public testing::WithParamInterface<Change> { };

// A change between two parts, once the group it touches is partly drawn:
// the frame is given up (nothing of a group gone is touched), and the
// picture, once things settle, is the one a frame in one pass makes of the
// new state.
TEST_P(PartsChange, ChangeBetweenPartsEndsOnAFreshFrameOfTheNewState)
{
    const QImage background = OnePass();
    TQVShapes* group = Group("a");
    Squares(group, 300);
    Squares(Group("b"), 200, 40, 40, 0xFF20C020);
    {
        PartSettings slice(2);
        Clock->StepEachRead(1);
        Map->Redraw();
        const QPoint first(25, 25);
        ASSERT_TRUE(PumpUntil([&] { return Map->BackBuffer().pixel(first) != background.pixel(first); }));
        ASSERT_TRUE(Map->PartPending()) << "the scene is still being drawn";
        GetParam().Make(*this, Set, group);
        ASSERT_TRUE(Settle());
    }
    const QImage settled = Map->BackBuffer().copy();
    EXPECT_EQ(settled, OnePass());
}

INSTANTIATE_TEST_SUITE_P(Changes, PartsChange,
    testing::Values(
        Change { "Pan",
            [](MapPaintParts& t, TQVShapesGroup*, TQVShapes*) { t.TheMap()->setCenter(t.TheMap()->At(340, 250)); } },
        Change { "Zoom",
            [](MapPaintParts& t, TQVShapesGroup*, TQVShapes*) { t.TheMap()->setZoom(t.TheMap()->Zoom() + 1); } },
        Change { "Resize", [](MapPaintParts& t, TQVShapesGroup*, TQVShapes*) { t.TheMap()->SetSize(600, 440); } },
        Change { "ShapeMoved",
            [](MapPaintParts& t, TQVShapesGroup*, TQVShapes* g) {
                g->Polygones()->getPoly(0)->setFillColor(0xFFFF8000);
            } },
        Change { "ShapeRemoved",
            [](MapPaintParts&, TQVShapesGroup* set, TQVShapes* g) { set->Remove(g->Polygones()->getPoly(0)); } },
        Change { "GroupRemoved", [](MapPaintParts&, TQVShapesGroup* set, TQVShapes* g) { set->RemoveShapes(g); } },
        Change { "GroupAdded",
            [](MapPaintParts& t, TQVShapesGroup*, TQVShapes*) { t.Squares(t.Group("c"), 20, 100, 100, 0xFFC0C020); } },
        Change { "StyleSheetChanged",
            [](MapPaintParts&, TQVShapesGroup* set, TQVShapes*) {
                set->Styles()->setRules(QStringLiteral("polygon { fill-color: #ff00ff; }"));
            } },
        Change { "Hover",
            [](MapPaintParts&, TQVShapesGroup* set, TQVShapes* g) { set->setShapeHover(g->Polygones()->getPoly(0)); } },
        Change { "TileArrived",
            [](MapPaintParts& t, TQVShapesGroup*, TQVShapes*) {
                const TPoint tile = t.TheMap()->TileAt(320, 240);
                t.TheMap()->TileArrived(tile.X, tile.Y);
            } }),
    [](const testing::TestParamInfo<Change>& info) { return std::string(info.param.Name); });

// What the widget shows (its paint output) while a frame is drawn in parts
// is the last whole frame, never the frame as far as it got; the new frame
// is shown once its last part is drawn.
TEST_F(MapPaintParts, BetweenPartsTheWidgetShowsTheLastWholeFrame)
{
    const QImage before = OnePass();
    auto shown = [this, &before] { return Map->grab().toImage().convertToFormat(before.format()); };
    ASSERT_EQ(shown(), before);
    Squares(Group("a"), 300);
    {
        PartSettings slice(2);
        Clock->StepEachRead(1);
        Map->Redraw();
        ASSERT_TRUE(Map->PartPending());
        EXPECT_EQ(shown(), before) << "after the first part";
        const QPoint first(25, 25);
        ASSERT_TRUE(PumpUntil([&] { return Map->BackBuffer().pixel(first) != before.pixel(first); }));
        ASSERT_TRUE(Map->PartPending()) << "the scene is still being drawn";
        EXPECT_EQ(shown(), before) << "between later parts";
        // A frame given up between its parts (a hover change) and drawn
        // again in parts still shows the last whole frame meanwhile.
        Set->setShapeHover(Group("a")->Polygones()->getPoly(0));
        ASSERT_TRUE(PumpUntil([this] { return !Map->ValidMap() || !Map->PartPending(); }));
        EXPECT_EQ(shown(), before) << "after the frame was given up";
        ASSERT_TRUE(Settle());
    }
    const QImage whole = Map->BackBuffer().copy();
    EXPECT_NE(whole, before);
    EXPECT_EQ(shown(), whole);
    // The screenshot is the shown frame too.
    EXPECT_EQ(Map->ScreenShot().convertToFormat(before.format()), whole);
}

// Between parts, a hit test answers from the draw lists as they stand: a
// shape already drawn is found.
TEST_F(MapPaintParts, HitTestBetweenPartsFindsTheShapesDrawnSoFar)
{
    const QImage background = OnePass();
    TQVShapes* group = Group("a");
    Squares(group, 300);
    PartSettings slice(2);
    Clock->StepEachRead(1);
    Map->Redraw();
    ASSERT_TRUE(Map->PartPending());
    const QPoint first(25, 25);
    ASSERT_TRUE(PumpUntil([&] { return Map->BackBuffer().pixel(first) != background.pixel(first); }));
    ASSERT_TRUE(Map->PartPending()) << "the scene is still being drawn";
    TQVShape* hit = Set->ShapeByHover(first.x(), first.y());
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->Group(), group);
    EXPECT_TRUE(Settle());
}

// ------------------------------------------------------------- the budgets

// The squares of Squares drawn in image: their centres differ from the
// picture without them.
int SquaresShown(const QImage& image, const QImage& background, int count)
{
    int shown = 0;
    for (int i = 0; i < count; ++i) {
        const QPoint centre(20 + (i % 30) * 19 + 5, 20 + (i / 30) * 19 + 5);
        if (image.pixel(centre) != background.pixel(centre))
            ++shown;
    }
    return shown;
}

TEST_F(MapPaintParts, DrawingBudgetCountsTheTimeOfEveryPartButNotBetweenThem)
{
    constexpr int count = 300;
    const QImage background = OnePass();
    Squares(Group("a"), count);
    ASSERT_EQ(SquaresShown(OnePass(), background, count), count);
    // Summed over the parts: a budget that one part never reaches still
    // stops the frame short.
    {
        PartSettings slice(2, 60);
        Clock->StepEachRead(1);
        Map->Redraw();
        ASSERT_TRUE(Settle());
    }
    const int withinBudget = SquaresShown(Map->BackBuffer(), background, count);
    EXPECT_GT(withinBudget, 0);
    EXPECT_LT(withinBudget, count);
    // The time between parts is not counted: a clock that jumps by more
    // than the whole budget between every two parts still sees them all.
    {
        PartSettings slice(2);
        Clock->StepEachRead(1);
        Map->Redraw();
        ASSERT_TRUE(Map->PartPending());
        DrawShapesTime = 800;
        ASSERT_TRUE(PumpUntil(
            [this] {
                Clock->StepUntold(1000);
                return !Map->PartPending() && Map->ValidMap();
            },
            20000));
        Clock->StepEachRead(0);
    }
    EXPECT_EQ(SquaresShown(Map->BackBuffer(), background, count), count);
}

// --------------------------------------------------- frames in one pass

TEST_F(MapPaintParts, MovingMapsAndOffScreenRendersDrawInOnePass)
{
    Squares(Group("a"), 400);
    PartSettings slice(2);
    Clock->StepEachRead(1);
    // A map being dragged.
    Set->setIsMoving(true);
    Map->Redraw();
    EXPECT_FALSE(Map->PartPending());
    // An off-screen render.
    Set->setIsMoving(false);
    bool rendered = false;
    Map->DrawOffScreen([&](TObject*) { rendered = true; });
    EXPECT_FALSE(Map->PartPending());
    Clock->StepEachRead(0);
    EXPECT_TRUE(rendered);
    // At rest and on screen again: in parts.
    Clock->StepEachRead(1);
    Map->Redraw();
    EXPECT_TRUE(Map->PartPending());
    EXPECT_TRUE(Settle());
}

// Changes that never rest must not keep every frame unfinished: after three
// frames in a row given up, one is drawn in one pass; then parts again.
TEST_F(MapPaintParts, FramesGivenUpInARowAreFollowedByOneInOnePass)
{
    Squares(Group("a"), 300);
    PartSettings slice(2);
    Clock->StepEachRead(1);
    for (int i = 0; i < 3; ++i) {
        Map->Redraw();
        ASSERT_TRUE(Map->PartPending());
    }
    Map->Redraw();
    EXPECT_FALSE(Map->PartPending());
    Map->Redraw();
    EXPECT_TRUE(Map->PartPending());
    EXPECT_TRUE(Settle());
}

// ------------------------------------------------------------ the control goes

TEST_F(MapPaintParts, ControlDestroyedWhilePartWaitsRunsNothingAfter)
{
    Squares(Group("a"), 300);
    int shapesPaints = 0;
    Map->OnShapesPaint = [&](TObject*, TQVCanvas*) { ++shapesPaints; };
    PartSettings slice(2);
    Clock->StepEachRead(1);
    Map->Redraw();
    ASSERT_TRUE(Map->PartPending());
    Window.reset();
    Map = nullptr;
    // A call queued now runs after the part the control had asked for.
    bool after = false;
    RunOnMainThreadAfterTimers([&] { after = true; });
    EXPECT_TRUE(PumpUntil([&] { return after; }));
    Clock->StepEachRead(0);
    EXPECT_EQ(shapesPaints, 0);
}

} // namespace
