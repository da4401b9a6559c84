// Map control: presses and releases. A release tells a click (less than 5
// pixels from the press on both axes), a long click (a click held 501 ms or
// more), the end of a map or shape drag and a drag rectangle apart, and
// starts coasting after a map drag.
#include "uqvNativeMapControl_input_internal.h"

#include "uqvMapUtil.h"

#include <algorithm>

using namespace qvinput;

void TNativeMapControl::MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y)
{
    TQVControl::MouseDown(Button, Shift, X, Y);
    if (InputClosed(this) || FInput.GestureRuns())
        return;
    setCanFocus(false);
    DoMouseDown(Button, Shift, Round(X), Round(Y));
}

void TNativeMapControl::DoMouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y)
{
    if (FPointer.InClick)
        return;
    TFlagScope guard(FPointer.InClick);

    // A press stops coasting and opens a cycle.
    FCoast.Speed = 0;
    FCoast.Vector = { 0, 0 };
    FInput.Press({ X, Y }, GetTickCountMs());
    const TLatLng pos = FromXYToLatLng(Scaled(X, this), Scaled(Y, this));
    TQVShape* hover = FShapesGroup->ShapeHover();

    // A drag rectangle opens with the drag-zoom button over the map (or
    // over a vector-tile feature).
    if (Button == FSettings.MouseButtonDragZoom && FSettings.DragRect != drNone
        && (!hover || IsVectorTileShape(hover))) {
        FInput.OpenRect(pos);
        if (FDragZoomShapes) {
            if (!FDragZoomShapes->Visible())
                FShapesGroup->setMapDraggable(FSettings.Draggable);
            FDragZoomShapes->Clear();
            FDragZoomShapes->setVisible(true);
        }
        FDragZoomLine
            = dynamic_cast<TQVShapeLine*>(FShapesGroup->Add(nsLine, pos.Lat, pos.Lng, QStringLiteral("_DRAGZOOM_")));
        if (FDragZoomLine)
            FDragZoomLine->setWeight(2);
    }

    // The press goes to the clickable shape under the pointer, else to
    // the map.
    if (hover && hover->Clickable()) {
        hover->setPressed(true);
        if (hover->Draggable() && Button == mbLeft)
            FShapesGroup->setShapeDrag(hover);
        if (!Fire(hover->OnShapeMouseDown, this, hover))
            Fire(OnShapeMouseDown, this, hover);
        if (IsVectorTileShape(hover))
            Fire(OnMapMouseDown, this, pos.Lat, pos.Lng);
    } else {
        Fire(OnMapMouseDown, this, pos.Lat, pos.Lng);
    }
}

void TNativeMapControl::MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y)
{
    TQVControl::MouseUp(Button, Shift, X, Y);
    if (InputClosed(this))
        return;
    // The release that ends a gesture (or comes while one runs) only gives
    // the map its dragging back.
    if (FInput.GestureRuns() || FInput.GestureEnded()) {
        FInput.ReleaseAfterGesture();
        FSettings.Draggable = FShapesGroup->MapDraggable();
    } else {
        DoMouseUp(Button, Shift, Round(X), Round(Y));
    }
    FInput.LosePress();
    if (FCoast.Speed <= 0)
        FShapesGroup->setIsMoving(StillMovingAtRelease());
    RequestRepaint();
}

// With no coasting, the map still moves after a release while a view
// animation runs and no gesture does.
bool TNativeMapControl::StillMovingAtRelease() const { return FAnim.Running != maNone && !FInput.GestureRuns(); }

// A release: the drag rectangle closes, or the release tells a click from
// a drag, coasts, ends a shape or map drag and raises the click events.
void TNativeMapControl::DoMouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y)
{
    if (FPointer.InClick)
        return;
    TFlagScope guard(FPointer.InClick);

    // A release ends a running zoom or pan animation (not after a double click).
    if (!FInput.DblClickPending() && (FAnim.Running == maZoom || FAnim.Running == maPan))
        EndAnimation();

    // Where the release is, and a cluster under it.
    const int32_t sx = Scaled(X, this);
    const int32_t sy = Scaled(Y, this);
    TQVCluster* cluster = FShapesGroup->ShapeDrag() ? nullptr : FShapesGroup->HoverCluster(sx, sy);
    const TLatLng pos = FromXYToLatLng(sx, sy);
    const uint32_t now = GetTickCountMs();

    // A drag rectangle closes.
    if (FInput.RectOpen() && CloseDragRect(Button, X, Y, pos))
        return;

    // Click and long click; a cluster under the release takes it as a click.
    TReleaseKind kind = FInput.ReleaseAt({ X, Y }, now);
    if (cluster)
        kind.Click = true;
    ReleaseCoasting(X, Y, now);

    // The map's dragging comes back; the press is over.
    FSettings.Draggable = FShapesGroup->MapDraggable();
    FInput.LosePress();
    ReleaseDrag(X, Y);

    // The release of a double click is swallowed.
    if (FInput.TakeDblClickRelease())
        return;
    if (FInput.EndMapDrag()) {
        Fire(OnMapDragEnd, this);
        NotifyObservers(QV_MAP_ENDMOVE, nullptr);
        FShapesGroup->MapEndMove();
    }
    ReleaseOverShape(Button, kind, cluster, pos, sx, sy);

    // Focus for key events.
    if (OnKeyDown || OnKeyUp) {
        setCanFocus(true);
        SetFocus();
    }
    if (FShapesGroup->DrawCount() > FSettings.MaxShapeShowOnMoveMap)
        RequestRepaint();
}

// Coasting at a release: the movement of the last coasting window over its
// length (measured once a press).
void TNativeMapControl::ReleaseCoasting(int32_t X, int32_t Y, uint32_t now)
{
    const TCoastRules rules { FSettings.Draggable, FSettings.InertiaScroll, FView.LimitBoxHit,
        FSettings.InertiaThreshold, FSettings.MaxInertiaSpeed };
    const TCoastStart coast = FInput.CoastAtRelease({ X, Y }, now, rules);
    if (coast.Measured) {
        FCoast.Vector = coast.Vector;
        FCoast.Clock = now;
    }
    FCoast.Speed = coast.Speed;
    WakeMainTick(); // coasting runs on the main tick
}

// The end of a shape drag, or the last movement of a map drag.
void TNativeMapControl::ReleaseDrag(int32_t X, int32_t Y)
{
    TQVShape* drag = FShapesGroup->ShapeDrag();
    if (drag && drag->DragStart()) {
        drag->setDragStart(false);
        drag->setPressed(false);
        FCoast.Speed = 0;
        FShapesGroup->setIsMoving(StillMovingAtRelease());
        if (!Fire(drag->OnShapeDragEnd, drag))
            Fire(OnShapeDragEnd, drag);
        NotifyObservers(QV_MAP_SHAPEDRAGEND, FShapesGroup->ShapeHover());
        FShapesGroup->setShapeDrag(nullptr);
        return;
    }
    if (!FSettings.Draggable)
        return;
    const TPointF step = FInput.StepTo({ X, Y });
    FView.X = MovedBy(FView.X, Scaled(step.X, this));
    FView.Y = MovedBy(FView.Y, Scaled(step.Y, this));
    FInput.MeasureFrom({ X, Y });
    if (!FView.InSetCenter)
        UpdateBounds(true);
    if (!FView.LimitBoxHit) {
        if (FWorldInfo->left() > 0 && FView.X > 0)
            FWorldInfo->setleft(-FWorldInfo->left());
        if (FWorldInfo->top() > 0 && FView.Y > 0)
            FWorldInfo->settop(-FWorldInfo->top());
    }
    RequestRepaint();
}

// The shape under the release takes its up events (its animation pausing
// until the release ends), then the click or long click goes out.
void TNativeMapControl::ReleaseOverShape(
    TMouseButton Button, TReleaseKind kind, TQVCluster* cluster, const TLatLng& pos, int32_t sx, int32_t sy)
{
    TQVShape* hover = FShapesGroup->ShapeByHover(sx, sy);
    FShapesGroup->setShapeHover(hover);
    TQVAnimationShape* anim = nullptr;
    std::weak_ptr<bool> animAlive; // the click's handlers may free it
    bool animStop = false;
    if (!hover) {
        Fire(OnMapMouseUp, this, pos.Lat, pos.Lng);
    } else {
        hover->setPressed(false);
        anim = hover->Animation();
        if (anim) {
            animAlive = anim->AliveToken();
            animStop = anim->Stop;
            anim->Stop = true;
        }
        if (!Fire(hover->OnShapeMouseUp, this, hover))
            Fire(OnShapeMouseup, this, hover);
        if (IsVectorTileShape(hover))
            Fire(OnMapMouseUp, this, pos.Lat, pos.Lng);
    }
    if (kind.Click && !FInput.GestureRuns())
        ReleaseClick(Button, kind.Long, cluster, hover, pos, sx, sy);
    // The hover animation goes on.
    if (anim && !animAlive.expired())
        anim->Stop = animStop;
}

// Closes the drag rectangle at a release. Returns true when the release
// ends here: a rectangle spanning more than 5 pixels on both axes zooms to
// or selects its box; a smaller one ends the release unless it was drawn
// with the drag-zoom button, whose release then goes on as a plain one.
bool TNativeMapControl::CloseDragRect(TMouseButton Button, int32_t X, int32_t Y, const TLatLng& pos)
{
    FInput.CloseRect();
    if (FDragZoomLine)
        FDragZoomLine->Clear();
    if (FDragZoomShapes)
        FDragZoomShapes->setVisible(false);
    FSettings.Draggable = FShapesGroup->MapDraggable();
    FInput.LosePress();

    if (FSettings.DragRect != drNone && FInput.Spans({ X, Y })) {
        const TLatLng c = FInput.RectCorner();
        const double NELat = std::max(c.Lat, pos.Lat);
        const double SWLat = std::min(c.Lat, pos.Lat);
        const double NELng = std::max(c.Lng, pos.Lng);
        const double SWLng = std::min(c.Lng, pos.Lng);
        if (FSettings.DragRect == drZoom) {
            Bounds(NELat, NELng, SWLat, SWLng);
            fitBounds(NELat, NELng, SWLat, SWLng);
        } else {
            FShapesGroup->SelectedShapes()->ByArea(NELat, NELng, SWLat, SWLng);
            Fire(OnMapSelectRect, this, SWLat, SWLng, NELat, NELng);
        }
        return true;
    }
    if (Button != FSettings.MouseButtonDragZoom)
        return true;
    // The map did not follow the pointer while the rectangle was drawn: the
    // release that goes on neither moves it by the rectangle's width nor
    // lets it coast.
    FInput.HoldStill({ X, Y });
    return false;
}

// What a click or a long click raises at a release.
void TNativeMapControl::ReleaseClick(
    TMouseButton Button, bool isLong, TQVCluster* cluster, TQVShape* hover, const TLatLng& pos, int32_t sx, int32_t sy)
{
    if (Button == mbLeft && cluster) {
        // The release's handlers may have rebuilt the clusters since the
        // cluster was found: a cluster gone takes the click with it. Its box
        // is read before the click event, whose handler may do the same.
        if (!FShapesGroup->HoldsCluster(cluster))
            return;
        const double latNE = cluster->LatNE(), lngNE = cluster->LngNE();
        const double latSW = cluster->LatSW(), lngSW = cluster->LngSW();
        Fire(OnClusterClick, this, cluster);
        if (FView.Zoom < FView.MaxZoom)
            fitBounds(latNE, lngNE, latSW, lngSW);
        return;
    }

    if (Button == mbLeft) {
        // An info window's close box or link took the click.
        if (FShapesGroup->HandledCLick(hover, sx, sy))
            return;
        bool handled = false;
        if (hover) {
            handled = !IsVectorTileShape(hover);
            hover->setPressed(false);
            if (hover->Clickable()) {
                hover->HideHint();
                // The map's shape event gets the shape when it is
                // serialised, else the shape its Item holds (the owner of a
                // vertex handle), else nothing.
                TQVShape* target = hover->Serialize() ? hover : dynamic_cast<TQVShape*>(hover->Item());
                if (!isLong) {
                    NotifyObservers(QV_MAP_SHAPECLICK, hover);
                    if (hover->OnShapeClick) {
                        Fire(hover->OnShapeClick, this, hover);
                    } else if (OnShapeClick) {
                        if (target)
                            Fire(OnShapeClick, this, target);
                    } else {
                        handled = false;
                    }
                } else if (hover->OnShapeLongClick) {
                    Fire(hover->OnShapeLongClick, this, hover);
                } else if (target) {
                    Fire(OnShapLongeClick, this, target);
                }
            }
        }
        if (!handled) {
            NotifyObservers(QV_MAP_MOUSECLICK, nullptr);
            if (isLong)
                Fire(OnMapLongClick, this, pos.Lat, pos.Lng);
            else
                Fire(OnMapClick, this, pos.Lat, pos.Lng);
        }
        return;
    }

    if (Button == mbRight) {
        if (!hover || !hover->Clickable()) {
            Fire(OnMapRightClick, this, pos.Lat, pos.Lng);
            return;
        }
        hover->setPressed(false);
        NotifyObservers(QV_MAP_SHAPERIGHTCLICK, hover);
        if (hover->OnShapeRightClick) {
            if (hover->Serialize() || hover->Item())
                Fire(hover->OnShapeRightClick, this, hover);
        } else {
            Fire(OnShapeRightClick, this, hover);
        }
    }
}
