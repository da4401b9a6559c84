// Lines and paths: separate segments, Count as the last index, dashes, the
// path and the Bezier form of Poly.
#include "CanvasFixture.h"

using namespace canvas_test;

namespace {
// Runs of blue ("#") and background (".") along row y from x0 to x1.
std::string Row(const QImage& img, int y, int x0, int x1)
{
    std::string s;
    for (int x = x0; x <= x1; ++x)
        s += ColorNear(PixelAt(img, x, y), Blue, 100) ? '#' : '.';
    return s;
}
} // namespace

TEST_F(CanvasTest, PolylineCountIsTheLastIndexDrawn)
{
    const std::vector<TPoint> pts { { 20, 20 }, { 180, 20 }, { 180, 180 }, { 20, 180 } };
    EXPECT_FALSE(FC.Polyline(pts, 2));
    const QImage& img = Image();
    EXPECT_TRUE(PixelIs(img, 100, 20, Blue));
    EXPECT_TRUE(PixelIs(img, 180, 100, Blue));
    EXPECT_TRUE(PixelIs(img, 100, 180, White)) << "point 3 is past Count";
}

TEST_F(CanvasTest, PolylineCountZeroDrawsNothingAndKeepsTheCap)
{
    const std::vector<TPoint> pts { { 20, 20 }, { 180, 20 } };
    FC.Pen().Cap = TStrokeCap::Round;
    EXPECT_FALSE(FC.Polyline(pts, 0));
    EXPECT_EQ(FC.Pen().Cap, TStrokeCap::Round);
    EXPECT_EQ(InkBounds(Image(), White), QRect());
    EXPECT_FALSE(FC.Polyline(pts, 1));
    EXPECT_EQ(FC.Pen().Cap, TStrokeCap::Flat);
    // A flat cap ends the line at its end point.
    EXPECT_EQ(InkBounds(Image(), White), QRect(QPoint(20, 18), QPoint(179, 21)));
}

TEST_F(CanvasTest, PolylineCountPastTheArrayStopsAtItsLastPoint)
{
    const std::vector<TPoint> pts { { 20, 20 }, { 180, 20 }, { 180, 180 } };
    FC.Polyline(pts, 1000000);
    EXPECT_TRUE(PixelIs(Image(), 180, 100, Blue));
    FC.Canvas().Clear(White);
    FC.Polyline(std::span<const TPoint>(), 5);
    FC.Polyline(std::span<const TPoint>(pts.data(), 1), 5);
    EXPECT_EQ(InkBounds(Image(), White), QRect());
}

TEST_F(CanvasTest, PolylineDrawsAtOpacity)
{
    const std::vector<TPoint> pts { { 20, 100 }, { 180, 100 } };
    FC.setOpacity(50);
    FC.Polyline(pts, 1);
    EXPECT_TRUE(PixelIs(Image(), 100, 100, 0xFF8080FF, 3));
}

TEST_F(CanvasTest, DashesLeaveGapsAndRestartOnEverySegment)
{
    // Width 4: dash 12 on 4 off, dot 4 on 4 off, dash-dot 12, 4, 4, 4.
    struct Case {
        TPenStyle style;
        const char* row;
    };
    const Case cases[] = {
        { psSolid, "############################" },
        { psDash, "############....############" },
        { psDot, "####....####....####....####" },
        { psDashDot, "############....####....####" },
    };
    for (const Case& k : cases) {
        FC.Canvas().Clear(White);
        const std::vector<TPoint> pts { { 20, 100 }, { 52, 100 }, { 52, 140 }, { 52, 172 } };
        FC.Poly(false, pts, 3, 4, Blue, k.style);
        const QImage& img = Image();
        // Up to x = 47: the vertical segment at x = 52 is 4 pixels wide.
        EXPECT_EQ(Row(img, 100, 20, 47), k.row) << "style " << k.style;
        // The third segment starts at (52, 140): its pattern starts afresh.
        std::string column;
        for (int y = 140; y < 168; ++y)
            column += ColorNear(PixelAt(img, 52, y), Blue, 100) ? '#' : '.';
        EXPECT_EQ(column, k.row) << "style " << k.style;
    }
}

TEST_F(CanvasTest, PolyWithCountZeroLeavesTheStrokeAlone)
{
    const std::vector<TPoint> pts { { 20, 100 }, { 180, 100 } };
    FC.Poly(false, pts, 0, 9, Green, psDash);
    EXPECT_FLOAT_EQ(FC.Pen().Thickness, 4);
    EXPECT_EQ(FC.Pen().Color, Blue);
    EXPECT_EQ(FC.Pen().Dash, TStrokeDash::Solid);
    EXPECT_EQ(InkBounds(Image(), White), QRect());
    // Any other Count styles the stroke; a negative one then draws nothing.
    for (bool bezier : { false, true }) {
        FC.Poly(bezier, pts, -1, 9, Green, psDash);
        EXPECT_FLOAT_EQ(FC.Pen().Thickness, 9) << bezier;
        EXPECT_EQ(FC.Pen().Color, Green) << bezier;
        EXPECT_EQ(FC.Pen().Dash, TStrokeDash::Dash) << bezier;
        EXPECT_EQ(InkBounds(Image(), White), QRect()) << bezier;
        FC.StylePolyline(4, Blue, psSolid);
    }
}

TEST_F(CanvasTest, PolylineToPathBuildsWithoutDrawing)
{
    const std::vector<TPoint> pts { { 20, 20 }, { 180, 20 }, { 180, 180 }, { 20, 180 } };
    EXPECT_FALSE(FC.PolylineToPath(pts, 2));
    EXPECT_EQ(FC.Pen().Cap, TStrokeCap::Round);
    EXPECT_EQ(FC.Path().elementCount(), 3);
    EXPECT_EQ(InkBounds(Image(), White), QRect());
    FC.DrawPath();
    const QImage& img = Image();
    EXPECT_TRUE(PixelIs(img, 100, 20, Blue));
    EXPECT_TRUE(PixelIs(img, 180, 100, Blue));
    EXPECT_TRUE(PixelIs(img, 100, 180, White));
    // Round caps reach past the first point.
    EXPECT_TRUE(PixelIs(img, 19, 20, Blue, 60));
    // A later call replaces the path.
    FC.PolylineToPath(pts, 1);
    EXPECT_EQ(FC.Path().elementCount(), 2);
}

TEST_F(CanvasTest, BezierPolyGoesThroughEveryPointAndIsClosed)
{
    const std::vector<TPoint> pts { { 20, 150 }, { 70, 50 }, { 120, 150 }, { 170, 50 }, { 999, 999 } };
    FC.Poly(true, pts, 3, 4, Blue, psSolid);
    const QImage& img = Image();
    EXPECT_TRUE(PixelIs(img, 70, 50, Blue, 60));
    EXPECT_TRUE(PixelIs(img, 120, 150, Blue, 60));
    // Closed: the straight line from the last point back to the first.
    EXPECT_TRUE(PixelIs(img, 95, 100, Blue, 60));
    // Point 4 lies past Count and is not used.
    EXPECT_TRUE(InkBounds(img, White).right() < 180);
}
