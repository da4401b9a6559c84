// Map control: touch gestures. The platform layer turns Qt's pinch gesture
// into zoom events (finger spread in pixels) and rotate events (turn since
// the gesture began, radians, counter-clockwise positive), and two taps
// within the platform's double-click time and distance into a double tap.
//
// A gesture: begin (FBeginGesture, FInZoom or FInRotation) -> steps -> end
// (FBeginGesture clears; FEndZoom then makes the next release a no-op). The
// 50 ms timer also ends a pinch whose events stopped for 500 ms.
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
    if (InputClosed(this) || !FGestureHandlerSet)
        return;
    GestureHandler(this, EventInfo, Handled);
}

void TNativeMapControl::GestureHandler(TObject* Sender, const TGestureEventInfo& EventInfo, bool& Handled)
{
    switch (EventInfo.GestureID) {
    case igiZoom:
        FGestureZoomTime = GetTickCountMs();
        PinchZoom(EventInfo);
        Handled = true;
        break;
    case igiDoubleTap:
        if (FZoom < FMaxZoom) {
            const TPointF p = AbsoluteToLocal(EventInfo.TapLocation);
            FMouseX = Scaled(p.X, this);
            FMouseY = Scaled(p.Y, this);
            FLastAction = laZoomPlus;
            FBeginGesture = false;
            DblClick();
            FMouseDown = false;
            Handled = true;
        }
        break;
    case igiRotate:
        // Turning by touch needs the oversized square, which has no empty
        // corners when turned; otherwise the gesture is ignored.
        if (!FEnableTouchRotation || !FOverSizeForRotation)
            break;
        if (EventInfo.Flags & gfBegin) {
            FBeginGesture = true;
            FVector = { 0, 0 };
            FInRotation = true;
            FMouseDown = false;
            FLastGestureAngle = std::isfinite(EventInfo.Angle) ? EventInfo.Angle : 0;
        } else {
            FMouseDown = false;
            // The platform reports the whole turn since the gesture began;
            // the map turns by what was added since the last event, in
            // degrees, clockwise.
            if (std::isfinite(EventInfo.Angle)) {
                const double delta = EventInfo.Angle - FLastGestureAngle;
                FLastGestureAngle = EventInfo.Angle;
                setRotationAngle(RotationAngle() - delta * DegreesPerRadian);
            }
            Handled = true;
            if (EventInfo.Flags & gfEnd) {
                FBeginGesture = false;
                FLastGestureAngle = 0;
            }
        }
        break;
    }
    if (InputClosed(this))
        return;
    if (!FBeginGesture) {
        FMouseDown = false;
        FEndZoom = true;
        FInZoom = false;
        FInRotation = false;
        FLastAction = laNone;
    }
    RequestRepaint();
}

// One event of a pinch. The tile size follows the finger spread
// (ScaleGestureZoom pixels of tile per pixel of spread) until it passes half
// a level, where the zoom takes the level; the end of the gesture settles on
// the nearest level.
void TNativeMapControl::PinchZoom(const TGestureEventInfo& EventInfo)
{
    if (FInGestureZoom || !CanDraw())
        return;
    TFlagScope guard(FInGestureZoom);

    // 1.
    const int32_t d = EventInfo.Distance;
    FActualDistanceGestureZoom = d;
    int32_t& base = FZoomAnimFromSize;

    // 2. and 3.
    bool stopped = true;
    int32_t target = FZoom;
    int32_t endSize = base;
    int32_t newSize = base;
    if ((EventInfo.Flags & gfBegin) && !FInZoom) {
        FInZoom = true;
        FActualZoomGesture = FZoom;
        base = FLowMapServer ? FLowMapServer->TileSize().toInt() : FTileSize;
        if (base <= 0)
            base = FTileSize;
        PrechargeLowTiles();
        FZoomScaleFactor = 0;
        FBeginGesture = true;
        FVector = { 0, 0 };
        const TPointF p = AbsoluteToLocal(EventInfo.Location);
        FCenterZoomX = Scaled(p.X, this);
        FCenterZoomY = Scaled(p.Y, this);
        FZoomLatLngStart = Center();
        FZoomLatLng = FromXYToLatLng(FCenterZoomX, FCenterZoomY);
        FMouseDown = false;
        FLastDistanceGestureZoom = d;
    } else {
        FMouseDown = false;
        // In 64 bits: a spread the platform saturated must not overflow.
        const int64_t grown = (int64_t(d) - FLastDistanceGestureZoom) * FScaleGestureZoom + base;
        if (d > FLastDistanceGestureZoom) {
            if (FZoom < FMaxZoom) {
                stopped = false;
                target = FZoom + 1;
                endSize = base + base / 2;
                newSize = int32_t(std::min<int64_t>(grown, INT32_MAX));
            }
        } else if (FZoom > FMinZoom) {
            stopped = false;
            target = FZoom - 1;
            endSize = base - base / 2;
            newSize = int32_t(std::clamp<int64_t>(grown, endSize, INT32_MAX));
        }
        if (!stopped)
            setDirectLoadLocalTile(false);
    }

    // 4.
    if (!(EventInfo.Flags & gfEnd)) {
        if (!stopped && PinchZoomStep(base, newSize, FZoomLatLngStart, FZoomLatLng, target, endSize))
            FLastDistanceGestureZoom = d;
        return;
    }

    // 5. The end: settle on the level nearest to the drawn tile size.
    FMapAnimation = maNone;
    FZoomScaleFactor = 0;
    setDirectLoadLocalTile(true);
    if (!stopped) {
        if (FTileSize < base - base / 4)
            ZoomAround(FZoomLatLng, FZoom - 1);
        else if (FTileSize > base + base / 4)
            ZoomAround(FZoomLatLng, FZoom + 1);
    }
    setTileSize(base);
    FBeginGesture = false;
    FInZoom = false;
}
