// A line's screen points and stroke, shared by the line's draw and by the
// picture of a long line prepared on another thread.
#include "uqvNativeShape_line_picture.h"

#include "uqvGraphics.h"

#include "qvLog.h"

#include <algorithm>
#include <cmath>

namespace {

// Liang-Barsky clipping of a -> b to the box; false when nothing of it is
// inside. t0 and t1 give the kept part (0 and 1: the ends themselves).
bool ClipToBox(double ax, double ay, double bx, double by, double xmin, double ymin, double xmax, double ymax,
    double& t0, double& t1)
{
    t0 = 0;
    t1 = 1;
    const double dx = bx - ax;
    const double dy = by - ay;
    const double p[4] = { -dx, dx, -dy, dy };
    const double q[4] = { ax - xmin, xmax - ax, ay - ymin, ymax - ay };
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0) {
            if (q[i] < 0)
                return false;
            continue;
        }
        const double r = q[i] / p[i];
        if (p[i] < 0) {
            if (r > t1)
                return false;
            t0 = std::max(t0, r);
        } else {
            if (r < t0)
                return false;
            t1 = std::min(t1, r);
        }
    }
    return t0 <= t1;
}

// Draws the first count points of the runs with one pen.
void StrokeRunsWith(TQVCanvas* canvas, std::span<const TPoint> points, std::span<const int32_t> runStarts,
    const TLineStrokeLook& look, int32_t weight, TAlphaColor color, TPenStyle style)
{
    const int32_t count = look.Count;
    const int32_t max = int32_t(points.size());
    for (size_t r = 0; r < runStarts.size(); ++r) {
        const int32_t start = runStarts[r];
        if (start >= count)
            break;
        const int32_t end = std::min(r + 1 < runStarts.size() ? runStarts[r + 1] : max, count);
        const int32_t len = end - start;
        if (len >= 2)
            canvas->Poly(look.Bezier, points.subspan(size_t(start), size_t(len)), len - 1, weight, color, style);
    }
}

QTransform MatrixOf(const std::array<double, 9>& m)
{
    return QTransform(m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8]);
}

// A picture larger than this (a map kept oversized for turning on a big
// screen) is not prepared: 16 MB of bitmap for one line is the limit.
constexpr int64_t MaxPicturePixels = int64_t(1) << 22;

} // namespace

void BuildLineScreenPoints(std::span<const TPoint> world, std::span<const int32_t> index, int64_t originX,
    int64_t originY, const TLineScreenView& view, TLineScreenPoints& out)
{
    out.Points.clear();
    out.RunStarts.clear();
    out.SegEnd.clear();
    out.Box = TBoxAccumulator();
    const size_t n = world.size();
    if (n == 0)
        return;
    // Clip box: a margin around the view, twice the turn margin when the
    // map keeps one, else a whole view on each side.
    double m, k;
    if (view.DeltaWidth == 0) {
        m = view.Width;
        k = 2;
    } else {
        m = 2.0 * view.DeltaWidth;
        k = 1;
    }
    const double xmin = -m, ymin = -m;
    const double xmax = m + view.Width * k, ymax = m + view.Height * k;
    // World offsets to view pixels, in double: no step can overflow.
    const double ox = double(originX - view.Left);
    const double oy = double(originY - view.Top);
    // Every segment adds at most two points.
    out.Points.reserve(2 * n);
    out.SegEnd.reserve(2 * n);
    auto push = [&](double x, double y, int32_t segEnd) {
        out.Points.push_back({ Round(x), Round(y) });
        out.SegEnd.push_back(segEnd);
    };
    if (n == 1) {
        const double x = world[0].X + ox, y = world[0].Y + oy;
        out.Box.Add(x, y);
        if (x >= xmin && x <= xmax && y >= ymin && y <= ymax) {
            out.RunStarts.push_back(0);
            push(x, y, index.empty() ? 0 : index[0]);
        }
    }
    // open: the last point pushed is the unclipped end of the previous
    // segment, so the next segment continues the run from it.
    bool open = false;
    for (size_t i = 1; i < n; ++i) {
        const double ax = world[i - 1].X + ox, ay = world[i - 1].Y + oy;
        const double bx = world[i].X + ox, by = world[i].Y + oy;
        out.Box.Add(ax, ay);
        if (i == n - 1)
            out.Box.Add(bx, by);
        const int32_t segEnd = index[i];
        double t0, t1;
        if (!ClipToBox(ax, ay, bx, by, xmin, ymin, xmax, ymax, t0, t1)) {
            open = false;
            continue;
        }
        if (!open || t0 > 0) {
            out.RunStarts.push_back(int32_t(out.Points.size()));
            push(ax + (bx - ax) * t0, ay + (by - ay) * t0, segEnd);
        }
        push(ax + (bx - ax) * t1, ay + (by - ay) * t1, segEnd);
        open = t1 >= 1;
    }
}

void ReadCanvasLook(TQVCanvas* canvas, TLineStrokeLook& look)
{
    TQVBitmapCanvas& c = canvas->Canvas();
    look.CanvasWidth = c.Width();
    look.CanvasHeight = c.Height();
    const QTransform m = c.Matrix();
    look.Matrix = { m.m11(), m.m12(), m.m13(), m.m21(), m.m22(), m.m23(), m.m31(), m.m32(), m.m33() };
    look.StrokeKind = int32_t(c.Stroke.Kind);
    look.StrokeJoin = int32_t(c.Stroke.Join);
}

void StrokeLineRuns(
    TQVCanvas* canvas, std::span<const TPoint> points, std::span<const int32_t> runStarts, const TLineStrokeLook& look)
{
    if (look.BorderWeight > 0 && look.Border != 0) {
        canvas->setOpacity(look.Opacity);
        StrokeRunsWith(canvas, points, runStarts, look, look.BorderWeight, look.Border, psSolid);
    }
    canvas->setOpacity(look.Opacity);
    StrokeRunsWith(canvas, points, runStarts, look, look.Weight, look.Color, look.Style);
}

void TLinePictureJob::Run()
{
    if (!FWanted)
        return;
    BuildLineScreenPoints(FWorld, FIndex, FOriginX, FOriginY, FView, FScreen);
    const int32_t max = int32_t(FScreen.Points.size());
    FLook.Count = FVisiblePercentage < 100 ? std::clamp(max * FVisiblePercentage / 100, 0, max) : max;
    if (FLook.Count > 0 && int64_t(FLook.CanvasWidth) * FLook.CanvasHeight <= MaxPicturePixels) {
        // A canvas of this thread's own, transparent, in the state the
        // map's canvas strokes with.
        TQVCanvas canvas;
        canvas.setWidth(FLook.CanvasWidth);
        canvas.setHeight(FLook.CanvasHeight);
        if (canvas.BeginUpdate()) {
            TQVBitmapCanvas& c = canvas.Canvas();
            c.SetMatrix(MatrixOf(FLook.Matrix));
            c.Stroke.Kind = TBrushKind(FLook.StrokeKind);
            c.Stroke.Join = TStrokeJoin(FLook.StrokeJoin);
            StrokeLineRuns(&canvas, FScreen.Points, FScreen.RunStarts, FLook);
            canvas.EndUpdate();
            FPicture = canvas.Bitmap();
        } else {
            // The draw strokes the line itself: only time is lost.
            qCWarning(lcShapes) << "line's stroke not prepared: no bitmap of" << FLook.CanvasWidth << "x"
                                << FLook.CanvasHeight;
        }
    }
    FDone = true;
}
