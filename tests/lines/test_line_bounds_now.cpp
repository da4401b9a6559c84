// Bounds of lines and polygons are current when an adder returns; a polygon
// is found by a position inside it; the vertex-handle group follows the
// line's Editable and Visible.
#include "../mapcontrol/MapTestSupport.h"
#include "LinesFixture.h"

using namespace linestest;

namespace {

// The expected box in degrees: south-west corner first, then north-east.
struct TBox {
    double SWLat, SWLng, NELat, NELng;
};

// The corners are compared with EXPECT_DOUBLE_EQ, since each one is taken from an input value, not
// computed.
void ExpectBox(const TQVShape* shape, const TBox& box)
{
    EXPECT_DOUBLE_EQ(shape->SouthWestLatitude(), box.SWLat);
    EXPECT_DOUBLE_EQ(shape->SouthWestLongitude(), box.SWLng);
    EXPECT_DOUBLE_EQ(shape->NorthEastLatitude(), box.NELat);
    EXPECT_DOUBLE_EQ(shape->NorthEastLongitude(), box.NELng);
}

} // namespace

TEST_F(LinesTest, ListAddersLeaveTheVertexBox)
{
    const std::vector<double> pairs { 47.5, 1.5, 48.25, 2.75, 47.75, 2.0 };
    // Minimum and maximum of each axis: latitudes 47.5 to 48.25, longitudes 1.5 to 2.75, with the
    // third vertex inside.
    const TBox box { 47.5, 1.5, 48.25, 2.75 };
    TQVShapeLine* line = Group->Lines()->getLine(Group->Lines()->Add(pairs));
    ExpectBox(line, box);
    // The position is the box centre, (47.5 + 48.25) / 2 = 47.875 and (1.5 + 2.75) / 2 = 2.125,
    // not the mean of the vertices, whose latitude is about 47.83.
    EXPECT_DOUBLE_EQ(line->Latitude(), 47.875);
    EXPECT_DOUBLE_EQ(line->Longitude(), 2.125);
    TQVShapePolygone* poly = Group->Polygones()->getPoly(Group->Polygones()->Add(pairs));
    ExpectBox(poly, box);
    // Vertices added inside the group's update still leave a current box.
    Group->BeginUpdate();
    line->Add(std::vector<double> { 49.0, 3.0 });
    Group->EndUpdate();
    // The new vertex at (49, 3) becomes the north-east corner.
    ExpectBox(line, { 47.5, 1.5, 49.0, 3.0 });
}

TEST_F(LinesTest, OneVertexLineTakesItsPositionAndKeepsItsBounds)
{
    for (bool polygon : { false, true }) {
        SCOPED_TRACE(polygon ? "polygon" : "line");
        TQVShapeLine* line = polygon
            ? static_cast<TQVShapeLine*>(Group->Polygones()->getPoly(Group->Polygones()->Add(47.5, 1.5)))
            : Group->Lines()->getLine(Group->Lines()->Add(47.5, 1.5));
        EXPECT_DOUBLE_EQ(line->Latitude(), 47.5);
        EXPECT_DOUBLE_EQ(line->Longitude(), 1.5);
        // A single vertex gives no box: all four corners stay 0 while the position takes the
        // vertex.
        ExpectBox(line, { 0, 0, 0, 0 });
        // The second vertex is added with altitude 0, and the box spans both vertices at once.
        line->Add(48.5, 2.5, 0);
        ExpectBox(line, { 47.5, 1.5, 48.5, 2.5 });
        // Back to one vertex: the position moves, the bounds stay.
        line->Delete(1);
        EXPECT_DOUBLE_EQ(line->Latitude(), 47.5);
        ExpectBox(line, { 47.5, 1.5, 48.5, 2.5 });
    }
    // The list's box counts a one-vertex line by its vertex.
    TQVShapeLineList* lines = Set->getShapes(QStringLiteral("single"))->Lines();
    lines->Add(47.5, 1.5);
    lines->Add(std::vector<double> { 47.0, 1.0, 47.25, 1.25 });
    // getBounds recomputes the list's box; the one-vertex line supplies the north-east corner,
    // 47.5 against 47.25 and 1.5 against 1.25, and the other line the south-west latitude 47.
    lines->getBounds();
    EXPECT_DOUBLE_EQ(lines->SouthWestLatitude(), 47.0);
    EXPECT_DOUBLE_EQ(lines->NorthEastLatitude(), 47.5);
    EXPECT_DOUBLE_EQ(lines->NorthEastLongitude(), 1.5);
}

TEST_F(LinesTest, PolygonListFindsThePolygonAroundAPosition)
{
    TQVShapePolygoneList* polys = Group->Polygones();
    // The square spans latitudes 47 to 49 and longitudes 1 to 3; the inner polygon, added second,
    // lies wholly inside it.
    TQVShapePolygone* square = polys->getPoly(polys->Add(std::vector<double> { 47, 1, 47, 3, 49, 3, 49, 1 }));
    TQVShapePolygone* inner = polys->getPoly(polys->Add(std::vector<double> { 47.5, 1.5, 47.5, 2, 48, 2, 48, 1.5 }));
    struct TCase {
        double Lat, Lng;
        TQVShapePolygone* Expected;
    };
    // The first polygon from index 0 whose inside holds the position.
    for (const TCase& c : { TCase { 48.5, 2.5, square }, TCase { 47.75, 1.75, square }, TCase { 50, 2, nullptr },
             TCase { 47.2, 0.5, nullptr } }) {
        // (47.75, 1.75) lies in both polygons, so the first one, the square, is returned; (47.2,
        // 0.5) has its longitude outside the square.
        SCOPED_TRACE(QStringLiteral("%1,%2").arg(c.Lat).arg(c.Lng).toStdString());
        EXPECT_EQ(polys->ShapeByLatLng(c.Lat, c.Lng), c.Expected);
    }
    // With the square gone, the inner polygon is first, and (48.5, 2.5), which only the square
    // held, finds nothing.
    polys->Delete(0);
    EXPECT_EQ(polys->ShapeByLatLng(47.75, 1.75), inner);
    EXPECT_EQ(polys->ShapeByLatLng(48.5, 2.5), nullptr);
}

TEST_F(LinesTest, HandleGroupFollowsEditableAndVisible)
{
    for (bool polygon : { false, true }) {
        SCOPED_TRACE(polygon ? "polygon" : "line");
        TQVShapeLine* line = polygon
            ? static_cast<TQVShapeLine*>(AddPolygonAt({ { 50, 50 }, { 150, 50 }, { 100, 150 } }))
            : AddLineAt({ { 50, 50 }, { 150, 50 }, { 100, 150 } });
        // A text on vertex 0 with ShowText on keeps a label in the handle group when editing is
        // off.
        line->getPoints(0)->setText(QStringLiteral("start"));
        line->setShowText(true);
        line->setEditable(true);
        ASSERT_NE(line->Shapes(), nullptr);
        EXPECT_TRUE(line->Shapes()->Visible());
        // Editing off hides the handles, labels or not.
        line->setEditable(false);
        EXPECT_FALSE(line->Shapes()->Visible());
        line->setVisible(false);
        EXPECT_FALSE(line->Shapes()->Visible());
        // Showing the line again shows the group, which here holds that label.
        line->setVisible(true);
        EXPECT_TRUE(line->Shapes()->Visible());
    }
}

class MapLineBounds : public ::testing::Test {
protected:
    // Each test starts from a shown and painted 320 x 240 map.
    void SetUp() override { ASSERT_TRUE(Map.ShowAndPaint(320, 240)); }
    // Hosts is declared before Map, so it is built first and destroyed last.
    TLoopbackTileHosts Hosts;
    TMapInternals Map;
};

TEST_F(MapLineBounds, MapAddersLeaveTheBox)
{
    const std::vector<double> pairs { 45.0, 5.0, 46.5, 6.0, 45.5, 7.5 };
    for (TQVShape* shape : { Map.AddLine(pairs), Map.AddPolygone(pairs) }) {
        ASSERT_NE(shape, nullptr);
        // Both adders must give the box of the pairs, latitudes 45 to 46.5 and longitudes 5 to
        // 7.5, on return.
        ExpectBox(shape, { 45.0, 5.0, 46.5, 7.5 });
    }
    // For this great-circle line the box equals the box of its two ends.
    TQVShape* arc = Map.AddGeodesicLine(10, 10, 20, 20, QString(), 100000);
    ASSERT_NE(arc, nullptr);
    EXPECT_DOUBLE_EQ(arc->SouthWestLatitude(), 10);
    EXPECT_DOUBLE_EQ(arc->SouthWestLongitude(), 10);
    EXPECT_DOUBLE_EQ(arc->NorthEastLatitude(), 20);
    EXPECT_DOUBLE_EQ(arc->NorthEastLongitude(), 20);
}

TEST_F(MapLineBounds, FitBoundsOfAnAddedLineShowsIt)
{
    struct TCase {
        const char* Name;
        std::function<void(TQVShapeLine*)> Fit;
    };
    const std::vector<TCase> cases {
        { "line", [](TQVShapeLine* line) { line->fitBounds(); } },
        { "list", [](TQVShapeLine* line) { line->Group()->Lines()->fitBounds(); } },
        { "group", [](TQVShapeLine* line) { line->Group()->fitBounds(); } },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case starts at zoom 16 centred on (30, 30), far from the line, so the fit must both
        // move and zoom out.
        Map.setZoom(16);
        Map.setCenter(30, 30);
        auto* line = dynamic_cast<TQVShapeLine*>(
            Map.AddLine(std::vector<double> { 45.0, 5.0, 45.2, 5.3 }, QString::fromLatin1(c.Name)));
        ASSERT_NE(line, nullptr);
        c.Fit(line);
        // PumpUntil waits until the view holds all four corners of the line and the zoom is lower,
        // rather than checking right after the call.
        EXPECT_TRUE(PumpUntil([this] {
            return Map.Zoom() < 16 && Map.SouthWestLatitude() <= 45.0 && Map.NorthEastLatitude() >= 45.2
                && Map.SouthWestLongitude() <= 5.0 && Map.NorthEastLongitude() >= 5.3;
        }));
    }
}
