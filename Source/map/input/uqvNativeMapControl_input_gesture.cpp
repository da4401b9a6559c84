// Map control: touch gestures. The platform layer turns Qt's pinch gesture
// into zoom events (finger spread in pixels) and rotate events (turn since
// the gesture began, radians, counter-clockwise positive), and two taps
// within the platform's double-click time and distance into a double tap.
//
// A gesture (its phases in TMapPointerMachine, FInput): begin (a pinch or a
// turn under way) -> steps -> end (the next release then only gives the map
// its dragging back). The 50 ms timer also ends a pinch whose events stopped
// for 500 ms.
#include "uqvNativeMapControl_input_internal.h"

#include "uqvMapUtil.h"
#include "uqvNativeTileServer.h"

#include <algorithm>
#include <cmath>

using namespace qvinput;

namespace {
constexpr double DegreesPerRadian = 180.0 / 3.14159265358979323846;
}

void TNativeMapControl::GestureEvent(const TGestureEventInfo& EventInfo, bool& Handled)
{
    if (InputClosed(this) || !FInput.Registered)
        return;
    GestureHandler(this, EventInfo, Handled);
}

void TNativeMapControl::GestureHandler(TObject* Sender, const TGestureEventInfo& EventInfo, bool& Handled)
{
    switch (EventInfo.GestureID) {
    case igiZoom:
        FInput.PinchEvent(GetTickCountMs());
        PinchZoom(EventInfo);
        Handled = true;
        break;
    case igiDoubleTap:
        if (FView.Zoom < FView.MaxZoom) {
            const TPointF p = AbsoluteToLocal(EventInfo.TapLocation);
            FPointer.X = Scaled(p.X, this);
            FPointer.Y = Scaled(p.Y, this);
            FFrame.LastAction = laZoomPlus;
            FInput.GestureStops();
            DblClick();
            FInput.LosePress();
            Handled = true;
        }
        break;
    case igiRotate:
        // Turning by touch needs the oversized square, which has no empty
        // corners when turned; otherwise the gesture is ignored.
        if (!FSettings.EnableTouchRotation || !FSettings.OverSizeForRotation)
            break;
        if (EventInfo.Flags & gfBegin) {
            FInput.GestureBegins();
            WakeMainTick(); // the tick ends a gesture whose events stop
            FCoast.Vector = { 0, 0 };
            FInput.setInRotation(true);
            FInput.LosePress();
            FInput.LastAngle = std::isfinite(EventInfo.Angle) ? EventInfo.Angle : 0;
        } else {
            FInput.LosePress();
            // The platform reports the whole turn since the gesture began;
            // the map turns by what was added since the last event, in
            // degrees, clockwise.
            if (std::isfinite(EventInfo.Angle)) {
                const double delta = EventInfo.Angle - FInput.LastAngle;
                FInput.LastAngle = EventInfo.Angle;
                setRotationAngle(RotationAngle() - delta * DegreesPerRadian);
            }
            Handled = true;
            if (EventInfo.Flags & gfEnd) {
                FInput.GestureStops();
                FInput.LastAngle = 0;
            }
        }
        break;
    }
    if (InputClosed(this))
        return;
    if (!FInput.GestureRuns()) {
        FInput.Settle();
        FFrame.LastAction = laNone;
    }
    RequestRepaint();
}

// One event of a pinch. The tile size follows the finger spread
// (ScaleGestureZoom pixels of tile per pixel of spread) until it passes half
// a level, where the zoom takes the level; the end of the gesture settles on
// the nearest level.
void TNativeMapControl::PinchZoom(const TGestureEventInfo& EventInfo)
{
    if (FInput.InPinchEvent || !CanDraw())
        return;
    TFlagScope guard(FInput.InPinchEvent);

    // The finger spread; the tile size at the pinch's start is the base.
    const int32_t d = EventInfo.Distance;
    int32_t& base = FAnim.Zoom.FromSize;

    // A begin starts the pinch; a step grows or shrinks towards the next level.
    bool stopped = true;
    int32_t target = FView.Zoom;
    int32_t endSize = base;
    int32_t newSize = base;
    if ((EventInfo.Flags & gfBegin) && !FInput.InPinch()) {
        FInput.setInPinch(true);
        base = FLowMapServer ? FLowMapServer->TileSize().toInt() : FView.TileSize;
        if (base <= 0)
            base = FView.TileSize;
        PrechargeLowTiles();
        FView.ZoomScaleFactor = 0;
        FInput.GestureBegins();
        WakeMainTick(); // the tick ends a gesture whose events stop
        FCoast.Vector = { 0, 0 };
        const TPointF p = AbsoluteToLocal(EventInfo.Location);
        FPointer.ZoomCenterX = Scaled(p.X, this);
        FPointer.ZoomCenterY = Scaled(p.Y, this);
        FAnim.Zoom.StartCenter = Center();
        FAnim.Zoom.Anchor = FromXYToLatLng(FPointer.ZoomCenterX, FPointer.ZoomCenterY);
        FInput.LosePress();
        FInput.LastDistance = d;
    } else {
        FInput.LosePress();
        // In 64 bits: a spread the platform saturated must not overflow.
        const int64_t grown = (int64_t(d) - FInput.LastDistance) * FSettings.ScaleGestureZoom + base;
        if (d > FInput.LastDistance) {
            if (FView.Zoom < FView.MaxZoom) {
                stopped = false;
                target = FView.Zoom + 1;
                endSize = base + base / 2;
                newSize = int32_t(std::min<int64_t>(grown, INT32_MAX));
            }
        } else if (FView.Zoom > FView.MinZoom) {
            stopped = false;
            target = FView.Zoom - 1;
            endSize = base - base / 2;
            newSize = int32_t(std::clamp<int64_t>(grown, endSize, INT32_MAX));
        }
        if (!stopped)
            setDirectLoadLocalTile(false);
    }

    // A step within the gesture.
    if (!(EventInfo.Flags & gfEnd)) {
        if (!stopped && PinchZoomStep(base, newSize, FAnim.Zoom.StartCenter, FAnim.Zoom.Anchor, target, endSize))
            FInput.LastDistance = d;
        return;
    }

    // The end: settle on the level nearest to the drawn tile size.
    FAnim.Running = maNone;
    FView.ZoomScaleFactor = 0;
    setDirectLoadLocalTile(true);
    if (!stopped) {
        if (FView.TileSize < base - base / 4)
            ZoomAround(FAnim.Zoom.Anchor, FView.Zoom - 1);
        else if (FView.TileSize > base + base / 4)
            ZoomAround(FAnim.Zoom.Anchor, FView.Zoom + 1);
    }
    setTileSize(base);
    FInput.GestureStops();
    FInput.setInPinch(false);
}
