// The shape base: clamps, derived colours, the drawing order, anchors, the
// view test, moves and the release of a shape.
#include "ShapesFixture.h"

#include <cmath>

using namespace shapetest;

namespace {

struct TClampCase {
    const char* what;
    int32_t given;
    int32_t stored;
};

class ShapeBase : public ShapesTest { };

// A NaN coordinate never equals itself, so a plain equality check would fail even when the NaN was
// kept; this helper counts two NaNs as a match.
bool SameOrBothNaN(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

TEST_F(ShapeBase, ClampsAngleZIndexAndOpacity)
{
    TQVShapeMarker* m = AddMarkerAt(100, 100);
    // Each case gives a value and what the getter must read back: angles stay within -360..360,
    // z-index is at least 0, and opacity stays within 0..100. For example, 250 reads back as 100
    // and -5 reads back as 0.
    const TClampCase cases[] = {
        { "angle", 400, 360 },
        { "angle", -400, -360 },
        { "angle", 45, 45 },
        { "zindex", -5, 0 },
        { "zindex", 7, 7 },
        { "opacity", 250, 100 },
        { "opacity", -3, 0 },
        { "opacity", 40, 40 },
    };
    for (const TClampCase& c : cases) {
        const std::string what = c.what;
        if (what == "angle") {
            m->setAngle(c.given);
            EXPECT_EQ(m->Angle(), c.stored) << what << " " << c.given;
        } else if (what == "zindex") {
            m->setZIndex(c.given);
            EXPECT_EQ(m->ZIndex(), c.stored) << what << " " << c.given;
        } else {
            m->setOpacity(c.given);
            EXPECT_EQ(m->Opacity(), c.stored) << what << " " << c.given;
        }
    }
    // The sine comes out as -1 where sin 90° is +1, so the stored turn runs against the angle's
    // sign, while the cosine is 0 either way.
    m->setAngle(90);
    EXPECT_NEAR(m->CosAngle(), 0, 1e-12);
    EXPECT_NEAR(m->SinAngle(), -1, 1e-12);
}

TEST_F(ShapeBase, OpacityZeroIsNeverVisible)
{
    // The point is first checked to be shown, so the later false results come from opacity 0
    // alone.
    TQVShapePOI* p = AddPoiAt(100, 100);
    EXPECT_TRUE(p->ShowOnMap(false));
    p->setOpacity(0);
    EXPECT_FALSE(p->Visible());
    EXPECT_FALSE(p->ShowOnMap(false));
}

TEST_F(ShapeBase, BorderColoursAreDarkenedBy32)
{
    // Each border is its colour with every colour channel lowered by 0x20 and floored at 0, and
    // the alpha kept. For example, 0x10 becomes 0x00, 0x30 becomes 0x10, and 0xFF becomes 0xDF.
    struct {
        TAlphaColor color, border;
    } const cases[] = {
        { 0xFF102030, 0xFF000010 },
        { 0x80FFFFFF, 0x80DFDFDF },
        { 0xFF000000, 0xFF000000 },
        { 0x00204060, 0x00002040 },
    };
    TQVShapePOI* p = AddPoiAt(100, 100);
    EXPECT_EQ(p->BorderColor(), 0x002828DFu); // alpha 0 until a colour is set
    for (const auto& c : cases) {
        p->setColor(c.color);
        EXPECT_EQ(p->Color(), c.color);
        EXPECT_EQ(p->BorderColor(), c.border);
        // The hover border is derived from the hover colour in the same way.
        p->setHoverColor(c.color);
        EXPECT_EQ(p->HoverBorderColor(), c.border);
    }
}

TEST(ShapeOrder, KeyIsExactThousandths)
{
    // The table implies the key: one thousand per z-index step and per kind share, plus 100 when
    // draggable, plus the id. So polygon id 999 gives 1999, and id 1000 reaches 2000, the same key
    // as z 1 with id 0.
    struct {
        int32_t id, z;
        bool drag;
        uint8_t share;
        int64_t key;
    } const cases[] = {
        { 7, 0, false, qvOrderMarker, 3007 },
        { 0, 0, false, qvOrderPOI, 4000 },
        { 12, 2, true, qvOrderLine, 4112 },
        { 999, 0, false, qvOrderPolygon, 1999 },
        { 1000, 0, false, qvOrderPolygon, 2000 }, // ties with the next share exactly
        { 0, 1, false, qvOrderPolygon, 2000 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(ShapeOrderKey(c.id, c.z, c.drag, c.share), c.key) << c.id << " " << c.z;
}

TEST_F(ShapeBase, OrderFollowsIdZIndexDraggableAndKind)
{
    // Seven markers are added first so the next one gets id 7.
    for (int i = 0; i < 7; ++i)
        Group->Markers()->Add(CentreLat, CentreLng);
    TQVShapeMarker* m = Group->Markers()->getMarker(Group->Markers()->Add(CentreLat, CentreLng));
    EXPECT_EQ(m->Id(), 7);
    // Making it draggable adds 100 (3107), and z-index 2 adds 2000 (5107).
    EXPECT_EQ(m->ZIndexOrder(), 3007); // 3.007
    m->setDraggable(true);
    EXPECT_EQ(m->ZIndexOrder(), 3107);
    m->setZIndex(2);
    EXPECT_EQ(m->ZIndexOrder(), 5107);
    TQVShapePOI* p = AddPoiAt(10, 10);
    // A point of interest with id 0 sorts at its kind's share, 4000, above the markers at z 0.
    EXPECT_EQ(p->ZIndexOrder(), 4000);
}

TEST_F(ShapeBase, AnchorHalfCentresTheShape)
{
    struct {
        // A 32 x 32 marker at (100, 100): QV_ANCHOR_HALF pulls it back by 16 on that axis, and an
        // explicit anchor (16, 32) gives left 84 and top 68.
        int32_t xa, ya, left, top;
    } const cases[] = {
        { QV_ANCHOR_HALF, QV_ANCHOR_HALF, 100 - 16, 100 - 16 },
        { 16, 32, 84, 68 },
        { 0, 0, 100, 100 },
        { QV_ANCHOR_HALF, 0, 84, 100 },
    };
    TQVShapeMarker* m = AddMarkerAt(100, 100);
    for (const auto& c : cases) {
        m->setXAnchor(c.xa);
        m->setYAnchor(c.ya);
        ASSERT_TRUE(m->ShowOnMap(false));
        EXPECT_EQ(m->Left(), c.left) << c.xa << "," << c.ya;
        EXPECT_EQ(m->Top(), c.top) << c.xa << "," << c.ya;
    }
}

TEST_F(ShapeBase, ShowOnMapHoldsOnTheMarginBoxEdge)
{
    // A delta of 20 widens the shown box past the 200 x 200 view. In the cases, both the left
    // limit of 180 and the right-edge limit of 20 hold inclusively, and one pixel past either
    // hides the marker.
    World.setDeltaWidth(20);
    World.setDeltaHeight(20);
    // Anchor (0, 0): the 32 x 32 rectangle starts at the position.
    struct {
        int x, y;
        bool shown;
    } const cases[] = {
        { 180, 100, true }, // left = width - delta: on the edge
        { 181, 100, false },
        { -12, 100, true }, // left + 32 = delta
        { -13, 100, false },
        { 100, 180, true },
        { 100, 181, false },
        { 100, -12, true },
        { 100, -13, false },
    };
    for (const auto& c : cases) {
        // Each case adds a fresh marker; the earlier ones stay in the group without changing the
        // result.
        TQVShapeMarker* m = AddMarkerAt(c.x, c.y);
        m->setXAnchor(0);
        m->setYAnchor(0);
        EXPECT_EQ(m->ShowOnMap(false), c.shown) << c.x << "," << c.y;
    }
}

TEST_F(ShapeBase, OutOfRangeCoordinatesAreKeptButNotShown)
{
    // Beyond a pole, past the date line, not a number, the far corner of the
    // world: none is shown in the view around (48, 2); drawing or turning
    // one anyway does not fail, and the position is kept as given.
    const double bad[][2] = { { 95, 2 }, { 48, 400 }, { std::nan(""), 2 }, { -90, -180 } };
    for (const auto& b : bad) {
        SCOPED_TRACE(testing::Message() << b[0] << "," << b[1]);
        TQVShapeMarker* m = Group->Markers()->getMarker(Group->Markers()->Add(b[0], b[1]));
        EXPECT_FALSE(m->ShowOnMap(false));
        ClearCanvas();
        Canvas.BeginUpdate();
        m->Draw();
        Canvas.EndUpdate();
        m->SetDirection(b[0] + 1, b[1] + 1);
        // SameOrBothNaN is needed because NaN + 1 stays NaN for the third case.
        EXPECT_TRUE(SameOrBothNaN(m->Latitude(), b[0] + 1));
        EXPECT_TRUE(SameOrBothNaN(m->Longitude(), b[1] + 1));
    }
    // All four markers are still in the list, and computing bounds over them must complete.
    EXPECT_EQ(Group->Markers()->Count(), 4);
    Group->getBounds();
}

// beginUpdate is how many BeginUpdate calls wrap the move, fired is how often OnShapeMove is
// expected to run, and moved says whether the new position sticks.
struct TMoveCase {
    const char* what;
    double lat, lng;
    int beginUpdate;
    bool cancel;
    int fired;
    bool moved;
};

TEST_F(ShapeBase, MovesFireSkipOrCancelOnShapeMove)
{
    // A move to latitude 0 or longitude 0, or one made inside BeginUpdate, still moves the marker
    // but fires no event. A cancelled move fires once and leaves position and address as they
    // were.
    const TMoveCase cases[] = {
        { "plain move", 48.1, 2.1, 0, false, 1, true },
        { "latitude 0", 0, 2.1, 0, false, 0, true },
        { "longitude 0", 48.1, 0, 0, false, 0, true },
        { "inside BeginUpdate", 48.1, 2.1, 1, false, 0, true },
        { "cancelled", 48.1, 2.1, 0, true, 1, false },
    };
    for (const TMoveCase& c : cases) {
        TQVShapeMarker* m = AddMarkerAt(100, 100);
        const double lat0 = m->Latitude(), lng0 = m->Longitude();
        int fired = 0, groupFired = 0;
        // The sender passed is the group, not the shape itself.
        m->OnShapeMove = [&](TObject* sender, TQVShape* shape, bool& cancel) {
            EXPECT_EQ(sender, static_cast<TObject*>(Group));
            EXPECT_EQ(shape, m);
            ++fired;
            cancel = c.cancel;
        };
        Group->OnMove = [&](TObject*, TQVShape*, bool&) { ++groupFired; };
        for (int i = 0; i < c.beginUpdate; ++i)
            Group->BeginUpdate();
        // The address is set before the move so the case can show that a completed move clears it
        // and a cancelled one keeps it.
        m->setAddress(QStringLiteral("somewhere"));
        m->SetPosition(c.lat, c.lng);
        for (int i = 0; i < c.beginUpdate; ++i)
            Group->EndUpdate();
        EXPECT_EQ(fired, c.fired) << c.what;
        EXPECT_EQ(groupFired, c.cancel ? 1 : c.fired) << c.what; // the group's event sees the same flag
        if (c.moved) {
            EXPECT_EQ(m->Latitude(), c.lat) << c.what;
            EXPECT_TRUE(m->getAddress().isEmpty()) << c.what;
        } else {
            EXPECT_EQ(m->Latitude(), lat0) << c.what;
            EXPECT_EQ(m->Longitude(), lng0) << c.what;
            EXPECT_EQ(m->getAddress(), QStringLiteral("somewhere")) << c.what;
        }
        // The group handler captures this iteration's groupFired by reference, so it is cleared
        // before that local goes away.
        Group->OnMove = nullptr;
    }
}

TEST_F(ShapeBase, DraggedShapeSkipsTheGroupMoveEvent)
{
    TQVShapeMarker* m = AddMarkerAt(100, 100);
    int groupFired = 0;
    Group->OnMove = [&](TObject*, TQVShape*, bool&) { ++groupFired; };
    // Marking the marker as the group's dragged shape is what takes its moves off the group's
    // OnMove.
    Group->setShapeDrag(m);
    const int before = Repaints;
    m->SetPosition(48.01, 2.01);
    EXPECT_EQ(groupFired, 0);
    EXPECT_GT(Repaints, before); // a dragged shape always repaints
}

TEST_F(ShapeBase, SettingTheSameVisibilityKeepsAPendingRepaint)
{
    TQVShapeMarker* m = AddMarkerAt(100, 100);
    // Setting an unchanged visibility must not drop a repaint already owed: outside an update it
    // is either still flagged or already done.
    Group->setModified(true);
    m->setVisible(true); // unchanged
    EXPECT_TRUE(Group->Modified() || Repaints > 0);
    Group->BeginUpdate();
    Group->setModified(true);
    m->setVisible(true);
    // Inside BeginUpdate no repaint can happen yet, so the flag itself must survive.
    EXPECT_TRUE(Group->Modified()); // still owed to the next paint
    Group->EndUpdate();
}

TEST_F(ShapeBase, FreeingAShapeClearsEveryReferenceToIt)
{
    // The marker is made the hover, drag, front and hint shape and selected, so the deletion below
    // must clear each of these in both the set and the group.
    TQVShapeMarker* m = AddMarkerAt(100, 100);
    m->setHint(QStringLiteral("hint"));
    m->setDraggable(true);
    m->setFocus(); // hover, drag and front
    Group->setShapeHover(m);
    Group->setShapeDrag(m);
    m->setSelected(true);
    ASSERT_EQ(Set->ShapeHover(), m);
    ASSERT_EQ(Set->ShapeDrag(), m);
    ASSERT_EQ(Set->ShapeBringToFront(), m);
    ASSERT_EQ(Set->HintOwner(), m);
    ASSERT_EQ(Set->SelectedShapes()->Count(), 1);
    Group->Markers()->Delete(Group->Markers()->IndexOf(m));
    EXPECT_EQ(Set->ShapeHover(), nullptr);
    EXPECT_EQ(Set->ShapeDrag(), nullptr);
    EXPECT_EQ(Set->ShapeBringToFront(), nullptr);
    EXPECT_EQ(Set->HintOwner(), nullptr);
    EXPECT_EQ(Group->ShapeHover(), nullptr);
    EXPECT_EQ(Group->ShapeDrag(), nullptr);
    EXPECT_EQ(Set->SelectedShapes()->Count(), 0);
    EXPECT_FALSE(Set->HintWindow()->Visible());
}

TEST_F(ShapeBase, RemoveTakesTheShapeOffItsList)
{
    TQVShapePOI* p = AddPoiAt(100, 100);
    p->setName(QStringLiteral("P"));
    // After Remove, neither the count nor a lookup by name finds the point.
    Set->Remove(p);
    EXPECT_EQ(Group->Pois()->Count(), 0);
    EXPECT_EQ(Group->Pois()->ShapeByName(QStringLiteral("p")), nullptr);
}

TEST_F(ShapeBase, DraggableRefusedInVectorTileGroups)
{
    // The group is set up as a vector tile group would be: a _JSON_ name, not serialized, and
    // z-index -100. In it, draggable does not stick and the marker is not editable.
    TQVShapes* tiles = Set->getShapes(QStringLiteral("_JSON_1\\2\\3"));
    tiles->setSerialize(false);
    tiles->setZIndex(-100);
    TQVShapeMarker* m = tiles->Markers()->getMarker(tiles->Markers()->Add(CentreLat, CentreLng));
    m->setDraggable(true);
    EXPECT_FALSE(m->Draggable());
    EXPECT_FALSE(m->isEditable());
}

TEST_F(ShapeBase, HoverTestIsInclusive)
{
    // A 20 x 10 point of interest drawn at (100, 100) spans 90..110 by 95..105.
    TQVShapePOI* p = AddPoiAt(100, 100);
    p->setWidth(20);
    p->setHeight(10);
    ClearCanvas();
    DrawShape(p);
    EXPECT_EQ(p->Left(), 90);
    EXPECT_EQ(p->Top(), 95);
    // Hover testing counts both edges as inside, so 110 is in and 111 is out.
    EXPECT_TRUE(p->IsHover(90, 95));
    EXPECT_TRUE(p->IsHover(110, 105));
    EXPECT_FALSE(p->IsHover(111, 105));
    EXPECT_FALSE(p->IsHover(89, 100));
    EXPECT_TRUE(p->isHit(100, 100));
    // XHover reads 10 after isHit(100, 100), which matches 100 minus the left of 90.
    EXPECT_EQ(p->XHover(), 10);
}

TEST_F(ShapeBase, StandaloneShapeNeedsNoGroup)
{
    // A marker built outside any group still takes a position, visibility and properties, and is
    // not shown while hidden.
    TQVShapeMarker m;
    m.SetPosition(48, 2);
    m.setVisible(false);
    m.setProperty(QStringLiteral("a"), QStringLiteral("1"));
    EXPECT_FALSE(m.ShowOnMap(false));
    EXPECT_EQ(m.Group(), nullptr);
    EXPECT_EQ(m.getProperty(QStringLiteral("a")), QStringLiteral("1"));
}

} // namespace
