// Drawing of the line: world points (reduced), screen points clipped to a box
// around the view, the stroke with its border, and the hover test.
#include "uqvGraphics.h"
#include "uqvMapUtil_geo.h"
#include "uqvNativeShape_line.h"
#include "uqvNativeShape_line_picture.h"
#include "uqvNativeShape_lists.h"

#include "qvLog.h"

#include <algorithm>
#include <cmath>
#include <span>

bool TQVShapeLine::WorldPointsStale() const
{
    const TQVWorldInfo* w = FWorldInfo;
    if (!w)
        return false;
    return FWorldPointsPending || (WorldXYPoints.empty() && !FPoints.empty()) || ZoomWorldXYPoints != w->Zoom()
        || TileWorldXYPoints != float(w->TileSize());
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
    FBox = LineVertexBox(positions);
    FVertexCount = positions.size();
    FDone = true;
}

void TQVShapeLine::TakeWorldPoints(TLineWorldPointsJob& job)
{
    const TQVWorldInfo* w = FWorldInfo;
    if (!job.FDone || !FReady || !w || w->OnProjectionLatLngToXY() || FPoints.size() != job.FVertexCount)
        return;
    // The box of 4 million vertices takes the main thread some 8 ms: the
    // job's is the same, whatever the view did meanwhile.
    if (job.FBox.Found && FPoints.size() > 1) {
        SetVertexBox(job.FBox);
        FBoundsTaken = true;
    }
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
        MaxDrawPoints = 0;
        FDrawPoints = 0;
        // Built in the vectors' own room.
        TLineScreenPoints screen;
        screen.Points.swap(XYPoints);
        screen.RunStarts.swap(FRunStarts);
        screen.SegEnd.swap(FScreenSegEnd);
        BuildLineScreenPoints(WorldXYPoints, FWorldIndex, FWorldOriginX, FWorldOriginY,
            { LeftWorld, TopWorld, WidthWorld, HeightWorld, w->DeltaWidth() }, screen);
        XYPoints.swap(screen.Points);
        FRunStarts.swap(screen.RunStarts);
        FScreenSegEnd.swap(screen.SegEnd);
        if (WorldXYPoints.empty())
            return;
        MaxDrawPoints = int32_t(XYPoints.size());
        FDrawPoints = FVisiblePercentage < 100 ? std::clamp(MaxDrawPoints * FVisiblePercentage / 100, 0, MaxDrawPoints)
                                               : MaxDrawPoints;
        SetScreenBox(screen.Box);
    } catch (const std::exception& e) {
        // The previous screen points stay.
        qCWarning(lcShapes) << "line kept its previous screen points:" << e.what();
    }
}

TLineStrokeLook TQVShapeLine::StrokeLook(TQVCanvas* canvas) const
{
    TLineStrokeLook look;
    look.Count = FDrawPoints;
    look.Bezier = FLineType == ltBezier;
    const bool lit = FHover || FSelected;
    const TAlphaColor border = lit ? FHoverBorder : FBorderColor;
    if (FBorderSize > 0 && border != 0) {
        look.BorderWeight = FWeight + 2 * FBorderSize;
        look.Border = border;
    }
    look.Weight = FWeight;
    look.Color = lit && FHoverColor != 0 ? FHoverColor : FCOlor;
    look.Style = FPenStyle;
    // Fractions, so an opacity of 1 is 1 % and not "whole".
    look.Opacity = FOpacity / 100.0f;
    ReadCanvasLook(canvas, look);
    return look;
}

bool TQVShapeLine::DrawPicture(TQVCanvas* canvas, const TLineStrokeLook& look)
{
    if (!FPicture)
        return false;
    // Anything the stroke depends on that moved since the picture was made
    // (the view, the path, the pens, the canvas) makes it useless for good.
    if (FPicture->Look != look || FPicture->Points != XYPoints || FPicture->RunStarts != FRunStarts) {
        FPicture.reset();
        return false;
    }
    TQVBitmapCanvas& c = canvas->Canvas();
    const TQVCanvasState saved = c.SaveState();
    c.SetMatrix(QTransform());
    const QRectF whole(FPicture->Picture.rect());
    c.DrawBitmap(FPicture->Picture, whole, whole, 1.0f, true);
    c.RestoreState(saved);
    return true;
}

TLinePictureJob TQVShapeLine::PictureJob()
{
    TLinePictureJob job;
    const TQVWorldInfo* w = FWorldInfo;
    TQVCanvas* canvas = Canvas();
    // Only straight lines whose world points were taken from a job for the
    // current path: a Bezier stroke depends on more of the canvas's state,
    // and other world points are made at the first draw anyway.
    if (!FWorldPointsTaken || !FReady || !w || !canvas || FLineType != ltStraight || ClosedOutline()
        || FVisiblePercentage < 1 || WorldXYPoints.empty())
        return job;
    job.FWanted = true;
    job.FWorld = WorldXYPoints;
    job.FIndex = FWorldIndex;
    job.FOriginX = FWorldOriginX;
    job.FOriginY = FWorldOriginY;
    job.FView = { w->left(), w->top(), w->Width(), w->Height(), w->DeltaWidth() };
    job.FVisiblePercentage = FVisiblePercentage;
    job.FLook = StrokeLook(canvas);
    return job;
}

void TQVShapeLine::TakePicture(TLinePictureJob& job)
{
    if (!job.FDone || job.FPicture.isNull())
        return;
    auto picture = std::make_unique<TLinePicture>();
    picture->Points = std::move(job.FScreen.Points);
    picture->RunStarts = std::move(job.FScreen.RunStarts);
    picture->Look = job.FLook;
    picture->Picture = std::move(job.FPicture);
    FPicture = std::move(picture);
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
        const TLineStrokeLook look = StrokeLook(canvas);
        if (!DrawPicture(canvas, look))
            StrokeLineRuns(canvas, XYPoints, FRunStarts, look);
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
