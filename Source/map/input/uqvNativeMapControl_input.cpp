// Map control: pointer moves, the wheel, double clicks, leaving the control
// and the point test. Presses and releases are in _input_click.cpp, touch
// gestures in _input_gesture.cpp.
//
// Pointer positions arrive in the control's own, unrotated coordinates (the
// platform layer maps them back through the rotation), so every position
// read here is under what is drawn there. "Scaled" positions are multiplied
// by the screen scale of the world state, as the drawing is.
//
// One press cycle (its phases in TMapPointerMachine, FInput): press
// -> handled moves drag the map (from the first step), a shape (the set's
// ShapeDrag) or a drag rectangle
// -> release: click, long click or the end of a drag, coasting computed
// -> the press ends (also on leaving the control and on gestures).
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
    // At most one handled move per 20 ms; the tick is noted even while
    // drawing is locked, which then stops the move here.
    if (FPointer.InMove)
        return;
    const uint32_t now = GetTickCountMs();
    if (!FInput.TakeMove(now))
        return;
    if (!CanDraw())
        return;
    TFlagScope guard(FPointer.InMove);

    // Where the pointer is, on the screen and in the world.
    FPointer.X = Scaled(X, this);
    FPointer.Y = Scaled(Y, this);
    FPointer.LatLng = FromXYToLatLng(FPointer.X, FPointer.Y);
    FWorldInfo->setMouseLat(FPointer.LatLng.Lat);
    FWorldInfo->setMouseLng(FPointer.LatLng.Lng);
    const int64_t world = std::min<int64_t>(int64_t(FView.TileSize) << FView.Zoom, INT32_MAX);
    FPointer.WorldX = int32_t(std::clamp<int64_t>(int64_t(FPointer.X) - FView.X, 0, world));
    FPointer.WorldY = int32_t(std::clamp<int64_t>(int64_t(FPointer.Y) - FView.Y, 0, world));

    if (!FInput.Down())
        HoverMove();
    else
        PressMove(X, Y, now);
}

// Without a press: hover feedback and the hover events.
void TNativeMapControl::HoverMove()
{
    TQVShape* old = FShapesGroup->ShapeHover();
    TQVShape* hover = FShapesGroup->ShapeByHover(FPointer.X, FPointer.Y);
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
        setCursor(hover->Clickable() && hover->isHit(FPointer.X, FPointer.Y) ? crHandPoint : crDefault);
        // Only the first assigned of the three; on every handled move over
        // the shape, not only on entry.
        if (!Fire(hover->OnShapeMouseOverPoint, hover, FPointer.LatLng.Lat, FPointer.LatLng.Lng)
            && !Fire(hover->OnShapeMouseOver, hover, hover))
            Fire(OnShapeMouseOver, this, hover);
        NotifyObservers(QV_MAP_SHAPEMOUSEOVER, hover);
        if (hover->isRepaintHover())
            RequestRepaint();
        return;
    }

    if (FShapesGroup->HoverCluster(FPointer.X, FPointer.Y)) {
        setCursor(crHandPoint);
    } else {
        setCursor(crDefault);
        Fire(OnMapMouseMove, this, FPointer.LatLng.Lat, FPointer.LatLng.Lng);
    }
}

// With a press: the drag rectangle grows, a shape is dragged, or the map
// follows the pointer.
void TNativeMapControl::PressMove(int32_t X, int32_t Y, uint32_t now)
{
    // The map stays still while a rectangle is drawn, also when the
    // groups could give it no line to show.
    if (FInput.RectOpen()) {
        if (FDragZoomLine) {
            const TLatLng& p = FPointer.LatLng;
            const TLatLng c = FInput.RectCorner();
            FDragZoomLine->Clear();
            FDragZoomLine->Add({ c.Lat, c.Lng, c.Lat, p.Lng, p.Lat, p.Lng, p.Lat, c.Lng, c.Lat, c.Lng });
        }
        FSettings.Draggable = false;
    }

    // A shape is dragged.
    if (TQVShape* drag = FShapesGroup->ShapeDrag()) {
        DragShapeMove(drag, X, Y, now);
        return;
    }

    // The map follows the pointer. When it does not follow this move, the
    // release must not catch up with it either (the release applies the
    // movement since the last followed step, and coasts by the movement
    // since its window began): the map would jump by the whole drag and
    // coast although it never moved.
    if (!FSettings.Draggable || !CanDraw()) {
        FInput.HoldStill({ X, Y });
        return;
    }
    const TPointF step = FInput.StepTo({ X, Y });
    FView.X = MovedBy(FView.X, Scaled(step.X, this));
    FView.Y = MovedBy(FView.Y, Scaled(step.Y, this));
    FInput.Followed({ X, Y }, now);
    FFrame.LastAction = laPan;
    FAnim.Zoom.Changed = false;
    FAnim.Zoom.ZoomingIn = false;
    FShapesGroup->setIsMoving(true);
    FDisplayMapTiles->setEnabled(false);
    SetCenterLatLng(FromXYToLatLng(FView.HalfWidth, FView.HalfHeight));
    FDisplayMapTiles->setEnabled(true);

    if (!FInput.MapDragged()) {
        TQVShape* hover = FShapesGroup->ShapeHover();
        if (hover && hover->Draggable() && hover->Clickable()) {
            // The map stops following: the shape is dragged from now on.
            FShapesGroup->setMapDraggable(FSettings.Draggable);
            FSettings.Draggable = false;
        } else {
            FInput.StartMapDrag();
            Fire(OnMapDragStart, this);
        }
    } else {
        Fire(OnMapDrag, this);
    }
}

// A press move that drags a shape: its drag events, its new position (after
// the first coasting window) and, near the border, the map's pan towards
// the pointer.
void TNativeMapControl::DragShapeMove(TQVShape* drag, int32_t X, int32_t Y, uint32_t now)
{
    drag->HideHint();
    bool cancel = false;
    if (drag->OnShapeDrag)
        Fire(drag->OnShapeDrag, this, drag, cancel);
    else
        Fire(OnShapeDrag, this, drag, cancel);
    NotifyObservers(QV_MAP_SHAPEDRAG, FShapesGroup->ShapeHover());
    FInput.HoldStill({ X, Y });
    // A handler or observer that freed the shape (or ended its drag)
    // ends the step: freeing clears the set's drag shape.
    if (cancel || FShapesGroup->ShapeDrag() != drag)
        return;
    if (!drag->DragStart()) {
        drag->setDragStart(true);
        // The handles of a point-of-interest editor follow the pointer
        // exactly; other shapes keep where they were grabbed.
        const bool exact = drag->Group() && drag->Group()->Name() == QLatin1String("_EDIT_POI_");
        FPointer.DragOffsetLat = exact ? 0 : FPointer.LatLng.Lat - drag->Latitude();
        FPointer.DragOffsetLng = exact ? 0 : FPointer.LatLng.Lng - drag->Longitude();
    }
    if (FInput.CoastWindowPassed(now))
        drag->SetPosition(FPointer.LatLng.Lat - FPointer.DragOffsetLat, FPointer.LatLng.Lng - FPointer.DragOffsetLng);

    // Near the border the map pans a tenth of the way to the pointer on
    // each handled move. The band lies inside the visible part of an
    // oversized map: twice the size delta is hidden on each side.
    const double scale = FWorldInfo->Scale();
    const int32_t band = Round(DragBorderBand * scale);
    const int32_t bandX = band + 2 * FWorldInfo->DeltaWidth();
    const int32_t bandY = band + 2 * FWorldInfo->DeltaHeight();
    const bool inBand = FPointer.X < bandX || FPointer.X > FWorldInfo->Width() - bandX || FPointer.Y < bandY
        || FPointer.Y > FWorldInfo->Height() - bandY;
    if (inBand && FSettings.Draggable) {
        MoveCenterTowards(FPointer.LatLng.Lat, FPointer.LatLng.Lng);
        FFrame.LastAction = laPan;
        FAnim.Zoom.Changed = false;
        NotifyObservers(QV_MAP_ENDMOVE, nullptr);
        FShapesGroup->MapEndMove();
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
    FPointer.InWheel = true;
    FPointer.ZoomCenterX = FPointer.X;
    FPointer.ZoomCenterY = FPointer.Y;
    FPointer.LatLng = FromXYToLatLng(FPointer.X, FPointer.Y);
    FAnim.Zoom.Allowed = true;
    const bool zoomOut = WheelDelta < 1;
    if (!(Shift & ssRight)) {
        if (zoomOut) {
            if (FView.Zoom > FView.MinZoom)
                ZoomAround(FPointer.LatLng, FView.Zoom - 1);
        } else if (FView.Zoom < FView.MaxZoom) {
            ZoomAround(FPointer.LatLng, FView.Zoom + 1);
        }
    } else {
        const int32_t step
            = zoomOut ? -FSettings.WheelZoomScaleFactorIncrement : FSettings.WheelZoomScaleFactorIncrement;
        ZoomScaleFactorAround(FPointer.LatLng, int32_t(FView.ZoomScaleFactor) + step);
    }
    FPointer.InWheel = false;
    Handled = true;
}

// Zooms in one level around the pointer (unless a clickable shape that is
// not a vector-tile feature takes the double click) and marks the release
// that follows to be swallowed.
void TNativeMapControl::DblClick()
{
    if (InputClosed(this))
        return;
    FPointer.ZoomCenterX = FPointer.X;
    FPointer.ZoomCenterY = FPointer.Y;
    const TLatLng pos = FromXYToLatLng(FPointer.X, FPointer.Y);
    bool zoom = true;
    TQVShape* hover = FShapesGroup->ShapeHover();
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
        if (FSettings.DblClickZoom && FView.Zoom < FView.MaxZoom && FAnim.Running != maZoom) {
            FFrame.LastAction = laZoomPlus;
            FAnim.Zoom.Allowed = true;
            ZoomAround(pos, FView.Zoom + 1);
        }
        Fire(OnMapDblClick, this, pos.Lat, pos.Lng);
    }
    TQVControl::DblClick();
    FInput.DoubleClicked();
}

void TNativeMapControl::DoMouseLeave()
{
    FInput.LosePress();
    TQVControl::DoMouseLeave();
    if (!InputClosed(this))
        EndHover();
}

// The pointer left the control: the hovered shape is left as a move onto
// no shape leaves it (its own look back, its hint gone, the out events),
// once; a shape hovered no more raises nothing.
void TNativeMapControl::EndHover()
{
    TQVShape* old = FShapesGroup->ShapeHover();
    if (!old)
        return;
    setCursor(crDefault);
    FShapesGroup->setShapeHover(nullptr);
    FShapesGroup->HideHintWindow();
    RequestRepaint();
    // A handler may free the shape or the map: each looks first.
    const auto alive = FLife.Alive;
    const std::weak_ptr<bool> shapeAlive = old->AliveToken();
    Fire(old->OnShapeMouseOut, this, old);
    if (!*alive || shapeAlive.expired())
        return;
    Fire(OnShapeMouseOut, this, old);
    if (*alive && !shapeAlive.expired())
        NotifyObservers(QV_MAP_SHAPEMOUSEOUT, old);
}

// Inside the control, edges excluded.
bool TNativeMapControl::PointInObject(float X, float Y)
{
    const TPointF p = AbsoluteToLocal({ X, Y });
    return p.X > 0 && p.X < Width() && p.Y > 0 && p.Y < Height();
}
