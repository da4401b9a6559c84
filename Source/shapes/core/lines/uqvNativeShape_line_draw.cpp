// Drawing of the line: world points (reduced), screen points clipped to a box
// around the view, the stroke with its border, and the hover test.
#include "uqvGraphics.h"
#include "uqvMapUtil_geo.h"
#include "uqvNativeShape_line.h"
#include "uqvNativeShape_lists.h"

#include "qvLog.h"

#include <algorithm>
#include <cmath>
#include <span>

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

} // namespace

bool TQVShapeLine::WorldPointsStale() const
{
    const TQVWorldInfo* w = FWorldInfo;
    if (!w)
        return false;
    return FWorldPointsPending || (WorldXYPoints.empty() && !FPoints.empty()) || ZoomWorldXYPoints != w->Zoom()
        || TileWorldXYPoints != float(w->TileSize());
}

TPoint TQVShapeLine::WorldOffset(int64_t wx, int64_t wy) const
{
    return { Round(double(wx - FWorldOriginX)), Round(double(wy - FWorldOriginY)) };
}

namespace {

// The finite vertices (held inside the projection's range) in world pixels
// relative to the first one, with their vertex indices.
void ProjectLinePositions(const TQVWorldInfo& w, std::span<const TLatLng> positions, std::vector<TPoint>& points,
    std::vector<int32_t>& index, int64_t& originX, int64_t& originY)
{
    points.reserve(positions.size());
    index.reserve(positions.size());
    bool first = true;
    for (size_t i = 0; i < positions.size(); ++i) {
        const TLatLng& p = positions[i];
        // A vertex that is not a number has no place; one past the
        // projection's range is held at its edge.
        if (!std::isfinite(p.Lat) || !std::isfinite(p.Lng))
            continue;
        const double lat = qvworld::ClampNum(p.Lat, -qvworld::MaxLatitude, qvworld::MaxLatitude);
        const double lng = qvworld::ClampNum(p.Lng, -180, 180);
        int64_t wx = 0, wy = 0;
        w.LatLngToWorldXY(lat, lng, wx, wy);
        if (first) {
            originX = wx;
            originY = wy;
            first = false;
        }
        points.push_back({ Round(double(wx - originX)), Round(double(wy - originY)) });
        index.push_back(int32_t(i));
    }
}

// Douglas-Peucker on world points of more than minPoints, in place (closed:
// an outline, its last point left out of the reduction: it closes back to
// the first one anyway).
void ReduceLineWorldPoints(
    std::vector<TPoint>& points, std::vector<int32_t>& index, bool closed, double tolerance, int32_t minPoints)
{
    const size_t n = points.size();
    const size_t open = closed && n > 0 ? n - 1 : n;
    if (n <= (closed ? 3u : 2u) || int64_t(n) <= int64_t(minPoints))
        return;
    std::vector<bool> keep(open, false);
    PolylineReduction(std::span<const TPoint>(points.data(), open), tolerance, keep);
    // Kept points move down in place (out never passes i).
    size_t out = 0;
    for (size_t i = 0; i < open; ++i) {
        if (keep[i]) {
            points[out] = points[i];
            index[out] = index[i];
            ++out;
        }
    }
    points.resize(out);
    index.resize(out);
    // A reduction that kept little (a long line at a low zoom) gives its
    // room back.
    if (out < points.capacity() / 2) {
        points.shrink_to_fit();
        index.shrink_to_fit();
    }
}

} // namespace

void TQVShapeLine::ProjectVertices()
{
    TQVWorldInfo* w = FWorldInfo;
    ZoomWorldXYPoints = w->Zoom();
    TileWorldXYPoints = float(w->TileSize());
    FWorldPointsChanged = true;
    // The buffers of the previous zoom are reused: a zoom frame of a long
    // line allocates (and faults in) nothing new.
    WorldXYPoints.clear();
    FWorldIndex.clear();
    ProjectLinePositions(*w, FPoints.Positions(), WorldXYPoints, FWorldIndex, FWorldOriginX, FWorldOriginY);
}

void TQVShapeLine::KeepReducedWorldPoints(bool closed)
{
    ReduceLineWorldPoints(WorldXYPoints, FWorldIndex, closed,
        LineDrawTolerance(FAccuracyDraw, FAccuracyScaleZoom, FWorldInfo->Zoom()), FMinPointForUseDouglasPeucker);
    MaxWorldXYPoints = int32_t(WorldXYPoints.size());
}

void TQVShapeLine::ComputeWorldPoints()
{
    TQVWorldInfo* w = FWorldInfo;
    if (!FReady || !w)
        return;
    // Taken from a job for this very path (any change of it since clears
    // the flag): what the path change left pending is done, unless the
    // view's zoom or tile size moved since.
    if (std::exchange(FWorldPointsTaken, false)) {
        FWorldPointsPending = false;
        if (!WorldPointsStale())
            return;
    }
    ProjectVertices();
    KeepReducedWorldPoints(ClosedOutline());
    FWorldPointsPending = false;
}

void TQVShapeLine::ComputePendingWorldPoints()
{
    if (FWorldPointsPending)
        ComputeWorldPoints();
}

int32_t TQVShapeLine::MaxWorldPointsCount() const
{
    // The count is the line's own state: building what a path change left
    // pending changes nothing a caller can see but this count.
    const_cast<TQVShapeLine*>(this)->ComputePendingWorldPoints();
    return MaxWorldXYPoints;
}

TLineWorldPointsJob TQVShapeLine::WorldPointsJob() const
{
    TLineWorldPointsJob job;
    const TQVWorldInfo* w = FWorldInfo;
    // A projection handler is the library user's: it runs on the main
    // thread only.
    if (!w || w->OnProjectionLatLngToXY())
        return job;
    job.FWanted = true;
    job.FZoom = w->Zoom();
    job.FTileSize = w->TileSize();
    job.FClosed = ClosedOutline();
    job.FMinPoints = FMinPointForUseDouglasPeucker;
    job.FTolerance = LineDrawTolerance(FAccuracyDraw, FAccuracyScaleZoom, w->Zoom());
    return job;
}

void TLineWorldPointsJob::Run(std::span<const TLatLng> positions)
{
    if (!FWanted)
        return;
    // The view's projection at the snapshot's zoom and tile size, of this
    // thread's own.
    TQVWorldInfo world;
    world.setTileSize(FTileSize);
    world.setZoom(FZoom);
    ProjectLinePositions(world, positions, FPoints, FIndex, FOriginX, FOriginY);
    ReduceLineWorldPoints(FPoints, FIndex, FClosed, FTolerance, FMinPoints);
    FVertexCount = positions.size();
    FDone = true;
}

void TQVShapeLine::TakeWorldPoints(TLineWorldPointsJob& job)
{
    const TQVWorldInfo* w = FWorldInfo;
    if (!job.FDone || !FReady || !w || w->OnProjectionLatLngToXY() || FPoints.size() != job.FVertexCount)
        return;
    const TLineWorldPointsJob now = WorldPointsJob();
    if (now.FZoom != job.FZoom || now.FTileSize != job.FTileSize || now.FClosed != job.FClosed
        || now.FMinPoints != job.FMinPoints || now.FTolerance != job.FTolerance)
        return;
    WorldXYPoints = std::move(job.FPoints);
    FWorldIndex = std::move(job.FIndex);
    FWorldOriginX = job.FOriginX;
    FWorldOriginY = job.FOriginY;
    ZoomWorldXYPoints = job.FZoom;
    TileWorldXYPoints = float(job.FTileSize);
    MaxWorldXYPoints = int32_t(WorldXYPoints.size());
    FWorldPointsChanged = true;
    FWorldPointsTaken = true;
}

void TQVShapeLine::SetScreenBox(const TBoxAccumulator& box)
{
    const TRectF& r = box.Box();
    FX = Round(r.Left);
    FY = Round(r.Top);
    setWidth(Round(r.Width()));
    setHeight(Round(r.Height()));
    FLeft = FX;
    FTop = FY;
}

bool TQVShapeLine::ScreenPointsCurrent(const TQVWorldInfo* w)
{
    if (WorldPointsStale())
        ComputeWorldPoints();
    if (!FWorldPointsChanged && !FPathModified && w->left() == LeftWorld && w->top() == TopWorld
        && w->Width() == WidthWorld && w->Height() == HeightWorld)
        return true;
    LeftWorld = w->left();
    TopWorld = w->top();
    WidthWorld = w->Width();
    HeightWorld = w->Height();
    FWorldPointsChanged = false;
    return false;
}

void TQVShapeLine::ComputeScreenPoints()
{
    TQVWorldInfo* w = FWorldInfo;
    if (!FReady || !w)
        return;
    try {
        if (ScreenPointsCurrent(w))
            return;
        XYPoints.clear();
        FRunStarts.clear();
        FScreenSegEnd.clear();
        MaxDrawPoints = 0;
        FDrawPoints = 0;
        const size_t n = WorldXYPoints.size();
        if (n == 0)
            return;
        // Clip box: a margin around the view, twice the turn margin when the
        // map keeps one, else a whole view on each side.
        double m, k;
        if (w->DeltaWidth() == 0) {
            m = w->Width();
            k = 2;
        } else {
            m = 2.0 * w->DeltaWidth();
            k = 1;
        }
        const double xmin = -m, ymin = -m;
        const double xmax = m + w->Width() * k, ymax = m + w->Height() * k;
        // World offsets to view pixels, in double: no step can overflow.
        const double ox = double(FWorldOriginX - LeftWorld);
        const double oy = double(FWorldOriginY - TopWorld);
        TBoxAccumulator box;
        // Every segment adds at most two points.
        XYPoints.reserve(2 * n);
        FScreenSegEnd.reserve(2 * n);
        auto push = [&](double x, double y, int32_t segEnd) {
            XYPoints.push_back({ Round(x), Round(y) });
            FScreenSegEnd.push_back(segEnd);
        };
        if (n == 1) {
            const double x = WorldXYPoints[0].X + ox, y = WorldXYPoints[0].Y + oy;
            box.Add(x, y);
            if (x >= xmin && x <= xmax && y >= ymin && y <= ymax) {
                FRunStarts.push_back(0);
                push(x, y, FWorldIndex.empty() ? 0 : FWorldIndex[0]);
            }
        }
        // open: the last point pushed is the unclipped end of the previous
        // segment, so the next segment continues the run from it.
        bool open = false;
        for (size_t i = 1; i < n; ++i) {
            const double ax = WorldXYPoints[i - 1].X + ox, ay = WorldXYPoints[i - 1].Y + oy;
            const double bx = WorldXYPoints[i].X + ox, by = WorldXYPoints[i].Y + oy;
            box.Add(ax, ay);
            if (i == n - 1)
                box.Add(bx, by);
            const int32_t segEnd = FWorldIndex[i];
            double t0, t1;
            if (!ClipToBox(ax, ay, bx, by, xmin, ymin, xmax, ymax, t0, t1)) {
                open = false;
                continue;
            }
            if (!open || t0 > 0) {
                FRunStarts.push_back(int32_t(XYPoints.size()));
                push(ax + (bx - ax) * t0, ay + (by - ay) * t0, segEnd);
            }
            push(ax + (bx - ax) * t1, ay + (by - ay) * t1, segEnd);
            open = t1 >= 1;
        }
        MaxDrawPoints = int32_t(XYPoints.size());
        FDrawPoints = FVisiblePercentage < 100 ? std::clamp(MaxDrawPoints * FVisiblePercentage / 100, 0, MaxDrawPoints)
                                               : MaxDrawPoints;
        SetScreenBox(box);
    } catch (const std::exception& e) {
        // The previous screen points stay.
        qCWarning(lcShapes) << "line kept its previous screen points:" << e.what();
    }
}

void TQVShapeLine::DrawRuns(TQVCanvas* canvas, int32_t count, int32_t weight, TAlphaColor color, TPenStyle style)
{
    const bool bezier = FLineType == ltBezier;
    const std::span<const TPoint> all(XYPoints);
    for (size_t r = 0; r < FRunStarts.size(); ++r) {
        const int32_t start = FRunStarts[r];
        if (start >= count)
            break;
        const int32_t end = std::min(r + 1 < FRunStarts.size() ? FRunStarts[r + 1] : MaxDrawPoints, count);
        const int32_t len = end - start;
        if (len >= 2)
            canvas->Poly(bezier, all.subspan(size_t(start), size_t(len)), len - 1, weight, color, style);
    }
}

void TQVShapeLine::Draw()
{
    DoPathChange();
    ComputeScreenPoints();
    TQVCanvas* canvas = Canvas();
    if (!canvas)
        return;
    if (FVisiblePercentage >= 1 && FDrawPoints > 0) {
        FLastDrawPoint = XYPoints[size_t(FDrawPoints - 1)];
        canvas->SaveCanvas();
        const bool lit = FHover || FSelected;
        // Fractions, so an opacity of 1 is 1 % and not "whole".
        const float opacity = FOpacity / 100.0f;
        if (FBorderSize > 0) {
            const TAlphaColor border = lit ? FHoverBorder : FBorderColor;
            if (border != 0) {
                canvas->setOpacity(opacity);
                DrawRuns(canvas, FDrawPoints, FWeight + 2 * FBorderSize, border, psSolid);
            }
        }
        const TAlphaColor color = lit && FHoverColor != 0 ? FHoverColor : FCOlor;
        canvas->setOpacity(opacity);
        DrawRuns(canvas, FDrawPoints, FWeight, color, FPenStyle);
        canvas->RestoreCanvas();
    }
    TRect r { FX, FY, FX + getWidth(), FY + getHeight() };
    if (OnAfterDraw) {
        auto handler = OnAfterDraw;
        handler(canvas, r, this);
    } else if (FParentList && FParentList->OnAfterDraw) {
        auto handler = FParentList->OnAfterDraw;
        handler(canvas, r, this);
    }
}

bool TQVShapeLine::IsHover(int32_t iX, int32_t iY)
{
    FHOverSeg = -1;
    bool result = false;
    // Only the drawn part counts, and no segment joins two runs.
    const int32_t last = std::min<int32_t>(FDrawPoints, int32_t(XYPoints.size()));
    size_t run = 0;
    for (int32_t i = 1; i < last && !result; ++i) {
        while (run + 1 < FRunStarts.size() && FRunStarts[run + 1] <= i)
            ++run;
        if (FRunStarts.empty() || FRunStarts[run] == i)
            continue; // i starts a run: nothing joins it to i - 1
        const TPoint& a = XYPoints[size_t(i - 1)];
        const TPoint& b = XYPoints[size_t(i)];
        double d = DistanceToSegment(iX, iY, a.X, a.Y, b.X, b.Y);
        if (d < 0) // both ends on one pixel
            d = std::sqrt(SquaredDistance(iX, iY, a.X, a.Y));
        if (d >= 0 && d <= FWeight) {
            result = true;
            FHOverSeg = FScreenSegEnd[size_t(i)];
        }
    }
    FHover = result;
    if (result) {
        FXHover = iX - FLeft;
        FYHover = iY - FTop;
    }
    return result;
}
