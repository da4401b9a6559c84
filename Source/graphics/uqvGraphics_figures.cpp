// Fill-then-outline figures: rectangles, ellipses, polygons, the star and
// the hexagon. A figure's fill is drawn at FillOpacity and its outline at
// Opacity, each only when that opacity is above 0 (the ellipse draws both
// always).
#include "uqvGraphics.h"

#include <algorithm>
#include <cmath>
#include <numbers>

std::array<TPoint, 10> QVStarPoints(const TRect& r)
{
    // The inner points lie at 0.384 of the radius; the centre sits below the
    // middle of the box so the star looks centred in it.
    const double rx = (static_cast<double>(r.Right) - r.Left) * 0.48;
    const double ry = (static_cast<double>(r.Bottom) - r.Top) * 0.5;
    const double radius = std::min(rx, ry);
    const double cx = (static_cast<double>(r.Left) + r.Right) / 2;
    const double cy = (1.2 * r.Bottom + r.Top) / 2.2;
    std::array<TPoint, 10> points;
    for (int i = 0; i < 10; ++i) {
        const double a = i * std::numbers::pi / 5;
        const double f = (i % 2 == 0) ? 0.384 : 1.0;
        points[i] = TPoint { Trunc(std::sin(a) * radius * f + cx), Trunc(std::cos(a) * radius * f + cy) };
    }
    return points;
}

std::array<TPoint, 6> QVHexagonPoints(const TRect& r)
{
    // The step angle is pi/3 as a single-precision constant; the centre is
    // (L + r, T + r), in the box's top-left square.
    constexpr double step = static_cast<double>(1.0471976f);
    const int64_t radius
        = std::min(std::llabs(int64_t(r.Right) - r.Left) / 2, std::llabs(int64_t(r.Bottom) - r.Top) / 2);
    const int64_t cx = int64_t(r.Left) + radius;
    const int64_t cy = int64_t(r.Top) + radius;
    std::array<TPoint, 6> points;
    for (int i = 0; i < 6; ++i) {
        const double a = i * step;
        points[i]
            = TPoint { QVSaturate(cx + Round64(radius * std::cos(a))), QVSaturate(cy + Round64(radius * std::sin(a))) };
    }
    return points;
}

void TQVCanvas::FillAndOutline(const QPolygonF& points)
{
    if (FFillOpacity > 0)
        FCanvas.FillPolygon(points, FFillOpacity);
    if (FOpacity > 0)
        FCanvas.DrawPolygon(points, FOpacity);
}

void TQVCanvas::Rectangle(int32_t x, int32_t y, int32_t x1, int32_t y1) { RoundRect(x, y, x1, y1, 0, 0); }

void TQVCanvas::RoundRect(int32_t x, int32_t y, int32_t x1, int32_t y1, int32_t rx, int32_t ry)
{
    // A turned rectangle stays axis-aligned: it is spanned by its two turned corners.
    if (FAngle != 0)
        RotationXYX2Y2(x, y, x1, y1);
    const QRectF r(QPointF(x, y), QPointF(x1, y1));
    if (FFillOpacity > 0)
        FCanvas.FillRect(r, rx, ry, FFillOpacity);
    if (FOpacity > 0)
        FCanvas.DrawRect(r, rx, ry, FOpacity);
}

void TQVCanvas::Ellipse(int32_t X, int32_t Y, int32_t X1, int32_t Y1)
{
    const QRectF r(QPointF(X, Y), QPointF(X1, Y1));
    FCanvas.FillEllipse(r, FFillOpacity);
    FCanvas.DrawEllipse(r, FOpacity);
}

void TQVCanvas::Polygon(std::span<const TPoint> Points)
{
    if (Points.size() < 2)
        return;
    QPolygonF points;
    points.reserve(static_cast<qsizetype>(Points.size()) + 1);
    for (const TPoint& p : Points) {
        const TPoint q = FAngle != 0 ? QVTurnPoint(p, FCenterRotation, CAngle, SAngle) : p;
        points.append(QPointF(q.X, q.Y));
    }
    // The first point again closes the outline.
    points.append(points.front());
    FillAndOutline(points);
}

void TQVCanvas::Polygon(const TPolygon& Points)
{
    QPolygonF points;
    points.reserve(static_cast<qsizetype>(Points.size()));
    for (const TPointF& p : Points) {
        if (FAngle == 0) {
            points.append(p.toQt());
            continue;
        }
        const double dx = p.X - FCenterRotation.X;
        const double dy = p.Y - FCenterRotation.Y;
        points.append(QPointF(FCenterRotation.X + static_cast<double>(Round64(dx * CAngle - dy * SAngle)),
            FCenterRotation.Y + static_cast<double>(Round64(dx * SAngle + dy * CAngle))));
    }
    FillAndOutline(points);
}

void TQVCanvas::Polygon(const TPathData& Points)
{
    if (FFillOpacity > 0)
        FCanvas.FillPath(Points, FFillOpacity);
    if (FOpacity > 0)
        FCanvas.DrawPath(Points, FOpacity);
}

void QVRingPath(std::span<const TPointF> points, TPathData& path)
{
    path.clear();
    for (size_t i = 0; i < points.size(); ++i) {
        if (i == 0)
            path.moveTo(points[i].toQt());
        else
            path.lineTo(points[i].toQt());
    }
    if (!points.empty())
        path.closeSubpath();
}

void TQVCanvas::PolygonRing(std::span<const TPointF> Points)
{
    // Made in the one path of the surface, whose room is kept between
    // calls: a polygon keeps no path of its own (a path per polygon, and
    // the painter's converted copy of it made at its first draw, cost a
    // first frame of 100,000 small polygons more than half its time in
    // allocations and page faults).
    QVRingPath(Points, FRingPath);
    Polygon(FRingPath);
}

void TQVCanvas::AlphaBlendPolygon(std::span<const TPoint> Points, TAlphaColor Color, uint8_t _Opacity)
{
    // Through the setter: 2 .. 255 read as percentages, 1 as fully opaque.
    const float opacity = FOpacity;
    const TAlphaColor color = FCanvas.Fill.Color;
    setOpacity(_Opacity);
    FCanvas.Fill.Color = Color;
    Polygon(Points);
    setOpacity(opacity);
    FCanvas.Fill.Color = color;
}

namespace {

template <size_t N>
QPolygonF TurnedFigure(const std::array<TPoint, N>& vertices, bool turn, TPoint pivot, double c, double s)
{
    QPolygonF points;
    points.reserve(N);
    for (const TPoint& p : vertices) {
        const TPoint q = turn ? QVTurnPoint(p, pivot, c, s) : p;
        points.append(QPointF(q.X, q.Y));
    }
    return points;
}

} // namespace

void TQVCanvas::DrawStar(const TRect& Rect)
{
    FillAndOutline(TurnedFigure(QVStarPoints(Rect), FAngle != 0, FCenterRotation, CAngle, SAngle));
}

void TQVCanvas::DrawHexagon(const TRect& Rect)
{
    FillAndOutline(TurnedFigure(QVHexagonPoints(Rect), FAngle != 0, FCenterRotation, CAngle, SAngle));
}
