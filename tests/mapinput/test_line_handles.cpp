// Editing a line on the map with the pointer: the handles at the vertices
// of an editable line are found under the pointer, dragged with the mouse
// (the vertex follows) and removed by a double click (the vertex goes).
#include "InputTestSupport.h"

#include <gtest/gtest.h>

class LineHandleInput : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Map.ShowAndPaint(640, 480));
        Map.setZoomEffect(false);
        Map.setHideShapesWhenWaitingTile(false); // no tile arrives in these tests
        Map.OnShapeDragEnd = [this](TObject*) { ++MapShapeDragEnd; };
        Map.OnShapeDblClick = [this](TObject*, TQVShape*) { ++MapShapeDbl; };
        std::vector<double> path;
        for (const QPoint& p : Vertices) {
            const TLatLng at = Map.At(p.x(), p.y());
            path.push_back(at.Lat);
            path.push_back(at.Lng);
        }
        Line = dynamic_cast<TQVShapeLine*>(Map.AddLine(path));
        ASSERT_NE(Line, nullptr);
        Line->setEditable(true);
        ASSERT_NE(Line->Shapes(), nullptr);
        ASSERT_EQ(Handles(), 3);
        Frame();
    }
    void TearDown() override
    {
        Map.ShapesGroup()->setShapeHover(nullptr);
        Map.ShapesGroup()->setShapeDrag(nullptr);
    }
    // The shapes pass of a frame, which fills the draw lists that hit
    // testing reads (this map never draws a frame of its own).
    void Frame() { Map.ShapesGroup()->Draw(); }
    int32_t Handles() { return Line->Shapes()->Markers()->Count(); }
    TQVShape* Handle(int32_t i) { return Line->Shapes()->Markers()->getMarker(i); }
    // The pointer comes to rest over a point, as a handled mouse move.
    void HoverAt(QPoint p)
    {
        Clock.Step(30);
        Move(&Map, p);
    }
    void ExpectVertexAt(int32_t i, QPoint p)
    {
        const TLatLng at = Map.At(p.x(), p.y());
        EXPECT_NEAR(Line->getPoints(i)->Lat(), at.Lat, 1e-9) << i;
        EXPECT_NEAR(Line->getPoints(i)->Lng(), at.Lng, 1e-9) << i;
    }

    const std::vector<QPoint> Vertices { { 200, 260 }, { 320, 200 }, { 440, 260 } };
    FakeClock Clock;
    TLoopbackTileHosts Hosts;
    TMapInternals Map;
    TInputRecord Rec { Map };
    TQVShapeLine* Line = nullptr;
    int MapShapeDragEnd = 0;
    int MapShapeDbl = 0;
};

namespace {

TEST_F(LineHandleInput, HandleUnderThePointerIsTheVertexHandleNotTheLine)
{
    HoverAt(Vertices[1]);
    TQVShape* hover = Map.ShapesGroup()->ShapeHover();
    ASSERT_NE(hover, nullptr);
    EXPECT_EQ(hover->Group(), Line->Shapes());
    EXPECT_EQ(hover->Tag(), 1);
    EXPECT_TRUE(hover->Clickable());
    EXPECT_TRUE(hover->Draggable());
}

TEST_F(LineHandleInput, DraggedHandleMovesItsVertexToTheRelease)
{
    const QPoint target { 400, 330 };
    HoverAt(Vertices[1]);
    TQVShape* handle = Map.ShapesGroup()->ShapeHover();
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(handle->Tag(), 1);
    const int32_t x0 = Map.X0();
    const int32_t y0 = Map.Y0();

    Press(&Map, Vertices[1]);
    EXPECT_EQ(Map.ShapesGroup()->ShapeDrag(), handle);
    // The grip is taken where the handle sits: it then follows the pointer.
    Clock.Step(30);
    Move(&Map, Vertices[1], Qt::LeftButton);
    EXPECT_TRUE(handle->DragStart());
    Clock.Step(200);
    Move(&Map, { 360, 270 }, Qt::LeftButton);
    Clock.Step(30);
    Move(&Map, target, Qt::LeftButton);
    const TLatLng there = Map.At(target.x(), target.y());
    EXPECT_NEAR(handle->Latitude(), there.Lat, 1e-9);
    EXPECT_NEAR(handle->Longitude(), there.Lng, 1e-9);
    Clock.Step(30);
    Release(&Map, target);

    ExpectVertexAt(1, target);
    ExpectVertexAt(0, Vertices[0]);
    ExpectVertexAt(2, Vertices[2]);
    EXPECT_EQ(Line->Count(), 3);
    EXPECT_EQ(Line->PathIndexChange(), 1);
    // The handle's own drag-end took the event; the map stayed put.
    EXPECT_EQ(MapShapeDragEnd, 0);
    EXPECT_EQ(Map.ShapesGroup()->ShapeDrag(), nullptr);
    EXPECT_EQ(Map.X0(), x0);
    EXPECT_EQ(Map.Y0(), y0);
    EXPECT_EQ(Rec["dragstart"], 0);

    // The line is drawn through the new vertex: the segment from the first
    // vertex to the target is hit, the old one is not.
    Frame();
    HoverAt({ 300, 295 });
    EXPECT_EQ(Map.ShapesGroup()->ShapeHover(), static_cast<TQVShape*>(Line));
    HoverAt({ 260, 230 });
    EXPECT_EQ(Map.ShapesGroup()->ShapeHover(), nullptr);
}

TEST_F(LineHandleInput, DoubleClickedHandleDeletesItsVertex)
{
    const int zoom = Map.Zoom();
    HoverAt(Vertices[1]);
    ASSERT_NE(Map.ShapesGroup()->ShapeHover(), nullptr);
    ASSERT_EQ(Map.ShapesGroup()->ShapeHover()->Tag(), 1);
    // The window system's order: press, release, double click, release.
    Press(&Map, Vertices[1]);
    Clock.Step(40);
    Release(&Map, Vertices[1]);
    Clock.Step(40);
    DoubleClickEvent(&Map, Vertices[1]);
    Clock.Step(40);
    Release(&Map, Vertices[1]);

    ASSERT_EQ(Line->Count(), 2);
    ExpectVertexAt(0, Vertices[0]);
    ExpectVertexAt(1, Vertices[2]);
    // The handles are rebuilt with the new indices; none points at the
    // deleted vertex.
    ASSERT_EQ(Handles(), 2);
    EXPECT_EQ(Handle(0)->Tag(), 0);
    EXPECT_EQ(Handle(1)->Tag(), 1);
    EXPECT_NEAR(Handle(1)->Latitude(), Line->getPoints(1)->Lat(), 1e-9);
    // The handle took the double click: the map neither zoomed nor saw it.
    EXPECT_EQ(Map.Zoom(), zoom);
    EXPECT_EQ(MapShapeDbl, 0);
    EXPECT_EQ(Rec["dbl"], 0);
    TQVShape* hover = Map.ShapesGroup()->ShapeHover();
    EXPECT_TRUE(hover == nullptr || hover == Line || hover->Group() == Line->Shapes());

    // The remaining handles are live: the last one drags its vertex.
    Frame();
    HoverAt(Vertices[2]);
    ASSERT_EQ(Map.ShapesGroup()->ShapeHover(), Handle(1));
    Press(&Map, Vertices[2]);
    Clock.Step(30);
    Move(&Map, Vertices[2], Qt::LeftButton);
    Clock.Step(200);
    Move(&Map, { 470, 300 }, Qt::LeftButton);
    Clock.Step(30);
    Release(&Map, { 470, 300 });
    ExpectVertexAt(1, { 470, 300 });
}

} // namespace
