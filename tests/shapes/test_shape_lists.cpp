// The typed lists (ids, names, bounds, clean-up) and the group (visibility
// over its zoom range, z-order, update counting).
#include "ShapesFixture.h"

using namespace shapetest;

namespace {

// Fixture for the typed lists and the group, sharing the world and the set with ShapesTest.
class ShapeLists : public ShapesTest { };

// Each call to Id returns the next number, and Add takes one number too. After two direct calls (0
// and 1) the new marker gets 2. Clear empties the list and restarts the counter at 0.
TEST_F(ShapeLists, IdsRunAndResetOnClear)
{
    TQVShapeMarkerList* markers = Group->Markers();
    EXPECT_EQ(markers->Id(), 0);
    EXPECT_EQ(markers->Id(), 1);
    TQVShapeMarker* m = markers->getMarker(markers->Add(CentreLat, CentreLng));
    EXPECT_EQ(m->Id(), 2);
    markers->Clear();
    EXPECT_EQ(markers->Count(), 0);
    EXPECT_EQ(markers->Id(), 0);
}

// Names are looked up without regard to case, and a name can be taken by only one shape. A refused
// name leaves the shape unnamed. A rename frees the old name, which another shape can then take.
TEST_F(ShapeLists, NamesAreFoundInAnyCaseAndKeepTheirFirstShape)
{
    TQVShapePOIList* pois = Group->Pois();
    TQVShapePOI* a = AddPoiAt(10, 10);
    TQVShapePOI* b = AddPoiAt(20, 20);
    TQVShapePOI* c = AddPoiAt(30, 30);
    a->setName(QStringLiteral("Tower"));
    b->setName(QStringLiteral("TOWER")); // duplicate: refused
    c->setName(QString()); // empty: refused
    EXPECT_EQ(b->Name(), QString());
    const char* lookups[] = { "tower", "TOWER", "Tower", "tOwEr" };
    for (const char* name : lookups)
        EXPECT_EQ(pois->getName(QString::fromLatin1(name)), a) << name;
    EXPECT_EQ(pois->ShapeByName(QStringLiteral("bridge")), nullptr);
    a->setName(QStringLiteral("Bridge")); // renamed: the old name goes
    EXPECT_EQ(pois->ShapeByName(QStringLiteral("tower")), nullptr);
    EXPECT_EQ(pois->ShapeByName(QStringLiteral("bridge")), a);
    b->setName(QStringLiteral("tower"));
    EXPECT_EQ(pois->ShapeByName(QStringLiteral("Tower")), b);
    // Names beyond ASCII letters: lower case, capitals and other scripts.
    const struct {
        const char16_t* name;
        const char16_t* lookup;
    } more[] = { { u"stop 7; n=7", u"STOP 7; N=7" }, { u"Ärger", u"äRGER" }, { u"Öl 東京", u"öL 東京" } };
    for (const auto& row : more) {
        TQVShapePOI* p = AddPoiAt(40, 40);
        p->setName(QString::fromUtf16(row.name));
        EXPECT_EQ(pois->ShapeByName(QString::fromUtf16(row.lookup)), p);
        // Setting a name that differs only in case leaves the stored spelling as it was.
        p->setName(QString::fromUtf16(row.lookup)); // the same name in other case: kept as it was
        EXPECT_EQ(p->Name(), QString::fromUtf16(row.name));
    }
}

// Shapes created on the list but not yet entered can both take names that clash. AddItem then
// enters them in turn, so the first keeps the name in the index. A null item is skipped, and the
// count stays at 2.
TEST_F(ShapeLists, AddItemEntersItsNameOnce)
{
    auto* first = new TQVShapeMarker(Group->Markers());
    first->setName(QStringLiteral("dup"));
    auto* second = new TQVShapeMarker(Group->Markers());
    second->setName(QStringLiteral("DUP")); // not registered yet: both keep a name
    Group->Markers()->AddItem(first);
    Group->Markers()->AddItem(second);
    Group->Markers()->AddItem(nullptr);
    EXPECT_EQ(Group->Markers()->Count(), 2);
    EXPECT_EQ(Group->Markers()->ShapeByName(QStringLiteral("dup")), first);
}

TEST_F(ShapeLists, BadIndexThrowsTheListError)
{
    // An out-of-range index throws the list error, with one exception: index 0 on an empty
    // info-window list returns null instead.
    EXPECT_THROW(Group->Markers()->getMarker(0), EQVShapeListError);
    EXPECT_THROW(Group->Pois()->Delete(3), EQVShapeListError);
    EXPECT_EQ(Group->InfoWindows()->getInfoWindow(0), nullptr);
    EXPECT_THROW(Group->InfoWindows()->getInfoWindow(-1), EQVShapeListError);
}

// Two markers at the same spot resolve to the one added last. A lookup at a different longitude
// finds nothing.
TEST_F(ShapeLists, ShapeByLatLngFindsTheMostRecent)
{
    Group->Markers()->Add(48.5, 2.5);
    TQVShapeMarker* later = Group->Markers()->getMarker(Group->Markers()->Add(48.5, 2.5));
    EXPECT_EQ(Group->Markers()->ShapeByLatLng(48.5, 2.5), later);
    EXPECT_EQ(Group->Markers()->ShapeByLatLng(48.5, 2.6), nullptr);
}

// These standalone lists report through their callbacks. A line added from one point does not
// trigger an update, while a polygon add does. A flat vector of odd length cannot be split into
// pairs and throws invalid_argument.
TEST_F(ShapeLists, LineAddDoesNotUpdateButPolygonAddDoes)
{
    int lineUpdates = 0, polyUpdates = 0;
    TQVShapeLineList lines(Group, &World, [&](TObject*) { ++lineUpdates; });
    TQVShapePolygoneList polys(Group, &World, [&](TObject*) { ++polyUpdates; });
    lines.Add(48, 2);
    EXPECT_EQ(lineUpdates, 0);
    EXPECT_EQ(lines.getLine(0)->Count(), 1);
    EXPECT_EQ(lines.getLine(0)->getPoints(0)->Alt(), 0);
    polys.Add(48, 2);
    EXPECT_GE(polyUpdates, 1);
    EXPECT_THROW(lines.Add(std::vector<double> { 1, 2, 3 }), std::invalid_argument);
}

// Bounds per list kind: empty, one, many, invisible members.
TEST_F(ShapeLists, BoundsPerListKind)
{
    // The view's corners are kept to compare with lists that fall back to them.
    const double viewSW = World.SouthWestLatitude(), viewNE = World.NorthEastLatitude();

    // Empty: markers keep their previous bounds, info windows take the view.
    Group->Markers()->getBounds();
    // An empty marker list leaves its bounds untouched, here still the initial 0.
    EXPECT_EQ(Group->Markers()->NorthEastLatitude(), 0);
    Group->InfoWindows()->getBounds();
    EXPECT_EQ(Group->InfoWindows()->NorthEastLatitude(), viewNE);
    EXPECT_EQ(Group->InfoWindows()->SouthWestLatitude(), viewSW);

    // One marker: a 0.1 km box around it.
    Group->Markers()->Add(48.2, 2.2);
    Group->Markers()->getBounds();
    double latMin, lngMin, latMax, lngMax;
    // A single marker's bounds are the box of 0.1 km around it that GeoBoundingBox computes.
    GeoBoundingBox(48.2, 2.2, 0.1, latMin, lngMin, latMax, lngMax);
    EXPECT_DOUBLE_EQ(Group->Markers()->NorthEastLatitude(), latMax);
    EXPECT_DOUBLE_EQ(Group->Markers()->SouthWestLongitude(), lngMin);

    // One point of interest: the list keeps the view's corners.
    Group->Pois()->Add(48.05, 2.05);
    Group->Pois()->getBounds();
    EXPECT_EQ(Group->Pois()->NorthEastLatitude(), viewNE);

    // Many, one invisible: the invisible one does not widen the box.
    Group->Pois()->Add(48.01, 2.01);
    TQVShapePOI* hidden = Group->Pois()->getPoi(Group->Pois()->Add(40, -5));
    hidden->setVisible(false);
    Group->Pois()->getBounds();
    // The visible points at 48.05/2.05 and 48.01/2.01 set the box. The hidden point at 40/-5 would
    // pull the south-west corner far away if it were counted.
    EXPECT_DOUBLE_EQ(Group->Pois()->NorthEastLatitude(), 48.05);
    EXPECT_DOUBLE_EQ(Group->Pois()->SouthWestLatitude(), 48.01);
    EXPECT_DOUBLE_EQ(Group->Pois()->SouthWestLongitude(), 2.01);

    // Info windows: many, the first one invisible.
    TQVShapeInfoWindow* w0
        = Group->InfoWindows()->getInfoWindow(Group->InfoWindows()->Add(47.9, 1.9, QStringLiteral("a")));
    w0->setVisible(false);
    Group->InfoWindows()->Add(48.03, 2.04, QStringLiteral("b"));
    Group->InfoWindows()->Add(48.01, 2.02, QStringLiteral("c"));
    Group->InfoWindows()->getBounds();
    // The hidden first window at 47.9/1.9 is skipped, so the box is set only by 48.03/2.04 and
    // 48.01/2.02.
    EXPECT_DOUBLE_EQ(Group->InfoWindows()->NorthEastLatitude(), 48.03);
    EXPECT_DOUBLE_EQ(Group->InfoWindows()->SouthWestLongitude(), 2.02);

    // Lines: the boxes of their vertices.
    Group->Lines()->Add(std::vector<double> { 48.0, 2.0, 48.4, 2.3 });
    Group->Lines()->Add(std::vector<double> { 47.5, 1.5 });
    Group->Lines()->getBounds();
    // The line vertices are 48.0/2.0, 48.4/2.3 and 47.5/1.5. Their extremes give the north-east
    // latitude 48.4 and the south-west longitude 1.5.
    EXPECT_DOUBLE_EQ(Group->Lines()->NorthEastLatitude(), 48.4);
    EXPECT_DOUBLE_EQ(Group->Lines()->SouthWestLongitude(), 1.5);

    // The group: widened by its lists, info windows not counted.
    Group->getBounds();
    // Both extremes come from the lines, since the markers' and points' boxes lie inside
    // 47.5..48.4.
    EXPECT_DOUBLE_EQ(Group->NorthEastLatitude(), 48.4);
    EXPECT_DOUBLE_EQ(Group->SouthWestLatitude(), 47.5);
}

// A group whose only shapes are info windows keeps its previous bounds, here 0.
TEST_F(ShapeLists, GroupWithOnlyInfoWindowsKeepsItsBounds)
{
    Group->InfoWindows()->Add(10, 10, QString());
    Group->getBounds();
    EXPECT_EQ(Group->NorthEastLatitude(), 0);
    EXPECT_EQ(Group->SouthWestLongitude(), 0);
}

// Markers whose position lies outside the view are removed, while info windows are kept.
TEST_F(ShapeLists, ClearNoOnMapRemovesShapesOutOfView)
{
    AddMarkerAt(100, 100);
    Group->Markers()->Add(10, 10); // far away
    Group->InfoWindows()->Add(10, 10, QString());
    Group->Markers()->ClearNoOnMap();
    Group->InfoWindows()->ClearNoOnMap();
    EXPECT_EQ(Group->Markers()->Count(), 1);
    EXPECT_EQ(Group->InfoWindows()->Count(), 1); // info windows stay
}

// The list is on the map only while it is visible and its last computed bounds touch the view.
// Moving the marker to 10/10 and recomputing the bounds takes the list out of the view.
TEST_F(ShapeLists, ListShowOnMapFollowsItsBounds)
{
    Group->Markers()->Add(CentreLat, CentreLng);
    Group->Markers()->getBounds();
    EXPECT_TRUE(Group->Markers()->ShowOnMap(false));
    Group->Markers()->setVisible(false);
    EXPECT_FALSE(Group->Markers()->ShowOnMap(false));
    Group->Markers()->setVisible(true);
    Group->Markers()->getMarker(0)->SetPosition(10, 10);
    Group->Markers()->getBounds();
    EXPECT_FALSE(Group->Markers()->ShowOnMap(false));
}

// setWaitAnimation(false) keeps the missing file from starting the waiting animation. The lookup
// matches names regardless of ASCII case.
TEST_F(ShapeLists, IndexOfFilenameIgnoresAsciiCase)
{
    TQVShapeMarker* m = AddMarkerAt(50, 50);
    m->setWaitAnimation(false);
    m->setfilename(QStringLiteral("/no/such/Icon.PNG"));
    EXPECT_EQ(Group->Markers()->IndexOfFilename(QStringLiteral("/NO/SUCH/icon.png")), 0);
    EXPECT_EQ(Group->Markers()->IndexOfFilename(QStringLiteral("other.png")), -1);
}

TEST_F(ShapeLists, TypedListsIterate)
{
    AddPoiAt(10, 10);
    AddPoiAt(20, 20);
    int n = 0;
    for (TQVShapePOI* p : *Group->Pois()) {
        EXPECT_NE(p, nullptr);
        ++n;
    }
    EXPECT_EQ(n, 2);
}

// ---------------------------------------------------------------------------
// Group

TEST_F(ShapeLists, GroupVisibilityOverItsZoomRange)
{
    // The zoom range includes both ends: 2..25 shows at 2 but not at 1, and 5..10 shows at 10 but
    // not at 11. Hiding the group turns it off even inside its range.
    struct {
        uint8_t minZoom, maxZoom, zoom;
        bool visible;
    } const cases[] = {
        { 2, 25, 0, false },
        { 2, 25, 1, false },
        { 2, 25, 2, true },
        { 2, 25, 18, true },
        { 5, 10, 10, true },
        { 5, 10, 11, false },
        { 0, 0, 0, true }, // 0: no limit
        { 0, 3, 4, false },
    };
    for (const auto& c : cases) {
        Group->setMinZoom(c.minZoom);
        Group->setMaxZoom(c.maxZoom);
        World.setZoom(c.zoom);
        EXPECT_EQ(Group->Visible(), c.visible) << int(c.minZoom) << ".." << int(c.maxZoom) << " @" << int(c.zoom);
    }
    World.setZoom(10);
    Group->setMinZoom(2);
    Group->setMaxZoom(25);
    Group->setVisible(false);
    EXPECT_FALSE(Group->Visible());
}

TEST_F(ShapeLists, NewGroupDefaults)
{
    // getShapes with a new name creates a group with these defaults.
    TQVShapes* g = Set->getShapes(QStringLiteral("fresh"));
    EXPECT_EQ(g->MinZoom(), 2);
    EXPECT_EQ(g->MaxZoom(), 25);
    EXPECT_EQ(g->ZIndex(), 0);
    EXPECT_EQ(g->DelayHint(), 2000u);
    EXPECT_TRUE(g->Serialize());
    EXPECT_TRUE(g->Clickable());
    EXPECT_TRUE(g->ShowHint());
    EXPECT_TRUE(g->Ready());
}

// A group that is serialized stores a negative z-index as 0, while a group that is not serialized
// keeps it. The z-index is reset to 1 first, so each stored value comes from this case alone.
// TopZindex follows the highest z-index among the group's shapes.
TEST_F(ShapeLists, ZOrderRules)
{
    struct {
        bool serialize;
        int32_t given, stored;
    } const cases[] = {
        { true, -5, 0 },
        { false, -5, -5 },
        { false, -100, -100 },
        { true, 100, 100 },
    };
    for (const auto& c : cases) {
        TQVShapes* g = Set->getShapes(QStringLiteral("z"));
        g->setZIndex(1);
        g->setSerialize(c.serialize);
        g->setZIndex(c.given);
        EXPECT_EQ(g->ZIndex(), c.stored) << c.serialize << " " << c.given;
    }
    // The group's top shape order.
    TQVShapePOI* p = AddPoiAt(10, 10);
    EXPECT_EQ(Group->TopZindex(), 0);
    p->setZIndex(12);
    EXPECT_EQ(Group->TopZindex(), 12);
}

// Nested BeginUpdate calls defer the repaint until the outermost EndUpdate. An extra EndUpdate
// keeps the counter at 0 and still repaints once. An open update on the set holds back the group's
// repaint until the set's own EndUpdate.
TEST_F(ShapeLists, UpdateCountingRepaintsOnceAtTheClose)
{
    Group->BeginUpdate();
    Group->BeginUpdate();
    const int before = Repaints;
    AddPoiAt(100, 100)->setColor(0xFF00FF00);
    Group->EndUpdate();
    EXPECT_EQ(Repaints, before); // still one open
    EXPECT_TRUE(Group->isBeginUpdate());
    Group->EndUpdate();
    EXPECT_EQ(Repaints, before + 1);
    EXPECT_FALSE(Group->isBeginUpdate());

    // Unmatched: the counter stays at 0 and the update still runs.
    Group->EndUpdate();
    EXPECT_EQ(Group->UpdateCount(), 0);
    EXPECT_EQ(Repaints, before + 2);

    // The set's own counter holds the group's update back.
    Set->BeginUpdate();
    Group->BeginUpdate();
    Group->EndUpdate();
    EXPECT_EQ(Repaints, before + 2);
    Set->EndUpdate();
    EXPECT_EQ(Repaints, before + 3);
}

TEST_F(ShapeLists, GroupClearFreesShapesAndCountsUnderLock)
{
    AddPoiAt(10, 10);
    AddMarkerAt(20, 20);
    Group->InfoWindows()->Add(48, 2, QString());
    EXPECT_EQ(Group->Count(), 3);
    // Set::Add with the group's name places the new marker in this group, raising the count from 3
    // to 4.
    EXPECT_EQ(Set->Add(nsMarker, 48, 2, QStringLiteral("test"))->Group(), Group);
    EXPECT_EQ(Group->Count(), 4);
    Group->Clear();
    EXPECT_EQ(Group->Count(), 0);
    EXPECT_TRUE(Group->Modified() || Repaints > 0);
}

// AddPoint(lat, lng, colour, size, border) gives an ellipse of size x size with the given fill and
// border width. The border and the hover border are white.
TEST_F(ShapeLists, AddPointSetsItsLook)
{
    TQVShapePOI* p = Group->AddPoint(48, 2, 0xFF0000FF, 9, 2);
    EXPECT_EQ(p->Color(), 0xFF0000FFu);
    EXPECT_EQ(p->BorderColor(), 0xFFFFFFFFu);
    EXPECT_EQ(p->HoverBorderColor(), 0xFFFFFFFFu);
    EXPECT_EQ(p->BorderSize(), 2);
    EXPECT_EQ(p->Width(), 9);
    EXPECT_EQ(p->Height(), 9);
    EXPECT_EQ(p->POIShape(), poiEllipse);
}

// fitBounds does not act at once: it posts the sender on the notification queue, and PumpMessage
// delivers it. The notify object is unset at the end because it is local to this test.
TEST_F(ShapeLists, FitBoundsPostsOnTheNotificationQueue)
{
    TQvNotify notify;
    Set->setNotify(&notify);
    std::vector<TObject*> fitted;
    notify.setOnFitBounds([&](TObject* o) { fitted.push_back(o); });
    Group->fitBounds();
    notify.PumpMessage();
    Group->Markers()->fitBounds();
    notify.PumpMessage();
    Set->setNotify(nullptr);
    ASSERT_EQ(fitted.size(), 2u);
    EXPECT_EQ(fitted[0], static_cast<TObject*>(Group));
    EXPECT_EQ(fitted[1], static_cast<TObject*>(Group->Markers()));
}

} // namespace
