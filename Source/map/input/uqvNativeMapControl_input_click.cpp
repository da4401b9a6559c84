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
    if (InputClosed(this) || FGesture.Running)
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
    FPointer.DownTime = GetTickCountMs();
    FPointer.DownPos = { X, Y };
    FPointer.FollowedPos = { X, Y };
    FPointer.PressPos = { X, Y };
    FPointer.Down = true;
    FPointer.OffsetX = X;
    FPointer.OffsetY = Y;
    const TLatLng pos = FromXYToLatLng(Scaled(X, this), Scaled(Y, this));
    TQVShape* hover = FShapesGroup->ShapeHover();

    // A drag rectangle opens with the drag-zoom button over the map (or
    // over a vector-tile feature).
    if (Button == FSettings.MouseButtonDragZoom && FSettings.DragRect != drNone
        && (!hover || IsVectorTileShape(hover))) {
        FPointer.DragRectOpen = true;
        FPointer.DragRectLat = pos.Lat;
        FPointer.DragRectLng = pos.Lng;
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
    if (FGesture.Running || FGesture.Ended) {
        FGesture.Ended = false;
        FSettings.Draggable = FShapesGroup->MapDraggable();
    } else {
        DoMouseUp(Button, Shift, Round(X), Round(Y));
    }
    FPointer.Down = false;
    if (FCoast.Speed <= 0)
        FShapesGroup->setIsMoving(
            (FAnim.Running == maZoom || FAnim.Running == maPan || FAnim.Running == maPinchZoom) && !FGesture.Running);
    RequestRepaint();
}

void TNativeMapControl::DoMouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y)
{
    if (FPointer.InClick)
        return;
    TFlagScope guard(FPointer.InClick);

    // A release ends a running zoom or pan animation (not after a double click).
    if (!FPointer.DblClickPending && (FAnim.Running == maZoom || FAnim.Running == maPan))
        EndAnimation();

    // Where the release is, and a cluster under it.
    const int32_t sx = Scaled(X, this);
    const int32_t sy = Scaled(Y, this);
    TQVCluster* cluster = FShapesGroup->ShapeDrag() ? nullptr : FShapesGroup->HoverCluster(sx, sy);
    const TLatLng pos = FromXYToLatLng(sx, sy);
    const uint32_t now = GetTickCountMs();

    // A drag rectangle closes.
    if (FPointer.DragRectOpen && CloseDragRect(Button, X, Y, pos))
        return;

    // Click and long click.
    bool click = Apart(X, FPointer.PressPos.X) < ClickTolerance && Apart(Y, FPointer.PressPos.Y) < ClickTolerance;
    const bool isLong = click && now - FPointer.DownTime >= LongClickMs;
    if (cluster)
        click = true;

    // Coasting: the movement of the last coasting window over its length.
    // FPointer.DownTime is 0 once coasting was computed, so a second release without
    // a press does not coast again.
    if (FSettings.Draggable && FPointer.DownTime > FSettings.InertiaThreshold) {
        FCoast.Vector = { Diff(X, FPointer.DownPos.X), Diff(Y, FPointer.DownPos.Y) };
        FCoast.Clock = now;
        FCoast.Speed
            = FCoast.Vector == TPoint { 0, 0 } ? 0 : int32_t(std::min<uint32_t>(now - FPointer.DownTime, INT32_MAX));
        FPointer.DownTime = 0;
    } else {
        FCoast.Speed = 0;
    }
    if (!FSettings.Draggable || !FSettings.InertiaScroll || FView.LimitBoxHit)
        FCoast.Speed = 0;
    FCoast.Speed = std::min(FCoast.Speed, FSettings.MaxInertiaSpeed);
    WakeMainTick(); // coasting runs on the main tick

    // The map's dragging comes back; the press is over.
    FSettings.Draggable = FShapesGroup->MapDraggable();
    FPointer.Down = false;

    // The end of a shape drag, or the last movement of a map drag.
    TQVShape* drag = FShapesGroup->ShapeDrag();
    if (drag && drag->DragStart()) {
        drag->setDragStart(false);
        drag->setPressed(false);
        FCoast.Speed = 0;
        FShapesGroup->setIsMoving(
            (FAnim.Running == maZoom || FAnim.Running == maPan || FAnim.Running == maPinchZoom) && !FGesture.Running);
        if (!Fire(drag->OnShapeDragEnd, drag))
            Fire(OnShapeDragEnd, drag);
        NotifyObservers(QV_MAP_SHAPEDRAGEND, FShapesGroup->ShapeHover());
        FShapesGroup->setShapeDrag(nullptr);
    } else if (FSettings.Draggable) {
        FView.X = MovedBy(FView.X, Scaled(double(X) - FPointer.OffsetX, this));
        FView.Y = MovedBy(FView.Y, Scaled(double(Y) - FPointer.OffsetY, this));
        FPointer.OffsetX = X;
        FPointer.OffsetY = Y;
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

    // The release of a double click is swallowed.
    if (FPointer.DblClickPending) {
        FPointer.DblClickPending = false;
        return;
    }

    // A map drag ends.
    if (FPointer.DragStarted) {
        FPointer.DragStarted = false;
        Fire(OnMapDragEnd, this);
        NotifyObservers(QV_MAP_ENDMOVE, nullptr);
        FShapesGroup->MapEndMove();
    }

    // Hover at the release point; its animation pauses until the end
    // of the release.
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

    // A click or a long click.
    if (click && !FGesture.Running)
        ReleaseClick(Button, isLong, cluster, hover, pos, sx, sy);

    // The hover animation goes on; focus for key events.
    if (anim && !animAlive.expired())
        anim->Stop = animStop;
    if (OnKeyDown || OnKeyUp) {
        setCanFocus(true);
        SetFocus();
    }
    if (FShapesGroup->DrawCount() > FSettings.MaxShapeShowOnMoveMap)
        RequestRepaint();
}

// Closes the drag rectangle at a release. Returns true when the release
// ends here: a rectangle spanning more than 5 pixels on both axes zooms to
// or selects its box; a smaller one ends the release unless it was drawn
// with the drag-zoom button, whose release then goes on as a plain one.
bool TNativeMapControl::CloseDragRect(TMouseButton Button, int32_t X, int32_t Y, const TLatLng& pos)
{
    FPointer.DragRectOpen = false;
    if (FDragZoomLine)
        FDragZoomLine->Clear();
    if (FDragZoomShapes)
        FDragZoomShapes->setVisible(false);
    FSettings.Draggable = FShapesGroup->MapDraggable();
    FPointer.Down = false;

    if (FSettings.DragRect != drNone && Apart(X, FPointer.PressPos.X) > ClickTolerance
        && Apart(Y, FPointer.PressPos.Y) > ClickTolerance) {
        const double NELat = std::max(FPointer.DragRectLat, pos.Lat);
        const double SWLat = std::min(FPointer.DragRectLat, pos.Lat);
        const double NELng = std::max(FPointer.DragRectLng, pos.Lng);
        const double SWLng = std::min(FPointer.DragRectLng, pos.Lng);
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
    FPointer.OffsetX = X;
    FPointer.OffsetY = Y;
    FPointer.DownPos = { X, Y };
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
