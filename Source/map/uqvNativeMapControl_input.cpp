// Map control: pointer moves, the wheel, double clicks, leaving the control
// and the point test. Presses and releases are in _input_click.cpp, touch
// gestures in _input_gesture.cpp.
//
// Pointer positions arrive in the control's own, unrotated coordinates (the
// platform layer maps them back through the rotation), so every position
// read here is under what is drawn there. "Scaled" positions are multiplied
// by the screen scale of the world state, as the drawing is.
//
// One press cycle: press (FMouseDown, FDownTime, FDownPos, FDownClicPos)
// -> handled moves drag the map (FDragStart from the first step), a shape
// (the set's ShapeDrag) or a drag rectangle (FDownRight)
// -> release: click, long click or the end of a drag, coasting computed
// -> FMouseDown clears (also on leaving the control and on gestures).
#include "uqvNativeMapControl_input_internal.h"

#include "uqvMapUtil.h"

#include <algorithm>

using namespace qvinput;

void TNativeMapControl::MouseMove(TShiftState Shift, float X, float Y)
{
    TQVControl::MouseMove(Shift, X, Y);
    if (InputClosed(this))
        return;
    DoMouseMove(Shift, Round(X), Round(Y));
}

void TNativeMapControl::DoMouseMove(TShiftState Shift, int32_t X, int32_t Y)
{
    // 1. At most one handled move per 20 ms; the tick is noted even while
    // drawing is locked, which then stops the move here.
    if (FInMouseMove)
        return;
    const uint32_t now = GetTickCountMs();
    if (now - FTimeMouseMove < MoveIntervalMs)
        return;
    FTimeMouseMove = now;
    if (!CanDraw())
        return;
    TFlagScope guard(FInMouseMove);

    // 2. Where the pointer is, on the screen and in the world.
    FMouseX = Scaled(X, this);
    FMouseY = Scaled(Y, this);
    FMouseLatLng = FromXYToLatLng(FMouseX, FMouseY);
    FWorldInfo->setMouseLat(FMouseLatLng.Lat);
    FWorldInfo->setMouseLng(FMouseLatLng.Lng);
    const int64_t world = std::min<int64_t>(int64_t(FTileSize) << FZoom, INT32_MAX);
    FWorldX = int32_t(std::clamp<int64_t>(int64_t(FMouseX) - FX, 0, world));
    FWorldY = int32_t(std::clamp<int64_t>(int64_t(FMouseY) - FY, 0, world));

    if (!FMouseDown)
        HoverMove();
    else
        PressMove(X, Y, now);
}

// 3. Without a press: hover feedback and the hover events.
void TNativeMapControl::HoverMove()
{
    TQVShape* old = FShapesGroup->ShapeHover;
    TQVShape* hover = FShapesGroup->ShapeByHover(FMouseX, FMouseY);
    NotifyObservers(QV_MAP_MOUSEMOVE, nullptr);

    if (old && old != hover) {
        setCursor(crDefault);
        if (!hover && old->isRepaintHover())
            RequestRepaint();
        Fire(old->OnShapeMouseOut, this, old);
        Fire(OnShapeMouseOut, this, old);
        NotifyObservers(QV_MAP_SHAPEMOUSEOUT, old);
    }

    if (hover) {
        setCursor(hover->Clickable() && hover->isHit(FMouseX, FMouseY) ? crHandPoint : crDefault);
        // Only the first assigned of the three; on every handled move over
        // the shape, not only on entry.
        if (!Fire(hover->OnShapeMouseOverPoint, hover, FMouseLatLng.Lat, FMouseLatLng.Lng)
            && !Fire(hover->OnShapeMouseOver, hover, hover))
            Fire(OnShapeMouseOver, this, hover);
        NotifyObservers(QV_MAP_SHAPEMOUSEOVER, hover);
        if (hover->isRepaintHover())
            RequestRepaint();
        return;
    }

    if (FShapesGroup->HoverCluster(FMouseX, FMouseY)) {
        setCursor(crHandPoint);
    } else {
        setCursor(crDefault);
        Fire(OnMapMouseMove, this, FMouseLatLng.Lat, FMouseLatLng.Lng);
    }
}

// 4. With a press: the drag rectangle grows, a shape is dragged, or the map
// follows the pointer.
void TNativeMapControl::PressMove(int32_t X, int32_t Y, uint32_t now)
{
    // When the map does not follow this move, the release must not catch up
    // with it either (the release applies the movement since the last
    // followed step, and coasts by the movement since FDownPos): the map
    // would jump by the whole drag and coast although it never moved.
    auto holdStill = [this, X, Y]() {
        FOffsetX = X;
        FOffsetY = Y;
        FDownPos = { X, Y };
    };

    // 4.1 The map stays still while a rectangle is drawn, also when the
    // groups could give it no line to show.
    if (FDownRight) {
        if (FDragZoomLine) {
            const TLatLng& p = FMouseLatLng;
            FDragZoomLine->Clear();
            FDragZoomLine->Add({ FDownRightLat, FDownRightLng, FDownRightLat, p.Lng, p.Lat, p.Lng, p.Lat, FDownRightLng,
                FDownRightLat, FDownRightLng });
        }
        FDraggable = false;
    }

    // 4.2 A shape is dragged.
    if (TQVShape* drag = FShapesGroup->ShapeDrag) {
        drag->HideHint();
        bool cancel = false;
        if (drag->OnShapeDrag)
            Fire(drag->OnShapeDrag, this, drag, cancel);
        else
            Fire(OnShapeDrag, this, drag, cancel);
        NotifyObservers(QV_MAP_SHAPEDRAG, FShapesGroup->ShapeHover);
        holdStill();
        if (cancel)
            return;
        if (!drag->DragStart()) {
            drag->setDragStart(true);
            // The handles of a point-of-interest editor follow the pointer
            // exactly; other shapes keep where they were grabbed.
            const bool exact = drag->Group() && drag->Group()->Name() == QLatin1String("_EDIT_POI_");
            FDragOffsetLat = exact ? 0 : FMouseLatLng.Lat - drag->Latitude();
            FDragOffsetLng = exact ? 0 : FMouseLatLng.Lng - drag->Longitude();
        }
        if (now - FDownTime > CoastWindowMs)
            drag->SetPosition(FMouseLatLng.Lat - FDragOffsetLat, FMouseLatLng.Lng - FDragOffsetLng);

        // Near the border the map pans a tenth of the way to the pointer on
        // each handled move. The band lies inside the visible part of an
        // oversized map: twice the size delta is hidden on each side.
        const double scale = FWorldInfo->Scale();
        const int32_t band = Round(DragBorderBand * scale);
        const int32_t bandX = band + 2 * FWorldInfo->DeltaWidth();
        const int32_t bandY = band + 2 * FWorldInfo->DeltaHeight();
        const bool inBand = FMouseX < bandX || FMouseX > FWorldInfo->Width() - bandX || FMouseY < bandY
            || FMouseY > FWorldInfo->Height() - bandY;
        if (inBand && FDraggable) {
            MoveCenterTowards(FMouseLatLng.Lat, FMouseLatLng.Lng);
            FLastAction = laPan;
            FZoomChanged = false;
            NotifyObservers(QV_MAP_ENDMOVE, nullptr);
            FShapesGroup->MapEndMove();
        }
        return;
    }

    // 4.3 The map follows the pointer.
    if (!FDraggable || !CanDraw()) {
        holdStill();
        return;
    }
    FX = MovedBy(FX, Scaled(double(X) - FOffsetX, this));
    FY = MovedBy(FY, Scaled(double(Y) - FOffsetY, this));
    FOffsetX = X;
    FOffsetY = Y;
    FDownState = { X, Y };
    FMoveTime = now;
    // Coasting measures only the last 150 ms of the drag.
    if (FMoveTime - FDownTime > CoastWindowMs) {
        FDownPos = FDownState;
        FDownTime = FMoveTime;
    }
    FLastAction = laPan;
    FZoomChanged = false;
    FZoomPlus_Animation = false;
    FShapesGroup->isMoving = true;
    FDisplayMapTiles->setEnabled(false);
    SetCenterLatLng(FromXYToLatLng(FAlfWidth, FAlfHeight));
    FDisplayMapTiles->setEnabled(true);

    if (!FDragStart) {
        TQVShape* hover = FShapesGroup->ShapeHover;
        if (hover && hover->Draggable() && hover->Clickable()) {
            // The map stops following: the shape is dragged from now on.
            FShapesGroup->MapDraggable = FDraggable;
            FDraggable = false;
        } else {
            FDragStart = true;
            Fire(OnMapDragStart, this);
        }
    } else {
        Fire(OnMapDrag, this);
    }
}

// The wheel zooms by one level (or, with the right button held, by the
// scale-factor increment) around the last pointer position. The platform
// layer has already summed wheel deltas into whole notches and dropped
// events without a vertical delta.
void TNativeMapControl::MouseWheel(TShiftState Shift, int32_t WheelDelta, bool& Handled)
{
    if (InputClosed(this))
        return;
    FInMouseWheel = true;
    FCenterZoomX = FMouseX;
    FCenterZoomY = FMouseY;
    FMouseLatLng = FromXYToLatLng(FMouseX, FMouseY);
    FAutorizeZoomAnim = true;
    const bool zoomOut = WheelDelta < 1;
    if (!(Shift & ssRight)) {
        if (zoomOut) {
            if (FZoom > FMinZoom)
                ZoomAround(FMouseLatLng, FZoom - 1);
        } else if (FZoom < FMaxZoom) {
            ZoomAround(FMouseLatLng, FZoom + 1);
        }
    } else {
        const int32_t step = zoomOut ? -FWheelZoomScaleFactorIncrement : FWheelZoomScaleFactorIncrement;
        ZoomScaleFactorAround(FMouseLatLng, int32_t(FZoomScaleFactor) + step);
    }
    FInMouseWheel = false;
    Handled = true;
}

// Zooms in one level around the pointer (unless a clickable shape that is
// not a vector-tile feature takes the double click) and marks the release
// that follows to be swallowed.
void TNativeMapControl::DblClick()
{
    if (InputClosed(this))
        return;
    FCenterZoomX = FMouseX;
    FCenterZoomY = FMouseY;
    const TLatLng pos = FromXYToLatLng(FMouseX, FMouseY);
    bool zoom = true;
    TQVShape* hover = FShapesGroup->ShapeHover;
    if (hover && hover->Clickable()) {
        zoom = IsVectorTileShape(hover);
        NotifyObservers(QV_MAP_SHAPEDBLCLICK, hover);
        auto* line = dynamic_cast<TQVShapeLine*>(hover);
        if (line && line->Editable() && line->HoverPoint() >= 0)
            line->Insert(line->HoverPoint(), pos.Lat, pos.Lng, NoAltitude);
        else if (!Fire(hover->OnShapeDblClick, this, hover))
            Fire(OnShapeDblClick, this, hover);
    }
    if (zoom) {
        if (FDblClickZoom && FZoom < FMaxZoom && FMapAnimation != maZoom) {
            FLastAction = laZoomPlus;
            FAutorizeZoomAnim = true;
            ZoomAround(pos, FZoom + 1);
        }
        Fire(OnMapDblClick, this, pos.Lat, pos.Lng);
    }
    TQVControl::DblClick();
    FDblClick = true;
}

void TNativeMapControl::DoMouseLeave()
{
    FMouseDown = false;
    TQVControl::DoMouseLeave();
}

// Inside the control, edges excluded.
bool TNativeMapControl::PointInObject(float X, float Y)
{
    const TPointF p = AbsoluteToLocal({ X, Y });
    return p.X > 0 && p.X < Width() && p.Y > 0 && p.Y < Height();
}
