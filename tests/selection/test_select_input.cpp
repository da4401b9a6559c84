// Selection and editing through the map's pointer input, as the window
// system delivers it: a point of interest resized by dragging one of its
// handles, a shape freed in the middle of its drag, and a drag rectangle
// that selects the shapes inside it.
#include "../mapinput/InputTestSupport.h"

#include <gtest/gtest.h>

namespace selecttest {

class SelectInput : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Map.ShowAndPaint(640, 480));
        Map.setZoomEffect(false);
        Map.setHideShapesWhenWaitingTile(false); // no tile arrives in these tests
        Map.setInertiaScroll(false); // a drag the map takes over must not coast on
        Map.OnShapeDragEnd = [this](TObject*) { ++MapShapeDragEnd; };
    }
    void TearDown() override
    {
        Map.ShapesGroup()->setShapeHover(nullptr);
        Map.ShapesGroup()->setShapeDrag(nullptr);
    }
    // The shapes pass of a frame, which fills the draw lists that hit
    // testing reads (this map never draws a frame of its own).
    void Frame() { Map.ShapesGroup()->Draw(); }
    TQVShapePOI* PoiAt(QPoint p, int width, int height)
    {
        const TLatLng at = Map.At(p.x(), p.y());
        auto* poi = dynamic_cast<TQVShapePOI*>(Map.AddPOI(at.Lat, at.Lng));
        poi->setWidth(width);
        poi->setHeight(height);
        return poi;
    }
    // The pointer comes to rest over a point, as a handled mouse move.
    void HoverAt(QPoint p)
    {
        Clock.Step(30);
        Move(&Map, p);
    }
    // A left-button drag from a press at the first point through the others
    // (the first move within 150 ms of the press, the next after it) to a
    // release at the last.
    void DragThrough(const std::vector<QPoint>& points)
    {
        Press(&Map, points.front());
        Clock.Step(30);
        Move(&Map, points.front(), Qt::LeftButton);
        Clock.Step(200);
        for (size_t i = 1; i < points.size(); ++i) {
            Move(&Map, points[i], Qt::LeftButton);
            Clock.Step(30);
        }
        Release(&Map, points.back());
    }
    TEditShapePOI* Editor() const { return Map.ShapesGroup()->PoiEditor(); }

    FakeClock Clock;
    TLoopbackTileHosts Hosts;
    TMapInternals Map;
    TInputRecord Rec { Map };
    int MapShapeDragEnd = 0;
};

TEST_F(SelectInput, APointOfInterestIsResizedByDraggingAHandle)
{
    struct Case {
        const char* name;
        int width, height;
        QPoint grab; // on the handle: the point's right or top edge
        QPoint release;
        int expectWidth, expectHeight;
        int handleTag;
    };
    const QPoint centre { 300, 200 };
    const Case cases[] = {
        { "width handle, equal sides: both follow", 32, 32, { 316, 200 }, { 346, 200 }, 92, 92, 1 },
        { "height handle, unequal sides: the height only", 40, 20, { 300, 190 }, { 300, 160 }, 40, 80, 0 },
    };
    for (const Case& c : cases) {
        TQVShapePOI* poi = PoiAt(centre, c.width, c.height);
        poi->setEditable(true);
        Frame();
        HoverAt(c.grab);
        TQVShape* handle = Map.ShapesGroup()->ShapeHover();
        ASSERT_NE(handle, nullptr) << c.name;
        ASSERT_EQ(handle->Group()->Name(), TEditShapePOI::GroupName) << c.name;
        ASSERT_EQ(handle->Tag(), c.handleTag) << c.name;
        const int32_t x0 = Map.X0();
        const int32_t y0 = Map.Y0();

        const QPoint middle = (c.grab + c.release) / 2;
        DragThrough({ c.grab, middle, c.release });

        poi->ShowOnMap(false);
        EXPECT_NEAR(poi->PixelWidth(), c.expectWidth, 1) << c.name;
        EXPECT_NEAR(poi->PixelHeight(), c.expectHeight, 1) << c.name;
        // The handles sit on the new edges; the map stayed where it was and
        // its own drag-end event did not fire (the handle's took it).
        EXPECT_EQ(Editor()->WPoi()->XAnchor(), poi->PixelWidth() / 2) << c.name;
        EXPECT_EQ(Editor()->HPoi()->YAnchor(), -(poi->PixelHeight() / 2)) << c.name;
        EXPECT_EQ(Editor()->WPoi()->Latitude(), poi->Latitude()) << c.name;
        EXPECT_EQ(Map.X0(), x0) << c.name;
        EXPECT_EQ(Map.Y0(), y0) << c.name;
        EXPECT_EQ(MapShapeDragEnd, 0) << c.name;
        EXPECT_EQ(Map.ShapesGroup()->ShapeDrag(), nullptr) << c.name;
        // The resized point is found by its new edge.
        Frame();
        HoverAt(centre + QPoint(c.expectWidth / 2 - 3, c.expectHeight / 2 - 3));
        EXPECT_EQ(Map.ShapesGroup()->ShapeHover(), static_cast<TQVShape*>(poi)) << c.name;
        poi->Remove();
        Frame();
    }
}

TEST_F(SelectInput, AShapeFreedInTheMiddleOfItsDragEndsTheDrag)
{
    struct Case {
        const char* name;
        bool editPoi; // drag a handle of an edited point, or the point
        // What goes on the second drag step: the dragged point, the edited
        // point or every handle.
        enum { Dragged, EditedPoint, Handles } freed;
        // Drag steps seen: the drag ends with its shape; a handle whose
        // point went is still dragged, resizing nothing.
        int steps;
    };
    const Case cases[] = {
        { "a dragged point", false, Case::Dragged, 2 },
        { "the point whose handle is dragged", true, Case::EditedPoint, 4 },
        { "the dragged handle's group", true, Case::Handles, 2 },
    };
    const QPoint centre { 300, 200 };
    for (const Case& c : cases) {
        TQVShapePOI* poi = PoiAt(centre, 32, 32);
        QPoint grab = centre;
        if (c.editPoi) {
            poi->setEditable(true);
            grab = { 316, 200 };
        } else {
            poi->setDraggable(true);
        }
        Frame();
        HoverAt(grab);
        TQVShape* dragged = Map.ShapesGroup()->ShapeHover();
        ASSERT_NE(dragged, nullptr) << c.name;
        int steps = 0;
        Rec.Observer.setOnMapShapeDrag([&](TObject*) {
            if (++steps != 2)
                return;
            if (c.freed == Case::Handles)
                Map.ShapesGroup()->getShapes(TEditShapePOI::GroupName)->Clear();
            else
                poi->Remove();
        });
        DragThrough({ grab, grab + QPoint(20, 0), grab + QPoint(40, 0), grab + QPoint(60, 0) });
        Rec.Observer.setOnMapShapeDrag({});
        EXPECT_EQ(steps, c.steps) << c.name;
        EXPECT_EQ(Map.ShapesGroup()->ShapeDrag(), nullptr) << c.name;
        EXPECT_EQ(MapShapeDragEnd, 0) << c.name;
        if (c.freed == Case::Handles) {
            EXPECT_EQ(Editor()->HPoi(), nullptr) << c.name;
            poi->Remove();
        }
        EXPECT_EQ(Map.Shapes()->Pois()->Count(), 0) << c.name;
        Frame();
    }
}

TEST_F(SelectInput, ADragRectangleSelectsTheShapesInsideIt)
{
    Map.setDragRect(drSelect);
    const TLatLng in = Map.At(250, 240);
    const TLatLng out = Map.At(400, 400);
    TQVShape* inside = Map.AddMarker(in.Lat, in.Lng);
    TQVShape* outside = Map.AddMarker(out.Lat, out.Lng);
    Frame();
    Press(&Map, { 200, 200 }, Qt::RightButton);
    for (int i = 1; i <= 3; ++i) {
        Clock.Step(30);
        Move(&Map, QPointF(200 + 33.4 * i, 200 + 33.4 * i), Qt::RightButton);
    }
    Clock.Step(30);
    Release(&Map, { 300, 300 }, Qt::RightButton);
    EXPECT_EQ(Rec["select"], 1);
    ASSERT_EQ(Map.Selected()->Count(), 1);
    EXPECT_EQ(Map.Selected()->getShape(0), inside);
    EXPECT_TRUE(inside->Selected());
    EXPECT_FALSE(outside->Selected());
    // The rectangle's line is no shape to select.
    EXPECT_FALSE(Map.ShapesGroup()->getShapes(QStringLiteral("_DRAGZOOM_"))->Visible());
}

} // namespace selecttest
