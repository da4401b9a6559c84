// A polygon's outline drawn through the surface's own reused path
// (PolygonRing, one call after another on the same surface) gives the very
// pixels of a path made for it alone (Polygon of the path that moves to the
// first point, lines to each next one and closes): over outlines
// small and large, degenerate, self-crossing, partly or wholly off the
// bitmap and with coordinates a path leaves out, and over pens, dashes,
// caps, joins, opacities, colours, picture fills, transforms and
// antialiasing.
#include "CanvasFixture.h"

#include <QTransform>
#include <limits>
#include <string>

// A named list of floating-point vertices, given to both drawing routes as it stands.
struct RingRoadsOutline {
    const char* Name;
    std::vector<TPointF> Points;
};

// Twenty outlines, matching the 20 in the final count; the bitmap is 96 × 96, so points at 200 or
// more are wholly outside it.
static std::vector<RingRoadsOutline> RingRoadsOutlines()
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The 1e-13 offsets make points that differ from their neighbours by almost nothing, while
    // NaN, infinity and 1e130 are coordinates the reference path leaves out.
    return {
        { "pixel square", { { 20.3, 20.6 }, { 21.5, 20.6 }, { 21.5, 22.3 }, { 20.3, 22.3 } } },
        { "pixel square closed", { { 20.3, 20.6 }, { 21.5, 20.6 }, { 21.5, 22.3 }, { 20.3, 22.3 }, { 20.3, 20.6 } } },
        { "sub-pixel square", { { 30.1, 30.2 }, { 30.4, 30.2 }, { 30.4, 30.5 }, { 30.1, 30.5 }, { 30.1, 30.2 } } },
        { "whole-pixel square", { { 10, 10 }, { 12, 10 }, { 12, 12 }, { 10, 12 } } },
        { "triangle", { { 5, 60 }, { 70, 8.5 }, { 80, 75 } } },
        { "concave", { { 10, 10 }, { 80, 10 }, { 80, 80 }, { 45, 30 }, { 10, 80 } } },
        { "bow tie", { { 10, 10 }, { 80, 80 }, { 80, 10 }, { 10, 80 } } },
        { "star over itself", { { 45, 5 }, { 70, 85 }, { 5, 35 }, { 85, 35 }, { 20, 85 } } },
        { "two points", { { 15, 15 }, { 70, 40 } } },
        { "one point", { { 15, 15 } } },
        { "all one point", { { 15, 15 }, { 15, 15 }, { 15, 15 } } },
        { "repeated points", { { 10, 10 }, { 10, 10 }, { 60, 10 }, { 60, 10 }, { 60, 60 }, { 10, 10 }, { 10, 10 } } },
        { "nearly repeated points",
            { { 10, 10 }, { 10 + 1e-13, 10 }, { 60, 10 }, { 60, 60 + 1e-13 }, { 60, 60 }, { 10, 10 - 1e-13 } } },
        { "two points closing onto one", { { 15, 15 }, { 15 + 1e-13, 15 } } },
        { "partly off the bitmap", { { -30, -20 }, { 60, 5 }, { 140, 50 }, { 40, 130 } } },
        { "wholly off the bitmap", { { 200, 200 }, { 260, 200 }, { 230, 260 } } },
        { "covering the bitmap", { { -1e7, -1e7 }, { 1e7, -1e7 }, { 1e7, 1e7 }, { -1e7, 1e7 } } },
        { "far coordinates", { { 20, 20 }, { 1e130, 20 }, { 70, 70 } } },
        { "not a number", { { 20, 20 }, { nan, 40 }, { 70, 70 }, { 20, 70 } } },
        { "infinite first", { { inf, 20 }, { 60, 20 }, { 70, 70 }, { 20, 70 } } },
    };
}

struct RingRoadsPen {
    int32_t Width;
    TStrokeDash Dash;
    TStrokeCap Cap;
    TStrokeJoin Join;
};

// Sixteen pens: width 0, then widths 1, 2 and 5 in each of four dashes, two round-cap width-5 pens
// with round and bevel joins, and one round dotted pen.
static std::vector<RingRoadsPen> RingRoadsPens()
{
    std::vector<RingRoadsPen> pens { { 0, TStrokeDash::Solid, TStrokeCap::Flat, TStrokeJoin::Miter } };
    for (int32_t width : { 1, 2, 5 })
        for (TStrokeDash dash : { TStrokeDash::Solid, TStrokeDash::Dash, TStrokeDash::Dot, TStrokeDash::DashDot })
            pens.push_back({ width, dash, TStrokeCap::Flat, TStrokeJoin::Miter });
    for (TStrokeJoin join : { TStrokeJoin::Round, TStrokeJoin::Bevel })
        pens.push_back({ 5, TStrokeDash::Solid, TStrokeCap::Round, join });
    pens.push_back({ 2, TStrokeDash::Dot, TStrokeCap::Round, TStrokeJoin::Round });
    return pens;
}

// The look of one case: colours (a lit polygon's are other colours, some
// translucent), opacities, fill kind, transform and antialiasing.
struct RingRoadsLook {
    TAlphaColor Fill;
    TAlphaColor Stroke;
    float FillOpacity;
    float Opacity;
    bool PictureFill;
    // An index passed to RingRoadsTransform: 0 to 3 are used.
    int Transform;
    bool Antialiased;
};

// Case 1 turns 30 degrees about (48, 48), the centre of the 96-pixel bitmap; case 2 scales by 1.7;
// case 3 shifts by a fraction of a pixel; any other value gives the identity.
static QTransform RingRoadsTransform(int which)
{
    switch (which) {
    case 1:
        return QTransform().translate(48, 48).rotate(30).translate(-48, -48);
    case 2:
        return QTransform().scale(1.7, 1.7);
    case 3:
        return QTransform().translate(0.5, 0.25);
    default:
        return QTransform();
    }
}

// The reference outline moves to the first point, draws lines to each later one and closes only
// when there is a point. An explicitly repeated first point, as in "pixel square closed", is still
// closed once more.
static TPathData RingRoadsPath(const std::vector<TPointF>& points)
{
    TPathData path;
    for (size_t i = 0; i < points.size(); ++i) {
        if (i == 0)
            path.moveTo(points[i].X, points[i].Y);
        else
            path.lineTo(points[i].X, points[i].Y);
    }
    if (!points.empty())
        path.closeSubpath();
    return path;
}

// One canvas for each road, drawn in the same state.
class RingRoadsTest : public ::testing::Test {
protected:
    void Prepare(TQVCanvas& c, const RingRoadsPen& pen, const RingRoadsLook& look)
    {
        c.setWidth(96);
        c.setHeight(96);
        c.Canvas().Clear(canvas_test::White);
        // The matrix is set before the update begins, and antialiasing after it through PaintWith,
        // because that hint belongs to the painter the update has just begun.
        c.Canvas().SetMatrix(RingRoadsTransform(look.Transform));
        ASSERT_TRUE(c.BeginUpdate());
        c.Canvas().PaintWith([&](QPainter& p) { p.setRenderHint(QPainter::Antialiasing, look.Antialiased); });
        c.PenWidth(pen.Width);
        c.Pen().Dash = pen.Dash;
        c.Pen().Cap = pen.Cap;
        c.Pen().Join = pen.Join;
        c.Pen().Color = look.Stroke;
        c.Brush().Kind = look.PictureFill ? TBrushKind::Bitmap : TBrushKind::Solid;
        c.Brush().Color = look.Fill;
        // Set on every case, so a picture left from a picture-fill case does not stay on the brush
        // of a solid one.
        c.Brush().Bitmap = look.PictureFill ? Picture : QImage();
        c.setOpacity(look.Opacity);
        c.setFillOpacity(look.FillOpacity);
    }
    void SetUp() override
    {
        // A 5 × 3 translucent green picture with one yellow pixel, so any difference in where the
        // picture fill is placed shows up in the pixels.
        Picture = QImage(5, 3, QImage::Format_ARGB32_Premultiplied);
        Picture.fill(QColor(20, 160, 40, 200));
        Picture.setPixelColor(1, 1, Qt::yellow);
    }
    QImage Picture;
    // Both canvases are prepared identically for each case, one drawing the reference path and one
    // drawing the ring.
    TQVCanvas ByPath;
    TQVCanvas ByRing;
};

TEST_F(RingRoadsTest, RingDrawsThePixelsOfItsPath)
{
    // Four transforms times two antialias settings times three looks give 24; the second look has
    // a fill at alpha 0x80 and a stroke at alpha 0xC0.
    std::vector<RingRoadsLook> looks;
    for (int transform = 0; transform < 4; ++transform)
        for (bool antialiased : { true, false }) {
            looks.push_back({ 0xFFFF0000, 0xFF0000FF, 0.5f, 1.0f, false, transform, antialiased });
            looks.push_back({ 0x80FFA500, 0xC0008000, 1.0f, 0.3f, false, transform, antialiased });
            looks.push_back({ 0xFFFF0000, 0xFF202020, 0.7f, 0.8f, true, transform, antialiased });
        }
    QImage blank(96, 96, QImage::Format_ARGB32_Premultiplied);
    blank.fill(Qt::white);
    int cases = 0;
    int inked = 0;
    for (const RingRoadsOutline& outline : RingRoadsOutlines())
        for (const RingRoadsPen& pen : RingRoadsPens())
            for (const RingRoadsLook& look : looks) {
                Prepare(ByPath, pen, look);
                Prepare(ByRing, pen, look);
                ByPath.Polygon(RingRoadsPath(outline.Points));
                ByRing.PolygonRing(outline.Points);
                ++cases;
                // A case counts as inked when the reference drawing differs from a plain white
                // bitmap.
                if (ByPath.Bitmap() != blank)
                    ++inked;
                const bool same = ByRing.Bitmap() == ByPath.Bitmap();
                EXPECT_TRUE(same) << outline.Name << ", pen " << pen.Width << " dash " << int(pen.Dash) << " cap "
                                  << int(pen.Cap) << " join " << int(pen.Join) << ", fill " << std::hex << look.Fill
                                  << " stroke " << look.Stroke << std::dec << " opacities " << look.FillOpacity << "/"
                                  << look.Opacity << " picture " << look.PictureFill << " transform " << look.Transform
                                  << " antialiased " << look.Antialiased;
                // Ends both updates, so the next Prepare starts from a fresh begun update.
                ByPath.EndUpdate();
                ByRing.EndUpdate();
            }
    // 20 outlines × 16 pens × 24 looks = 7680 cases.
    EXPECT_EQ(cases, 20 * 16 * 24);
    // Most cases draw: the equality is not that of two blank bitmaps.
    EXPECT_GT(inked, cases * 3 / 4);
}
