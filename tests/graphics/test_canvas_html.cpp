// DrawHTML: the HTML renderer on the surface, in its font and brush
// colour, with the surface's scale, indents of 10 and the returned bottom.
#include "CanvasFixture.h"

using namespace canvas_test;

// Each call passes DrawHTML a fixed false and an area id of −1, and Ink measures everything that
// is not white.
class CanvasHtmlTest : public CanvasTest {
protected:
    // scale is passed through, but per the scale test it has no effect; the surface's own scale
    // applies.
    bool Html(const QString& text, TRect& box, uint32_t flags = 0, const TGetDrawGraphic& pictures = {},
        const TGetAreaAnchor& areas = {}, double scale = 1)
    {
        return FC.DrawHTML(text, false, box, flags, pictures, areas, -1, scale);
    }
    QRect Ink() { return InkBounds(Image(), White); }
};

// Text that is empty or only whitespace returns false and pulls Bottom up to Top, leaving a box of
// height zero.
TEST_F(CanvasHtmlTest, BlankTextDrawsNothingAndClosesTheBox)
{
    TRect box { 10, 20, 190, 180 };
    EXPECT_FALSE(Html("", box));
    EXPECT_EQ(box.Bottom, 20);
    // The first call moved Bottom, so it is restored before the second case is checked.
    box.Bottom = 180;
    EXPECT_FALSE(Html("  \n ", box));
    EXPECT_EQ(box.Bottom, 20);
    EXPECT_TRUE(Ink().isEmpty());
}

TEST_F(CanvasHtmlTest, TextIsDrawnInTheBrushColourFromTheIndent)
{
    TRect box { 10, 20, 190, 180 };
    EXPECT_TRUE(Html("Hello <b>bold</b> world", box)) << "nothing missing: cacheable";
    const QRect ink = Ink();
    ASSERT_FALSE(ink.isEmpty());
    // Box Left 10 plus the indent of 10 gives 20; up to 4 pixels of glyph side bearing are
    // allowed.
    EXPECT_GE(ink.left(), 20) << "first-line indent 10";
    EXPECT_LE(ink.left(), 24);
    EXPECT_GT(box.Bottom, 20);
    EXPECT_LE(ink.bottom(), box.Bottom + 1) << "the bottom returned is the bottom of the text";
    // Over 10 pixels near red inside the ink show that the text takes the brush colour the fixture
    // uses.
    EXPECT_GT(CountNear(Image(), Red, 24, ink), 10);
}

TEST_F(CanvasHtmlTest, MeasureOnlyGivesTheSameBottomAndDrawsNothing)
{
    // A box 110 wide forces this text onto several lines, so the measured bottom is a bottom after
    // wrapping.
    const QString text = "A longer caption that needs <i>several</i> lines in this narrow box";
    TRect measured { 10, 10, 120, 190 };
    Html(text, measured, czkMeasureOnly);
    EXPECT_TRUE(Ink().isEmpty());
    TRect drawn { 10, 10, 120, 190 };
    Html(text, drawn);
    EXPECT_EQ(measured.Bottom, drawn.Bottom);
    EXPECT_GT(Ink().height(), 2 * FC.TextHeight("Hy"));
}

TEST_F(CanvasHtmlTest, UsesTheSurfaceScaleAndFontNotTheArgument)
{
    TRect one { 10, 10, 190, 190 };
    Html("Scaled text", one, czkMeasureOnly, {}, {}, 1);
    TRect ignored { 10, 10, 190, 190 };
    Html("Scaled text", ignored, czkMeasureOnly, {}, {}, 3);
    EXPECT_EQ(ignored.Bottom, one.Bottom) << "the _scale argument is not used";
    // The scale is reset to 1 before the font grows, so the font case is compared with the scale-1
    // height alone.
    FC.setScale(2);
    TRect two { 10, 10, 190, 190 };
    Html("Scaled text", two, czkMeasureOnly);
    EXPECT_GT(two.Bottom - two.Top, one.Bottom - one.Top + 8);
    FC.setScale(1);
    FC.setFontSize(30);
    TRect big { 10, 10, 190, 190 };
    Html("Scaled text", big, czkMeasureOnly);
    EXPECT_GT(big.Bottom - big.Top, one.Bottom - one.Top + 8);
}

TEST_F(CanvasHtmlTest, LinksReportTheirAreasAndMissingPicturesPreventCaching)
{
    struct Area {
        int32_t x, y, l, h, id;
        QString anchor;
    };
    std::vector<Area> areas;
    TGetAreaAnchor receiver = [&](int32_t x, int32_t y, int32_t l, int32_t h, int32_t id, const QString& a) {
        areas.push_back({ x, y, l, h, id, a });
    };
    TRect box { 10, 10, 190, 190 };
    // The receiver gets the −1 id passed by the fixture, the href as its anchor and a positive
    // extent.
    EXPECT_TRUE(Html("See <a href=\"http://example.org/\">the map</a> now", box, 0, {}, receiver));
    ASSERT_FALSE(areas.empty());
    EXPECT_EQ(areas.back().id, -1);
    EXPECT_EQ(areas.back().anchor, "http://example.org/");
    EXPECT_GT(areas.back().l, 0);

    int asked = 0;
    // Returns an empty image, so the picture counts as missing and DrawHTML reports the result as
    // not cacheable.
    TGetDrawGraphic pictures = [&](const QString&, QImage& gfx, int32_t, int32_t, int32_t&, int32_t&) {
        ++asked;
        gfx = QImage();
    };
    box = TRect { 10, 10, 190, 190 };
    EXPECT_FALSE(Html("<img src=\"pin.png\"> pin", box, 0, pictures));
    EXPECT_GT(asked, 0);
}

TEST(CanvasHtml, AnEmptyBitmapLaysOutNothing)
{
    TQVCanvas c;
    // With a width of 0 there is nothing to lay out on, so the call returns false and Bottom is
    // set to Top.
    c.setWidth(0);
    TRect box { 10, 20, 190, 180 };
    EXPECT_FALSE(c.DrawHTML("Hello", false, box, 0, {}, {}, -1, 1));
    EXPECT_EQ(box.Bottom, 20);
}
