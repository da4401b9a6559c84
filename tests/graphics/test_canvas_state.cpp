// Construction defaults, opacities, scenes, saved canvas state, the pen
// setters and the turn of points.
#include "CanvasFixture.h"

#include <cmath>
#include <limits>
#include <numbers>

using namespace canvas_test;

TEST(CanvasState, Defaults)
{
    TQVCanvas c;
    EXPECT_EQ(c.Width(), 320);
    EXPECT_EQ(c.Height(), 240);
    EXPECT_EQ(c.Bitmap().size(), QSize(320, 240));
    EXPECT_EQ(c.Bitmap().format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_TRUE(PixelIs(c.Bitmap(), 0, 0, White, 0));
    EXPECT_TRUE(PixelIs(c.Bitmap(), 319, 239, White, 0));
    EXPECT_FLOAT_EQ(c.Opacity(), 1);
    EXPECT_FLOAT_EQ(c.FillOpacity(), 1);
    EXPECT_DOUBLE_EQ(c.Scale(), 1.0);
    EXPECT_EQ(c.FontSize(), 11);
    EXPECT_EQ(c.Font().pixelSize(), 11);
    EXPECT_EQ(c.Angle(), 0);
    EXPECT_TRUE(c.Path().isEmpty());
    // The saved slot starts as a solid black fill and a solid white stroke.
    c.Brush().Color = Red;
    c.Pen().Color = Red;
    c.RestoreCanvas();
    EXPECT_EQ(c.Brush().Color, Black);
    EXPECT_EQ(c.Brush().Kind, TBrushKind::Solid);
    EXPECT_EQ(c.Pen().Color, White);
    EXPECT_EQ(c.Pen().Kind, TBrushKind::Solid);
}

// Values above 1 are read as percentages and divided by 100, then the result is clamped to 0..1.
// So 1.5 becomes 0.015, 50 becomes 0.5, and 250 becomes 2.5 and then 1. Exactly 1 stays 1 rather
// than 0.01, so the rule starts strictly above 1. NaN ends at 0, while infinity divided by 100 is
// still infinite and clamps to 1.
TEST(CanvasState, OpacityPercentageRuleAndClamp)
{
    struct Case {
        float given;
        float stored;
    };
    const Case cases[] = {
        { 1, 1 },
        { 100, 1 },
        { 0.5f, 0.5f },
        { 1.5f, 0.015f },
        { 50, 0.5f },
        { 0, 0 },
        { -3, 0 }, // below 0: clamped
        { 250, 1 }, // 2.5 after the percentage rule: clamped
        { std::numeric_limits<float>::quiet_NaN(), 0 },
        { std::numeric_limits<float>::infinity(), 1 },
    };
    for (const Case& k : cases) {
        // A new canvas for each case, so a value stored by one case cannot be what the next case
        // reads.
        TQVCanvas c;
        c.setOpacity(k.given);
        c.setFillOpacity(k.given);
        // A tolerance rather than equality, because 1.5 divided by 100 in float is not exactly
        // 0.015.
        EXPECT_NEAR(c.Opacity(), k.stored, 1e-6) << "given " << k.given;
        EXPECT_NEAR(c.FillOpacity(), k.stored, 1e-6) << "given " << k.given;
    }
}

// BeginUpdate and EndUpdate keep a depth count, and the scene is open while it is above zero.
// Surplus EndUpdate calls leave the depth at zero rather than below it, so one later BeginUpdate
// opens a scene again.
TEST(CanvasState, NestedScenesEndOnceAtTheOutermost)
{
    TQVCanvas c;
    EXPECT_FALSE(c.Canvas().InScene());
    ASSERT_TRUE(c.BeginUpdate());
    ASSERT_TRUE(c.BeginUpdate());
    EXPECT_TRUE(c.Canvas().InScene());
    c.EndUpdate();
    EXPECT_TRUE(c.Canvas().InScene()) << "an inner EndUpdate must not end the scene";
    c.EndUpdate();
    EXPECT_FALSE(c.Canvas().InScene());
    c.EndUpdate(); // beyond the depth: nothing
    EXPECT_FALSE(c.Canvas().InScene());
    ASSERT_TRUE(c.BeginUpdate());
    EXPECT_TRUE(c.Canvas().InScene()) << "an extra EndUpdate must not leave the depth negative";
    c.EndUpdate();
    EXPECT_FALSE(c.Canvas().InScene());
}

// Only the outermost BeginUpdate resets the pen, setting cap to flat and kind to solid while
// thickness survives. A nested BeginUpdate changes nothing.
TEST(CanvasState, BeginUpdateKeepsThicknessAndResetsCapAndKind)
{
    TQVCanvas c;
    c.Pen().Thickness = 7;
    c.Pen().Cap = TStrokeCap::Round;
    c.Pen().Kind = TBrushKind::None;
    ASSERT_TRUE(c.BeginUpdate());
    EXPECT_FLOAT_EQ(c.Pen().Thickness, 7);
    EXPECT_EQ(c.Pen().Cap, TStrokeCap::Flat);
    EXPECT_EQ(c.Pen().Kind, TBrushKind::Solid);
    // Nested: the state is left alone.
    c.Pen().Cap = TStrokeCap::Round;
    ASSERT_TRUE(c.BeginUpdate());
    EXPECT_EQ(c.Pen().Cap, TStrokeCap::Round);
    c.EndUpdate();
    // Both BeginUpdate calls are balanced so the canvas ends outside any scene.
    c.EndUpdate();
}

// With width 0 the bitmap is empty, so BeginUpdate returns false and does not raise the depth; the
// following EndUpdate has nothing to balance. With width 40 the scene opens and the rectangle
// fills in the brush colour of a fresh canvas.
TEST(CanvasState, SceneCannotStartOnAnEmptyBitmap)
{
    TQVCanvas c;
    c.setWidth(0);
    EXPECT_FALSE(c.BeginUpdate());
    EXPECT_FALSE(c.Canvas().InScene());
    c.EndUpdate(); // depth stayed 0: nothing to end
    c.setWidth(40);
    ASSERT_TRUE(c.BeginUpdate());
    c.Rectangle(5, 5, 30, 30);
    c.EndUpdate();
    EXPECT_FALSE(c.Canvas().InScene());
    EXPECT_TRUE(PixelIs(c.Bitmap(), 15, 15, Black));
}

// Negative widths, down to the lowest int32, store 0, and huge ones stop at
// QVGraphicsLimits::MaxBitmapSide. The bitmap width follows the stored value, and with width 0 the
// test expects the bitmap height to read 0 as well.
TEST(CanvasState, SizeSettersClampAndResize)
{
    struct Case {
        int32_t given;
        int32_t stored;
    };
    const Case cases[] = { { 100, 100 }, { 1, 1 }, { 0, 0 }, { -5, 0 }, { 1 << 30, QVGraphicsLimits::MaxBitmapSide },
        { std::numeric_limits<int32_t>::min(), 0 } };
    for (const Case& k : cases) {
        TQVCanvas c;
        c.setWidth(k.given);
        c.setHeight(8);
        EXPECT_EQ(c.Width(), k.stored) << k.given;
        EXPECT_EQ(c.Bitmap().width(), k.stored) << k.given;
        EXPECT_EQ(c.Bitmap().height(), k.stored > 0 ? 8 : 0) << k.given;
    }
}

// The bitmap is resized while a scene is open. Drawing after the resize lands on the new 64 x 48
// bitmap, and the cleared area outside the rectangle stays white.
TEST(CanvasState, ResizeDuringSceneKeepsDrawing)
{
    TQVCanvas c;
    ASSERT_TRUE(c.BeginUpdate());
    c.setWidth(64);
    c.setHeight(48);
    c.Canvas().Clear(White);
    c.Brush().Color = Red;
    c.Rectangle(10, 10, 50, 40);
    c.EndUpdate();
    EXPECT_EQ(c.Bitmap().size(), QSize(64, 48));
    EXPECT_TRUE(PixelIs(c.Bitmap(), 30, 25, Red));
    EXPECT_TRUE(PixelIs(c.Bitmap(), 2, 2, White));
}

// RestoreCanvas brings back brush colour, pen colour and thickness, and font weight from the save.
// The opacities read 1 again, the values they had when saved, not the 0.3 and 0.2 set afterwards.
TEST(CanvasState, SaveAndRestoreCanvas)
{
    TQVCanvas c;
    c.Brush().Color = Red;
    c.Pen().Color = 0xFF00FF00;
    c.Pen().Thickness = 3;
    c.Font().setBold(true);
    c.SaveCanvas();
    c.Brush().Color = Black;
    c.Pen().Thickness = 9;
    c.Font().setBold(false);
    c.setOpacity(0.3f);
    c.setFillOpacity(0.2f);
    c.RestoreCanvas();
    EXPECT_EQ(c.Brush().Color, Red);
    EXPECT_EQ(c.Pen().Color, 0xFF00FF00u);
    EXPECT_FLOAT_EQ(c.Pen().Thickness, 3);
    EXPECT_TRUE(c.Font().bold());
    EXPECT_FLOAT_EQ(c.Opacity(), 1);
    EXPECT_FLOAT_EQ(c.FillOpacity(), 1);
}

// setFontColor and FontColor write and read the brush colour itself, so a change through either
// side is seen by the other.
TEST(CanvasState, FontColorIsTheBrushColour)
{
    TQVCanvas c;
    c.setFontColor(Red);
    EXPECT_EQ(c.Brush().Color, Red);
    c.Brush().Color = 0xFF0000FF;
    EXPECT_EQ(c.FontColor(), 0xFF0000FFu);
    // The next filled figure is in the font colour.
    c.setFontColor(Red);
    // Opacity 0 does not hide the fill: the inside is still red, so the fill of a figure does not
    // follow this opacity.
    c.setOpacity(0);
    c.Rectangle(10, 10, 30, 30);
    EXPECT_TRUE(PixelIs(c.Bitmap(), 20, 20, Red));
}

// setPen and setFont leave the canvas as it was, while setBrush does copy the colour; both
// behaviours are checked here.
TEST(CanvasState, PropertySettersThatDoNothing)
{
    TQVCanvas c;
    TQVStrokeBrush other;
    other.Color = Red;
    other.Thickness = 12;
    c.setPen(other);
    EXPECT_NE(c.Pen().Color, Red);
    QFont big;
    big.setPixelSize(40);
    c.setFont(big);
    EXPECT_EQ(c.FontSize(), 11);
    TQVBrush brush { TBrushKind::Solid, Red, QImage() };
    c.setBrush(brush);
    EXPECT_EQ(c.Brush().Color, Red);
}

// FontSize rounds half to even, so 12.5 reads 12 and 13.5 reads 14. Writes clamp to 1 at the low
// end, catching 0 and negatives, and to QVGraphicsLimits::MaxFontPixelSize at the high end.
TEST(CanvasState, FontSizeReadsRoundedWritesClamped)
{
    struct Case {
        double given;
        int32_t read;
    };
    const Case cases[]
        = { { 14, 14 }, { 12.5, 12 }, { 13.5, 14 }, { 0, 1 }, { -4, 1 }, { 1e12, QVGraphicsLimits::MaxFontPixelSize } };
    for (const Case& k : cases) {
        TQVCanvas c;
        c.setFontSize(k.given);
        EXPECT_EQ(c.FontSize(), k.read) << k.given;
    }
}

// PenWidth sets thickness alone. StylePolyline sets thickness, colour and dash together, with
// psDashDot stored as TStrokeDash::DashDot.
TEST(CanvasState, PenWidthAndStylePolyline)
{
    TQVCanvas c;
    c.PenWidth(6);
    EXPECT_FLOAT_EQ(c.Pen().Thickness, 6);
    c.StylePolyline(3, Red, psDashDot);
    EXPECT_FLOAT_EQ(c.Pen().Thickness, 3);
    EXPECT_EQ(c.Pen().Color, Red);
    EXPECT_EQ(c.Pen().Dash, TStrokeDash::DashDot);
}

TEST(CanvasState, PenStylesMapToDashes)
{
    EXPECT_EQ(QVDashOf(psSolid), TStrokeDash::Solid);
    EXPECT_EQ(QVDashOf(psDot), TStrokeDash::Dot);
    EXPECT_EQ(QVDashOf(psDash), TStrokeDash::Dash);
    EXPECT_EQ(QVDashOf(psDashDot), TStrokeDash::DashDot);
}

TEST(CanvasState, TurnPointTable)
{
    // Shapes pass the cosine and sine of minus their angle.
    const double c90 = std::cos(-std::numbers::pi / 2), s90 = std::sin(-std::numbers::pi / 2);
    const double c45 = std::cos(-std::numbers::pi / 4), s45 = std::sin(-std::numbers::pi / 4);
    struct Case {
        TPoint p, pivot;
        double c, s;
        TPoint expected;
    };
    // The cases fit x' = pivot.x + dx·c − dy·s and y' = pivot.y + dx·s + dy·c, rounded half to
    // even. For (110, 90) about (100, 100), d = (10, −10); with c = 0 and s = −1 this gives (90,
    // 90). The last case's difference from the pivot, about 4.1e9, exceeds int32 while the result
    // fits, so it comes back exact only if the arithmetic does not wrap in 32 bits.
    const Case cases[] = {
        { { 110, 90 }, { 100, 100 }, c90, s90, { 90, 90 } },
        { { 130, 100 }, { 100, 100 }, c90, s90, { 100, 70 } },
        { { 100, 100 }, { 100, 100 }, c90, s90, { 100, 100 } },
        { { 5, 0 }, { 0, 0 }, 1, 0, { 5, 0 } },
        // 10 * cos 45 = 7.07 -> 7; halves go to the even neighbour:
        { { 10, 0 }, { 0, 0 }, c45, s45, { 7, -7 } },
        { { 1, 0 }, { 0, 0 }, 0.5, 0.5, { 0, 0 } }, // 0.5 -> 0
        { { 3, 0 }, { 0, 0 }, 0.5, 0.5, { 2, 2 } }, // 1.5 -> 2
        { { 5, 0 }, { 0, 0 }, 0.5, 0.5, { 2, 2 } }, // 2.5 -> 2
        // Far points saturate instead of wrapping (a half turn of the lowest x).
        { { std::numeric_limits<int32_t>::min(), 0 }, { 0, 0 }, -1, 0, { std::numeric_limits<int32_t>::max(), 0 } },
        { { std::numeric_limits<int32_t>::max(), 5 }, { -2000000000, 0 }, 1, 0,
            { std::numeric_limits<int32_t>::max(), 5 } },
    };
    for (const Case& k : cases) {
        const TPoint q = QVTurnPoint(k.p, k.pivot, k.c, k.s);
        EXPECT_EQ(q, k.expected) << "(" << k.p.X << "," << k.p.Y << ") -> (" << q.X << "," << q.Y << ")";
    }
}

// Both corners turn about the stored centre with the stored cosine and sine, giving the same
// points as the first two rows of the turn table.
TEST(CanvasState, RotationXYX2Y2TurnsBothCorners)
{
    TQVCanvas c;
    c.setCenterRotation(TPoint { 100, 100 });
    c.setCosAngle(std::cos(-std::numbers::pi / 2));
    c.setSinAngle(std::sin(-std::numbers::pi / 2));
    int32_t x = 110, y = 90, x2 = 130, y2 = 100;
    c.RotationXYX2Y2(x, y, x2, y2);
    EXPECT_EQ(x, 90);
    EXPECT_EQ(y, 90);
    EXPECT_EQ(x2, 100);
    EXPECT_EQ(y2, 70);
}
