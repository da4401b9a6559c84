// Figures: vertices of the star and the hexagon, and pixel probes of fill,
// outline, opacity and rotation for every figure.
#include "CanvasFixture.h"

#include <functional>

using namespace canvas_test;

TEST(CanvasFigureVertices, StarTable)
{
    struct Case {
        TRect box;
        std::array<TPoint, 10> points;
    };
    const Case cases[] = {
        // r = 25, centre (50, 27.27): point 5 is the top tip, point 0 the inner point below it.
        { { 0, 0, 100, 50 },
            { { { 50, 36 }, { 64, 47 }, { 59, 30 }, { 73, 19 }, { 55, 19 }, { 50, 2 }, { 44, 19 }, { 26, 19 },
                { 40, 30 }, { 35, 47 } } } },
        // r = 24 (0.48 of the width), centre (25, 54.55).
        { { 0, 0, 50, 100 },
            { { { 25, 63 }, { 39, 73 }, { 33, 57 }, { 47, 47 }, { 30, 47 }, { 25, 30 }, { 19, 47 }, { 2, 47 },
                { 16, 57 }, { 10, 73 } } } },
        // Negative coordinates truncate toward zero (-13.13 gives -13, not -14).
        { { -100, -50, 0, 0 },
            { { { -50, -13 }, { -35, -2 }, { -40, -19 }, { -26, -30 }, { -44, -30 }, { -50, -47 }, { -55, -30 },
                { -73, -30 }, { -59, -19 }, { -64, -2 } } } },
    };
    // Every vertex is compared exactly, and on a mismatch the actual coordinates are printed so
    // the table entry can be corrected.
    for (const Case& k : cases) {
        const auto points = QVStarPoints(k.box);
        for (size_t i = 0; i < points.size(); ++i)
            EXPECT_EQ(points[i], k.points[i]) << "box " << k.box.Left << "," << k.box.Top << " point " << i << " is ("
                                              << points[i].X << "," << points[i].Y << ")";
    }
}

TEST(CanvasFigureVertices, HexagonTable)
{
    struct Case {
        TRect box;
        std::array<TPoint, 6> points;
    };
    const Case cases[] = {
        // r = 20, centre (20, 20): the top-left square of a 100 x 40 box.
        { { 0, 0, 100, 40 }, { { { 40, 20 }, { 30, 37 }, { 10, 37 }, { 0, 20 }, { 10, 3 }, { 30, 3 } } } },
        { { 10, 10, 70, 70 }, { { { 70, 40 }, { 55, 66 }, { 25, 66 }, { 10, 40 }, { 25, 14 }, { 55, 14 } } } },
        // Reversed corners: r uses the absolute sizes, the centre still L + r, T + r.
        { { 100, 40, 0, 0 }, { { { 140, 60 }, { 130, 77 }, { 110, 77 }, { 100, 60 }, { 110, 43 }, { 130, 43 } } } },
        // An odd size: r = 7 div 2 = 3. The single-precision step lies just
        // above pi/3, so 3 cos a is 1.4999999 (1), not 1.5 (2).
        { { 0, 0, 7, 9 }, { { { 6, 3 }, { 4, 6 }, { 1, 6 }, { 0, 3 }, { 2, 0 }, { 5, 0 } } } },
    };
    for (const Case& k : cases) {
        const auto points = QVHexagonPoints(k.box);
        for (size_t i = 0; i < points.size(); ++i)
            EXPECT_EQ(points[i], k.points[i]) << "box " << k.box.Left << "," << k.box.Top << " point " << i << " is ("
                                              << points[i].X << "," << points[i].Y << ")";
    }
}

namespace {

// A figure drawn into the box (40, 40)-(160, 160), with a point inside it
// and a point on its outline.
struct Figure {
    // name labels failures, inside must come out red from the fill, and edge must fall on the
    // 4-pixel blue outline.
    const char* name;
    std::function<void(TQVCanvas&)> draw;
    QPoint inside;
    QPoint edge;
};

// The midpoint of two neighbouring vertices lies on the straight edge between them, so it is on
// the outline; the integer division truncates.
QPoint Mid(TPoint a, TPoint b) { return QPoint((a.X + b.X) / 2, (a.Y + b.Y) / 2); }

std::vector<Figure> Figures()
{
    const TRect box { 40, 40, 160, 160 };
    // The star and hexagon vertices are computed for the same box the figures are drawn into, so
    // their edge probes match the drawing.
    const auto star = QVStarPoints(box);
    const auto hex = QVHexagonPoints(box);
    return {
        { "rectangle", [](TQVCanvas& c) { c.Rectangle(40, 40, 160, 160); }, { 100, 100 }, { 40, 100 } },
        { "round rectangle", [](TQVCanvas& c) { c.RoundRect(40, 40, 160, 160, 30, 30); }, { 100, 100 }, { 100, 40 } },
        { "polygon",
            [](TQVCanvas& c) {
                const std::vector<TPoint> pts { { 40, 160 }, { 100, 40 }, { 160, 160 } };
                c.Polygon(pts);
            },
            { 100, 120 }, { 100, 160 } },
        { "real polygon",
            [](TQVCanvas& c) {
                const TPolygon pts { { 40, 160 }, { 100, 40 }, { 160, 160 } };
                c.Polygon(pts);
            },
            { 100, 120 }, { 100, 160 } },
        { "path",
            [](TQVCanvas& c) {
                TPathData path;
                // addRect takes a width and height, so 120 gives the same 40 to 160 box as the
                // rectangle.
                path.addRect(40, 40, 120, 120);
                c.Polygon(path);
            },
            { 100, 100 }, { 160, 100 } },
        { "star", [box](TQVCanvas& c) { c.DrawStar(box); }, { 100, 105 }, Mid(star[0], star[1]) },
        { "hexagon", [box](TQVCanvas& c) { c.DrawHexagon(box); }, { 100, 100 }, Mid(hex[0], hex[1]) },
    };
}

} // namespace

TEST_F(CanvasTest, EveryFigureIsFilledThenOutlined)
{
    for (const Figure& f : Figures()) {
        FC.Canvas().Clear(White);
        f.draw(FC);
        // The blue edge over the red fill shows the fill is drawn first and the outline over it;
        // (10, 10) lies outside every figure.
        EXPECT_TRUE(PixelIs(Image(), f.inside.x(), f.inside.y(), Red)) << f.name;
        EXPECT_TRUE(PixelIs(Image(), f.edge.x(), f.edge.y(), Blue)) << f.name;
        EXPECT_TRUE(PixelIs(Image(), 10, 10, White)) << f.name;
    }
}

TEST_F(CanvasTest, FillOpacityZeroOnlyOutlines)
{
    FC.setFillOpacity(0);
    for (const Figure& f : Figures()) {
        FC.Canvas().Clear(White);
        f.draw(FC);
        // A fill opacity of 0 leaves the inside white, while the outline stays fully blue.
        EXPECT_TRUE(PixelIs(Image(), f.inside.x(), f.inside.y(), White)) << f.name;
        EXPECT_TRUE(PixelIs(Image(), f.edge.x(), f.edge.y(), Blue)) << f.name;
    }
}

TEST_F(CanvasTest, OpacityZeroOnlyFills)
{
    FC.setOpacity(0);
    for (const Figure& f : Figures()) {
        FC.Canvas().Clear(White);
        f.draw(FC);
        EXPECT_TRUE(PixelIs(Image(), f.inside.x(), f.inside.y(), Red)) << f.name;
        // The edge pixel may show the red fill, so it is only checked to be far from blue, not
        // equal to white.
        EXPECT_FALSE(ColorNear(PixelAt(Image(), f.edge.x(), f.edge.y()), Blue, 60)) << f.name;
    }
}

TEST_F(CanvasTest, OpacitiesBlendOverTheBackground)
{
    FC.setFillOpacity(50); // a percentage: 0.5
    FC.setOpacity(0.25f);
    FC.Rectangle(40, 40, 160, 160);
    // 50 % red over white is about (255, 128, 128), within a tolerance of 3.
    EXPECT_TRUE(PixelIs(Image(), 100, 100, 0xFFFF8080, 3));
    // Outside the fill, the outline alone: a quarter of blue over white.
    EXPECT_TRUE(PixelIs(Image(), 39, 100, 0xFFBFBFFF, 3));
}

TEST_F(CanvasTest, RoundRectLeavesItsCornersOpen)
{
    // A corner radius of 30 leaves (45, 45) outside the rounded corner, while the plain rectangle
    // fills it.
    FC.RoundRect(40, 40, 160, 160, 30, 30);
    EXPECT_TRUE(PixelIs(Image(), 45, 45, White));
    FC.Canvas().Clear(White);
    FC.Rectangle(40, 40, 160, 160);
    EXPECT_TRUE(PixelIs(Image(), 45, 45, Red));
}

TEST_F(CanvasTest, EllipseIsInscribedAndNeverTurned)
{
    // The turn is set, but the ellipse ignores it: (50, 100) is inside only while the ellipse is
    // wide, and (100, 50) would be inside only if it had turned upright.
    Turn(90, { 100, 100 });
    FC.Ellipse(40, 70, 160, 130);
    EXPECT_TRUE(PixelIs(Image(), 100, 100, Red));
    EXPECT_TRUE(PixelIs(Image(), 50, 100, Red)) << "the wide ellipse must stay wide";
    EXPECT_TRUE(PixelIs(Image(), 100, 70, Blue));
    EXPECT_TRUE(PixelIs(Image(), 45, 75, White)) << "the box corner lies outside the ellipse";
    EXPECT_TRUE(PixelIs(Image(), 100, 50, White));
}

TEST_F(CanvasTest, TurnedRectangleIsSpannedByItsTurnedCorners)
{
    // A quarter turn about (100, 100): (110, 90)-(130, 100) becomes the
    // axis-aligned box (90, 70)-(100, 90).
    Turn(90, { 100, 100 });
    FC.setOpacity(0);
    FC.Rectangle(110, 90, 130, 100);
    const QImage& img = Image();
    EXPECT_TRUE(PixelIs(img, 95, 80, Red));
    EXPECT_TRUE(PixelIs(img, 91, 71, Red));
    EXPECT_TRUE(PixelIs(img, 98, 88, Red));
    EXPECT_TRUE(PixelIs(img, 120, 95, White)) << "nothing stays at the unturned place";
    EXPECT_TRUE(PixelIs(img, 95, 92, White));
    EXPECT_TRUE(PixelIs(img, 87, 80, White));
    EXPECT_TRUE(PixelIs(img, 95, 67, White));
    // InkBounds is inclusive, so the fill covers x from 90 to 99 and y from 70 to 89; the right
    // and bottom edges of (90, 70)-(100, 90) are not painted.
    EXPECT_EQ(InkBounds(img, White), QRect(QPoint(90, 70), QPoint(99, 89)));
}

TEST_F(CanvasTest, TurnedPolygonsAndFiguresFollowThePivot)
{
    // A half turn about (100, 100) maps (x, y) to (200 - x, 200 - y), so the square from 110 to
    // 150 lands between 50 and 90, around (70, 70).
    Turn(180, { 100, 100 });
    FC.setOpacity(0);
    const std::vector<TPoint> pts { { 110, 110 }, { 150, 110 }, { 150, 150 }, { 110, 150 } };
    FC.Polygon(pts);
    EXPECT_TRUE(PixelIs(Image(), 70, 70, Red));
    EXPECT_TRUE(PixelIs(Image(), 130, 130, White));

    FC.Canvas().Clear(White);
    FC.DrawHexagon(TRect { 110, 110, 150, 150 }); // centre (130, 130) turns to (70, 70)
    EXPECT_TRUE(PixelIs(Image(), 70, 70, Red));
    EXPECT_TRUE(PixelIs(Image(), 130, 130, White));

    FC.Canvas().Clear(White);
    FC.DrawStar(TRect { 110, 110, 150, 150 });
    EXPECT_TRUE(PixelIs(Image(), 70, 70, Red));
    EXPECT_TRUE(PixelIs(Image(), 130, 130, White));
}

TEST_F(CanvasTest, RealPolygonTurnLeavesTheCallersPointsAlone)
{
    Turn(180, { 100, 100 });
    FC.setOpacity(0);
    const TPolygon pts { { 110.4, 110 }, { 150, 110 }, { 150, 150.6 }, { 110, 150 } };
    const TPolygon before = pts;
    FC.Polygon(pts);
    // The doubles are compared exactly, so the turned or rounded coordinates used for drawing were
    // never written back into the caller's array.
    EXPECT_EQ(pts, before);
    EXPECT_TRUE(PixelIs(Image(), 70, 70, Red));
    EXPECT_TRUE(PixelIs(Image(), 130, 130, White));
}

TEST_F(CanvasTest, PathPolygonIsNotTurned)
{
    Turn(180, { 100, 100 });
    TPathData path;
    path.addRect(110, 110, 40, 40);
    // The path is drawn where it was defined, despite the half turn set above.
    FC.Polygon(path);
    EXPECT_TRUE(PixelIs(Image(), 130, 130, Red));
    EXPECT_TRUE(PixelIs(Image(), 70, 70, White));
}

TEST_F(CanvasTest, PolygonOfTwoPointsIsAClosedLineOfOnePointNothing)
{
    const std::vector<TPoint> two { { 20, 100 }, { 180, 100 } };
    FC.Polygon(two);
    // Two points are drawn as a closed line: the 4-pixel blue pen covers y = 100, while y = 94
    // lies beyond it.
    EXPECT_TRUE(PixelIs(Image(), 100, 100, Blue));
    EXPECT_TRUE(PixelIs(Image(), 100, 94, White));

    FC.Canvas().Clear(White);
    const std::vector<TPoint> one { { 100, 100 } };
    FC.Polygon(one);
    // One point leaves no ink at all, so InkBounds returns an empty rectangle.
    EXPECT_EQ(InkBounds(Image(), White), QRect());
}

TEST_F(CanvasTest, AlphaBlendPolygonDrawsInItsColourAndRestores)
{
    FC.setOpacity(0.7f);
    FC.Brush().Color = Black;
    const std::vector<TPoint> square { { 40, 40 }, { 160, 40 }, { 160, 160 }, { 40, 160 } };
    // The fill takes the given colour at full strength, and the outline takes the given opacity;
    // the brush colour and the opacity are restored afterwards.
    FC.AlphaBlendPolygon(square, Green, 50);
    EXPECT_FLOAT_EQ(FC.Opacity(), 0.7f);
    EXPECT_EQ(FC.Brush().Color, Black);
    const QImage& img = Image();
    EXPECT_TRUE(PixelIs(img, 100, 100, Green)) << "the fill opacity is not changed";
    // The outline at 50 %: half blue over the green fill inside the edge.
    EXPECT_TRUE(PixelIs(img, 41, 100, 0xFF008080, 3));

    FC.Canvas().Clear(White);
    FC.AlphaBlendPolygon(square, Green, 1); // 1 is fully opaque
    // The edge is pure blue: the outline is drawn at full strength over the green.
    EXPECT_TRUE(PixelIs(Image(), 41, 100, Blue));
}

TEST_F(CanvasTest, BitmapBrushTilesItsPicture)
{
    QImage tile(2, 1, QImage::Format_ARGB32_Premultiplied);
    tile.setPixel(0, 0, Green);
    tile.setPixel(1, 0, Black);
    FC.Brush().Kind = TBrushKind::Bitmap;
    FC.Brush().Bitmap = tile;
    FC.setOpacity(0);
    // Opacity 0 leaves only the brush; x = 100 shows the tile's column 0 and x = 101 its column 1,
    // so the tiling lines up with even columns here.
    FC.Rectangle(40, 40, 160, 160);
    EXPECT_TRUE(PixelIs(Image(), 100, 100, Green));
    EXPECT_TRUE(PixelIs(Image(), 101, 100, Black));
    // A fill of kind none fills nothing.
    FC.Canvas().Clear(White);
    FC.Brush().Kind = TBrushKind::None;
    FC.Rectangle(40, 40, 160, 160);
    EXPECT_TRUE(PixelIs(Image(), 100, 100, White));
}
