// Drawing of the polygon: the reduced outline in world pixels, its screen
// outline (and its path, made when asked), the fill (colour or picture,
// holes left open) and the hover test.
#include "uqvGraphics.h"
#include "uqvMapUtil_geo.h"
#include "uqvNativeShape_host.h"
#include "uqvNativeShape_lists.h"
#include "uqvNativeShape_polygon.h"

#include "qvLog.h"

#include <algorithm>
#include <cmath>

// Moves each world pixel point by the view's offset and collects the bounding box, unless
// ScreenPointsCurrent reports the outline still fits the view. For example, with FWorldOriginX 0
// and LeftWorld 800, a world X of 1000 lands at screen X 200.
void TQVShapePolygone::ComputeScreenPoints()
{
    TQVWorldInfo* w = FWorldInfo;
    if (!FReady || !w)
        return;
    try {
        if (ScreenPointsCurrent(w))
            return;
        const size_t n = WorldXYPoints.size();
        PXYPoints.resize(n);
        const double ox = double(FWorldOriginX - LeftWorld);
        const double oy = double(FWorldOriginY - TopWorld);
        TBoxAccumulator box;
        for (size_t i = 0; i < n; ++i) {
            const TPointF p { WorldXYPoints[i].X + ox, WorldXYPoints[i].Y + oy };
            PXYPoints[i] = p;
            box.Add(p.X, p.Y);
        }
        SetScreenBox(box);
    } catch (const std::exception& e) {
        // The previous outline stays.
        qCWarning(lcShapes) << "polygon kept its previous outline:" << e.what();
    }
}

void TQVShapePolygone::Draw()
{
    DoPathChange();
    ComputeScreenPoints();
    TQVCanvas* canvas = Canvas();
    if (!canvas)
        return;
    canvas->SaveCanvas();
    try {
        // With fewer than two screen points nothing is drawn, but the after-draw handler below
        // still runs.
        if (PXYPoints.size() >= 2) {
            canvas->PenWidth(FWeight);
            const bool lit = FHover || FSelected;
            TAlphaColor fill = FFillColor, stroke = FCOlor;
            // A hover or border colour of 0 counts as unset, so the normal fill or outline colour
            // is kept.
            if (lit) {
                fill = FHoverColor != 0 ? FHoverColor : FFillColor;
                stroke = FHoverBorder != 0 ? FHoverBorder : FCOlor;
            }
            // The brush, pen and bitmap are all set here so that nothing left on the canvas by an
            // earlier shape carries over.
            canvas->Brush().Kind = TBrushKind::Solid;
            canvas->Brush().Color = fill;
            canvas->Brush().Bitmap = QImage();
            canvas->Pen().Kind = TBrushKind::Solid;
            canvas->Pen().Color = stroke;
            canvas->Pen().Dash = QVDashOf(FPenStyle);
            const TQVShapeSetHost* set = SetHost();
            const bool moving = set && set->isMoving();
            // FOpacity and FFillOpacity run from 0 to 100, and the surface takes 0 to 1, so 50
            // becomes 0.5.
            canvas->setOpacity(FOpacity / 100.0f);
            // A hole shows the parent's gap: only its outline is drawn. The
            // fill is left out while the map moves.
            const bool hole = HoleParent() != nullptr;
            canvas->setFillOpacity(moving || hole ? 0.0f : FFillOpacity / 100.0f);
            if (!moving && FPolygoneStyle == bsGraphic) {
                if (FGraphic.isNull() && !FBrushFilename.isEmpty()) {
                    // Setting the same name again asks the set for the picture. Until it arrives,
                    // the polygon keeps the solid colour fill set above.
                    setBrushFilename(FBrushFilename); // asked again; plain fill this time
                } else if (!FGraphic.isNull()) {
                    canvas->Brush().Kind = TBrushKind::Bitmap;
                    canvas->Brush().Bitmap = FGraphic;
                }
            }
            const std::vector<TQVShapePolygone*> holes = LiveHoles();
            if (holes.empty()) {
                canvas->PolygonRing(PXYPoints);
            } else {
                // The holes' outlines join the path: the even-odd fill
                // leaves them open.
                TPathData path = PathData();
                for (TQVShapePolygone* h : holes) {
                    h->ComputeScreenPoints();
                    path.addPath(h->PathData());
                }
                path.setFillRule(Qt::OddEvenFill);
                canvas->Polygon(path);
            }
        }
        // The shape's own handler wins over the list's. Each handler is copied before the call, so
        // the call can replace it.
        TRect r { FX, FY, FX + getWidth(), FY + getHeight() };
        if (OnAfterDraw) {
            auto handler = OnAfterDraw;
            handler(canvas, r, this);
        } else if (FParentList && FParentList->OnAfterDraw) {
            auto handler = FParentList->OnAfterDraw;
            handler(canvas, r, this);
        }
    } catch (const std::exception&) {
        // The canvas is restored here and again after the try block, because the rethrow skips
        // that second restore.
        canvas->RestoreCanvas();
        throw std::runtime_error("TQVShapePolygone.Draw");
    }
    canvas->RestoreCanvas();
}

TPathData TQVShapePolygone::PathData() const
{
    TPathData path;
    QVRingPath(PXYPoints, path);
    return path;
}

// With three or more points, the result is the inside test minus any hole that contains the point.
// With fewer points, a segment within FWeight pixels decides. Inside points also record the
// hovered segment in FHOverSeg.
bool TQVShapePolygone::IsHover(int32_t iX, int32_t iY)
{
    FHOverSeg = -1;
    const size_t n = PXYPoints.size();
    // Below three points, inside starts true so that the segment search runs.
    bool inside = n < 3 || InsideScreen(PXYPoints, iX, iY);
    if (n >= 3 && inside) {
        for (TQVShapePolygone* h : LiveHoles()) {
            if (h->PXYPoints.size() >= 3 && InsideScreen(h->PXYPoints, iX, iY)) {
                inside = false;
                break;
            }
        }
    }
    bool segment = false;
    if (inside) {
        for (size_t i = 1; i < n; ++i) {
            const TPointF& a = PXYPoints[i - 1];
            const TPointF& b = PXYPoints[i];
            double d = DistanceToSegment(iX, iY, a.X, a.Y, b.X, b.Y);
            // A negative result from DistanceToSegment falls back to the straight distance to the
            // segment's first point.
            if (d < 0)
                d = std::sqrt(SquaredDistance(iX, iY, a.X, a.Y));
            if (d >= 0 && d <= FWeight) {
                // FWorldIndex maps a screen point back to its world vertex. Without an entry, the
                // screen index itself is used.
                FHOverSeg = i < FWorldIndex.size() ? FWorldIndex[i] : int32_t(i);
                segment = true;
                break;
            }
        }
    }
    const bool result = n >= 3 ? inside : segment;
    FHover = result;
    // The hover position is kept relative to the shape's left and top.
    FXHover = iX - FLeft;
    FYHover = iY - FTop;
    return result;
}
