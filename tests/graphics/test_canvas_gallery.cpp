// Writes canvas_gallery.png into the test output folder: every figure,
// line style, opacity, turned figure, text call and picture copy of the
// surface on one sheet, for people to look at.
#include "CanvasFixture.h"
#include "TestSupport.h"

#include <QDir>

#include <numbers>

using namespace canvas_test;

namespace {

// Six columns of 160 × 150 cells give a 960 × 750 sheet with five rows, so at most 30 cells fit;
// the test fills 25, and the last one is drawn two cells wide.
constexpr int CellW = 160;
constexpr int CellH = 150;
constexpr int Columns = 6;

// Cell (col, row): its drawing box below a caption line.
TRect Cell(int index)
{
    // Cell index 7 falls in column 1 and row 1, so x = 160 and y = 150, and the box is {180, 180,
    // 300, 290}; the top 30 pixels are left free for the caption drawn at y + 8.
    const int x = (index % Columns) * CellW;
    const int y = (index / Columns) * CellH;
    return TRect { x + 20, y + 30, x + CellW - 20, y + CellH - 10 };
}

// Resets the brush colour, angle and opacity first, so the caption is not turned or faded by
// whatever the previous cell left set.
void Caption(TQVCanvas& c, int index, const QString& text)
{
    const int x = (index % Columns) * CellW;
    const int y = (index / Columns) * CellH;
    c.Brush().Color = Black;
    c.setAngle(0);
    c.setOpacity(1);
    c.TextOut(x + 8, y + 8, text);
}

// Called before every cell so that the fill opacity 0, opacity 0 and turned angles of one cell do
// not carry into the next; it does not touch the font, so cells that change bold, italic or size
// undo that themselves.
void Style(TQVCanvas& c)
{
    c.Brush().Kind = TBrushKind::Solid;
    c.Brush().Color = 0xFFE8A33D;
    c.Pen().Color = 0xFF1F4E79;
    c.PenWidth(3);
    c.setOpacity(1);
    c.setFillOpacity(1);
    c.setAngle(0);
}

// The centre uses integer halves of the box, and cos and sin are taken of the negated angle in
// radians; for 30 degrees that is cos ≈ 0.866 and sin = −0.5.
void Turn(TQVCanvas& c, int degrees, const TRect& r)
{
    c.setAngle(degrees);
    c.setCenterRotation(TPoint { (r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2 });
    c.setCosAngle(std::cos(-degrees * std::numbers::pi / 180));
    c.setSinAngle(std::sin(-degrees * std::numbers::pi / 180));
}

// A thin grey outline of a text box.
void Frame(TQVCanvas& c, const TRect& r)
{
    c.Pen().Color = 0xFFBBBBBB;
    c.PenWidth(1);
    // Fill opacity 0 leaves only the one-pixel grey outline, so the text drawn next stays readable
    // over it.
    c.setFillOpacity(0);
    c.Rectangle(r.Left, r.Top, r.Right, r.Bottom);
}

// Seven points spaced a sixth of the width apart; even points sit 20 above the bottom and odd
// points 20 below the top, so the last index passed on is 6. Multiplying by i before dividing by 6
// keeps rounding from piling up: a 120-wide box gives x = Left, Left + 20, …, Left + 120.
std::vector<TPoint> Zigzag(const TRect& r)
{
    std::vector<TPoint> pts;
    for (int i = 0; i <= 6; ++i)
        pts.push_back(TPoint { r.Left + i * r.Width() / 6, i % 2 ? r.Top + 20 : r.Bottom - 20 });
    return pts;
}

} // namespace

TEST(CanvasGallery, WritesEveryFigureToAPicture)
{
    TQVCanvas c;
    // Matches the grid: 6 × 160 by 5 × 150.
    c.setWidth(Columns * CellW);
    c.setHeight(5 * CellH);
    // Drawing needs a begun update; it is closed by EndUpdate before the bitmap is saved.
    ASSERT_TRUE(c.BeginUpdate());
    // The same background colour is given to InkBounds at the end, so only what the cells drew
    // counts as ink.
    c.Canvas().Clear(0xFFF4F4F0);
    c.setFontSize(13);
    int i = 0;
    // Captures i by reference, and each call captions cell i, resets the style, then returns its
    // box and moves i on; after the last cell, i holds the number of cells the final check walks
    // through.
    auto next = [&](const QString& caption) {
        Caption(c, i, caption);
        Style(c);
        return Cell(i++);
    };

    TRect r = next("Rectangle");
    c.Rectangle(r.Left, r.Top, r.Right, r.Bottom);
    r = next("RoundRect 20");
    c.RoundRect(r.Left, r.Top, r.Right, r.Bottom, 20, 20);
    r = next("Ellipse");
    c.Ellipse(r.Left, r.Top, r.Right, r.Bottom);
    r = next("Polygon");
    {
        const std::vector<TPoint> pts { { r.Left, r.Bottom }, { r.Left + 30, r.Top }, { r.Right, r.Top + 30 },
            { r.Right - 20, r.Bottom }, { (r.Left + r.Right) / 2, r.Bottom - 40 } };
        c.Polygon(pts);
    }
    r = next("DrawStar");
    c.DrawStar(r);
    r = next("DrawHexagon");
    c.DrawHexagon(r);

    r = next("FillOpacity 0");
    c.setFillOpacity(0);
    c.DrawStar(r);
    r = next("Opacity 0");
    c.setOpacity(0);
    c.DrawHexagon(r);
    r = next("Fill 50 / line 30");
    c.Brush().Color = 0xFF2E8B57;
    c.Rectangle(r.Left, r.Top, r.Right - 40, r.Bottom - 40);
    c.setFillOpacity(50);
    c.setOpacity(30);
    c.Brush().Color = 0xFFC0392B;
    c.Ellipse(r.Left + 40, r.Top + 40, r.Right, r.Bottom);
    r = next("Turned rect 30");
    Turn(c, 30, r);
    c.Rectangle(r.Left + 20, r.Top + 30, r.Right - 20, r.Bottom - 30);
    r = next("Turned star 20");
    Turn(c, 20, r);
    c.DrawStar(r);
    r = next("AlphaBlendPolygon 40");
    {
        const std::vector<TPoint> pts { { r.Left, r.Top }, { r.Right, r.Top + 20 }, { r.Right - 30, r.Bottom },
            { r.Left + 10, r.Bottom - 10 } };
        c.AlphaBlendPolygon(pts, 0xFF8E44AD, 40);
    }

    const struct {
        TPenStyle style;
        const char* name;
    } styles[]
        = { { psSolid, "Poly solid" }, { psDash, "Poly dash" }, { psDot, "Poly dot" }, { psDashDot, "Poly dashdot" } };
    for (const auto& s : styles) {
        r = next(s.name);
        const auto pts = Zigzag(r);
        // Straight form with Count 6, the last index of the seven zigzag points, a width of 3 and
        // each pen style in turn.
        c.Poly(false, pts, static_cast<int32_t>(pts.size()) - 1, 3, 0xFF1F4E79, s.style);
    }
    r = next("Poly Bezier");
    {
        const auto pts = Zigzag(r);
        c.Poly(true, pts, static_cast<int32_t>(pts.size()) - 1, 2, 0xFFC0392B, psSolid);
    }
    r = next("PolylineToPath");
    {
        const auto pts = Zigzag(r);
        // The path is only built here; the width 8 and opacity 60 are set afterwards and before
        // DrawPath strokes it.
        c.PolylineToPath(pts, static_cast<int32_t>(pts.size()) - 1);
        c.PenWidth(8);
        c.setOpacity(60);
        c.DrawPath();
    }

    r = next("TextOut");
    c.Brush().Color = 0xFF1F4E79;
    c.TextOut(r.Left, r.Top + 20, "TextOut runs to the edge");
    r = next("DrawText wraps");
    Frame(c, r);
    c.Brush().Color = 0xFF1F4E79;
    c.DrawText("Leading text that wraps in its box", r, TTextAlign::Leading);
    r = next("TextRect / Trailing");
    Frame(c, r);
    c.Brush().Color = 0xFFC0392B;
    c.TextRect(r, 0, 0, "Centred");
    c.DrawText("Trailing", TRect { r.Left, r.Bottom - 30, r.Right, r.Bottom }, TTextAlign::Trailing);
    r = next("Turned text 30");
    Turn(c, 30, r);
    c.Brush().Color = 0xFF2E8B57;
    c.TextRect(r, 0, 0, "Turned 30 degrees");
    // Only the angle changes: the centre and the cos and sin that Turn set for 30 degrees stay as
    // they were.
    c.setAngle(90);
    c.TextOut(r.Left + 10, r.Bottom, "Up 90");
    r = next("Draw picture");
    {
        // Fills 4 × 4 squares by the parity of x/4 + y/4; pixel (5, 1) gives 1 + 0, which is odd,
        // so it is blue.
        QImage pic(16, 16, QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                pic.setPixel(x, y, ((x / 4 + y / 4) % 2) ? 0xFF1F4E79 : 0xFFE8A33D);
        c.Draw(r.Left, r.Top, pic, 64, 64, 0, 0);
        c.setOpacity(0.4f);
        c.Draw(r.Left + 60, r.Top + 40, pic, 60, 60, 0, 0);
        c.setOpacity(1);
        c.Draw(r.Left, r.Top + 80, pic, 32, 32, 8, 0); // source past the picture: clipped
    }
    r = next("Font sizes");
    c.Brush().Color = Black;
    c.Font().setBold(true);
    c.setFontSize(24);
    c.TextOut(r.Left, r.Top + 20, "Bold 24");
    // Bold and italic are switched back off because Style does not reset the font; the size 11
    // stays in force for the DrawHTML caption.
    c.Font().setBold(false);
    c.Font().setItalic(true);
    c.setFontSize(11);
    c.TextOut(r.Left, r.Top + 60, "Italic 11");
    c.Font().setItalic(false);
    r = next("DrawHTML");
    {
        c.Brush().Color = 0xFF333333;
        // Two cells wide. Cell 24 is column 0, row 4, so the box is {10, 630, 310, 740}.
        TRect box { r.Left - 10, r.Top, r.Left + 2 * CellW - 30, r.Bottom };
        // The flags are 0 and no picture or area receivers are given; −1 is the id reported for
        // link areas, and the final scale is not used by DrawHTML, as the HTML tests show.
        c.DrawHTML("<b>Info window</b> with <i>italic</i>, <font color=\"C0392B\" size=\"16\">a red font</font>,"
                   "<br><u>underline</u>, <s>strike</s> and <a href=\"http://example.org\">a link</a>.",
            false, box, 0, {}, {}, -1, 1);
    }
    c.EndUpdate();

    const QString path = QDir(TestOutputDir()).filePath("canvas_gallery.png");
    ASSERT_TRUE(c.Bitmap().save(path));
    // Reading the file back checks that the PNG round trip keeps the sheet's size.
    const QImage back(path);
    EXPECT_EQ(back.size(), c.Bitmap().size());
    // Every cell has something drawn in it.
    for (int k = 0; k < i; ++k) {
        const TRect cell = Cell(k);
        // Searches only the drawing box below the caption line, at a closeness of 24 to the
        // background colour.
        EXPECT_FALSE(
            InkBounds(c.Bitmap(), 0xFFF4F4F0, 24, QRect(QPoint(cell.Left, cell.Top), QPoint(cell.Right, cell.Bottom)))
                .isEmpty())
            << "cell " << k;
    }
}
