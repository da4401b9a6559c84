// Hostile sizes and arrays: zero, negative and huge boxes, empty and short
// point arrays, extreme coordinates and font sizes. Nothing crashes or
// hangs; where nothing sensible can be drawn, nothing is.
#include "CanvasFixture.h"

#include <limits>

using namespace canvas_test;

namespace {
// The int32 extremes, so that any sum or difference of coordinates and sizes is pushed to its
// limit.
constexpr int32_t Max = std::numeric_limits<int32_t>::max();
constexpr int32_t Min = std::numeric_limits<int32_t>::min();
} // namespace

TEST_F(CanvasTest, EmptyBoxesAndArraysDrawNothing)
{
    const std::vector<TPoint> none;
    const std::vector<TPoint> one { { 100, 100 } };
    // Left equals right and top equals bottom: a box of zero size.
    FC.Rectangle(50, 50, 50, 50);
    FC.RoundRect(50, 50, 50, 50, 5, 5);
    FC.DrawStar(TRect { 50, 50, 50, 50 });
    FC.DrawHexagon(TRect { 50, 50, 50, 50 });
    FC.Polygon(none);
    FC.Polygon(one);
    FC.Polygon(TPolygon {});
    FC.Polygon(TPathData());
    FC.AlphaBlendPolygon(none, Green, 50);
    FC.Polyline(none, 3);
    FC.Polyline(one, 3);
    // A negative line width on a one-point line.
    FC.Polyline(one, -7);
    FC.PolylineToPath(none, 3);
    FC.DrawPath();
    FC.Poly(true, none, 4, 3, Blue, psDash);
    FC.Poly(true, one, 4, 3, Blue, psDash);
    FC.Poly(false, one, -1, 3, Blue, psDash);
    FC.TextOut(10, 10, "");
    FC.DrawText("", TRect { 0, 0, 100, 100 }, TTextAlign::Center);
    FC.TextRect(TRect { 0, 0, 100, 100 }, 0, 0, "");
    FC.Draw(10, 10, QImage(), 10, 10, 0, 0);
    QImage pic(4, 4, QImage::Format_ARGB32_Premultiplied);
    pic.fill(Qt::red);
    // A source width of 0, then negative source sizes, then a source offset lying wholly outside
    // the 4 x 4 picture.
    FC.Draw(10, 10, pic, 0, 10, 0, 0);
    FC.Draw(10, 10, pic, -10, -10, 0, 0);
    FC.Draw(10, 10, pic, 10, 10, 100, 100); // source entirely past the picture
    // An empty box gives only the outline's width at most: no fill.
    EXPECT_EQ(CountNear(Image(), Red, 24), 0);
    // The text calls draw near the top, so the top 40 rows must stay free of ink.
    EXPECT_TRUE(InkBounds(Image(), White, 24, QRect(0, 0, 200, 40)).isEmpty());
}

TEST_F(CanvasTest, NegativeBoxesAreDrawnNormalised)
{
    // Opacity 0 drops the blue outline, so the probe at (100, 100) sees only the fill.
    FC.setOpacity(0);
    // The right and bottom lie before the left and top, yet the box between them is still filled.
    FC.Rectangle(160, 160, 40, 40);
    EXPECT_TRUE(PixelIs(Image(), 100, 100, Red));
    FC.Canvas().Clear(White);
    FC.Ellipse(160, 160, 40, 40);
    EXPECT_TRUE(PixelIs(Image(), 100, 100, Red));
    // A reversed box: r from the absolute sizes, centre still (L + r, T + r).
    FC.Canvas().Clear(White);
    // r = 60 div 2 = 30 and the centre is (130, 130), so that point is filled while (70, 70), the
    // middle of the normalised box, stays white.
    FC.DrawHexagon(TRect { 100, 100, 40, 40 });
    EXPECT_TRUE(PixelIs(Image(), 130, 130, Red));
    EXPECT_TRUE(PixelIs(Image(), 70, 70, White));
}

TEST_F(CanvasTest, HugeCoordinatesAndSizesDoNotCrashOrHang)
{
    const std::vector<TPoint> far { { Min, Min }, { Max, Max }, { Min, Max }, { Max, Min } };
    FC.Rectangle(Min, Min, Max, Max);
    FC.RoundRect(Min, Min, Max, Max, Max, Max);
    FC.Ellipse(Min, Min, Max, Max);
    FC.Polygon(far);
    FC.Polygon(TPolygon { { -1e300, -1e300 }, { 1e300, 0 }, { 0, 1e300 } });
    FC.Polygon(TPolygon {
        { std::numeric_limits<double>::quiet_NaN(), 0 }, { 1, 1 }, { 0, std::numeric_limits<double>::infinity() } });
    FC.DrawStar(TRect { Min, Min, Max, Max });
    FC.DrawHexagon(TRect { Min, Min, Max, Max });
    // A pen as wide as the largest int32.
    FC.Poly(false, far, 3, Max, Blue, psDot);
    FC.Poly(true, far, 3, 4, Blue, psDashDot);
    FC.Poly(false, far, 3, 1, Blue, psDash);
    // A null-free 8 x 8 picture with extreme source offsets and sizes.
    FC.Draw(Min, Min, QImage(8, 8, QImage::Format_ARGB32_Premultiplied), Max, Max, Min, Max);
    FC.setFontSize(1e9);
    FC.Font().setPixelSize(Max);
    FC.TextOut(Min, Max, "Huge");
    FC.DrawText("Huge text", TRect { Max, Max, Min, Min }, TTextAlign::Trailing);
    // A quarter of a half turn, 45 degrees, about a pivot at the int32 extremes, so the turned
    // corners fall far outside the surface.
    Turn(45, { Max, Min });
    FC.Rectangle(Min, Min, Max, Max);
    FC.DrawStar(TRect { Min, Min, Max, Max });
    FC.TextRect(TRect { Min, Min, Max, Max }, 0, 0, "Turned");
    // No crash, no hang: the bitmap keeps its size and format and is still
    // usable afterwards.
    EXPECT_EQ(Image().size(), QSize(200, 200));
    EXPECT_EQ(Image().format(), QImage::Format_ARGB32_Premultiplied);
    // The angle and font size are put back before an ordinary rectangle, which must fill as usual.
    FC.setAngle(0);
    FC.setFontSize(11);
    FC.Canvas().Clear(White);
    FC.Rectangle(40, 40, 160, 160);
    EXPECT_TRUE(PixelIs(Image(), 100, 100, Red));
}

TEST(CanvasBadInput, DrawingOnAnEmptyBitmapDoesNothing)
{
    TQVCanvas c;
    // A negative height is clamped to 0, which leaves the bitmap null.
    c.setHeight(-20);
    EXPECT_EQ(c.Height(), 0);
    EXPECT_TRUE(c.Bitmap().isNull());
    const std::vector<TPoint> pts { { 0, 0 }, { 10, 10 }, { 0, 10 } };
    c.Rectangle(0, 0, 10, 10);
    c.Polyline(pts, 2);
    c.Polygon(pts);
    c.TextOut(0, 0, "text");
    c.Draw(0, 0, QImage(4, 4, QImage::Format_ARGB32_Premultiplied), 4, 4, 0, 0);
    // Clearing a null bitmap leaves it null as well.
    c.Canvas().Clear(0xFF00FF00);
    EXPECT_TRUE(c.Bitmap().isNull());
}

TEST(CanvasBadInput, DrawingOutsideAScenePaintsThroughAOneCallPainter)
{
    TQVCanvas c;
    c.Brush().Color = Red;
    // No BeginUpdate was called: the rectangle still reaches the bitmap, and no scene is left open
    // afterwards.
    c.Rectangle(10, 10, 100, 100);
    EXPECT_FALSE(c.Canvas().InScene());
    EXPECT_TRUE(PixelIs(c.Bitmap(), 50, 50, Red));
}
