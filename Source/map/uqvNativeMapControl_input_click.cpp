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
    if (InputClosed(this) || FBeginGesture)
        return;
    setCanFocus(false);
    DoMouseDown(Button, Shift, Round(X), Round(Y));
}

void TNativeMapControl::DoMouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y)
{
    if (FInClick)
        return;
    TFlagScope guard(FInClick);

    // 1. A press stops coasting and opens a cycle.
    FSpeed = 0;
    FVector = { 0, 0 };
    FDownTime = GetTickCountMs();
    FDownPos = { X, Y };
    FDownState = { X, Y };
    FDownClicPos = { X, Y };
    FMouseDown = true;
    FOffsetX = X;
    FOffsetY = Y;
    const TLatLng pos = FromXYToLatLng(Scaled(X, this), Scaled(Y, this));
    TQVShape* hover = FShapesGroup->ShapeHover;

    // 2. A drag rectangle opens with the drag-zoom button over the map (or
    // over a vector-tile feature).
    if (Button == FMouseButtonDragZoom && FDragRect != drNone && (!hover || IsVectorTileShape(hover))) {
        FDownRight = true;
        FDownRightLat = pos.Lat;
        FDownRightLng = pos.Lng;
        if (FDragZoomShapes) {
            if (!FDragZoomShapes->Visible())
                FShapesGroup->MapDraggable = FDraggable;
            FDragZoomShapes->Clear();
            FDragZoomShapes->setVisible(true);
        }
        FDragZoomLine
            = dynamic_cast<TQVShapeLine*>(FShapesGroup->Add(nsLine, pos.Lat, pos.Lng, QStringLiteral("_DRAGZOOM_")));
        if (FDragZoomLine)
            FDragZoomLine->setWeight(2);
    }

    // 3. The press goes to the clickable shape under the pointer, else to
    // the map.
    if (hover && hover->Clickable()) {
        hover->setPressed(true);
        if (hover->Draggable() && Button == mbLeft)
            FShapesGroup->ShapeDrag = hover;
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
    if (FBeginGesture || FEndZoom) {
        FEndZoom = false;
        FDraggable = FShapesGroup->MapDraggable;
    } else {
        DoMouseUp(Button, Shift, Round(X), Round(Y));
    }
    FMouseDown = false;
    if (FSpeed <= 0)
        FShapesGroup->isMoving
            = (FMapAnimation == maZoom || FMapAnimation == maPan || FMapAnimation == maPinchZoom) && !FBeginGesture;
    RequestRepaint();
}

void TNativeMapControl::DoMouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y)
{
    if (FInClick)
        return;
    TFlagScope guard(FInClick);

    // 1.
    if (!FDblClick && (FMapAnimation == maZoom || FMapAnimation == maPan))
        EndAnimation();

    // 2.
    const int32_t sx = Scaled(X, this);
    const int32_t sy = Scaled(Y, this);
    TQVCluster* cluster = FShapesGroup->ShapeDrag ? nullptr : FShapesGroup->HoverCluster(sx, sy);
    const TLatLng pos = FromXYToLatLng(sx, sy);
    const uint32_t now = GetTickCountMs();

    // 3.
    if (FDownRight && CloseDragRect(Button, X, Y, pos))
        return;

    // 4. Click and long click.
    bool click = Apart(X, FDownClicPos.X) < ClickTolerance && Apart(Y, FDownClicPos.Y) < ClickTolerance;
    const bool isLong = click && now - FDownTime >= LongClickMs;
    if (cluster)
        click = true;

    // 5. Coasting: the movement of the last coasting window over its length.
    // FDownTime is 0 once coasting was computed, so a second release without
    // a press does not coast again.
    if (FDraggable && FDownTime > FInertiaThreshold) {
        FVector = { Diff(X, FDownPos.X), Diff(Y, FDownPos.Y) };
        FTicks = now;
        FSpeed = FVector == TPoint { 0, 0 } ? 0 : int32_t(std::min<uint32_t>(now - FDownTime, INT32_MAX));
        FDownTime = 0;
    } else {
        FSpeed = 0;
    }
    if (!FDraggable || !FInertiaScroll || Flag_LimitBox)
        FSpeed = 0;
    FSpeed = std::min(FSpeed, FMaxInertiaSpeed);

    // 6.
    FDraggable = FShapesGroup->MapDraggable;
    FMouseDown = false;

    // 7. The end of a shape drag, or the last movement of a map drag.
    TQVShape* drag = FShapesGroup->ShapeDrag;
    if (drag && drag->DragStart()) {
        drag->setDragStart(false);
        drag->setPressed(false);
        FSpeed = 0;
        FShapesGroup->isMoving
            = (FMapAnimation == maZoom || FMapAnimation == maPan || FMapAnimation == maPinchZoom) && !FBeginGesture;
        if (!Fire(drag->OnShapeDragEnd, drag))
            Fire(OnShapeDragEnd, drag);
        NotifyObservers(QV_MAP_SHAPEDRAGEND, FShapesGroup->ShapeHover);
        FShapesGroup->ShapeDrag = nullptr;
    } else if (FDraggable) {
        FX = MovedBy(FX, Scaled(double(X) - FOffsetX, this));
        FY = MovedBy(FY, Scaled(double(Y) - FOffsetY, this));
        FOffsetX = X;
        FOffsetY = Y;
        if (!FinSetCenter)
            UpdateBounds(true);
        if (!Flag_LimitBox) {
            if (FWorldInfo->left() > 0 && FX > 0)
                FWorldInfo->setleft(-FWorldInfo->left());
            if (FWorldInfo->top() > 0 && FY > 0)
                FWorldInfo->settop(-FWorldInfo->top());
        }
        RequestRepaint();
    }

    // 8. The release of a double click is swallowed.
    if (FDblClick) {
        FDblClick = false;
        return;
    }

    // 9.
    if (FDragStart) {
        FDragStart = false;
        Fire(OnMapDragEnd, this);
        NotifyObservers(QV_MAP_ENDMOVE, nullptr);
        FShapesGroup->MapEndMove();
    }

    // 10. Hover at the release point; its animation pauses until the end
    // of the release.
    TQVShape* hover = FShapesGroup->ShapeByHover(sx, sy);
    FShapesGroup->ShapeHover = hover;
    TQVAnimationShape* anim = nullptr;
    bool animStop = false;
    if (!hover) {
        Fire(OnMapMouseUp, this, pos.Lat, pos.Lng);
    } else {
        hover->setPressed(false);
        anim = hover->Animation();
        if (anim) {
            animStop = anim->Stop;
            anim->Stop = true;
        }
        if (!Fire(hover->OnShapeMouseUp, this, hover))
            Fire(OnShapeMouseup, this, hover);
        if (IsVectorTileShape(hover))
            Fire(OnMapMouseUp, this, pos.Lat, pos.Lng);
    }

    // 11.
    if (click && !FBeginGesture)
        ReleaseClick(Button, isLong, cluster, hover, pos, sx, sy);

    // 12.
    if (anim)
        anim->Stop = animStop;
    if (OnKeyDown || OnKeyUp) {
        setCanFocus(true);
        SetFocus();
    }
    if (FShapesGroup->DrawCount > FMAX_SHAPE_SHOW_ON_MOVE_MAP)
        RequestRepaint();
}

// Closes the drag rectangle at a release. Returns true when the release
// ends here: a rectangle spanning more than 5 pixels on both axes zooms to
// or selects its box; a smaller one ends the release unless it was drawn
// with the drag-zoom button, whose release then goes on as a plain one.
bool TNativeMapControl::CloseDragRect(TMouseButton Button, int32_t X, int32_t Y, const TLatLng& pos)
{
    FDownRight = false;
    if (FDragZoomLine)
        FDragZoomLine->Clear();
    if (FDragZoomShapes)
        FDragZoomShapes->setVisible(false);
    FDraggable = FShapesGroup->MapDraggable;
    FMouseDown = false;

    if (FDragRect != drNone && Apart(X, FDownClicPos.X) > ClickTolerance && Apart(Y, FDownClicPos.Y) > ClickTolerance) {
        const double NELat = std::max(FDownRightLat, pos.Lat);
        const double SWLat = std::min(FDownRightLat, pos.Lat);
        const double NELng = std::max(FDownRightLng, pos.Lng);
        const double SWLng = std::min(FDownRightLng, pos.Lng);
        if (FDragRect == drZoom) {
            Bounds(NELat, NELng, SWLat, SWLng);
            fitBounds(NELat, NELng, SWLat, SWLng);
        } else {
            FShapesGroup->SelectedShapes()->ByArea(NELat, NELng, SWLat, SWLng);
            Fire(OnMapSelectRect, this, SWLat, SWLng, NELat, NELng);
        }
        return true;
    }
    if (Button != FMouseButtonDragZoom)
        return true;
    // The map did not follow the pointer while the rectangle was drawn: the
    // release that goes on neither moves it by the rectangle's width nor
    // lets it coast.
    FOffsetX = X;
    FOffsetY = Y;
    FDownPos = { X, Y };
    return false;
}

// 11. of the release: what a click or a long click raises.
void TNativeMapControl::ReleaseClick(
    TMouseButton Button, bool isLong, TQVCluster* cluster, TQVShape* hover, const TLatLng& pos, int32_t sx, int32_t sy)
{
    if (Button == mbLeft && cluster) {
        Fire(OnClusterClick, this, cluster);
        if (FZoom < FMaxZoom)
            fitBounds(cluster->LatNE(), cluster->LngNE(), cluster->LatSW(), cluster->LngSW());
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
