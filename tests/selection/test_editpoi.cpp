// The point-of-interest editor of a set of groups: its two handles on the
// edges of the edited point, what a dragged handle does to the point's
// size, and the handles' life with the point, the zoom, presses and the
// set's clearing.
#include "SelectionFixture.h"

namespace selecttest {

class EditPoi : public SelectionTest {
protected:
    EditPoi()
    {
        Point = PoiIn(Alpha, 100, 100);
        Point->setColor(0xFF0000FF);
        Point->setDraggable(true);
    }
    TEditShapePOI* Editor() const { return Set->PoiEditor(); }
    TQVShapes* HandleGroup() const { return Set->getShapes(TEditShapePOI::GroupName); }
    // The handle moved to a view pixel, as the map moves a dragged handle.
    void MoveHandle(TQVShapePOI* handle, int x, int y)
    {
        const auto [lat, lng] = LatLngAt(x, y);
        handle->SetPosition(lat, lng);
    }
    bool AtPoint(const TQVShape* handle) const
    {
        return handle->Latitude() == Point->Latitude() && handle->Longitude() == Point->Longitude();
    }

    TQVShapePOI* Point = nullptr;
};

TEST_F(EditPoi, EditingPutsTwoHandlesOnThePointsEdgesAboveEveryGroup)
{
    Paint();
    // The point's top and right, where the handles will be.
    EXPECT_FALSE(ColorNear(PixelAt(Picture(), 100, 86), 0xFFFFFFFF));
    EXPECT_FALSE(ColorNear(PixelAt(Picture(), 114, 100), 0xFFFFFFFF));
    Point->setEditable(true);
    ASSERT_NE(Editor(), nullptr);
    EXPECT_EQ(Editor()->Cible(), Point);
    TQVShapePOI* h = Editor()->HPoi();
    TQVShapePOI* w = Editor()->WPoi();
    ASSERT_NE(h, nullptr);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(h->Tag(), 0);
    EXPECT_EQ(w->Tag(), 1);
    for (TQVShapePOI* handle : { h, w }) {
        EXPECT_EQ(handle->Group(), HandleGroup());
        EXPECT_EQ(handle->POIShape(), poiRect);
        EXPECT_EQ(handle->Width(), 8);
        EXPECT_EQ(handle->Height(), 8);
        EXPECT_EQ(handle->BorderSize(), 0);
        EXPECT_EQ(handle->Color(), 0xFFFFFFFF);
        EXPECT_EQ(handle->BorderColor(), 0xFF000000);
        EXPECT_TRUE(handle->Draggable());
        EXPECT_TRUE(AtPoint(handle));
    }
    // Anchored half the point's size away: on its top and right edges.
    EXPECT_EQ(h->XAnchor(), 0);
    EXPECT_EQ(h->YAnchor(), -16);
    EXPECT_EQ(w->XAnchor(), 16);
    EXPECT_EQ(w->YAnchor(), 0);
    EXPECT_FALSE(HandleGroup()->Serialize());
    EXPECT_GT(HandleGroup()->ZIndex(), Set->getShapes(QStringLiteral("_hint_"))->ZIndex());
    EXPECT_TRUE(Point->Draggable()); // editing keeps the point's own flag
    EXPECT_TRUE(Point->Editable());

    Paint();
    EXPECT_TRUE(PixelIs(Picture(), 100, 86, 0xFFFFFFFF)); // the height handle
    EXPECT_TRUE(PixelIs(Picture(), 114, 100, 0xFFFFFFFF)); // the width handle
    EXPECT_TRUE(PixelIs(Picture(), 100, 100, 0xFF0000FF));

    // Editing again keeps the handles and the group's place on top.
    const int32_t top = HandleGroup()->ZIndex();
    Point->setEditable(false);
    Point->setEditable(true);
    EXPECT_EQ(Editor()->HPoi(), h);
    EXPECT_EQ(HandleGroup()->ZIndex(), top);
}

TEST_F(EditPoi, EndingTheEditHidesTheHandlesAndAnotherPointTakesThem)
{
    Point->setEditable(true);
    TQVShapePOI* other = PoiIn(Alpha, 50, 50);
    other->setWidth(20);
    other->setHeight(10);
    other->setEditable(true);
    EXPECT_EQ(Editor()->Cible(), other);
    EXPECT_TRUE(Point->Draggable()); // given back when the editor left it
    EXPECT_EQ(Editor()->WPoi()->XAnchor(), 10);
    EXPECT_EQ(Editor()->HPoi()->YAnchor(), -5);
    // Switching off a point the editor left does not take it from the other.
    Point->setEditable(false);
    EXPECT_EQ(Editor()->Cible(), other);
    other->setEditable(false);
    EXPECT_EQ(Editor()->Cible(), nullptr);
    EXPECT_FALSE(Editor()->HPoi()->Visible());
    EXPECT_FALSE(Editor()->WPoi()->Visible());
}

TEST_F(EditPoi, AVectorTilePointAndAHandleAreNeverEdited)
{
    TQVShapePOI* tile = PoiIn(Tiles, 50, 50);
    tile->setEditable(true);
    EXPECT_FALSE(tile->Editable());
    EXPECT_EQ(Editor(), nullptr);
    Point->setEditable(true);
    TQVShapePOI* handle = Editor()->HPoi();
    handle->setEditable(true);
    EXPECT_EQ(Editor()->Cible(), Point);
}

TEST_F(EditPoi, ADraggedHandleSizesThePointFromItsCentre)
{
    struct Case {
        const char* name;
        TPOIUnit unit;
        int width, height;
        bool widthHandle;
        int dx, dy; // where the handle is dragged, from the point
        int expectWidth, expectHeight; // pixels, +-1
    };
    const Case cases[] = {
        { "width, equal sides", puPixel, 32, 32, true, 30, 0, 60, 60 },
        { "width, unequal sides", puPixel, 32, 20, true, 30, 0, 60, 20 },
        { "height, equal sides", puPixel, 32, 32, false, 0, -25, 50, 50 },
        { "height only from the latitude", puPixel, 32, 20, false, 40, -25, 32, 50 },
        { "width in metres", puMeter, 3000, 3000, true, 30, 0, 60, 60 },
    };
    for (const Case& c : cases) {
        Point->setPOIUnit(c.unit);
        Point->setWidth(c.width);
        Point->setHeight(c.height);
        Point->setEditable(true);
        TQVShapePOI* handle = c.widthHandle ? Editor()->WPoi() : Editor()->HPoi();
        bool cancel = false;
        // Not moved yet: nothing changes (the map's first step).
        Editor()->HandleDrag(nullptr, handle, cancel);
        EXPECT_EQ(Point->Width(), c.width) << c.name;
        EXPECT_EQ(Editor()->WPoi()->YAnchor(), -10000) << c.name; // out of view while dragged
        MoveHandle(handle, 100 + c.dx, 100 + c.dy);
        Editor()->HandleDrag(nullptr, handle, cancel);
        EXPECT_FALSE(cancel);
        EXPECT_TRUE(AtPoint(handle)) << c.name; // put back on the point
        Point->ShowOnMap(false);
        EXPECT_NEAR(Point->PixelWidth(), c.expectWidth, 1) << c.name;
        EXPECT_NEAR(Point->PixelHeight(), c.expectHeight, 1) << c.name;
        // Released: back on the new edges.
        Editor()->HandleDragEnd(handle);
        EXPECT_EQ(Editor()->WPoi()->XAnchor(), Point->PixelWidth() / 2) << c.name;
        EXPECT_EQ(Editor()->HPoi()->YAnchor(), -(Point->PixelHeight() / 2)) << c.name;
        Point->setEditable(false);
    }
}

TEST_F(EditPoi, AFreedPointOrHandleIsForgottenAndHandlesComeBackOnTheNextEdit)
{
    Point->setEditable(true);
    TQVShapePOI* other = PoiIn(Alpha, 50, 50);
    Alpha->Pois()->Delete(Alpha->Pois()->IndexOf(Point)); // freed, not switched off
    EXPECT_EQ(Editor()->Cible(), nullptr);
    ASSERT_NE(Editor()->HPoi(), nullptr);
    EXPECT_FALSE(Editor()->HPoi()->Visible());

    other->setEditable(true);
    EXPECT_EQ(Editor()->Cible(), other);
    // The set's clearing frees the handles (and here the point too).
    Set->Clear();
    EXPECT_EQ(Editor()->HPoi(), nullptr);
    EXPECT_EQ(Editor()->WPoi(), nullptr);
    EXPECT_EQ(Editor()->Cible(), nullptr);

    TQVShapePOI* third = PoiIn(Alpha, 60, 60);
    third->setEditable(true);
    ASSERT_NE(Editor()->HPoi(), nullptr);
    EXPECT_EQ(HandleGroup()->Pois()->Count(), 2);
    // A handle freed alone: both are made anew.
    HandleGroup()->Pois()->Delete(0);
    third->setEditable(false);
    third->setEditable(true);
    EXPECT_EQ(HandleGroup()->Pois()->Count(), 2);
    bool cancel = false;
    Editor()->HandleDrag(nullptr, nullptr, cancel); // no handle: nothing
}

TEST_F(EditPoi, AZoomChangePutsTheHandlesOnTheMetrePointsNewEdges)
{
    Point->setPOIUnit(puMeter);
    Point->setWidth(2000);
    Point->setHeight(2000);
    Point->setEditable(true);
    const int32_t before = Editor()->WPoi()->XAnchor();
    World.setZoom(11);
    Set->ZoomChanged();
    EXPECT_EQ(Editor()->Cible(), Point);
    EXPECT_NEAR(Editor()->WPoi()->XAnchor(), 2 * before, 1);
    EXPECT_NEAR(Editor()->HPoi()->YAnchor(), -2 * before, 1);
}

TEST_F(EditPoi, PressingThePointHidesTheHandlesReleasingShowsThemAtItsNewPlace)
{
    Point->setEditable(true);
    Point->setPressed(true);
    EXPECT_FALSE(HandleGroup()->Visible());
    const auto [lat, lng] = LatLngAt(120, 130);
    Point->SetPosition(lat, lng);
    Point->setPressed(false);
    EXPECT_TRUE(HandleGroup()->Visible());
    EXPECT_TRUE(Editor()->HPoi()->Visible());
    EXPECT_TRUE(AtPoint(Editor()->HPoi()));
    EXPECT_TRUE(AtPoint(Editor()->WPoi()));
}
} // namespace selecttest
