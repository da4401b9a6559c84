// Lines and paths: pen styles, polylines as separate segments, the reusable
// path and the Bezier form of Poly.
#include "uqvGraphics.h"

#include <algorithm>

namespace {

// Index of the last point a call may use: Count, cut to the array's last
// point; -1 when nothing can be drawn.
int32_t LastIndex(std::span<const TPoint> points, int32_t count)
{
    if (count < 1 || points.empty())
        return -1;
    return static_cast<int32_t>(std::min<int64_t>(count, static_cast<int64_t>(points.size()) - 1));
}

QPointF ToQt(const TPoint& p) { return QPointF(p.X, p.Y); }

} // namespace

bool TQVCanvas::Polyline(std::span<const TPoint> Points, int32_t Count)
{
    if (Count < 1)
        return false;
    FCanvas.Stroke.Cap = TStrokeCap::Flat;
    const int32_t last = LastIndex(Points, Count);
    if (last < 1)
        return false;
    FSegments.resize(2 * static_cast<size_t>(last));
    for (int32_t i = 0; i < last; ++i) {
        FSegments[2 * i] = ToQt(Points[i]);
        FSegments[2 * i + 1] = ToQt(Points[i + 1]);
    }
    FCanvas.DrawSegments(FSegments.data(), last, FOpacity);
    return false;
}

bool TQVCanvas::PolylineToPath(std::span<const TPoint> Points, int32_t Count)
{
    if (Count < 1)
        return false;
    FPath.clear();
    const int32_t last = LastIndex(Points, Count);
    if (last >= 0) {
        FPath.moveTo(ToQt(Points[0]));
        for (int32_t i = 1; i <= last; ++i)
            FPath.lineTo(ToQt(Points[i]));
    }
    FCanvas.Stroke.Cap = TStrokeCap::Round;
    return false;
}

void TQVCanvas::DrawPath() { FCanvas.DrawPath(FPath, FOpacity); }

// The Bezier form goes through every point: segment i runs from point i to
// point i+1 with the Catmull-Rom tangents as control points, built only from
// points 0 .. Count (the neighbours of the first and last point are the
// points themselves).
void TQVCanvas::Poly(
    bool Bezier, std::span<const TPoint> Points, int32_t Count, int32_t Weight, TAlphaColor Color, TPenStyle Style)
{
    // Only a Count of 0 leaves the stroke alone; a negative one styles it
    // and then draws nothing.
    if (Count == 0)
        return;
    StylePolyline(Weight, Color, Style);
    if (!Bezier) {
        Polyline(Points, Count);
        return;
    }
    const int32_t last = LastIndex(Points, Count);
    if (last < 0)
        return;
    FPath.clear();
    FPath.moveTo(ToQt(Points[0]));
    for (int32_t i = 0; i < last; ++i) {
        const QPointF before = ToQt(Points[std::max(i - 1, 0)]);
        const QPointF from = ToQt(Points[i]);
        const QPointF to = ToQt(Points[i + 1]);
        const QPointF after = ToQt(Points[std::min(i + 2, last)]);
        FPath.cubicTo(from + (to - before) / 6, to - (after - from) / 6, to);
    }
    FPath.closeSubpath();
    DrawPath();
}
