// TRANSITIONAL FILE. Temporary bodies of the map control's methods whose real
// implementation is being written in other files of the control:
//   timers, animations, notifications, painting, program entry
//       -> uqvNativeMapControl_timers.cpp, uqvNativeMapControl_paint.cpp, app/
//   the turn animation's start and the low-resolution tile origin
//       -> uqvNativeMapControl_timers.cpp, uqvNativeMapControl_paint.cpp
// They only keep the library linking and the control usable for the tests
// of construction and of the view: nothing here is the finished behaviour.
// Whoever implements a method deletes its body here; the file goes when
// empty.
#include "uqvNativeMapControl.h"

#include "uqvMapUtil.h"

// ------------------------------------------------- timers (_timers.cpp)

void TNativeMapControl::MainTimerTick(TObject*)
{
    if (FFlagDestroy || IsDestroying())
        return;
    if (FDoRepaint > 0) {
        FDoRepaint = 0;
        Valide_Map = false;
        Repaint();
    }
}

void TNativeMapControl::PumpTimerTick(TObject*)
{
    if (CanDraw())
        CheckForTiles();
    if (!FFlagDestroy && FNotify)
        FNotify->PumpMessage();
}

void TNativeMapControl::ProcessMessages()
{
    PumpTimerTick(this);
    MainTimerTick(this);
}

bool TNativeMapControl::CheckForTiles() { return false; }

void TNativeMapControl::StartZoomAnimation(uint8_t) { FMapAnimation = maNone; }

void TNativeMapControl::ZoomAnimationStep() { }

void TNativeMapControl::EndAnimation() { FMapAnimation = maNone; }

void TNativeMapControl::StartPanAnimation(double Lat, double Lng) { setCenter(Lat, Lng); }

void TNativeMapControl::PanAnimationStep() { }
void TNativeMapControl::RotationAnimationStep() { }

bool TNativeMapControl::CoastingStep()
{
    FSpeed = 0;
    return false;
}

bool TNativeMapControl::PinchZoomStep(int32_t, int32_t, TLatLng&, const TLatLng&, int32_t, int32_t) { return false; }

void TNativeMapControl::PrechargeLowTiles() { }

void TNativeMapControl::BoundsNotified(TObject*)
{
    FPrechargingScreen = false;
    if (OnChangeMapBounds)
        OnChangeMapBounds(this);
}

void TNativeMapControl::GroupLoaded(TObject*) { }
void TNativeMapControl::DirectionNotified(TObject*) { }
void TNativeMapControl::FitBoundsOf(TObject*) { }
void TNativeMapControl::CenterNotified(TObject*) { }
void TNativeMapControl::PanToShape(TObject*) { }
void TNativeMapControl::RouteReady(TObject*, const QString&, TQVRoutePath*) { }

void TNativeMapControl::ShapesRepaint(TObject*) { ++FDoRepaint; }

void TNativeMapControl::ShapeMoveRelay(TObject*, TQVShape*, bool&) { }
void TNativeMapControl::LoadShapesRelay(TObject*, TNativeShape, int32_t, int32_t, bool&) { }
void TNativeMapControl::HotSpotClick(TObject*, const QString&) { }
void TNativeMapControl::OnLoadTileHandler(TObject*, int32_t, int32_t, int32_t, int32_t) { }
void TNativeMapControl::OnLoadOverlayTileHandler(TObject*, int32_t, int32_t, int32_t, int32_t) { }
void TNativeMapControl::ReLoad() { }
void TNativeMapControl::RefreshViews() { }

// ------------------------------------------------- painting (_paint.cpp)

// Size bookkeeping only (no tile window, no spiral, no surface resize).
void TNativeMapControl::Resize()
{
    if (FBlockResize)
        return;
    _Width = Round(Width());
    _Height = Round(Height());
    FAlfWidth = _Width / 2;
    FAlfHeight = _Height / 2;
    FRectMap = { 0, 0, double(_Width), double(_Height) };
    FWorldInfo->setWidth(_Width);
    FWorldInfo->setTrueWidth(_Width);
    FWorldInfo->setHeight(_Height);
    FWorldInfo->setTrueHeight(_Height);
    FWorldInfo->setDeltaWidth(0);
    FWorldInfo->setDeltaHeight(0);
    if (CanDraw())
        setCenter(FLatitude, Flongitude);
    FResizing = true;
    NotifyObservers(3033, nullptr);
    if (OnResize)
        OnResize(this);
}

// First-paint step only; nothing is drawn.
void TNativeMapControl::Paint()
{
    if (FFirstPaint) {
        FFirstPaint = false;
        FinSetCenter = false;
        SetCenterLatLng({ Flongitude, FLatitude });
        InstallApplicationEvent(!FuseExternControlEvents);
    }
    if (!FInitSize) {
        FInitSize = true;
        Resize();
    }
    FResizing = false;
}

void TNativeMapControl::DrawOffScreen(TNotifyEvent) { }
void TNativeMapControl::DrawMap(bool) { }

// ------------------- turn animation start, low tile origin (_timers, _paint)

void TNativeMapControl::AnimRotationAngleTo(int32_t) { }

TPoint TNativeMapControl::LowTileOrigin(int32_t) { return FLowStartXY; }
