// The set and its groups as a user of the component meets them: focus goes
// through the hover state, one update per change, the drawing pass's budget
// and faults, and Add of a kind the set does not know.
#include "GroupsFixture.h"
#include "LogCapture.h"

#include <functional>

using namespace groupstest;

// setFocus on a draggable marker makes it the set's hover, drag and bring-to-front shape, and
// shows its hint in the set's hint window.
TEST_F(GroupsTest, FocusHoversTheShapeAndShowsItsHint)
{
    TQVShapeMarker* other = MarkerIn(Group, 50, 50);
    TQVShapeMarker* marker = MarkerIn(Group, 100, 100);
    marker->setHint(QStringLiteral("focused"));
    marker->setDraggable(true);
    // Focusing the other marker first checks that the second setFocus takes the hover away from
    // it.
    other->setFocus();
    marker->setFocus();
    EXPECT_EQ(Set->ShapeHover(), marker);
    EXPECT_EQ(Set->ShapeDrag(), marker);
    EXPECT_EQ(Set->ShapeBringToFront(), marker);
    EXPECT_TRUE(marker->Hover());
    EXPECT_FALSE(other->Hover());
    EXPECT_EQ(Group->ShapeHover(), marker);
    TQVShapeInfoWindow* hint = Set->HintWindow();
    ASSERT_NE(hint, nullptr);
    EXPECT_TRUE(hint->Visible());
    EXPECT_EQ(hint->Content(), QStringLiteral("focused"));
    // Its look was saved: leaving it gives the look back.
    const TAlphaColor before = marker->Color();
    marker->setColor(0xFF123456);
    Set->setShapeHover(nullptr);
    EXPECT_EQ(marker->Color(), before);
    EXPECT_FALSE(marker->Hover());
}

// Each adder is run on its own empty group. One add gives exactly one update for points, markers,
// polygons and info windows, and none for lines.
TEST_F(GroupsTest, EachAdderRaisesTheGroupsUpdateAtMostOnce)
{
    struct TCase {
        const char* Kind;
        std::function<void(TQVShapes*)> Add;
        int Updates;
    };
    const std::vector<TCase> cases {
        { "poi", [](TQVShapes* g) { g->Pois()->Add(48, 2); }, 1 },
        { "marker", [](TQVShapes* g) { g->Markers()->Add(48, 2); }, 1 },
        { "polygon", [](TQVShapes* g) { g->Polygones()->Add(48, 2); }, 1 },
        { "polygon pairs",
            [](TQVShapes* g) {
                // A flat list of latitude and longitude pairs: three pairs make one polygon for a
                // single update.
                g->Polygones()->Add(std::vector<double> { 48, 2, 48.1, 2.1, 48, 2.2 });
            },
            1 },
        { "info window", [](TQVShapes* g) { g->InfoWindows()->Add(48, 2, QStringLiteral("<b>x</b>")); }, 1 },
        { "line", [](TQVShapes* g) { g->Lines()->Add(48, 2); }, 0 },
        { "line pairs",
            [](TQVShapes* g) {
                g->Lines()->Add(std::vector<double> { 48, 2, 48.1, 2.1 });
            },
            0 },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Kind);
        TQVShapes* group = Set->getShapes(QString::fromLatin1(c.Kind));
        // The counter is reset per case, so updates raised by getShapes making the group are not
        // counted.
        Repaints = 0;
        c.Add(group);
        EXPECT_EQ(Repaints, c.Updates);
    }
}

TEST_F(GroupsTest, ListBeingDestroyedRaisesNoUpdate)
{
    int updates = 0;
    {
        // The list owns its own update handler. Two adds give two updates, which shows the handler
        // is wired before the destructor runs.
        TQVShapePOIList list(Group, &World, [&updates](TObject*) { ++updates; });
        list.Add(48, 2);
        list.Add(48.1, 2.1);
        ASSERT_EQ(updates, 2);
        updates = 0;
    }
    EXPECT_EQ(updates, 0);
    {
        TQVShapePolygoneList list(Group, &World, [&updates](TObject*) { ++updates; });
        list.Add(std::vector<double> { 48, 2, 48.1, 2.1, 48, 2.2 });
        updates = 0;
    }
    EXPECT_EQ(updates, 0);
}

// Each of the four tile POIs advances the clock by 300 ms while drawing, 1200 ms in all, spending
// the pass's budget inside the tile group.
TEST_F(GroupsTest, LowestGroupDrawsEvenWhenVectorTilesSpentTheBudget)
{
    SteppedClock clock;
    TQVShapes* tiles = VectorTileGroup(QStringLiteral("heavy"));
    for (int i = 0; i < 4; ++i) {
        TQVShape* shape = PoiIn(tiles, 20 + 30 * i, 100);
        shape->OnAfterDraw = [this, &clock](TQVCanvas*, TRect&, TQVShape* item) {
            Drawn.push_back(item);
            clock.Step(300);
        };
    }
    // A group at z-order 50 draws after the z-order 0 groups, so it is the one the spent budget
    // stops.
    TQVShapes* upper = GroupNamed(QStringLiteral("upper"), 50);
    // The default group, made first, is the lowest of the z-order 0 groups.
    TQVShape* low = MarkerIn(Set->getShapes(QString()), 100, 100);
    TQVShape* high = MarkerIn(upper, 120, 120);
    Paint();
    // The budget is checked after each group: the lowest one still drew.
    EXPECT_NE(std::find(Drawn.begin(), Drawn.end(), low), Drawn.end());
    EXPECT_EQ(std::find(Drawn.begin(), Drawn.end(), high), Drawn.end());
}

// Runs once with a marker and once with a polygon whose after-draw handler throws. Paint must
// swallow the throw, leave neither the set nor the group marked as drawing, and log a warning.
TEST_F(GroupsTest, DrawingPassSurvivesAFaultOfAnyKind)
{
    struct TCase {
        const char* Kind;
        bool Polygon;
    };
    for (const TCase& c : { TCase { "marker", false }, TCase { "polygon", true } }) {
        SCOPED_TRACE(c.Kind);
        TQVShapes* group = Set->getShapes(QString::fromLatin1(c.Kind));
        TQVShape* shape = nullptr;
        if (c.Polygon) {
            // The polygon corners are taken from the screen points (40, 40) and (160, 160), so the
            // shape lies on the canvas and is drawn.
            double lat1, lng1, lat2, lng2;
            At(40, 40, lat1, lng1);
            At(160, 160, lat2, lng2);
            shape = group->Polygones()->getPoly(
                group->Polygones()->Add(std::vector<double> { lat1, lng1, lat1, lng2, lat2, lng2 }));
        } else {
            shape = MarkerIn(group, 100, 100);
        }
        // Something that is no std::exception, as foreign code may throw.
        shape->OnAfterDraw = [](TQVCanvas*, TRect&, TQVShape*) { throw 42; };
        TLogCapture log;
        EXPECT_NO_THROW(Paint());
        EXPECT_FALSE(Set->InDraw());
        EXPECT_FALSE(group->InDraw);
        EXPECT_GE(log.Count("qv.shapes", QtWarningMsg, { QStringLiteral("drawing the shapes stopped") }), 1);
        // The handler is removed so the next case and the fixture's own paints run without the
        // fault.
        shape->OnAfterDraw = nullptr;
    }
}

TEST_F(GroupsTest, AddOfAnUnknownKindGivesALine)
{
    // Kind 9 matches no known shape kind, and Add falls back to a line. It also makes the group
    // "odd" by name, which then holds that one line.
    TQVShape* shape = Set->Add(TNativeShape(9), 48, 2, QStringLiteral("odd"));
    ASSERT_NE(dynamic_cast<TQVShapeLine*>(shape), nullptr);
    EXPECT_EQ(dynamic_cast<TQVShapePolygone*>(shape), nullptr);
    EXPECT_EQ(Set->getShapes(QStringLiteral("odd"))->Lines()->Count(), 1);
}
