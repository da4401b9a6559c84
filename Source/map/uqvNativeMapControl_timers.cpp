// Map control: the two timer handlers and what they drive.
//
// The 50 ms handler (MainTimerTick) steps the zoom and pan animations and the
// shape animations, turns any number of repaint requests into one repaint,
// and otherwise serves the off-screen renders and precharges the
// low-resolution layer once per resting view. The 16 ms handler
// (PumpTimerTick) takes one received tile per server, delivers one queued
// notification and steps the rotation animation. Both run on the main thread
// (the timer threads hand over synchronously) and never overlap.
//
// Animations (FMapAnimation):
//   maNone -> maZoom  the zoom setter, called by ZoomAround with the effect on
//          -> maNone  the effect reaches its size or its time, or EndAnimation
//   maNone -> maPan   PanTo within one view size
//          -> maNone  the pan time has passed, or EndAnimation
// The rotation animation runs while FAnimAngle is set; coasting after a drag
// runs while FSpeed > 0 (one step per paint pass).
#include "uqvNativeMapControl.h"

#include "uqvGraphics.h"
#include "uqvMapUtil.h"
#include "uqvNativeTileServer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {
// A gesture counts as over this long after its last zoom step.
constexpr uint32_t GestureEndMs = 500;
// The rotation animation turns at most once per this many ms.
constexpr uint32_t RotationStepMs = 50;
// The pan animation moves at most once per this many ms.
constexpr uint32_t PanStepMs = 50;
// Coasting moves at most this many ms worth of movement in one step.
constexpr uint32_t MaxCoastStepMs = 500;
// While shape lists load, pending window messages are pumped every this
// many shapes.
constexpr int32_t LoadPumpEvery = 100;

// Holds the set of groups' lock for a scope (nothing without a set).
class TGroupsLock {
public:
    explicit TGroupsLock(TQVShapesGroup* groups)
        : FGroups(groups)
    {
        if (FGroups)
            FGroups->Lock();
    }
    ~TGroupsLock()
    {
        if (FGroups)
            FGroups->UnLock();
    }
    TGroupsLock(const TGroupsLock&) = delete;
    TGroupsLock& operator=(const TGroupsLock&) = delete;

private:
    TQVShapesGroup* FGroups;
};
} // namespace

// ------------------------------------------------------------- handlers

void TNativeMapControl::MainTimerTick(TObject*)
{
    // 1.
    if (IsDestroying() || FFlagDestroy || !FMapServer || FMapServer->Pause())
        return;
    // 2.
    const uint32_t now = GetTickCountMs();
    FWorldInfo->setTick(now);
    // 3.
    if (FMapAnimation == maZoom)
        ZoomAnimationStep();
    else if (FMapAnimation == maPan)
        PanAnimationStep();
    // 4.
    if (FShapesGroup && FShapesGroup->AnimationShapes() && FLastAction == laNone)
        FLastAction = laAnimation;
    NotifyObservers(QV_MAP_ANIMATION, nullptr);
    // 5.
    if (FBeginGesture && now - FGestureZoomTime > GestureEndMs) {
        FBeginGesture = false;
        FMouseDown = true;
        ++FDoRepaint;
    }
    // 6.
    if (FDoRepaint > 0 || FSpeed > 0 || (FOffScreen && !FScreenComplete)) {
        FDoRepaint = 0;
        Valide_Map = false;
        if (FOffScreen)
            DrawMap(false);
        else
            Repaint();
        return;
    }
    // 7. Nothing to paint.
    ScreenShots()->ProcessHiddenMaps();
    if (FPrechargingTiles && !FPrechargingScreen && now - FLastPrecharging > FPrechargingDelay) {
        FPrechargingScreen = true;
        FLastPrecharging = now;
        if (FZoom > FLowZoom)
            PrechargeLowTiles();
    }
}

void TNativeMapControl::PumpTimerTick(TObject*)
{
    if (IsDestroying())
        return;
    if (CanDraw())
        CheckForTiles();
    if (!FFlagDestroy && FNotify)
        FNotify->PumpMessage();
    if (!FFlagDestroy && FAnimAngle && GetTickCountMs() - FLastDoRotation > RotationStepMs)
        RotationAnimationStep();
}

void TNativeMapControl::ProcessMessages()
{
    PumpTimerTick(this);
    MainTimerTick(this);
}

bool TNativeMapControl::CheckForTiles()
{
    bool any = false;
    for (TNativeMapServer* s : AllServers()) {
        if (s->ReceivedCount() > 0) {
            any = true;
            s->CheckForTiles();
        }
    }
    return any;
}

// ---------------------------------------------------------- zoom effect

void TNativeMapControl::StartZoomAnimation(uint8_t NewZoom)
{
    const int32_t from = FMapServer ? FMapServer->TileSize().toInt() : FTileSize;
    setZoomScaleFactor(0);
    FZoomAnimFromSize = from;
    FZoomAnimToSize = NewZoom > FZoom ? from + from / 2 : from - from / 2;
    FZoomAnimDelay = FZoomEffectDelay;
    FZoomAnimTimeStart = GetTickCountMs();
    FZoomAnimNext = NewZoom;
    FZooming = true;
    FMapAnimation = maZoom;
}

void TNativeMapControl::ZoomAnimationStep()
{
    // 1.
    FAutorizeZoomAnim = false;
    const uint32_t now = GetTickCountMs();
    FLastdoZoom = now;
    const int64_t elapsed = int64_t(now - FZoomAnimTimeStart);
    const bool inTime = elapsed < FZoomAnimDelay;
    const int32_t from = FZoomAnimFromSize;
    const int32_t to = FZoomAnimToSize;
    if (from <= 0) { // a broken start: finish at once instead of dividing by 0
        EndAnimation();
        return;
    }
    // 2. Each step adds the increment of the whole elapsed time to the size
    // reached so far, so the effect accelerates.
    int32_t size = from;
    if (inTime && FLastAction != laPan && FZoomAnimDelay > 0)
        size = Round(double(to - from) / FZoomAnimDelay * double(elapsed)) + FTileSize;
    // 3. The anchor stays where it is on the screen; the direction follows
    // the size against the current tile size.
    bool growing;
    const double ratio = double(size) / from;
    const TLatLng anchor = FZoomLatLng;
    const TLatLng start = FZoomLatLngStart;
    TLatLng centre;
    if (size >= FTileSize) {
        centre.Lat = anchor.Lat - (anchor.Lat - start.Lat) / ratio;
        centre.Lng = anchor.Lng - (anchor.Lng - start.Lng) / ratio;
        growing = true;
    } else {
        centre.Lat = anchor.Lat + (start.Lat - anchor.Lat) / ratio;
        centre.Lng = anchor.Lng + (start.Lng - anchor.Lng) / ratio;
        FLastAction = laZoomMoins;
        growing = false;
    }
    // 4.
    if (size != from) {
        FLatitude = centre.Lat;
        Flongitude = centre.Lng;
        setTileSize(size);
        FCancelLowMapThisFrame = true;
    }
    if ((to > from && size >= to) || (growing && !inTime)) {
        // 5. Zoom in complete.
        if (inTime) {
            FLatitude = start.Lat + (anchor.Lat - start.Lat) / 2;
            Flongitude = start.Lng + (anchor.Lng - start.Lng) / 2;
        }
        TGroupsLock lock(FShapesGroup.get());
        setTileSize(from);
        FZooming = false;
        setZoom(FZoomAnimNext);
        FMapAnimation = maNone;
    } else if ((to < from && size <= to) || (!growing && !inTime)) {
        // 6. Zoom out complete.
        if (inTime) {
            FLatitude = start.Lat - (anchor.Lat - start.Lat);
            Flongitude = start.Lng - (anchor.Lng - start.Lng);
        }
        TGroupsLock lock(FShapesGroup.get());
        setTileSize(from);
        FLastAction = laPan;
        FZooming = false;
        setZoom(FZoomAnimNext);
        FMapAnimation = maNone;
    } else {
        // 7. Running.
        NotifyObservers(QV_MAP_BOUNDS, nullptr);
        if (FNotify)
            FNotify->NotifyMessage(QV_NOTIFY_BOUNDS, nullptr, nullptr);
        NotifyObservers(QV_MAP_ENDMOVE, nullptr);
        if (FShapesGroup)
            FShapesGroup->MapEndMove();
        NotifyObservers(QV_MAP_ZOOM, nullptr);
    }
    // 8.
    ++FDoRepaint;
}

void TNativeMapControl::EndAnimation()
{
    if (FMapAnimation == maZoom) {
        const TLatLng anchor = FZoomLatLng;
        const TLatLng start = FZoomLatLngStart;
        if (FZoomAnimToSize > FZoomAnimFromSize) {
            FLatitude = start.Lat + (anchor.Lat - start.Lat) / 2;
            Flongitude = start.Lng + (anchor.Lng - start.Lng) / 2;
        } else {
            FLatitude = start.Lat - (anchor.Lat - start.Lat);
            Flongitude = start.Lng - (anchor.Lng - start.Lng);
            FLastAction = laPan;
        }
        FAutorizeZoomAnim = false;
        TGroupsLock lock(FShapesGroup.get());
        setTileSize(FZoomAnimFromSize);
        FZooming = false;
        setZoom(FZoomAnimNext);
        FMapAnimation = maNone;
    } else if (FMapAnimation == maPan) {
        FMapAnimation = maNone;
        setCenter(FLatEndPan, FLngEndPan);
    }
}

// ------------------------------------------------------------------ pan

void TNativeMapControl::StartPanAnimation(double Lat, double Lng)
{
    const double duration = std::max<int32_t>(1, PanAnimationDuration.load());
    FLatEndPan = Lat;
    FLngEndPan = Lng;
    FLatDeltaPan = (Lat - FLatitude) / duration;
    FLngDeltaPan = (Lng - Flongitude) / duration;
    FStartPan = GetTickCountMs();
    FLastdoPan = FStartPan;
    FMapAnimation = maPan;
}

void TNativeMapControl::PanAnimationStep()
{
    const uint32_t now = GetTickCountMs();
    if (now - FLastdoPan <= PanStepMs)
        return;
    if (now - FStartPan > uint32_t(std::max<int32_t>(0, PanAnimationDuration.load()))) {
        EndAnimation();
        return;
    }
    const uint32_t dt = now - FLastdoPan;
    FLastdoPan = now;
    setCenter(FLatitude + dt * FLatDeltaPan, Flongitude + dt * FLngDeltaPan);
}

// ------------------------------------------------------------- rotation

void TNativeMapControl::AnimRotationAngleTo(int32_t value)
{
    const double angle = RotationAngle();
    if (value == angle)
        return;
    const int32_t sign = value >= angle ? 1 : -1;
    FIncAngle = sign * (Round(std::fabs(value - angle) / 4) + 1);
    FNextAngle = Round(angle);
    FMaxAngle = value;
    FStartRotation = GetTickCountMs();
    FAnimAngle = true;
}

void TNativeMapControl::RotationAnimationStep()
{
    const uint32_t now = GetTickCountMs();
    FLastDoRotation = now;
    FCancelLowMapThisFrame = true;
    if (FIncAngle == 0) { // never started by AnimRotationAngleTo
        FAnimAngle = false;
        return;
    }
    // Integer division truncating towards zero: the turn accelerates.
    const int64_t step = int64_t(now - FStartRotation) / FIncAngle;
    int64_t next = FNextAngle + step;
    if (FIncAngle > 0)
        next = std::min<int64_t>(next, FMaxAngle);
    else
        next = std::max<int64_t>(next, FMaxAngle);
    FNextAngle = int32_t(next);
    FDoRepaint = 0;
    setRotationAngle(FNextAngle);
    FAnimAngle = RotationAngle() != FMaxAngle;
}

// ------------------------------------------------------------- coasting

bool TNativeMapControl::CoastingStep()
{
    // 1.
    FBackgroundComplete = false;
    const uint32_t now = GetTickCountMs();
    uint32_t dt = now - FTicks;
    if (dt == 0 || FSpeed <= 0)
        return false;
    dt = std::min(dt, MaxCoastStepMs);
    // 2.
    const double scale = FWorldInfo->Scale();
    const int32_t dx = Round(FVector.X * double(dt) / FSpeed * scale);
    const int32_t dy = Round(FVector.Y * double(dt) / FSpeed * scale);
    // 3.
    if (dx == 0 && dy == 0) {
        FVector = TPoint { 0, 0 };
        FSpeed = 0;
        return true;
    }
    // 4.
    FX += dx;
    FY += dy;
    FOffsetX = FX;
    FOffsetY = FY;
    SetCenterLatLng(FromXYToLatLng(FAlfWidth, FAlfHeight));
    UpdateBounds(false);
    // The movement per ms falls as FSpeed grows.
    FSpeed = Round(double(FSpeed) * dt / 100.0 + FSpeed);
    FTicks += dt;
    if (FVector.X == 0 && FVector.Y == 0)
        FSpeed = 0;
    return false;
}

// ------------------------------------------------------------ pinch zoom

bool TNativeMapControl::PinchZoomStep(int32_t LastSize, int32_t NewSize, TLatLng& StartCenter, const TLatLng& Anchor,
    int32_t NewZoom, int32_t BaseTileSize)
{
    // 1.
    const int32_t base = std::max(LastSize, BaseTileSize);
    if (base <= 0 || NewSize <= 0)
        return false;
    const double ratio = double(NewSize) / base;
    TLatLng target;
    if (NewSize >= FTileSize) {
        target.Lat = Anchor.Lat - (Anchor.Lat - StartCenter.Lat) / ratio;
        target.Lng = Anchor.Lng - (Anchor.Lng - StartCenter.Lng) / ratio;
    } else {
        target.Lat = Anchor.Lat + (StartCenter.Lat - Anchor.Lat) / ratio;
        target.Lng = Anchor.Lng + (StartCenter.Lng - Anchor.Lng) / ratio;
    }
    // 2.
    if (NewSize != base) {
        TGroupsLock lock(FShapesGroup.get());
        FTileSize = NewSize;
        if (FShapesGroup)
            FShapesGroup->setTileSize(NewSize);
        FRectTile = { 0, 0, double(NewSize), double(NewSize) };
        FDisplayMapTiles->setTileSize(NewSize);
        setDirectLoadLocalTile(false);
        Resize();
        SetCenterLatLng(target);
    }
    // 3. and 4. One level passed: the zoom takes it.
    const bool grown = base <= BaseTileSize && BaseTileSize <= NewSize;
    const bool shrunk = base > BaseTileSize && BaseTileSize >= NewSize;
    if (!grown && !shrunk)
        return false;
    FZoomScaleFactor = 0;
    if (grown) {
        FLatitude = (StartCenter.Lat + Anchor.Lat) / 2;
        Flongitude = (StartCenter.Lng + Anchor.Lng) / 2;
    } else {
        FLatitude = StartCenter.Lat - (Anchor.Lat - StartCenter.Lat);
        Flongitude = StartCenter.Lng - (Anchor.Lng - StartCenter.Lng);
    }
    StartCenter = Center();
    setDirectLoadLocalTile(true);
    setTileSize(base);
    setZoom(NewZoom);
    FMapAnimation = maNone;
    return true;
}

// ---------------------------------------------------------- precharging

void TNativeMapControl::PrechargeLowTiles()
{
    if (!FLowMapServer || FLowMapServer->TileServer() == tsNone || FZoom <= FMinLowZoom)
        return;
    int32_t z;
    if (FZoom > FMaxLowZoom)
        z = FMaxLowZoom;
    else if (FZoom > FMedLowZoom)
        z = FMedLowZoom;
    else
        z = FMinLowZoom;
    const TPoint origin = LowTileOrigin(z);
    const int32_t side = z >= 0 && z < 31 ? 1 << z : 0;
    // The last column and row first.
    for (int32_t i = FMaxX; i >= 0; --i)
        for (int32_t j = FMaxY; j >= 0; --j) {
            const int32_t tx = origin.X + i;
            const int32_t ty = origin.Y + j;
            if (tx >= 0 && ty >= 0 && tx < side && ty < side)
                FLowMapServer->PrechargingTile(tx, ty, z);
        }
}

// ---------------------------------------------------- notification queue

void TNativeMapControl::BoundsNotified(TObject*)
{
    FPrechargingScreen = false;
    if (auto handler = OnChangeMapBounds)
        handler(this);
}

void TNativeMapControl::GroupLoaded(TObject* Sender)
{
    if (IsDestroying() || FFlagDestroy || !Sender)
        return;
    Valide_Map = false;
    Repaint();
    auto* group = dynamic_cast<TQVShapes*>(Sender);
    if (!group)
        return;
    NotifyObservers(QV_MAP_LOAD, Shapes());
    if (auto own = group->OnLoad)
        own(group);
    if (auto handler = OnLoad)
        handler(group, group->Name(), !(FShapesGroup && FShapesGroup->isLoading()));
}

void TNativeMapControl::DirectionNotified(TObject*)
{
    if (auto handler = OnRoutePath)
        handler(this, _Direction_Params, _Direction_RoutePath);
}

void TNativeMapControl::FitBoundsOf(TObject* Sender)
{
    if (!Sender) {
        Bounds(_max_Latitude, _max_longitude, _min_Latitude, _min_longitude);
        return;
    }
    if (auto* group = dynamic_cast<TQVShapes*>(Sender)) {
        if (group->Count() > 0)
            fitBounds(group->NorthEastLatitude(), group->NorthEastLongitude(), group->SouthWestLatitude(),
                group->SouthWestLongitude());
    } else if (auto* list = dynamic_cast<TQVShapeList*>(Sender)) {
        list->getBounds();
        fitBounds(list->NorthEastLatitude(), list->NorthEastLongitude(), list->SouthWestLatitude(),
            list->SouthWestLongitude());
    } else if (auto* line = dynamic_cast<TQVShapeLine*>(Sender)) {
        line->getBounds();
        fitBounds(line->NorthEastLatitude(), line->NorthEastLongitude(), line->SouthWestLatitude(),
            line->SouthWestLongitude());
    }
}

void TNativeMapControl::CenterNotified(TObject*) { SetCenterLatLng(FNewCenter); }

void TNativeMapControl::PanToShape(TObject* Sender)
{
    if (auto* shape = dynamic_cast<TQVShape*>(Sender))
        PanTo(shape->Latitude(), shape->Longitude());
}

// ------------------------------------------------ events of the groups

void TNativeMapControl::RouteReady(TObject*, const QString& Params, TQVRoutePath* RoutePath)
{
    _Direction_Params = Params;
    _Direction_RoutePath = RoutePath;
    if (FNotify)
        FNotify->NotifyMessage(QV_NOTIFY_DIRECTION, nullptr, nullptr);
}

void TNativeMapControl::ShapesRepaint(TObject*)
{
    if (FInPaintView)
        return;
    NotifyObservers(QV_MAP_SHAPESCHANGE, nullptr);
    ++FDoRepaint;
    RefreshViews();
}

void TNativeMapControl::ShapeMoveRelay(TObject* Sender, TQVShape* Shape, bool& Cancel)
{
    NotifyObservers(QV_MAP_SHAPEMOVE, Shape);
    if (auto handler = OnShapeMove)
        handler(Sender, Shape, Cancel);
}

void TNativeMapControl::LoadShapesRelay(
    TObject* Sender, TNativeShape ShapeType, int32_t Index, int32_t Max, bool& Cancel)
{
    if (FAntiFreezeOnLoad && Index % LoadPumpEvery == 0)
        ::ProcessMessages();
    if (auto handler = FOnLoadShapes)
        handler(Sender, ShapeType, Index, Max, Cancel);
}

void TNativeMapControl::HotSpotClick(TObject*, const QString& Target) { setUrl(Target); }

void TNativeMapControl::RefreshViews()
{
    if (FViewList.empty())
        return;
    LockDraw();
    FInPaintView = true;
    const std::vector<TNativeMapControl*> views = FViewList;
    for (TNativeMapControl* view : views) {
        view->UpdateBounds(false);
        view->RequestRepaint();
    }
    FInPaintView = false;
    UnlockDraw();
}

// ---------------------------------------------------------- tile arrival

void TNativeMapControl::OnLoadTileHandler(TObject*, int32_t x, int32_t y, int32_t z, int32_t t)
{
    if (!FMapServer || FMapServer->Pause() || FMapServer->Cancel() || z != FZoom)
        return;
    if (t == 0)
        FDisplayMapTiles->setTile(x, y, TILE_REQUESTED);
    else if (FDisplayMapTiles->getTile(x, y) == TILE_REQUESTED)
        FDisplayMapTiles->setTile(x, y, TILE_ARRIVED);
    FBackgroundComplete = false;
    ++FDoRepaint;
}

void TNativeMapControl::OnLoadOverlayTileHandler(TObject*, int32_t, int32_t, int32_t, int32_t t)
{
    if (t > 0) {
        FBackgroundComplete = false;
        ++FDoRepaint;
    }
}

void TNativeMapControl::ReLoad()
{
    for (TNativeMapServer* s : AllServers())
        s->reLoad();
    if (FShapesGroup)
        FShapesGroup->reload();
    Invalidate();
    NotifyObservers(QV_MAP_BOUNDS, nullptr);
    NotifyObservers(QV_MAP_ENDMOVE, nullptr);
    if (FShapesGroup)
        FShapesGroup->MapEndMove();
    if (FNotify)
        FNotify->NotifyMessage(QV_NOTIFY_BOUNDS, nullptr, nullptr);
}
