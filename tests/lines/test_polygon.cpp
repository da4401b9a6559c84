// The polygon: inside test, area, levels, editing with levels and the fill
// (colour with a hole, picture), checked with pixel probes.
#include "LinesFixture.h"
#include "uqvMapUtil_geo.h"

using namespace linestest;

namespace {

// The colours are written as ARGB with full alpha.
constexpr TAlphaColor PolygonWhite = 0xFFFFFFFF;
constexpr TAlphaColor PolygonRed = 0xFFFF0000;
constexpr TAlphaColor PolygonBlue = 0xFF0000FF;

TEST_F(LinesTest, PolygonDefaults)
{
    TQVShapePolygone* p = Group->Polygones()->getPoly(Group->Polygones()->Add(48, 2));
    EXPECT_EQ(p->Color(), 0xFFFF0000u);
    EXPECT_EQ(p->FillColor(), 0xFFFF0000u);
    EXPECT_EQ(p->HoverColor(), 0xFF008000u);
    EXPECT_EQ(p->FillOpacity(), 50);
    EXPECT_EQ(p->AccuracyDraw(), 10.0);
    EXPECT_EQ(p->OrderClass(), qvOrderPolygon);
    // Fill opacity is clamped to 0..100, so 300 becomes 100.
    p->setFillOpacity(300);
    EXPECT_EQ(p->FillOpacity(), 100);
    // The border setters write the same values that Color() and Weight() read.
    p->setBorderColor(PolygonBlue);
    EXPECT_EQ(p->Color(), PolygonBlue);
    p->setBorderSize(3);
    EXPECT_EQ(p->Weight(), 3);
}

TEST_F(LinesTest, ContainsLatLng)
{
    // A U: the notch between the arms is outside.
    TQVShapePolygone* u = Group->Polygones()->getPoly(
        Group->Polygones()->Add(std::vector<double> { 0, 0, 0, 3, 3, 3, 3, 2, 1, 2, 1, 1, 3, 1, 3, 0 }));
    // A square with a square hole.
    TQVShapePolygone* outer
        = Group->Polygones()->getPoly(Group->Polygones()->Add(std::vector<double> { 10, 10, 10, 14, 14, 14, 14, 10 }));
    TQVShapePolygone* hole
        = Group->Polygones()->getPoly(Group->Polygones()->Add(std::vector<double> { 11, 11, 11, 13, 13, 13, 13, 11 }));
    // Linking the hole to the outer square makes the outer's inside test leave out the hole's
    // interior.
    hole->setHoleParent(outer);
    struct TCase {
        const char* name;
        TQVShapePolygone* poly;
        double lat, lng;
        bool inside;
    };
    const TCase cases[] = {
        { "arm", u, 2, 0.5, true },
        { "base", u, 0.5, 1.5, true },
        { "notch", u, 2, 1.5, false },
        { "outside", u, 5, 5, false },
        { "ring", outer, 10.5, 12, true },
        { "hole", outer, 12, 12, false },
        { "outside ring", outer, 15, 12, false },
    };
    // The case name is streamed so a failure tells which case broke.
    for (const TCase& c : cases)
        EXPECT_EQ(c.poly->ContainsLatLng(c.lat, c.lng), c.inside) << c.name;
    // A polygon with no vertices contains nothing.
    TQVShapePolygone* empty = Group->Polygones()->getPoly(Group->Polygones()->Add(0, 0));
    empty->Clear();
    EXPECT_FALSE(empty->ContainsLatLng(0, 0));
}

TEST_F(LinesTest, AreaOfOneKilometreSquare)
{
    double nLat, nLng, eLat, eLng, neLat, neLng;
    // GeoDestination gives the points 1 km north and 1 km east of the origin. The square's fourth
    // corner is (nLat, eLng), so the area should be 1 km² within 0.003.
    GeoDestination(0, 0, 0, 1000, nLat, nLng);
    GeoDestination(0, 0, 90, 1000, eLat, eLng);
    GeoDestination(nLat, 0, 90, 1000, neLat, neLng);
    TQVShapePolygone* p = Group->Polygones()->getPoly(Group->Polygones()->Add(0, 0));
    p->Add(std::vector<double> { nLat, 0, nLat, eLng, 0, eLng });
    EXPECT_NEAR(p->Area(), 1.0, 0.003);
    TQVShapePolygone* two = Group->Polygones()->getPoly(Group->Polygones()->Add(0, 0));
    // A polygon with only two vertices has zero area.
    two->Add(0.01, 0.01, NoAltitude);
    EXPECT_EQ(two->Area(), 0);
}

TEST_F(LinesTest, LevelWallsNorthToSouth)
{
    TQVShapePolygone* p = AddPolygonAt({ { 60, 60 }, { 140, 60 }, { 140, 140 }, { 60, 140 } });
    // Each wall gets half of the polygon's opacity: 80 gives 40.
    p->setOpacity(80);
    p->setLevel(0);
    EXPECT_EQ(p->LevelShapes(), nullptr);
    // A non-zero level builds a group named LEVEL_ followed by the id, holding one wall per edge
    // and a roof.
    p->setLevel(10);
    TQVShapes* walls = p->LevelShapes();
    ASSERT_NE(walls, nullptr);
    EXPECT_EQ(walls->Name(), QStringLiteral("LEVEL_") + QString::number(p->Id()));
    ASSERT_EQ(walls->Polygones()->Count(), 5); // four walls and the roof
    // Walls are ordered by their southern edge, from north to south. The key starts above any
    // latitude, and each wall's key must not exceed the one before it.
    double lastKey = 1000;
    for (int32_t k = 0; k < 4; ++k) {
        TQVShapePolygone* wall = walls->Polygones()->getPoly(k);
        const double key = std::min(wall->getPoints(0)->Lat(), wall->getPoints(3)->Lat());
        EXPECT_LE(key, lastKey) << k;
        lastKey = key;
        EXPECT_EQ(wall->Opacity(), 40);
        EXPECT_EQ(wall->Item(), p);
    }
    // While the block is shown, the flat polygon is not drawn.
    EXPECT_FALSE(p->ShowOnMap(false)); // the block stands for it
    // Editable with a level: the walls hide and the outline shows.
    p->setEditable(true);
    EXPECT_TRUE(p->Editable());
    EXPECT_FALSE(p->LevelShapes()->Visible());
    EXPECT_TRUE(p->ShowOnMap(false));
    p->setEditable(false);
    EXPECT_TRUE(p->LevelShapes()->Visible());
    // Level 0 takes the walls away again.
    p->setLevel(0);
    EXPECT_EQ(p->Level(), 0);
    EXPECT_EQ(walls->Polygones()->Count(), 0);
    EXPECT_TRUE(p->ShowOnMap(false));
}

TEST_F(LinesTest, FilledPolygonWithHole)
{
    TQVShapePolygone* outer = AddPolygonAt({ { 40, 40 }, { 160, 40 }, { 160, 160 }, { 40, 160 } });
    TQVShapePolygone* hole = AddPolygonAt({ { 80, 80 }, { 120, 80 }, { 120, 120 }, { 80, 120 } });
    hole->setHoleParent(outer);
    outer->setFillOpacity(100);
    outer->setBorderColor(PolygonBlue);
    DrawShape(outer);
    DrawShape(hole);
    // The fill checks allow some tolerance. The outline check at x=40 allows more, because the
    // border pixel mixes blue with the fill and the white background.
    EXPECT_TRUE(PixelIs(Picture(), 60, 100, PolygonRed, 40));
    EXPECT_TRUE(PixelIs(Picture(), 100, 100, PolygonWhite, 8)); // the hole stays open
    EXPECT_TRUE(PixelIs(Picture(), 20, 100, PolygonWhite, 8));
    EXPECT_TRUE(PixelIs(Picture(), 40, 100, PolygonBlue, 60)); // outline
    EXPECT_TRUE(outer->IsHover(60, 100));
    EXPECT_FALSE(outer->IsHover(100, 100));
    // While the map moves only the outline is drawn.
    ClearCanvas();
    // The moving flag is cleared right after the draw so later drawing fills again.
    Set->setIsMoving(true);
    DrawShape(outer);
    Set->setIsMoving(false);
    EXPECT_TRUE(PixelIs(Picture(), 60, 100, PolygonWhite, 8));
}

TEST_F(LinesTest, PictureFill)
{
    // This is an 8-pixel blue PNG given as a data URI. It arrives asynchronously, so the test
    // waits up to 5000 ms for the set to hold it.
    const QString name = shapetest::PngDataUri(8, QColor(0, 0, 255));
    TQVShapePolygone* p = AddPolygonAt({ { 40, 40 }, { 160, 40 }, { 160, 160 }, { 40, 160 } });
    p->setFillOpacity(100);
    p->setStyle(bsGraphic);
    p->setBrushFilename(name);
    ASSERT_TRUE(PumpUntil([&] { return !Set->getGraphic(name).isNull(); }, 5000));
    // The first draw takes the arrived picture into the polygon; the canvas is then cleared and
    // drawn again with the picture fill.
    DrawShape(p); // takes the picture that arrived
    ClearCanvas();
    DrawShape(p);
    EXPECT_FALSE(p->Graphic().isNull());
    EXPECT_TRUE(PixelIs(Picture(), 100, 100, PolygonBlue, 40));
}

TEST_F(LinesTest, SelfIntersectingPolygon)
{
    // The vertex order makes the edges cross at (100,100), forming left and right triangles. The
    // top gap between (40,40) and (160,40) has no edge, so (100,50) lies outside while (150,100)
    // lies in the right triangle.
    TQVShapePolygone* bow = AddPolygonAt({ { 40, 40 }, { 160, 160 }, { 160, 40 }, { 40, 160 } });
    DrawShape(bow);
    EXPECT_TRUE(bow->IsHover(150, 100));
    EXPECT_FALSE(bow->IsHover(100, 50));
    // Area stays non-negative for the crossed outline.
    EXPECT_GE(bow->Area(), 0);
}

} // namespace
