// Map control: the view. Centre, bounds, zoom and scale factor, fitting
// boxes, projection hooks, tile services and the URL form of the view.
//
// Zoom debounce: a zoom change asked by ZoomAround (the wheel, a double
// click or tap, the end of a pinch) within 100 ms of the last accepted change
// is dropped, so a burst of wheel notches moves one level at a time.
// Programmatic writes of Zoom (settings, fitBounds, Bounds, the end of a zoom
// animation) are always taken: a program that sets MinZoom and then Zoom in a
// row gets both, and the box-fitting loops reach their level at once instead
// of waiting 100 ms per level.
#include "uqvNativeMapControl.h"

#include "uqvMapUtil.h"
#include "uqvNativeTileServer.h"

#include <algorithm>
#include <cmath>

namespace {
// The debounce compares unsigned tick counts by subtraction, so the elapsed time stays right when
// the millisecond counter wraps past 2^32.
constexpr uint32_t ZoomDebounceMs = 100;
// SetCenterLatLng and PanTo clamp every latitude to plus or minus this value before projecting it.
constexpr double WorldMaxLatitude = 85.05112878;

// The box's four corners all lie in the view bounds (edges included).
bool BoxInView(const TQVWorldInfo& w, double NELat, double NELng, double SWLat, double SWLng)
{
    // fitBounds uses this to decide when to stop lowering the level, and Bounds uses it to decide
    // whether to keep raising it.
    return w.ContainsLatLng(NELat, NELng) && w.ContainsLatLng(NELat, SWLng) && w.ContainsLatLng(SWLat, NELng)
        && w.ContainsLatLng(SWLat, SWLng);
}
} // namespace

// ---------------------------------------------------------------- centre

void TNativeMapControl::setCenter(double Lat, double Lng)
{
    // TLatLng is built longitude first throughout this file, so { Lng, Lat } is the right order
    // even though the parameters come latitude first.
    FView.NewCenter = { Lng, Lat };
    SetCenterLatLng(FView.NewCenter);
}

void TNativeMapControl::SetCenterLatLng(const TLatLng& value)
{
    // During a paint a centre change is dropped, not deferred: the caller's move is lost and
    // finish() does not run.
    if (FFrame.InPaint)
        return;
    // A position that is not a number is ignored; one outside the Web
    // Mercator world is brought to its edge (the projection has no pixel for
    // it, and would put the view at the world's corner).
    if (!std::isfinite(value.Lat) || !std::isfinite(value.Lng))
        return;
    // For example, longitude 190 becomes 180 and latitude 89 becomes 85.05112878, while 10/20
    // passes unchanged.
    TLatLng pos { std::clamp(value.Lng, -180.0, 180.0), std::clamp(value.Lat, -WorldMaxLatitude, WorldMaxLatitude) };

    // Runs on both the normal and the exceptional path. It clears InSetCenter, refreshes the low
    // layer's origin only when the view is above the low layer's level, and asks for one repaint.
    // QV_MAP_MOVE is held back while the pointer is down, so a drag reports its moves through
    // other paths.
    auto finish = [this]() {
        FView.InSetCenter = false;
        if (FView.Zoom > FLow.Zoom)
            FLow.Origin = LowTileOrigin(FLow.Zoom);
        RequestRepaint();
        if (!FInput.Down())
            NotifyObservers(QV_MAP_MOVE, nullptr);
        if (OnMapMove && Shapes())
            RaiseMapMove();
    };

    try {
        // A nested call lands here, for example from UpdateBounds when the limit box was hit. It
        // changes the centre only before the first paint. Its own finish() still clears
        // InSetCenter and requests a repaint before the outer call ends.
        if (FView.InSetCenter) {
            // A centre change is under way; before the first paint the
            // centre is only stored.
            if (FLife.FirstPaintPending) {
                FView.Latitude = pos.Lat;
                FView.Longitude = pos.Lng;
                FFrame.RepaintRequests = 0;
            }
        } else {
            FView.InSetCenter = true;
            FView.Latitude = pos.Lat;
            FView.Longitude = pos.Lng;
            // The world position of the new centre sets the screen offset of the world origin.
            // With HalfWidth 400 and a world x of 1000, FView.X becomes -600, so the world's left
            // edge lies 600 px left of the screen.
            int64_t wx = 0;
            int64_t wy = 0;
            FWorldInfo->LatLngToWorldXY(FView.Latitude, FView.Longitude, wx, wy);
            FView.X = Round(double(FView.HalfWidth) - double(wx));
            FView.Y = Round(double(FView.HalfHeight) - double(wy));
            if (FShapesGroup) {
                // The frame is marked as a pan unless a zoom-in or a zoom animation owns it.
                // setZoom also saves and restores LastAction around its re-centring.
                if (FFrame.LastAction != laZoomPlus && FFrame.LastAction != laZoomAnim)
                    FFrame.LastAction = laPan;
                FFrame.BackgroundComplete = false;
                if (FView.X > 0)
                    FWorldInfo->setleft(-FView.X);
                if (FView.Y > 0)
                    FWorldInfo->settop(-FView.Y);
                // The new offset is turned into bounds and end-of-move notifications only when a
                // shapes group exists; otherwise FWorldInfo's corners keep their old values until
                // UpdateBounds runs again.
                UpdateBounds(true);
            }
        }
    } catch (...) { // everything: finish() must run, then it goes on up unchanged
        finish();
        throw;
    }
    finish();
}

// The centre now: read back from the middle of the screen once the view was
// placed (first paint); before that the screen holds no view yet and the
// stored centre is the one to keep.
static TLatLng CurrentCentre(TNativeMapControl& map, bool placed, int32_t x, int32_t y)
{
    return placed ? map.FromXYToLatLng(x, y) : map.Center();
}

void TNativeMapControl::setLatitude(double value)
{
    // The longitude is kept as read from the middle of the screen (clamped to the limit box) once
    // the view is placed; only the latitude is replaced.
    TLatLng c = CurrentCentre(*this, !FLife.FirstPaintPending, FView.HalfWidth, FView.HalfHeight);
    c.Lat = value;
    SetCenterLatLng(c);
}

void TNativeMapControl::setLongitude(double value)
{
    TLatLng c = CurrentCentre(*this, !FLife.FirstPaintPending, FView.HalfWidth, FView.HalfHeight);
    c.Lng = value;
    SetCenterLatLng(c);
}

TLatLng TNativeMapControl::FromXYToLatLng(int32_t x, int32_t y)
{
    // The world's pixel width at this level: a tile size of 256 at zoom 3 gives 2048. Screen
    // points left of or past the world are clamped to its edge before projecting.
    int64_t world = int64_t(FView.TileSize) << FView.Zoom;
    int64_t wx = std::clamp<int64_t>(int64_t(x) - FView.X, 0, world);
    int64_t wy = std::clamp<int64_t>(int64_t(y) - FView.Y, 0, world);
    double lat = 0;
    double lng = 0;
    FWorldInfo->WorldXYToLatLng(wx, wy, lat, lng);
    // LimitBoxHit records that the point fell outside the box set by BoundingBox. UpdateBounds
    // clears it first and reads it after both corner reads.
    if (lat > FView.MaxLatitude) {
        lat = FView.MaxLatitude;
        FView.LimitBoxHit = true;
    } else if (lat < FView.MinLatitude) {
        lat = FView.MinLatitude;
        FView.LimitBoxHit = true;
    }
    if (lng > FView.MaxLongitude) {
        lng = FView.MaxLongitude;
        FView.LimitBoxHit = true;
    } else if (lng < FView.MinLongitude) {
        lng = FView.MinLongitude;
        FView.LimitBoxHit = true;
    }
    return { lng, lat };
}

void TNativeMapControl::UpdateBounds(bool EndOfMove)
{
    FView.LimitBoxHit = false;
    TQVWorldInfo& w = *FWorldInfo;
    // The north-east corner is the top-right screen pixel and the south-west corner the
    // bottom-left one. When Width differs from TrueWidth (or Height from TrueHeight), each corner
    // is taken inset by DeltaWidth and DeltaHeight.
    TLatLng ne = w.Width() != w.TrueWidth() ? FromXYToLatLng(w.Width() - w.DeltaWidth(), w.DeltaHeight())
                                            : FromXYToLatLng(w.Width(), 0);
    TLatLng sw = w.Height() != w.TrueHeight() ? FromXYToLatLng(w.DeltaWidth(), w.Height() - w.DeltaHeight())
                                              : FromXYToLatLng(0, w.Height());
    w.setNorthEastLatitude(ne.Lat);
    w.setNorthEastLongitude(ne.Lng);
    w.setSouthWestLatitude(sw.Lat);
    w.setSouthWestLongitude(sw.Lng);
    w.setleft(-int64_t(FView.X));
    w.settop(-int64_t(FView.Y));
    // Copied here so the reaction below uses the result of the two corner reads above.
    bool clamped = FView.LimitBoxHit;
    // The corners and the left/top offset are stored in every case; notifications go out only when
    // drawing is possible, a shapes group exists and no group update is open.
    if (!CanDraw() || !FShapesGroup || FShapesGroup->isBeginUpdate())
        return;
    NotifyObservers(QV_MAP_BOUNDS, nullptr);
    if (EndOfMove) {
        NotifyObservers(QV_MAP_ENDMOVE, nullptr);
        FShapesGroup->MapEndMove();
    }
    if (FNotify)
        FNotify->NotifyMessage(QV_NOTIFY_BOUNDS, nullptr, nullptr);
    if (clamped) {
        // A view past the limit box is re-centred on the box's middle: a box of latitudes 40 to 50
        // and longitudes 0 to 10 gives the centre 45/5. Called from inside SetCenterLatLng, this
        // nested call changes the centre only before the first paint.
        SetCenterLatLng({ (FView.MinLongitude + FView.MaxLongitude) / 2, (FView.MinLatitude + FView.MaxLatitude) / 2 });
        if (FNotify)
            FNotify->NotifyMessage(QV_NOTIFY_FITBOUNDS, nullptr, nullptr);
        // The handler is copied first, so the raised event calls the handler set at this moment.
        if (auto handler = OnOutOfBounds)
            RaiseEvent([this, handler] { handler(this); });
    }
}

TPoint TNativeMapControl::WorldLeftTop() const
{
    // FWorldInfo keeps 64-bit offsets; they are saturated into the int32 range of TPoint.
    return { int32_t(std::clamp<int64_t>(FWorldInfo->left(), INT32_MIN, INT32_MAX)),
        int32_t(std::clamp<int64_t>(FWorldInfo->top(), INT32_MIN, INT32_MAX)) };
}

void TNativeMapControl::setWorldLeftTop(TPoint value)
{
    double oldLat = FView.Latitude;
    double oldLng = FView.Longitude;
    // -INT32_MIN does not fit in int32_t, so that one value maps to INT32_MAX.
    FView.X = value.X == INT32_MIN ? INT32_MAX : -value.X;
    FView.Y = value.Y == INT32_MIN ? INT32_MAX : -value.Y;
    double lat = 0;
    double lng = 0;
    // The screen's middle in world pixels is the left/top offset plus half the view size; its
    // position becomes the new centre.
    FWorldInfo->WorldXYToLatLng(int64_t(value.X) + FView.HalfWidth, int64_t(value.Y) + FView.HalfHeight, lat, lng);
    FView.Latitude = lat;
    FView.Longitude = lng;
    FDisplayMapTiles->Clear();
    if (!FFrame.InPaint)
        setCenter(lat, lng);
    // When the move hit the limit box, or the world's left edge would lie right of the screen's
    // left, the stored latitude and longitude return to their old values. Observers and OnMapMove
    // are still told of a move.
    if (FView.LimitBoxHit || FView.X > 0) {
        FView.Latitude = oldLat;
        FView.Longitude = oldLng;
    } else if (CanDraw()) {
        RequestRepaint();
    }
    NotifyObservers(QV_MAP_MOVE, nullptr);
    if (OnMapMove)
        RaiseMapMove();
}

void TNativeMapControl::setProjection(TOnProjectionLatLngToXY LatLngToXY, TOnProjectionXYToLatLng XYToLatLng)
{
    // After the hooks change, the current centre is projected again and the view re-placed, so the
    // same place stays in the middle. The lower clamp of INT32_MIN + 1 keeps setWorldLeftTop's
    // negation in range.
    FWorldInfo->setOnProjectionLatLngToXY(std::move(LatLngToXY));
    FWorldInfo->setOnProjectionXYToLatLng(std::move(XYToLatLng));
    int64_t wx = 0;
    int64_t wy = 0;
    FWorldInfo->LatLngToWorldXY(FView.Latitude, FView.Longitude, wx, wy);
    setWorldLeftTop({ int32_t(std::clamp<int64_t>(wx - FView.HalfWidth, INT32_MIN + 1, INT32_MAX)),
        int32_t(std::clamp<int64_t>(wy - FView.HalfHeight, INT32_MIN + 1, INT32_MAX)) });
}

void TNativeMapControl::MoveCenterTowards(double Lat, double Lng)
{
    if (FShapesGroup)
        FShapesGroup->setIsMoving(true);
    // A target within one view extent on both axes is approached by a tenth of the remaining
    // distance per call: from 1 degree away the first call moves 0.1, leaving 0.9. A farther
    // target is jumped to.
    double latExtent = FWorldInfo->NorthEastLatitude() - FWorldInfo->SouthWestLatitude();
    double lngExtent = FWorldInfo->NorthEastLongitude() - FWorldInfo->SouthWestLongitude();
    if (std::fabs(Lat - FView.Latitude) < latExtent && std::fabs(Lng - FView.Longitude) < lngExtent)
        setCenter(FView.Latitude + (Lat - FView.Latitude) / 10, FView.Longitude + (Lng - FView.Longitude) / 10);
    else
        setCenter(Lat, Lng);
}

void TNativeMapControl::PanTo(double Lat, double Lng)
{
    if (Lat == FView.Latitude && Lng == FView.Longitude)
        return;
    if (!std::isfinite(Lat) || !std::isfinite(Lng))
        return;
    // A running zoom or pan is first finished at its end state, so the new pan starts from a
    // settled centre.
    EndAnimation();
    int64_t cx = 0, cy = 0, tx = 0, ty = 0;
    FWorldInfo->LatLngToWorldXY(FView.Latitude, FView.Longitude, cx, cy);
    FWorldInfo->LatLngToWorldXY(
        std::clamp(Lat, -WorldMaxLatitude, WorldMaxLatitude), std::clamp(Lng, -180.0, 180.0), tx, ty);
    // The distance is measured in world pixels at the current level. Only a target within one view
    // width and one view height is animated; a farther one is jumped to.
    if (std::llabs(tx - cx) <= FView.Width && std::llabs(ty - cy) <= FView.Height)
        StartPanAnimation(Lat, Lng);
    else
        setCenter(Lat, Lng);
}

// ------------------------------------------------------------------ zoom

void TNativeMapControl::setZoom(int32_t value)
{
    // Clamped to 0..255 so the cast to uint8_t cannot wrap, for example 300 becomes 255.
    uint8_t v = uint8_t(std::clamp(value, 0, 255));
    // Asking for the current level does nothing but clear the animation state.
    if (v == FView.Zoom) {
        FAnim.Running = maNone;
        return;
    }
    uint32_t now = GetTickCountMs();
    // Only changes asked through ZoomAround are debounced; LastAccepted is updated for every
    // accepted change.
    if (FAnim.Zoom.InZoomAround && now - FAnim.Zoom.LastAccepted < ZoomDebounceMs)
        return;
    FAnim.Zoom.LastAccepted = now;
    TLatLng center = Center();

    // The effect is taken only when ZoomAround armed Allowed, no gesture runs, the target is
    // within MinZoom..MaxZoom and no zoom animation already runs. In every other case with the
    // effect on, the tile size returns to the effect's base size before the level changes.
    if (CanDraw() && FSettings.ZoomEffect && FAnim.Zoom.Allowed && !FInput.GestureRuns()) {
        if (v >= FView.MinZoom && v <= FView.MaxZoom && FAnim.Running != maZoom && FAnim.Zoom.InZoomAround) {
            StartZoomAnimation(v);
            return;
        }
        setTileSize(FAnim.Zoom.FromSize);
    }

    // Allowed is cleared so the zoom effect applies only to the single setZoom call that
    // ZoomAround armed.
    FAnim.Zoom.Allowed = false;
    // The range's minimum wins when a caller set MinZoom above MaxZoom.
    uint8_t z = std::max(std::min(v, FView.MaxZoom), FView.MinZoom);
    FWorldInfo->setZoom(z);
    if (z == FView.Zoom) {
        FAnim.Running = maNone;
        return;
    }
    FAnim.Zoom.Showing = true;
    // The frame's action records how the level changed: laZoomAnim at the end of the effect,
    // otherwise laZoomMoins or laZoomPlus by direction.
    if (FAnim.Running == maZoom)
        FFrame.LastAction = laZoomAnim;
    else if (z < FView.Zoom)
        FFrame.LastAction = laZoomMoins;
    else {
        FFrame.LastAction = laZoomPlus;
        FAnim.Zoom.ZoomingIn = true;
    }

    if (FMapServer)
        FMapServer->ClearThread();
    FView.Zoom = z;
    UpdateLowZoom();
    // With MaxZoom set through setMaxZoom (at most 23) the shift stays within int range.
    FView.TilesPerSide = 1 << FView.Zoom;
    FAnim.Zoom.Changed = true;

    // SetCenterLatLng would mark a zoom-out frame as a pan; saving and restoring the action keeps
    // the zoom kind for the next paint.
    TLastAction keep = FFrame.LastAction;
    SetCenterLatLng(center);
    FFrame.LastAction = keep;

    if (CanDraw()) {
        NotifyObservers(QV_MAP_BOUNDS, nullptr);
        if (FNotify)
            FNotify->NotifyMessage(QV_NOTIFY_BOUNDS, nullptr, nullptr);
    }
    if (FShapesGroup) {
        FShapesGroup->MapEndMove();
        FShapesGroup->ZoomChanged();
    }
    NotifyObservers(QV_MAP_ZOOM, nullptr);
    if (CanDraw() && OnChangeMapZoom)
        RaiseEvent([this, handler = OnChangeMapZoom] { handler(this); });
    RequestRepaint();
    // Any running zoom or pan marker ends whenever the level actually changes.
    FAnim.Running = maNone;
}

// Levels above 23 are refused (the world would pass 2^31 pixels).
void TNativeMapControl::setMinZoom(int32_t value)
{
    if (value < 0 || value > 23 || value == FView.MinZoom)
        return;
    FView.MinZoom = uint8_t(value);
    FWorldInfo->setMinZoom(FView.MinZoom);
    // Raising the minimum above the current level pulls the view up at once through setZoom.
    if (FView.Zoom < FView.MinZoom)
        setZoom(FView.MinZoom);
}

void TNativeMapControl::setMaxZoom(int32_t value)
{
    if (value < 0 || value >= 24 || value == FView.MaxZoom)
        return;
    FView.MaxZoom = uint8_t(value);
    FWorldInfo->setMaxZoom(FView.MaxZoom);
    if (FView.Zoom > FView.MaxZoom)
        setZoom(FView.MaxZoom);
}

void TNativeMapControl::setZoomScaleFactor(int32_t value)
{
    // The factor enlarges the tile by that many percent of the server's tile size: 256 with factor
    // 50 gives 256 + 128 = 384.
    int32_t f = std::clamp(value, 0, 99);
    if (f == FView.ZoomScaleFactor)
        return;
    FView.ZoomScaleFactor = TZoomScaleFactor(f);
    if (FShapesGroup)
        FShapesGroup->setIsMoving(true);
    int32_t s = FMapServer ? FMapServer->TileSize().toInt() : FView.TileSize;
    setTileSize(s + s * f / 100);
    FWorldInfo->setZoomScaleFactor(f);
    NotifyObservers(QV_MAP_ZOOM, nullptr);
    if (OnChangeMapZoom)
        RaiseEvent([this, handler = OnChangeMapZoom] { handler(this); });
}

void TNativeMapControl::ZoomAround(const TLatLng& LatLngZoom, int32_t NewZoom)
{
    // A zoom effect in progress, or a ZoomAround already on the stack, makes further calls do
    // nothing.
    if (FAnim.Running == maZoom || FAnim.Zoom.InZoomAround)
        return;
    FAnim.Zoom.InZoomAround = true;
    FAnim.Zoom.Allowed = FSettings.ZoomEffect;
    FAnim.Zoom.Anchor = LatLngZoom;
    TLatLng c = Center();
    // Only the direction of NewZoom counts: one level per call, so zoom 10 asked for 14 becomes
    // 11.
    if (NewZoom > FView.Zoom && FView.Zoom < FView.MaxZoom) {
        if (FSettings.ZoomEffect) {
            FAnim.Zoom.StartCenter = c;
        } else {
            TDrawLock lock(*this);
            FFrame.LastAction = laZoomPlus;
            // Without the effect the centre moves halfway to the anchor before the scale doubles,
            // which keeps the anchor on the same screen spot: a centre longitude of 0 and an
            // anchor at 2 give 1.
            SetCenterLatLng({ (c.Lng + LatLngZoom.Lng) / 2, (c.Lat + LatLngZoom.Lat) / 2 });
        }
        setZoom(FView.Zoom + 1);
    } else if (NewZoom < FView.Zoom && FView.Zoom > FView.MinZoom) {
        if (FSettings.ZoomEffect) {
            FAnim.Zoom.StartCenter = c;
        } else {
            FFrame.LastAction = laZoomMoins;
            // Zooming out halves the scale, so the centre moves away from the anchor by the same
            // distance: a centre at 0 and an anchor at 2 give -2.
            SetCenterLatLng({ c.Lng - (LatLngZoom.Lng - c.Lng), c.Lat - (LatLngZoom.Lat - c.Lat) });
        }
        setZoom(FView.Zoom - 1);
    }
    FAnim.Zoom.InZoomAround = false;
}

void TNativeMapControl::ZoomScaleFactorAround(const TLatLng& LatLngZoom, int32_t NewZoomScaleFactor)
{
    if (NewZoomScaleFactor == FView.ZoomScaleFactor)
        return;
    int32_t f = std::clamp(NewZoomScaleFactor, 0, 99);
    int32_t s = FMapServer ? FMapServer->TileSize().toInt() : FView.TileSize;
    // n is the target tile size; the centre is moved so the anchor keeps its screen position when
    // the tile size changes by the ratio r = n / TileSize.
    int32_t n = s + s * f / 100;
    FAnim.Zoom.StartCenter = Center();
    // StartCenter is stored even when the tile size already matches and nothing else changes.
    if (n == FView.TileSize)
        return;
    double r = double(n) / FView.TileSize;
    TLatLng start = FAnim.Zoom.StartCenter;
    TLatLng target;
    if (n > FView.TileSize)
        target
            = { LatLngZoom.Lng - (LatLngZoom.Lng - start.Lng) / r, LatLngZoom.Lat - (LatLngZoom.Lat - start.Lat) / r };
    else
        target
            = { LatLngZoom.Lng + (start.Lng - LatLngZoom.Lng) / r, LatLngZoom.Lat + (start.Lat - LatLngZoom.Lat) / r };
    SetCenterLatLng(target);
    setZoomScaleFactor(f);
}

// ------------------------------------------------------------ fitting boxes

void TNativeMapControl::fitBounds(double NELat, double NELng, double SWLat, double SWLng)
{
    // The box's middle becomes the centre, then the level is lowered from MaxZoom one step at a
    // time until all four corners lie in view. The loop also stops at MinZoom, at level 1, or when
    // setZoom leaves the level unchanged.
    SetCenterLatLng({ (NELng + SWLng) / 2, (NELat + SWLat) / 2 });
    {
        // Down from the highest level until the box fits.
        TDrawLock lock(*this);
        setZoom(FView.MaxZoom);
        for (;;) {
            if (BoxInView(*FWorldInfo, NELat, NELng, SWLat, SWLng))
                break;
            if (FView.Zoom <= FView.MinZoom)
                break;
            uint8_t before = FView.Zoom;
            setZoom(FView.Zoom - 1);
            if (FView.Zoom == before || FView.Zoom == FView.MinZoom || FView.Zoom == 1)
                break;
        }
        UpdateBounds(false);
    }
    // Clearing Showing ends the zoom state the level changes above left set.
    FAnim.Zoom.Showing = false;
    RequestRepaint();
    NotifyObservers(QV_MAP_ENDMOVE, nullptr);
    NotifyObservers(QV_MAP_ZOOM, nullptr);
    if (OnChangeMapZoom)
        RaiseEvent([this, handler = OnChangeMapZoom] { handler(this); });
}

void TNativeMapControl::Bounds(double NELat, double NELng, double SWLat, double SWLng)
{
    {
        // Up from the lowest level while the box still fits.
        TGroupsLock groups(*this);
        // Both locks are held so the groups and the drawing do not react to each intermediate
        // level; the level then rises from MinZoom while the box still fits.
        TDrawLock lock(*this);
        SetCenterLatLng({ (NELng + SWLng) / 2, (NELat + SWLat) / 2 });
        setZoom(FView.MinZoom);
        while (BoxInView(*FWorldInfo, NELat, NELng, SWLat, SWLng) && FView.Zoom < FView.MaxZoom) {
            uint8_t before = FView.Zoom;
            setZoom(FView.Zoom + 1);
            if (FView.Zoom == before)
                break;
        }
        UpdateBounds(false);
    }
    RequestRepaint();
}

void TNativeMapControl::BoundingBox(double NELat, double NELng, double SWLat, double SWLng)
{
    // These limits are what FromXYToLatLng clamps to. The centre from before the call is restored
    // after Bounds has chosen the level.
    FView.MaxLatitude = NELat;
    FView.MinLatitude = SWLat;
    FView.MaxLongitude = NELng;
    FView.MinLongitude = SWLng;
    TLatLng c = Center();
    Bounds(NELat, NELng, SWLat, SWLng);
    setCenter(c.Lat, c.Lng);
}

void TNativeMapControl::fitBoundsRadius(double dLat, double dLng, double dRadiusKm)
{
    double latMin = 0, lngMin = 0, latMax = 0, lngMax = 0;
    // The box around the point is passed on north-east first, as fitBounds expects.
    GeoBoundingBox(dLat, dLng, dRadiusKm, latMin, lngMin, latMax, lngMax);
    fitBounds(latMax, lngMax, latMin, lngMin);
}

// ----------------------------------------------------------- tile services

TTileServer TNativeMapControl::TileServer() const
{
    // Before a map server exists the stored setting is returned.
    return FMapServer ? FMapServer->TileServer() : FSettings.TileServer;
}

// A value outside the enumeration is ignored.
void TNativeMapControl::setTileServer(TTileServer value)
{
    if (uint8_t(value) > uint8_t(tsVectorMapZen))
        return;
    FSettings.TileServer = value;
    // Without a map server only the setting is stored.
    if (!FMapServer)
        return;
    if (FShapesGroup)
        FShapesGroup->ClearFirstDraw();
    // Built-in services drop any custom projection hooks; tsNone, tsOwnerDraw and tsCustom keep
    // them.
    if (value != tsNone && value != tsOwnerDraw && value != tsCustom) {
        FWorldInfo->setOnProjectionLatLngToXY(nullptr);
        FWorldInfo->setOnProjectionXYToLatLng(nullptr);
    }
    FMapServer->SetTileServer(value);
    // The vector-tile groups just marked for emptying are filled again by
    // the servers that show them (an overlay may share them).
    for (TNativeMapServer* s : AllServers())
        s->ForgetFilledVectorGroups();
    TTileServerInfo& info = FMapServer->TileServerInfo();
    // The low-resolution layer follows the main service, except for GeoJSON tiles, where it is
    // switched off.
    if (info.TileFormat() != stGeoJSON) {
        FLowMapServer->SetTileServer(value);
        FLow.BaseTile = FLowMapServer->TileSize().toInt();
    } else {
        FLowMapServer->SetTileServer(tsNone);
    }
    // Hi-res mode sets 320 PPI for tiles; otherwise 72.
    setTilePPI(FSettings.HiRes ? 320 : 72);
    // The maximum first: a zoom above the new range comes down before the
    // minimum lifts one below it.
    setMaxZoom(info.MaxZoom);
    setMinZoom(info.MinZoom);
    FFrame.BackgroundComplete = false;
    FDisplayMapTiles->Clear();
    MeasureCopyright(info.CopyRight);
    Resize();
    FFrame.BufferValid = false;
    Repaint();
    NotifyObservers(QV_MAP_TILESERVER, nullptr);
}

TTileServer TNativeMapControl::LowTileServer() const { return FLowMapServer ? FLowMapServer->TileServer() : tsOSM; }

void TNativeMapControl::setLowTileServer(TTileServer value)
{
    if (uint8_t(value) > uint8_t(tsVectorMapZen) || !FLowMapServer)
        return;
    FLowMapServer->SetTileServer(value);
    FLow.BaseTile = FLowMapServer->TileSize().toInt();
}

void TNativeMapControl::AddStreamTile(
    const QByteArray& stream, int32_t x, int32_t y, int32_t z, TQVOverlayTileLayer* overlay)
{
    TNativeMapServer* server = overlay ? overlay->Server() : FMapServer.get();
    if (server)
        server->AddToCache(server->TileServer(), x, y, z, stream);
}

void TNativeMapControl::AddStreamLowTile(const QByteArray& stream, int32_t x, int32_t y, int32_t z)
{
    if (FLowMapServer)
        FLowMapServer->AddToCache(FLowMapServer->TileServer(), x, y, z, stream);
}

QString TNativeMapControl::XYZToGeoBaseTile(
    int32_t x, int32_t y, int32_t z, const QString& geoStreamServerURL, int32_t geoTilesPerSuperTile, bool geoSatellite)
{
    return GeoBaseTileUrl(x, y, z, geoStreamServerURL, FView.TileSize, geoTilesPerSuperTile, geoSatellite);
}

// ------------------------------------------------------------------- Url

QString TNativeMapControl::Url() const
{
    // The level and the scale factor form one decimal, so level 12 with factor 50 gives 12.5.
    // Latitude and longitude follow, each formatted with the precision argument 6.
    return QStringLiteral("#") + FloatToStrDot(FView.Zoom + FView.ZoomScaleFactor / 100.0) + QStringLiteral("/")
        + FloatToStrFDot(6, FView.Latitude) + QStringLiteral("/") + FloatToStrFDot(6, FView.Longitude);
}

void TNativeMapControl::setUrl(const QString& value)
{
    QString text = value.trimmed();
    // OnBeforeUrl sees the trimmed text before it is parsed.
    if (OnBeforeUrl)
        OnBeforeUrl(this, text);
    if (text.isEmpty())
        return;
    if (!text.startsWith(QLatin1Char('#'))) {
        // The desktop's opener takes only http, https and mailto targets.
        ShellOpenURL(text);
        return;
    }
    QString rest = text.mid(1);
    // "#12.5/48.85/2.35" gives a zoom of 12.5, a latitude of 48.85 and a longitude of 2.35, hence
    // level 12 and factor 50. An unreadable field parses as -1, and a value of exactly -1 in any
    // field makes the whole URL ignored.
    QString zoomText = PopToken(rest, QLatin1Char('/'));
    QString latText = PopToken(rest, QLatin1Char('/'));
    double zoom = StrToFloatDefDot(zoomText, -1);
    double lat = StrToFloatDefDot(latText, -1);
    double lng = StrToFloatDefDot(rest, -1);
    if (!std::isfinite(zoom) || !std::isfinite(lat) || !std::isfinite(lng))
        return;
    int32_t level = Trunc(zoom);
    int32_t scale = Round((zoom - std::trunc(zoom)) * 100);
    if (level == -1 || lat == -1 || lng == -1)
        return;
    // The level is set before the centre so the centre is placed in the new level's world; setZoom
    // here is outside ZoomAround, so it is neither debounced nor animated.
    setZoom(level);
    SetCenterLatLng({ lng, lat });
    setZoomScaleFactor(scale);
}

void TNativeMapControl::RaiseMapMove()
{
    // The position is copied into the lambda, so the handler receives the position of this move
    // whenever RaiseEvent runs it.
    RaiseEvent([this, handler = OnMapMove, lat = FView.Latitude, lng = FView.Longitude] { handler(this, lat, lng); });
}
