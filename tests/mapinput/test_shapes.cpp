// Pointer input over a shape: the press goes to the shape, a draggable
// shape is dragged instead of the map (panning near the border), and a
// double click on a shape does not zoom. The shape is a marker of the
// default group, found under the pointer by the set of groups.
#include "InputTestSupport.h"

#include <gtest/gtest.h>

class MapShapeInput : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Map.ShowAndPaint(640, 480));
        Map.setZoomEffect(false);
        Map.setHideShapesWhenWaitingTile(false); // no tile arrives in these tests
        Map.OnShapeMouseDown = [this](TObject* sender, TQVShape* s) {
            EXPECT_EQ(sender, static_cast<TObject*>(&Map));
            EXPECT_EQ(s, Shape);
            ++MapShapeDown;
        };
        Map.OnShapeDrag = [this](TObject*, TQVShape*, bool& cancel) {
            ++MapShapeDrag;
            cancel = CancelDrag;
        };
        Map.OnShapeDragEnd = [this](TObject* sender) {
            EXPECT_EQ(sender, static_cast<TObject*>(Shape));
            ++MapShapeDragEnd;
        };
        Map.OnShapeDblClick = [this](TObject*, TQVShape*) { ++MapShapeDbl; };
    }
    void TearDown() override
    {
        // Nothing may point at the shape once it goes.
        Map.ShapesGroup()->setShapeHover(nullptr);
        Map.ShapesGroup()->setShapeDrag(nullptr);
    }
    // A marker at the screen point, in the draw lists of a fresh frame.
    void PutShapeAt(int x, int y, bool draggable)
    {
        const TLatLng at = Map.At(x, y);
        Shape = Map.ShapesGroup()->Add(nsMarker, at.Lat, at.Lng, QString());
        Shape->setDraggable(draggable);
        // This map has no parent window and never draws a frame: the
        // shapes pass of a frame is run here to fill the draw lists.
        Map.ShapesGroup()->Draw();
        const auto& drawn = Map.Shapes()->ShapesDraw();
        ASSERT_NE(std::find(drawn.begin(), drawn.end(), Shape), drawn.end());
        // The pointer rests over it, as after a mouse move.
        ASSERT_EQ(Map.ShapesGroup()->ShapeByHover(x, y), Shape);
    }
    void Step(uint32_t ms) { Clock.Step(ms); }

    FakeClock Clock;
    TLoopbackTileHosts Hosts;
    TMapInternals Map;
    TInputRecord Rec { Map };
    TQVShape* Shape = nullptr;
    int MapShapeDown = 0;
    int MapShapeDrag = 0;
    int MapShapeDragEnd = 0;
    int MapShapeDbl = 0;
    bool CancelDrag = false;
};

namespace {

TEST_F(MapShapeInput, PressGoesToTheShapeItsOwnHandlerFirst)
{
    PutShapeAt(300, 200, false);
    Press(&Map, { 300, 200 });
    EXPECT_EQ(MapShapeDown, 1);
    EXPECT_EQ(Rec["down"], 0);
    EXPECT_TRUE(Shape->Pressed());
    EXPECT_EQ(Map.ShapesGroup()->ShapeDrag(), nullptr); // not draggable
    Release(&Map, { 300, 200 });

    int own = 0;
    Shape->OnShapeMouseDown = [&](TObject*, TQVShape*) { ++own; };
    Step(1000);
    Map.ShapesGroup()->setShapeHover(Shape);
    Press(&Map, { 300, 200 });
    EXPECT_EQ(own, 1);
    EXPECT_EQ(MapShapeDown, 1);
    Release(&Map, { 300, 200 });
}

TEST_F(MapShapeInput, DraggableShapeIsDraggedInsteadOfTheMap)
{
    PutShapeAt(300, 200, true);
    const int32_t x0 = Map.X0();
    Press(&Map, { 300, 200 });
    EXPECT_EQ(Map.ShapesGroup()->ShapeDrag(), Shape);

    // Within 150 ms of the press the shape only takes note of the grip.
    Step(30);
    Move(&Map, { 310, 205 }, Qt::LeftButton);
    EXPECT_TRUE(Shape->DragStart());
    const TLatLng start { Shape->Longitude(), Shape->Latitude() };
    EXPECT_EQ(start, Map.At(300, 200));

    // Then it follows the pointer, keeping where it was grabbed.
    Step(200);
    Move(&Map, { 360, 255 }, Qt::LeftButton);
    const TLatLng expected = Map.At(350, 250);
    EXPECT_NEAR(Shape->Latitude(), expected.Lat, 1e-7);
    EXPECT_NEAR(Shape->Longitude(), expected.Lng, 1e-7);
    EXPECT_EQ(Map.X0(), x0);
    EXPECT_EQ(MapShapeDrag, 2);
    EXPECT_EQ(Rec["dragstart"], 0);

    Step(30);
    Release(&Map, { 360, 255 });
    EXPECT_EQ(MapShapeDragEnd, 1);
    EXPECT_FALSE(Shape->DragStart());
    EXPECT_EQ(Map.ShapesGroup()->ShapeDrag(), nullptr);
    EXPECT_EQ(Map.Speed(), 0);
    EXPECT_EQ(Map.X0(), x0);
    EXPECT_EQ(Rec["click"], 0);
}

TEST_F(MapShapeInput, CancelledDragLeavesTheShapeWhereItIs)
{
    PutShapeAt(300, 200, true);
    CancelDrag = true;
    const TLatLng start { Shape->Longitude(), Shape->Latitude() };
    Press(&Map, { 300, 200 });
    for (int i = 1; i <= 4; ++i) {
        Step(100);
        Move(&Map, { 300.0 + 20 * i, 200 }, Qt::LeftButton);
    }
    EXPECT_EQ(MapShapeDrag, 4);
    EXPECT_EQ(Shape->Latitude(), start.Lat);
    EXPECT_EQ(Shape->Longitude(), start.Lng);
    EXPECT_FALSE(Shape->DragStart());
    const int32_t x0 = Map.X0();
    Release(&Map, { 380, 200 });
    EXPECT_EQ(MapShapeDragEnd, 0); // its drag never started
    // The map, which did not follow the pointer, neither jumps nor coasts.
    EXPECT_EQ(Map.X0(), x0);
    EXPECT_EQ(Map.Speed(), 0);
}

TEST_F(MapShapeInput, ShapeDraggedIntoTheBorderBandPansTheMap)
{
    PutShapeAt(300, 200, true);
    const double lng0 = Map.Longitude();
    Press(&Map, { 300, 200 });
    Rec.Clear();
    Step(200);
    Move(&Map, { 500, 200 }, Qt::LeftButton); // not in the band: the map stays
    EXPECT_EQ(Map.Longitude(), lng0);
    EXPECT_EQ(Rec["3038"], 0);
    for (int i = 0; i < 3; ++i) {
        const double before = Map.Longitude();
        const TLatLng pointer = Map.At(630, 200);
        Step(30);
        Move(&Map, { 630, 200 }, Qt::LeftButton); // 10 pixels from the right edge
        EXPECT_NEAR(Map.Longitude(), before + (pointer.Lng - before) / 10, 1e-9) << i;
    }
    EXPECT_GT(Map.Longitude(), lng0);
    EXPECT_GE(Rec["3038"], 3);
    Release(&Map, { 630, 200 });
}

TEST_F(MapShapeInput, DoubleClickOnAShapeDoesNotZoom)
{
    PutShapeAt(300, 200, false);
    Move(&Map, { 300, 200 });
    DoubleClickEvent(&Map, { 300, 200 });
    Release(&Map, { 300, 200 });
    EXPECT_EQ(Map.Zoom(), 14);
    EXPECT_EQ(MapShapeDbl, 1);
    EXPECT_EQ(Rec["dbl"], 0);
}

// Leaving the control ends the hover: the shape takes its own look back,
// its hint goes, and the out events come once (the shape's, the map's and
// the observers').
TEST_F(MapShapeInput, LeavingTheControlEndsTheHoverOnce)
{
    PutShapeAt(300, 200, false);
    Shape->setHint(QStringLiteral("a hint"));
    // Hovered afresh below, with its hint.
    Map.ShapesGroup()->setShapeHover(nullptr);
    int ownOut = 0;
    int mapOut = 0;
    Shape->OnShapeMouseOut = [&](TObject*, TQVShape* s) {
        EXPECT_EQ(s, Shape);
        ++ownOut;
    };
    Map.OnShapeMouseOut = [&](TObject*, TQVShape* s) {
        EXPECT_EQ(s, Shape);
        ++mapOut;
    };
    Rec.Observer.setOnMapShapeMouseOut([this](TObject*) { ++Rec.Count["3048"]; });
    Step(30);
    Move(&Map, { 300, 200 });
    ASSERT_EQ(Map.ShapesGroup()->ShapeHover(), Shape);
    ASSERT_TRUE(Shape->Hover());
    ASSERT_NE(Map.HintInfoWindow(), nullptr);
    ASSERT_TRUE(Map.HintInfoWindow()->OwnVisible());
    const int repaints = Map.DoRepaint();
    for (int i = 0; i < 2; ++i) {
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(&Map, &leave);
        EXPECT_EQ(Map.ShapesGroup()->ShapeHover(), nullptr) << i;
        EXPECT_FALSE(Shape->Hover()) << i;
        EXPECT_FALSE(Map.HintInfoWindow()->OwnVisible()) << i;
        EXPECT_EQ(ownOut, 1) << i;
        EXPECT_EQ(mapOut, 1) << i;
        EXPECT_EQ(Rec["3048"], 1) << i;
    }
    EXPECT_GT(Map.DoRepaint(), repaints) << "the shape's own look is drawn again";
    EXPECT_EQ(Map.Cursor(), crDefault);
}

// The shape's own out handler may free it: the map's handler and the
// observers, which would be given the freed shape, are not raised.
TEST_F(MapShapeInput, AShapeFreedByItsOwnOutHandlerIsNotHandedOn)
{
    PutShapeAt(300, 200, false);
    Map.ShapesGroup()->setShapeHover(nullptr);
    int mapOut = 0;
    Shape->OnShapeMouseOut = [this](TObject*, TQVShape* s) {
        auto* marker = dynamic_cast<TQVShapeMarker*>(s);
        ASSERT_NE(marker, nullptr);
        Map.Shapes()->Markers()->Delete(Map.Shapes()->Markers()->IndexOf(marker));
        Shape = nullptr;
    };
    Map.OnShapeMouseOut = [&](TObject*, TQVShape*) { ++mapOut; };
    Rec.Observer.setOnMapShapeMouseOut([this](TObject*) { ++Rec.Count["3048"]; });
    Step(30);
    Move(&Map, { 300, 200 });
    ASSERT_NE(Map.ShapesGroup()->ShapeHover(), nullptr);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&Map, &leave);
    EXPECT_EQ(Shape, nullptr);
    EXPECT_EQ(mapOut, 0);
    EXPECT_EQ(Rec["3048"], 0);
}

} // namespace
