// Segments whose ink cannot reach the bitmap are left out of a polyline:
// the picture stays the one of every segment drawn on its own.
#include "CanvasFixture.h"

#include <QPainter>
#include <numbers>

using namespace canvas_test;

namespace {

// Segments that cross the bitmap's edges, graze them from just outside (0 to
// 9 pixels off, where a wide pen or antialiasing still reaches in) and lie
// far beyond them, joined into one polyline on a 200 x 200 bitmap.
std::vector<TPoint> ReachPolyline()
{
    std::vector<TPoint> pts { { 100, 100 }, { -300, 60 }, { 500, 140 }, { 90, -400 }, { 120, 600 } };
    for (int off = 0; off < 10; ++off) {
        pts.push_back({ -off, -50 });
        pts.push_back({ -off, 250 });
        pts.push_back({ 199 + off, 250 });
        pts.push_back({ 199 + off, -50 });
        pts.push_back({ -50, 199 + off });
        pts.push_back({ 250, 199 + off });
        pts.push_back({ 250, -off });
        pts.push_back({ -50, -off });
    }
    // Far away: one view and more beyond each side, as a long line keeps.
    pts.push_back({ -600, -600 });
    pts.push_back({ -200, -650 });
    pts.push_back({ 800, 900 });
    pts.push_back({ 900, -300 });
    pts.push_back({ 60, 30 });
    return pts;
}

// The reference: a bare painter with the surface's pen, one drawLine per
// segment, nothing left out.
QImage ReachBareSegments(
    const std::vector<TPoint>& pts, int32_t weight, TPenStyle style, float opacity, const QTransform& matrix)
{
    QImage image(200, 200, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor::fromRgba(White));
    QPainter p(&image);
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    p.setTransform(matrix);
    QPen pen(QColor::fromRgba(Blue), weight, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    if (style == psDash)
        pen.setDashPattern({ 3, 1 });
    else if (style == psDot)
        pen.setDashPattern({ 1, 1 });
    else if (style == psDashDot)
        pen.setDashPattern({ 3, 1, 1, 1 });
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.setOpacity(opacity);
    for (size_t i = 0; i + 1 < pts.size(); ++i)
        p.drawLine(QPointF(pts[i].X, pts[i].Y), QPointF(pts[i + 1].X, pts[i + 1].Y));
    return image;
}

} // namespace

TEST_F(CanvasTest, SegmentsOutOfReachLeaveThePictureAsDrawnWhole)
{
    struct Transform {
        const char* name;
        QTransform matrix;
    };
    const Transform transforms[] = {
        { "none", QTransform() },
        { "shifted", QTransform::fromTranslate(37, -21) },
        { "halved", QTransform::fromScale(0.5, 0.5) },
        { "tripled", QTransform::fromScale(3, 3) },
        { "turned", QTransform().translate(100, 100).rotate(30).translate(-100, -100) },
    };
    const std::vector<TPoint> pts = ReachPolyline();
    const int32_t count = int32_t(pts.size()) - 1;
    for (const Transform& t : transforms)
        for (int32_t weight = 1; weight <= 8; ++weight)
            for (TPenStyle style : { psSolid, psDash, psDot, psDashDot })
                for (float opacity : { 1.0f, 0.6f }) {
                    FC.Canvas().Clear(White);
                    FC.Canvas().SetMatrix(t.matrix);
                    FC.setOpacity(opacity);
                    FC.Poly(false, pts, count, weight, Blue, style);
                    const QImage want = ReachBareSegments(pts, weight, style, opacity, t.matrix);
                    ASSERT_TRUE(Image() == want)
                        << t.name << " weight " << weight << " style " << int(style) << " opacity " << opacity;
                }
}

TEST_F(CanvasTest, SegmentsJustOutsideStillLeaveTheirInk)
{
    // A pen 7 wide along x = -2 reaches 1.5 pixels into the bitmap, along
    // x = -3 half a pixel (antialiasing only); along x = -4 it ends at the
    // bitmap's edge.
    struct Case {
        int x;
        bool ink;
    };
    const Case cases[] = { { -2, true }, { -3, true }, { -4, false }, { -9, false } };
    for (const Case& k : cases) {
        FC.Canvas().Clear(White);
        const std::vector<TPoint> pts { { k.x, -20 }, { k.x, 220 } };
        FC.Poly(false, pts, 1, 7, Blue, psSolid);
        EXPECT_EQ(!InkBounds(Image(), White).isEmpty(), k.ink) << "x " << k.x;
        EXPECT_TRUE(Image() == ReachBareSegments(pts, 7, psSolid, 1, QTransform())) << "x " << k.x;
    }
}
