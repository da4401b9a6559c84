// Map control: the two timer handlers and what they drive.
//
// The 50 ms handler (MainTimerTick) steps the zoom and pan animations and the
// shape animations, turns any number of repaint requests into one repaint,
// and otherwise precharges the low-resolution layer once per resting view;
// last, in every tick, it serves the off-screen renders. The 16 ms handler
// (PumpTimerTick) takes the received tiles (within a time budget), delivers one queued
// notification and steps the rotation animation. Both run on the main thread
// (the timer threads hand over synchronously) and never overlap.
//
// Animations (FAnim.Running):
//   maNone -> maZoom  the zoom setter, called by ZoomAround with the effect on
//          -> maNone  the effect reaches its size or its time, or EndAnimation
//   maNone -> maPan   PanTo within one view size
//          -> maNone  the pan time has passed, or EndAnimation
// The rotation animation runs while FAnim.Turn.Running is set; coasting after a drag
// runs while FCoast.Speed > 0 (one step per paint pass).
//
// Idle sleep: a tick that finds nothing to do puts its timer to sleep
// (SleepMainTickWhenIdle, SleepPumpTickWhenIdle), so a map at rest costs no
// wake-up. Whatever makes work for a tick wakes it: on the main thread
// RequestRepaint and the starts of animations, coasting, gestures and
// off-screen renders (WakeMainTick), a queued notification or a rotation
// (WakePumpTick); on other threads a received tile, a picture or a started
// shape animation (WakeSleepingTimers). Work that falls due later (a pinch
// that ends, a failed tile's delay, the precharge, the next step of shape
// animations none of which shows in the view) becomes the sleep's due time.
// Awake, both ticks keep their intervals.
#include "uqvNativeMapControl.h"
#include "uqvNativeMapControl_offscreen.h"

#include "qvThreads.h"
#include "uqvNativeMapControl_input_internal.h"

#include "uqvGraphics.h"
#include "uqvMapUtil.h"
#include "uqvNativeTileServer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>

namespace {
// The rotation animation turns at most once per this many ms.
constexpr uint32_t RotationStepMs = 50;
// The pan animation moves at most once per this many ms.
constexpr uint32_t PanStepMs = 50;
// Shape animations of which none shows in the view are stepped at least this
// often (a car driving into a view at rest shows within this time).
constexpr uint32_t OutOfViewAnimationMs = 1000;
// Coasting moves at most this many ms worth of movement in one step.
constexpr uint32_t MaxCoastStepMs = 500;
// Received tiles are taken for at most this many ms of a 16 ms tick, and at
// most this many per server.
constexpr uint32_t ReceiveBudgetMs = 6;
constexpr int32_t MaxReceiveRounds = 32;
} // namespace

// ------------------------------------------------------------- handlers

void TNativeMapControl::MainTimerTick(TObject*)
{
    QV_ASSERT_MAIN_THREAD();
    // Nothing while destroying or paused.
    if (IsDestroying() || FLife.Destroying || !FMapServer || FMapServer->Pause())
        return;
    // The world state's clock.
    const uint32_t now = GetTickCountMs();
    FWorldInfo->setTick(now);
    // One step of the running view animation.
    if (FAnim.Running == maZoom)
        ZoomAnimationStep();
    else if (FAnim.Running == maPan)
        PanAnimationStep();
    // Shape animations.
    if (FShapesGroup && FShapesGroup->AnimationShapes() && FFrame.LastAction == laNone)
        FFrame.LastAction = laAnimation;
    NotifyObservers(QV_MAP_ANIMATION, nullptr);
    // A pinch whose events stopped ends.
    if (FInput.PinchTimedOut(now)) {
        FInput.GestureStops();
        FInput.TakePressBack();
        ++FFrame.RepaintRequests;
    }
    // A failed tile's delay has ended: one paint asks for it again.
    for (TNativeMapServer* s : AllServers())
        if (s->RetryDue(now))
            ++FFrame.RepaintRequests;
    // Any number of repaint requests make one repaint.
    const bool paint = FFrame.RepaintRequests > 0 || FCoast.Speed > 0 || (FLife.OffScreen && !FFrame.ScreenComplete);
    if (paint) {
        FFrame.RepaintRequests = 0;
        FFrame.BufferValid = false;
        // An off-screen paint raises its events before it returns: a
        // handler may have freed the map.
        const auto alive = FLife.Alive;
        if (FLife.OffScreen)
            DrawMap(false);
        else
            Repaint();
        if (!*alive)
            return;
    } else if (FLow.Precharging && !FLow.Precharged && now - FLow.LastPrecharge > FLow.PrechargeDelay) {
        FLow.Precharged = true;
        FLow.LastPrecharge = now;
        if (FView.Zoom > FLow.Zoom)
            PrechargeLowTiles();
    }
    // The off-screen renders are served in every tick, moving or not. Their
    // delivery may free this map or its parent: nothing of it is touched after.
    if (FQVOffScreenScreenShot && !IsDestroying() && !FQVOffScreenScreenShot->ProcessOffScreenMaps())
        return;
    if (!paint && !IsDestroying())
        SleepMainTickWhenIdle();
}

void TNativeMapControl::PumpTimerTick(TObject*)
{
    QV_ASSERT_MAIN_THREAD();
    if (IsDestroying())
        return;
    if (CanTakeTiles())
        CheckForTiles();
    if (!FLife.Destroying && FNotify) {
        // The handler of the notification may free the map.
        const auto alive = FLife.Alive;
        FNotify->PumpMessage();
        if (!*alive)
            return;
    }
    if (!FLife.Destroying && FAnim.Turn.Running && GetTickCountMs() - FAnim.Turn.LastStep > RotationStepMs)
        RotationAnimationStep();
    if (!IsDestroying() && !FLife.Destroying)
        SleepPumpTickWhenIdle();
}

// ------------------------------------------------------------ idle sleep

void TNativeMapControl::WakeMainTick()
{
    if (FThreadedTimer)
        FThreadedTimer->Wake();
}

void TNativeMapControl::WakePumpTick()
{
    if (FThreadedPumpRotation)
        FThreadedPumpRotation->Wake();
}

bool TNativeMapControl::MainTickObserved() const
{
    return std::any_of(FObservers.begin(), FObservers.end(),
        [this](const TNativeMapObserver* o) { return o->OnMapAnimation() && o->ZoomInRange(FView.Zoom); });
}

void TNativeMapControl::SleepMainTickWhenIdle()
{
    // Work for the next tick: it stays awake. An off-screen map is pumped
    // by its owner and never sleeps while it renders.
    if (!FThreadedTimer || FAnim.Running != maNone || FCoast.Speed > 0 || FFrame.RepaintRequests > 0 || FLife.OffScreen
        || MainTickObserved())
        return;
    if (FQVOffScreenScreenShot && (FQVOffScreenScreenShot->Count() > 0 || FQVOffScreenScreenShot->Waiting() > 0))
        return;
    // Shape animations: a running one in view keeps the tick's pace; out of
    // view they are stepped rarely (a move follows the time elapsed, so a
    // car is where it should be when it comes back into view).
    const bool animations = FShapesGroup && FShapesGroup->HasAnimations();
    if (animations && FShapesGroup->AnimationsInView())
        return;
    // Work that falls due later: the earliest time wakes it.
    std::optional<uint32_t> due;
    const auto dueAt = [&due](uint32_t tick) {
        if (!due || int32_t(tick - *due) < 0)
            due = tick;
    };
    if (animations)
        dueAt(GetTickCountMs() + OutOfViewAnimationMs);
    if (FInput.GestureRuns())
        dueAt(FInput.PinchEndDue());
    for (TNativeMapServer* s : AllServers())
        if (const std::optional<uint32_t> retry = s->RetryAt())
            dueAt(*retry);
    if (FLow.Precharging && !FLow.Precharged)
        dueAt(FLow.LastPrecharge + FLow.PrechargeDelay + 1);
    FThreadedTimer->SleepWhenIdle(due);
}

void TNativeMapControl::SleepPumpTickWhenIdle()
{
    if (!FThreadedPumpRotation || FAnim.Turn.Running || (FNotify && FNotify->Count() > 0))
        return;
    // Tiles still waiting (over the tick's budget, or while drawing is
    // locked) keep it awake; a tile that arrives later wakes it.
    for (TNativeMapServer* s : AllServers())
        if (s->ReceivedCount() > 0)
            return;
    FThreadedPumpRotation->SleepWhenIdle();
}

void TNativeMapControl::ProcessMessages()
{
    PumpTimerTick(this);
    MainTimerTick(this);
}

bool TNativeMapControl::CheckForTiles()
{
    // Taking a tile only stores it (pictures come decoded, vector tiles go
    // to their group's worker), so the received tiles are taken in rounds of
    // one per server until the lists are empty or the tick's budget is
    // spent: a view read from the disk cache fills in a few ticks instead of
    // one tick per tile.
    const uint32_t start = GetTickCountMs();
    bool any = false;
    for (int32_t round = 0; round < MaxReceiveRounds; ++round) {
        bool more = false;
        for (TNativeMapServer* s : AllServers()) {
            if (FLife.Destroying || s->ReceivedCount() == 0)
                continue;
            any = true;
            more = s->CheckForTiles() > 0 || more;
        }
        if (!more || GetTickCountMs() - start >= ReceiveBudgetMs)
            break;
    }
    return any;
}

// ---------------------------------------------------------- zoom effect

void TNativeMapControl::StartZoomAnimation(uint8_t NewZoom)
{
    const int32_t from = FMapServer ? FMapServer->TileSize().toInt() : FView.TileSize;
    setZoomScaleFactor(0);
    FAnim.Zoom.FromSize = from;
    FAnim.Zoom.ToSize = NewZoom > FView.Zoom ? from + from / 2 : from - from / 2;
    FAnim.Zoom.Duration = FSettings.ZoomEffectDelay;
    FAnim.Zoom.Start = GetTickCountMs();
    FAnim.Zoom.NextZoom = NewZoom;
    FAnim.Zoom.Showing = true;
    FAnim.Running = maZoom;
    WakeMainTick();
}

void TNativeMapControl::ZoomAnimationStep()
{
    // Where the effect stands.
    FAnim.Zoom.Allowed = false;
    const uint32_t now = GetTickCountMs();
    const int64_t elapsed = int64_t(now - FAnim.Zoom.Start);
    const bool inTime = elapsed < FAnim.Zoom.Duration;
    const int32_t from = FAnim.Zoom.FromSize;
    const int32_t to = FAnim.Zoom.ToSize;
    if (from <= 0) { // a broken start: finish at once instead of dividing by 0
        EndAnimation();
        return;
    }
    // Each step adds the increment of the whole elapsed time to the size
    // reached so far, so the effect accelerates.
    int32_t size = from;
    if (inTime && FFrame.LastAction != laPan && FAnim.Zoom.Duration > 0)
        size = Round(double(to - from) / FAnim.Zoom.Duration * double(elapsed)) + FView.TileSize;
    // The anchor stays where it is on the screen; the direction follows
    // the size against the current tile size.
    bool growing;
    const double ratio = double(size) / from;
    const TLatLng anchor = FAnim.Zoom.Anchor;
    const TLatLng start = FAnim.Zoom.StartCenter;
    TLatLng centre;
    if (size >= FView.TileSize) {
        centre.Lat = anchor.Lat - (anchor.Lat - start.Lat) / ratio;
        centre.Lng = anchor.Lng - (anchor.Lng - start.Lng) / ratio;
        growing = true;
    } else {
        centre.Lat = anchor.Lat + (start.Lat - anchor.Lat) / ratio;
        centre.Lng = anchor.Lng + (start.Lng - anchor.Lng) / ratio;
        FFrame.LastAction = laZoomMoins;
        growing = false;
    }
    // The view follows the size.
    if (size != from) {
        FView.Latitude = centre.Lat;
        FView.Longitude = centre.Lng;
        setTileSize(size);
        FLow.CancelThisFrame = true;
    }
    if ((to > from && size >= to) || (growing && !inTime)) {
        // Zoom in complete.
        if (inTime) {
            FView.Latitude = start.Lat + (anchor.Lat - start.Lat) / 2;
            FView.Longitude = start.Lng + (anchor.Lng - start.Lng) / 2;
        }
        TGroupsLock lock(*this);
        setTileSize(from);
        FAnim.Zoom.Showing = false;
        setZoom(FAnim.Zoom.NextZoom);
        FAnim.Running = maNone;
    } else if ((to < from && size <= to) || (!growing && !inTime)) {
        // Zoom out complete.
        if (inTime) {
            FView.Latitude = start.Lat - (anchor.Lat - start.Lat);
            FView.Longitude = start.Lng - (anchor.Lng - start.Lng);
        }
        TGroupsLock lock(*this);
        setTileSize(from);
        FFrame.LastAction = laPan;
        FAnim.Zoom.Showing = false;
        setZoom(FAnim.Zoom.NextZoom);
        FAnim.Running = maNone;
    } else {
        // Running.
        NotifyObservers(QV_MAP_BOUNDS, nullptr);
        if (FNotify)
            FNotify->NotifyMessage(QV_NOTIFY_BOUNDS, nullptr, nullptr);
        NotifyObservers(QV_MAP_ENDMOVE, nullptr);
        if (FShapesGroup)
            FShapesGroup->MapEndMove();
        NotifyObservers(QV_MAP_ZOOM, nullptr);
    }
    // Each step repaints.
    ++FFrame.RepaintRequests;
}

void TNativeMapControl::EndAnimation()
{
    if (FAnim.Running == maZoom) {
        const TLatLng anchor = FAnim.Zoom.Anchor;
        const TLatLng start = FAnim.Zoom.StartCenter;
        if (FAnim.Zoom.ToSize > FAnim.Zoom.FromSize) {
            FView.Latitude = start.Lat + (anchor.Lat - start.Lat) / 2;
            FView.Longitude = start.Lng + (anchor.Lng - start.Lng) / 2;
        } else {
            FView.Latitude = start.Lat - (anchor.Lat - start.Lat);
            FView.Longitude = start.Lng - (anchor.Lng - start.Lng);
            FFrame.LastAction = laPan;
        }
        FAnim.Zoom.Allowed = false;
        TGroupsLock lock(*this);
        setTileSize(FAnim.Zoom.FromSize);
        FAnim.Zoom.Showing = false;
        setZoom(FAnim.Zoom.NextZoom);
        FAnim.Running = maNone;
    } else if (FAnim.Running == maPan) {
        FAnim.Running = maNone;
        setCenter(FAnim.Pan.EndLat, FAnim.Pan.EndLng);
    }
}

// ------------------------------------------------------------------ pan

void TNativeMapControl::StartPanAnimation(double Lat, double Lng)
{
    const double duration = std::max<int32_t>(1, PanAnimationDuration.load());
    FAnim.Pan.EndLat = Lat;
    FAnim.Pan.EndLng = Lng;
    FAnim.Pan.LatPerMs = (Lat - FView.Latitude) / duration;
    FAnim.Pan.LngPerMs = (Lng - FView.Longitude) / duration;
    FAnim.Pan.Start = GetTickCountMs();
    FAnim.Pan.LastStep = FAnim.Pan.Start;
    FAnim.Running = maPan;
    WakeMainTick();
}

void TNativeMapControl::PanAnimationStep()
{
    const uint32_t now = GetTickCountMs();
    if (now - FAnim.Pan.LastStep <= PanStepMs)
        return;
    if (now - FAnim.Pan.Start > uint32_t(std::max<int32_t>(0, PanAnimationDuration.load()))) {
        EndAnimation();
        return;
    }
    const uint32_t dt = now - FAnim.Pan.LastStep;
    FAnim.Pan.LastStep = now;
    setCenter(FView.Latitude + dt * FAnim.Pan.LatPerMs, FView.Longitude + dt * FAnim.Pan.LngPerMs);
}

// ------------------------------------------------------------- rotation

void TNativeMapControl::AnimRotationAngleTo(int32_t value)
{
    const double angle = RotationAngle();
    if (value == angle)
        return;
    const int32_t sign = value >= angle ? 1 : -1;
    FAnim.Turn.Step = sign * (Round(std::fabs(value - angle) / 4) + 1);
    FAnim.Turn.Angle = Round(angle);
    FAnim.Turn.Target = value;
    FAnim.Turn.Start = GetTickCountMs();
    FAnim.Turn.Running = true;
    WakePumpTick();
}

void TNativeMapControl::RotationAnimationStep()
{
    const uint32_t now = GetTickCountMs();
    FAnim.Turn.LastStep = now;
    FLow.CancelThisFrame = true;
    if (FAnim.Turn.Step == 0) { // never started by AnimRotationAngleTo
        FAnim.Turn.Running = false;
        return;
    }
    // Integer division truncating towards zero: the turn accelerates.
    const int64_t step = int64_t(now - FAnim.Turn.Start) / FAnim.Turn.Step;
    int64_t next = FAnim.Turn.Angle + step;
    if (FAnim.Turn.Step > 0)
        next = std::min<int64_t>(next, FAnim.Turn.Target);
    else
        next = std::max<int64_t>(next, FAnim.Turn.Target);
    FAnim.Turn.Angle = int32_t(next);
    FFrame.RepaintRequests = 0;
    setRotationAngle(FAnim.Turn.Angle);
    FAnim.Turn.Running = RotationAngle() != FAnim.Turn.Target;
}

// ------------------------------------------------------------- coasting

bool TNativeMapControl::CoastingStep()
{
    // Time since the last step, capped.
    FFrame.BackgroundComplete = false;
    const uint32_t now = GetTickCountMs();
    uint32_t dt = now - FCoast.Clock;
    if (dt == 0 || FCoast.Speed <= 0)
        return false;
    dt = std::min(dt, MaxCoastStepMs);
    // The movement of that time, slowed by the speed.
    const double scale = FWorldInfo->Scale();
    const int32_t dx = Round(FCoast.Vector.X * double(dt) / FCoast.Speed * scale);
    const int32_t dy = Round(FCoast.Vector.Y * double(dt) / FCoast.Speed * scale);
    // Nothing left to move: coasting ends.
    if (dx == 0 && dy == 0) {
        FCoast.Vector = TPoint { 0, 0 };
        FCoast.Speed = 0;
        return true;
    }
    // The view moves; the speed grows, so the map slows.
    FView.X += dx;
    FView.Y += dy;
    FInput.MeasureFrom({ FView.X, FView.Y });
    SetCenterLatLng(FromXYToLatLng(FView.HalfWidth, FView.HalfHeight));
    UpdateBounds(false);
    // The movement per ms falls as FCoast.Speed grows.
    FCoast.Speed = Round(double(FCoast.Speed) * dt / 100.0 + FCoast.Speed);
    FCoast.Clock += dt;
    if (FCoast.Vector.X == 0 && FCoast.Vector.Y == 0)
        FCoast.Speed = 0;
    return false;
}

// ------------------------------------------------------------ pinch zoom

bool TNativeMapControl::PinchZoomStep(int32_t LastSize, int32_t NewSize, TLatLng& StartCenter, const TLatLng& Anchor,
    int32_t NewZoom, int32_t BaseTileSize)
{
    // The centre that keeps the anchor in place at the new size.
    const int32_t base = std::max(LastSize, BaseTileSize);
    if (base <= 0 || NewSize <= 0)
        return false;
    const double ratio = double(NewSize) / base;
    TLatLng target;
    if (NewSize >= FView.TileSize) {
        target.Lat = Anchor.Lat - (Anchor.Lat - StartCenter.Lat) / ratio;
        target.Lng = Anchor.Lng - (Anchor.Lng - StartCenter.Lng) / ratio;
    } else {
        target.Lat = Anchor.Lat + (StartCenter.Lat - Anchor.Lat) / ratio;
        target.Lng = Anchor.Lng + (StartCenter.Lng - Anchor.Lng) / ratio;
    }
    // The new size is shown.
    if (NewSize != base) {
        TGroupsLock lock(*this);
        CopyTileSize(NewSize);
        setDirectLoadLocalTile(false);
        Resize();
        SetCenterLatLng(target);
    }
    // One level passed: the zoom takes it.
    const bool grown = base <= BaseTileSize && BaseTileSize <= NewSize;
    const bool shrunk = base > BaseTileSize && BaseTileSize >= NewSize;
    if (!grown && !shrunk)
        return false;
    FView.ZoomScaleFactor = 0;
    if (grown) {
        FView.Latitude = (StartCenter.Lat + Anchor.Lat) / 2;
        FView.Longitude = (StartCenter.Lng + Anchor.Lng) / 2;
    } else {
        FView.Latitude = StartCenter.Lat - (Anchor.Lat - StartCenter.Lat);
        FView.Longitude = StartCenter.Lng - (Anchor.Lng - StartCenter.Lng);
    }
    StartCenter = Center();
    setDirectLoadLocalTile(true);
    setTileSize(base);
    setZoom(NewZoom);
    FAnim.Running = maNone;
    return true;
}

// ---------------------------------------------------------- precharging

void TNativeMapControl::PrechargeLowTiles()
{
    if (!FLowMapServer || FLowMapServer->TileServer() == tsNone || FView.Zoom <= FLow.MinZoom)
        return;
    int32_t z;
    if (FView.Zoom > FLow.MaxZoom)
        z = FLow.MaxZoom;
    else if (FView.Zoom > FLow.MedZoom)
        z = FLow.MedZoom;
    else
        z = FLow.MinZoom;
    const TPoint origin = LowTileOrigin(z);
    const int32_t side = z >= 0 && z < 31 ? 1 << z : 0;
    // The last column and row first.
    for (int32_t i = FView.MaxX; i >= 0; --i)
        for (int32_t j = FView.MaxY; j >= 0; --j) {
            const int32_t tx = origin.X + i;
            const int32_t ty = origin.Y + j;
            if (tx >= 0 && ty >= 0 && tx < side && ty < side)
                FLowMapServer->PrechargingTile(tx, ty, z);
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
