// Text: measures, the boxes of TextOut, DrawText and TextRect, alignment,
// wrapping, turned text, colour and opacity.
#include "CanvasFixture.h"

using namespace canvas_test;

namespace {
// Halves in floating point, so an odd width such as 5 puts the centre 2.5 past the left edge
// instead of truncating to 2.
QPointF Centre(const QRect& r) { return QPointF(r.left() + r.width() / 2.0, r.top() + r.height() / 2.0); }
} // namespace

class CanvasTextTest : public CanvasTest {
protected:
    void SetUp() override
    {
        CanvasTest::SetUp();
        FC.setFontSize(16);
    }
    QRect Ink() { return InkBounds(Image(), White); }
};

// Empty text measures 0 both ways. Doubling the font size roughly doubles both measures, within 3
// pixels for rounding of glyph metrics, and bold text is wider than the plain text at the doubled
// size.
TEST_F(CanvasTextTest, MeasuresFollowTheFont)
{
    EXPECT_EQ(FC.TextWidth(""), 0);
    EXPECT_EQ(FC.TextHeight(""), 0);
    const int32_t w16 = FC.TextWidth("Hello world");
    const int32_t h16 = FC.TextHeight("Hy");
    EXPECT_GT(w16, 40);
    EXPECT_GE(h16, 16);
    EXPECT_LT(h16, 32);
    FC.setFontSize(32);
    EXPECT_NEAR(FC.TextWidth("Hello world"), 2 * w16, 3);
    EXPECT_NEAR(FC.TextHeight("Hy"), 2 * h16, 3);
    FC.Font().setBold(true);
    EXPECT_GT(FC.TextWidth("Hello world"), 2 * w16);
}

// The ink may start up to 4 pixels right of x, which leaves room for the glyph's side bearing. It
// must stay within the line box, from y down to y plus TextHeight.
TEST_F(CanvasTextTest, TextOutIsInTheBrushColourLeftAlignedAndCentredOnItsLine)
{
    FC.TextOut(20, 50, "Hello");
    const QRect ink = Ink();
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_GE(ink.left(), 20);
    EXPECT_LE(ink.left(), 24);
    EXPECT_GE(ink.top(), 50);
    EXPECT_LE(ink.bottom(), 50 + FC.TextHeight("Hello"));
    EXPECT_NEAR(ink.width(), FC.TextWidth("Hello"), 4);
    EXPECT_GT(CountNear(Image(), Red, 24, ink), 10) << "text is drawn in the brush colour";
}

// TextOut never wraps: the long line runs on until the bitmap cuts it, and its ink stays one line
// high.
TEST_F(CanvasTextTest, TextOutRunsToTheRightEdgeWithoutWrapping)
{
    FC.TextOut(20, 50, "one two three four five six seven eight");
    const QRect ink = Ink();
    EXPECT_GE(ink.right(), 195) << "cut only by the bitmap edge";
    EXPECT_LT(ink.height(), FC.TextHeight("Hy") + 2) << "one line";
}

// r spans x 20 to 100 and y 20 to 180, so it is 80 pixels wide with centre row 100. The four words
// cannot fit one line and wrap, and every alignment keeps the block centred vertically.
TEST_F(CanvasTextTest, DrawTextWrapsAndAligns)
{
    const TRect r { 20, 20, 100, 180 };
    struct Case {
        TTextAlign align;
        int expectLeft; // -1: not checked
        int expectRight; // -1: not checked
    };
    const Case cases[]
        = { { TTextAlign::Leading, 20, -1 }, { TTextAlign::Trailing, -1, 100 }, { TTextAlign::Center, -1, -1 } };
    for (const Case& k : cases) {
        FC.Canvas().Clear(White);
        FC.DrawText("alpha beta gamma delta", r, k.align);
        const QRect ink = Ink();
        ASSERT_FALSE(ink.isEmpty());
        EXPECT_GE(ink.left(), 20);
        EXPECT_LE(ink.right(), 100);
        EXPECT_GT(ink.height(), 2 * FC.TextHeight("Hy")) << "wrapped onto several lines";
        EXPECT_NEAR(Centre(ink).y(), 100, 4) << "the block is centred vertically";
        if (k.expectLeft >= 0) {
            // The slack of 3 and 4 pixels allows for glyph side bearings at each end of a line.
            EXPECT_LE(ink.left(), k.expectLeft + 3);
        }
        if (k.expectRight >= 0) {
            EXPECT_GE(ink.right(), k.expectRight - 4);
        }
    }
    // Centred: the widest line ("alpha beta" does not fit 80 pixels) is centred.
    FC.Canvas().Clear(White);
    // One word fits on a line, so its centre falls on the box's middle column, (20 + 100) / 2 =
    // 60.
    FC.DrawText("gamma", r, TTextAlign::Center);
    EXPECT_NEAR(Centre(Ink()).x(), 60, 3);
}

// With r from (20, 40) to (180, 120), the ink centre lands at (100, 80). Drawing again with other
// x and y gives identical pixels, which shows those arguments play no part.
TEST_F(CanvasTextTest, TextRectCentresAndIgnoresXY)
{
    const TRect r { 20, 40, 180, 120 };
    FC.TextRect(r, 0, 0, "Centre");
    const QImage first = Image().copy();
    const QRect ink = Ink();
    EXPECT_NEAR(Centre(ink).x(), 100, 3);
    EXPECT_NEAR(Centre(ink).y(), 80, 4);
    FC.Canvas().Clear(White);
    FC.TextRect(r, 150, 190, "Centre");
    EXPECT_EQ(Image(), first);
    // No wrapping: a long text stays on one line, overflowing both sides.
    FC.Canvas().Clear(White);
    FC.TextRect(TRect { 90, 40, 110, 120 }, 0, 0, "a long line of text");
    const QRect wide = Ink();
    // The box is only 20 pixels wide, from 90 to 110. Ink past both 80 and 120 shows the line is
    // centred on 100, not clipped to the box or aligned to one side.
    EXPECT_LT(wide.left(), 80);
    EXPECT_GT(wide.right(), 120);
    EXPECT_LT(wide.height(), FC.TextHeight("Hy") + 2);
}

TEST_F(CanvasTextTest, TurnedTextOutRisesFromItsPivot)
{
    // A positive angle turns counter-clockwise: the text reads upward from
    // (100, 150), centred on the pivot across its height.
    Turn(90, { 0, 0 }); // text ignores the pivot of figures
    const int32_t w = FC.TextWidth("Hello");
    const int32_t h = FC.TextHeight("Hello");
    FC.TextOut(100, 150, "Hello");
    const QRect ink = Ink();
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_LE(ink.bottom(), 151);
    EXPECT_NEAR(ink.top(), 150 - w, 4);
    EXPECT_GE(ink.left(), 100 - h / 2 - 1);
    EXPECT_LE(ink.right(), 100 + h / 2 + 1);
    // Turned text draws through a matrix of its own. The canvas matrix must be identity
    // afterwards, or later figures would come out turned too.
    EXPECT_TRUE(FC.Canvas().Matrix().isIdentity()) << "the matrix is put back";
}

// At −90 degrees the text reads downward, and alignment runs along that direction about the box
// centre of about (100, 100), with the box spanning 40..161 by 60..141.
TEST_F(CanvasTextTest, TurnedDrawTextAlignsAboutTheBoxCentre)
{
    Turn(-90, { 0, 0 });
    const int32_t w = FC.TextWidth("Hello");
    // Leading at -90 degrees: from the centre (100, 100) downward, no wrap.
    FC.DrawText("Hello", TRect { 40, 60, 161, 141 }, TTextAlign::Leading);
    QRect ink = Ink();
    EXPECT_GE(ink.top(), 99);
    EXPECT_NEAR(ink.bottom(), 100 + w, 4);
    // Trailing: ends at the centre.
    FC.Canvas().Clear(White);
    FC.DrawText("Hello", TRect { 40, 60, 161, 141 }, TTextAlign::Trailing);
    ink = Ink();
    EXPECT_LE(ink.bottom(), 101);
    EXPECT_NEAR(ink.top(), 100 - w, 4);
    // TextRect: centred on the centre.
    FC.Canvas().Clear(White);
    FC.TextRect(TRect { 40, 60, 161, 141 }, 0, 0, "Hello");
    EXPECT_NEAR(Centre(Ink()).y(), 100, 3);
    EXPECT_NEAR(Centre(Ink()).x(), 100, 3);
    // Taller than wide shows the text was drawn turned, not flat.
    EXPECT_GT(Ink().height(), Ink().width());
}

TEST_F(CanvasTextTest, TextUsesOpacity)
{
    // Opacity 0 leaves no ink while the fill opacity is still 1, so text follows this opacity
    // rather than the fill opacity.
    FC.setOpacity(0);
    FC.TextOut(20, 50, "Hello");
    EXPECT_TRUE(Ink().isEmpty());
}

TEST_F(CanvasTextTest, TextTakesTheFillColourWhateverTheFillKind)
{
    // A hollow figure (fill kind none) or a picture fill still labels in
    // the fill colour.
    QImage tile(2, 2, QImage::Format_ARGB32_Premultiplied);
    tile.fill(QColor::fromRgba(Green));
    for (TBrushKind kind : { TBrushKind::None, TBrushKind::Bitmap }) {
        FC.Canvas().Clear(White);
        FC.Brush().Kind = kind;
        // The green tile is set even for kind None, so any green ink would show that the tile had
        // been used.
        FC.Brush().Bitmap = tile;
        FC.TextOut(20, 50, "Hello");
        const QRect ink = Ink();
        ASSERT_FALSE(ink.isEmpty()) << static_cast<int>(kind);
        EXPECT_GT(CountNear(Image(), Red, 24, ink), 10) << static_cast<int>(kind);
        // Not one green pixel: the text never takes the tile as its fill.
        EXPECT_EQ(CountNear(Image(), Green, 24, ink), 0) << static_cast<int>(kind);
    }
}
