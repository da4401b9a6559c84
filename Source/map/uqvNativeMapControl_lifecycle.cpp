// Map control: construction, the one-time setup, Loaded, destruction,
// pausing, application events, screen scale, rotation, observers and the
// drawing locks.
#include "uqvNativeMapControl.h"

#include "uqvGraphics.h"
#include "uqvMapUtil.h"
#include "uqvNativeTileServer.h"

#include <algorithm>
#include <cassert>

namespace {
// Background of the tile servers' empty tiles.
constexpr TAlphaColor ServerBackColor = 0xFFD3D3D3;
// Interval of the download threads of the main and low-resolution servers.
constexpr int32_t MainServerThreadInterval = 20;
constexpr uint32_t MainTimerInterval = 50;
constexpr uint32_t PumpTimerInterval = 16;
} // namespace

TNativeMapControl::TNativeMapControl(QWidget* owner)
    : TQVControl(nullptr)
{
    // 1. Drawing stays locked while the constructor runs.
    FuseExternControlIDLE = false;
    FFlagDestroy = false;
    FDoDraw = 1;
    FFirstPaint = true;
    FinSetCenter = true;
    FMaxLowZoom = 10;
    FMedLowZoom = 10;
    FMinLowZoom = 5;

    // 2.
    FLastRemoveGroup = GetTickCountMs();
    FObserver = std::make_unique<TNativeMapObserver>();
    FObserver->setOnMapFree([this](TObject* Sender) { ViewFree(Sender); });

    // 3. No Resize work until the end of the constructor.
    FBlockResize = true;
    FuseExternControlEvents = false;
    FForeground = true;
    FHiRes = false;
    FInRotation = false;
    FInZoom = false;
    FInGestureZoom = false;
    FMaxWidthHeight = QVGraphicsLimits::MaxBitmapSide;

    // 4.
    FTileSize = 256;
    FTilePPI = 72;
    FTileZoom = 256;
    FAntiFreezeOnLoad = true;
    FDisplayMapTiles = std::make_unique<TDisplayMapTiles>();
    FWorldInfo = std::make_unique<TQVWorldInfo>();
    FWorldInfo->setOnWorldMoveTo([this](TObject* Sender, double Lat, double Lng) { DoWorldMoveTo(Sender, Lat, Lng); });

    // 5. The empty-tile colour is the grey $FF808080 lightened by 64.
    inPaint = false;
    FShowCopyrightTile = true;
    FCopyrightFont.setPixelSize(10);
    FScaleGestureZoom = 4;
    FCopyrightColor = 0xFF808080;
    FEmptyTileColor = 0xFFC0C0C0;

    // 6.
    FViewPort = { 0, 0, double(Round(Width())), double(Round(Height())) };
    FWorldInfo->setScale(1.0f);
    FWorldInfo->setTileSize(256);
    FRectTile = { 0, 0, 256, 256 };
    FQVCanvas = std::make_unique<TQVCanvas>();
    FX = 0;
    FY = 0;

    // 7.
    FZoomEffect = true;
    FZoomEffectDelay = 500;
    FMinZoom = 2;
    FWorldInfo->setMinZoom(2);
    FMaxZoom = 18;
    FWorldInfo->setMaxZoom(18);
    FZoom = 14;
    FWorldInfo->setZoom(14);
    maxOfZoom = 16384;
    FZoomScaleFactor = 0;
    FWheelZoomScaleFactorIncrement = 1;

    // 8. The start centre (the longitude as the stored layout holds it).
    FLatitude = 43.232951;
    Flongitude = 0.0780819999999949;

    // 9.
    FPrechargingTiles = true;
    FPrechargingDelay = 250;
    FPrechargingTilesDepth = 1;
    FInertiaScroll = true;
    FInertiaThreshold = 16;
    FMaxInertiaSpeed = 50;
    FTileServer = tsOSM;
    setLowTileServer(tsOSM); // no effect yet: the low server does not exist

    // 10. The limit box is the whole Web Mercator world.
    _min_Latitude = -85.05112878;
    _max_Latitude = 85.05112878;
    _min_longitude = -180;
    _max_longitude = 180;
    setDraggable(true);
    FDblClickZoom = true;
    FMouseWheelZoom = true;
    FHideShapesWhenZoom = false;
    FHideShapesWhenWaitingTile = false;
    setMaxShapeShowOnMoveMap(4000);
    FMAX_SHAPE_FOR_DIRECT_CENTER = 800000;

    // 11.
    ControlParent(owner);

    // 12. Touch input; a platform that refuses leaves the control without
    // gestures and construction goes on.
    FEnableTouchRotation = true;
    try {
        FGestureHandlerSet = SetTouchGestures(igZoom | igRotate | igDoubleTap);
    } catch (...) {
        FGestureHandlerSet = false;
    }
    FMouseButtonDragZoom = mbRight;
    FBlockResize = false;
    setTileSize(256);
    FDoDraw = 0;
}

void TNativeMapControl::ControlParent(QWidget* value)
{
    SetParentControl(value);
    FInitSize = false;
    if (FLoaded)
        return;
    FLoaded = true;

    // 1. The set of groups.
    FShapesGroup
        = std::make_unique<TQVShapesGroup>(FQVCanvas.get(), this, FWorldInfo.get(), TNotifyEvent(), TNotifyEvent(),
            [this](TObject* Sender, TQVShape* Shape, bool& Cancel) { ShapeMoveRelay(Sender, Shape, Cancel); });

    // 2. and 3. The tile servers. The groups cannot take vector tiles yet
    // (the servers get no set of groups for them).
    FMapServer = std::make_unique<TNativeMapServer>(nullptr, this, MainServerThreadInterval, ServerBackColor);
    FMapServer->setOnLoadTile(
        [this](TObject* Sender, int32_t x, int32_t y, int32_t z, int32_t t) { OnLoadTileHandler(Sender, x, y, z, t); });
    FLowMapServer = std::make_unique<TNativeMapServer>(nullptr, this, MainServerThreadInterval, ServerBackColor);
    FLowMapServer->SetTileServer(FMapServer->TileServer());
    FLowBaseTile = FLowMapServer->TileSize().toInt();

    // 4.
    UpdateLowZoom();

    // 5.
    FOverlayServer = nullptr;
    FShapesGroup->MapDraggable = FDraggable;
    FShapesGroup->setTileSize(FTileSize);
    FShapesGroup->MAxShapesToDraw = FMAX_SHAPE_SHOW_ON_MOVE_MAP;
    FShapesGroup->OnRePaint = [this](TObject* Sender) { ShapesRepaint(Sender); };
    FZoomAnimFromSize = FTileSize;

    // 6. The notification queue, shared by the groups and the main server.
    FNotify = std::make_unique<TQvNotify>();
    FNotify->setOnFitBounds([this](TObject* Sender) { FitBoundsOf(Sender); });
    FNotify->setOnPanTo([this](TObject* Sender) { PanToShape(Sender); });
    FNotify->setOnLoad([this](TObject* Sender) { GroupLoaded(Sender); });
    FNotify->setOnBounds([this](TObject* Sender) { BoundsNotified(Sender); });
    FNotify->setOnDirection([this](TObject* Sender) { DirectionNotified(Sender); });
    FNotify->setOnCenter([this](TObject* Sender) { CenterNotified(Sender); });
    FShapesGroup->setNotify(FNotify.get());
    FMapServer->setNotify(FNotify.get());

    // 7.
    SetGeoLocalise(new TQVGeoLocalise(this));

    // 8.
    FShapesGroup->OnNotify = [this](uint32_t Msg, TObject* Param) { NotifyObservers(Msg, Param); };
    FShapesGroup->setGeoLocalise(FGeoLocalise.get());
    FShapesGroup->OnRoutePath = [this](TObject* Sender, const QString& Params, TQVRoutePath* RoutePath) {
        RouteReady(Sender, Params, RoutePath);
    };
    FShapesGroup->OnTraffic = FOnTraffic;
    FShapesGroup->OnShapePathChange = FOnShapePathChange;
    FShapesGroup->OnCloseInfoWindow = FOnCloseInfoWindow;
    FShapesGroup->OnLoadShapes = [this](TObject* Sender, TNativeShape ShapeType, int32_t Index, int32_t Max,
                                     bool& Cancel) { LoadShapesRelay(Sender, ShapeType, Index, Max, Cancel); };
    FShapesGroup->OnHotSpot = [this](TObject* Sender, const QString& Target) { HotSpotClick(Sender, Target); };

    // 9.
    FShapesGroup->setMasterShapes(FShapesGroup->getShapes(QString()));
    FDragZoomShapes = FShapesGroup->getShapes(QStringLiteral("_DRAGZOOM_"));
    FScreenComplete = false;
    FLastPrecharging = GetTickCountMs();

    // 10. The timers get their handler before they start, so the first
    // round already runs it.
    FThreadedTimer = std::make_unique<TThreadedTimer>(true, MainTimerInterval);
    FThreadedTimer->setOnTimer([this](TObject* Sender) { MainTimerTick(Sender); });
    FThreadedPumpRotation = std::make_unique<TThreadedTimer>(true, PumpTimerInterval);
    FThreadedPumpRotation->setOnTimer([this](TObject* Sender) { PumpTimerTick(Sender); });
    FThreadedTimer->Start();
    FThreadedPumpRotation->Start();
    FMapActive = 0;

    // 11.
    NotifyObservers(QV_MAP_RESIZE, nullptr);
    NotifyObservers(QV_MAP_ENDMOVE, nullptr);
}

void TNativeMapControl::Loaded()
{
    LockDraw();
    TQVControl::Loaded();
    TLatLng center { Flongitude, FLatitude };
    int32_t w = Round(Width());
    int32_t h = Round(Height());
    setTileServer(TileServer());
    setZoom(Zoom());
    SetCenterLatLng(center);
    SetSize(w, h);
    UnlockDraw();
}

void TNativeMapControl::SetGeoLocalise(TQVGeoLocalise* value)
{
    if (value != FGeoLocalise.get()) {
        if (FShapesGroup)
            FShapesGroup->setGeoLocalise(nullptr);
        FGeoLocalise.reset(value);
    }
    if (value && value->LocalCache().isEmpty())
        value->setLocalCache(LocalCache());
    if (FShapesGroup)
        FShapesGroup->setGeoLocalise(value);
}

TNativeMapControl::~TNativeMapControl()
{
    // From here on the platform counts the control as being destroyed: no
    // paint, no input, no observer message but the map-free one.
    MarkDestroying();

    // 1.
    FOffScreen = false;
    FQVOffScreenScreenShot.reset();

    // 2.
    setActive(false);
    FFlagDestroy = true;
    if (FShapesGroup)
        FShapesGroup->OnRePaint = nullptr;

    // 3. The timers stop; joining them pumps events, which FFlagDestroy
    // keeps from reaching the handlers.
    for (auto* timer : { &FThreadedTimer, &FThreadedPumpRotation }) {
        if (*timer) {
            (*timer)->setOnTimer(nullptr);
            if (!(*timer)->Finished())
                (*timer)->doTermine();
            timer->reset();
        }
    }

    // 4. Drawing stays locked for good.
    FSpeed = 0;
    LockDraw();

    // 5.
    if (FShapesGroup)
        FShapesGroup->setGeoLocalise(nullptr);
    FGeoLocalise.reset();
    NotifyObservers(QV_MAP_FREE, this);
    if (FMapServer)
        FMapServer->CancelActiveThread();
    if (FLowMapServer)
        FLowMapServer->CancelActiveThread();

    // 6.
    ReleaseAllView();
    FObserver.reset();
    RemoveAllOverlays();
    FViewList.clear();

    // 7.
    if (FMapServer)
        FMapServer->setCancel(true);
    if (FLowMapServer)
        FLowMapServer->setCancel(true);

    // 8. Nothing keeps a pointer to the queue once it is gone.
    FNativePanoramioLayer.reset();
    if (FShapesGroup)
        FShapesGroup->setNotify(nullptr);
    if (FMapServer)
        FMapServer->setNotify(nullptr);
    FNotify.reset();
    FTrueSizeScreenShot = QImage();
    FObservers.clear();

    // 9.
    if (FShapesGroup) {
        FShapesGroup->setParent(nullptr);
        FShapesGroup->setMasterShapes(nullptr);
        FShapesGroup->Clear();
        FShapesGroup.reset();
    }
    FDragZoomShapes = nullptr;
    FDragZoomLine = nullptr;

    // 10. Each server terminates its threads and waits for them.
    FDisplayMapTiles.reset();
    try {
        FMapServer.reset();
    } catch (...) {
    }
    try {
        FLowMapServer.reset();
    } catch (...) {
    }
    FWorldInfo.reset();
    FQVCanvas.reset();
}

// ------------------------------------------------------------ pausing

void TNativeMapControl::setActive(bool value)
{
    if (!value)
        ++FMapActive;
    else if (FMapActive > 0)
        --FMapActive;

    std::vector<TNativeMapServer*> servers = AllServers();
    if (FMapActive < 1) {
        for (auto* s : servers)
            s->setPause(false);
        if (FShapesGroup)
            FShapesGroup->setPause(false);
        SetTimerHandlers(true, !FuseExternControlIDLE);
        ++FDoRepaint;
    } else {
        FSpeed = 0;
        SetTimerHandlers(false, false);
        if (FShapesGroup)
            FShapesGroup->setPause(true);
        for (auto* s : servers) {
            s->setPause(true);
            s->CancelActiveThread();
            s->ClearCache();
        }
        if (FShapesGroup)
            FShapesGroup->FreeTempCache();
    }
    NotifyObservers(QV_MAP_ACTIVECHANGE, nullptr);
}

void TNativeMapControl::setUseExternControlEvents(bool value)
{
    if (value == FuseExternControlEvents)
        return;
    FuseExternControlEvents = value;
    InstallApplicationEvent(!value);
}

void TNativeMapControl::InstallApplicationEvent(bool install)
{
    if (install)
        SetApplicationEventHandler([this](TApplicationEvent e) { return ApplicationEvent(e); });
    else
        SetApplicationEventHandler(nullptr);
}

bool TNativeMapControl::ApplicationEvent(TApplicationEvent AAppEvent)
{
    if (FuseExternControlEvents)
        return true;
    switch (AAppEvent) {
    case aeBecameActive:
    case aeWillBecomeForeground:
        FForeground = true;
        setActive(true);
        if (OnChangeMapActive)
            OnChangeMapActive(this);
        break;
    case aeWillBecomeInactive:
    case aeEnteredBackground:
        FForeground = false;
        setActive(false);
        if (OnChangeMapActive)
            OnChangeMapActive(this);
        break;
    case aeLowMemory:
        setTileCacheSize(int32_t(TileCacheSize()) - 8);
        break;
    default:
        break;
    }
    return true;
}

void TNativeMapControl::setuseExternControlIDLE(bool value)
{
    if (value == FuseExternControlIDLE)
        return;
    FuseExternControlIDLE = value;
    SetTimerHandlers(!value, !value);
}

// on: both timers get their handler back (and resume when asked);
// off: both lose it and pause.
void TNativeMapControl::SetTimerHandlers(bool on, bool resume)
{
    if (FThreadedTimer) {
        FThreadedTimer->setOnTimer(
            on ? TNotifyEvent([this](TObject* Sender) { MainTimerTick(Sender); }) : TNotifyEvent());
        if (!on || resume)
            FThreadedTimer->setPause(!on);
    }
    if (FThreadedPumpRotation) {
        FThreadedPumpRotation->setOnTimer(
            on ? TNotifyEvent([this](TObject* Sender) { PumpTimerTick(Sender); }) : TNotifyEvent());
        if (!on || resume)
            FThreadedPumpRotation->setPause(!on);
    }
}

// ------------------------------------------------------- screen scale

float TNativeMapControl::ScaleFactor() const { return FWorldInfo ? FWorldInfo->Scale() : 1.0f; }

void TNativeMapControl::setScaleFactor(float value)
{
    // Scales above 3 are refused: the back buffer would pass the largest
    // bitmap side on a large screen.
    if (!FWorldInfo || !std::isfinite(value) || value <= 0 || value == FWorldInfo->Scale() || value > 3)
        return;
    TLatLng center { Flongitude, FLatitude };
    FWorldInfo->setScale(value);
    FQVCanvas->setScale(value);
    bool hi = value > 1.0f;
    setTilePPI(hi ? 320 : 72);
    FCopyrightFont.setPixelSize(hi ? 20 : 10);
    NotifyObservers(QV_MAP_HIRESCHANGE, nullptr);
    try {
        Resize();
    } catch (...) {
    }
    SetCenterLatLng(center);
}

void TNativeMapControl::setHiRes(bool value)
{
    if (value == FHiRes)
        return;
    FHiRes = value;
    setActive(false);
    TLatLng center { Flongitude, FLatitude };
    float oldScale = FWorldInfo->Scale();
    float scale = value ? float(ScreenScale()) : 1.0f;
    if (!(scale > 0))
        scale = 1.0f;
    FWorldInfo->setScale(scale);
    FQVCanvas->setScale(scale);
    if (scale != oldScale)
        setTilePPI(value ? 320 : 72);
    FCopyrightFont.setPixelSize(value ? 20 : 10);
    NotifyObservers(QV_MAP_HIRESCHANGE, nullptr);
    Resize();
    SetCenterLatLng(center);
    if (FShapesGroup) {
        QString text = FShapesGroup->ToTxt();
        FShapesGroup->Clear();
        FShapesGroup->setToTxt(text);
    }
    setActive(true);
}

// ------------------------------------------------------- rotation

void TNativeMapControl::RotationChanged()
{
    TQVControl::RotationChanged();
    NotifyObservers(QV_MAP_ROTATION, nullptr);
    if (FWorldInfo && float(RotationAngle()) != FWorldInfo->RotationAngle()) {
        FWorldInfo->setRotationAngle(float(RotationAngle()));
        FInRotation = false;
        FLastAction = laPan;
    }
}

// A control placed directly on the window cannot grow past it; only one
// inside another control (a panel that clips it) can be oversized.
void TNativeMapControl::setOverSizeForRotation(bool value)
{
    if (value == FOverSizeForRotation)
        return;
    QWidget* parent = ParentControl();
    if (!parent || parent->isWindow()) {
        FOverSizeForRotation = false;
        return;
    }
    FOverSizeForRotation = value;
    if (value) {
        FSaveAlign = Align();
        setAlign(alCenter);
        double side = std::max(parent->width(), parent->height()) + 2.0 * FTileSize;
        SetSize(side, side);
        SetParentClipChildren(true);
        SetParentResize([this]() { ParentResize(); });
    } else {
        setAlign(FSaveAlign);
        SetSize(parent->width(), parent->height());
        SetParentResize(nullptr);
    }
    Resize();
}

void TNativeMapControl::ParentResize()
{
    QWidget* parent = ParentControl();
    if (!FOverSizeForRotation || !parent)
        return;
    double side = std::max(parent->width(), parent->height()) + 2.0 * FTileSize;
    SetSize(side, side);
    Resize();
}

// ------------------------------------------------------- observers

void TNativeMapControl::Attach(TNativeMapObserver* observer)
{
    if (observer && std::find(FObservers.begin(), FObservers.end(), observer) == FObservers.end())
        FObservers.push_back(observer);
}

void TNativeMapControl::Detach(TNativeMapObserver* observer)
{
    auto it = std::find(FObservers.begin(), FObservers.end(), observer);
    if (it != FObservers.end())
        FObservers.erase(it);
}

void TNativeMapControl::NotifyObservers(uint32_t msg, TObject* param)
{
    if (IsDestroying() && msg != QV_MAP_FREE)
        return;
    // A handler may attach or detach observers: walk a copy and skip those
    // detached meanwhile, so a freed observer is never called.
    std::vector<TNativeMapObserver*> observers = FObservers;
    for (auto it = observers.rbegin(); it != observers.rend(); ++it) {
        TNativeMapObserver* o = *it;
        if (std::find(FObservers.begin(), FObservers.end(), o) == FObservers.end())
            continue;
        if (o->ZoomInRange(FZoom))
            o->Send(msg, param);
    }
}

void TNativeMapControl::ViewFree(TObject* Sender)
{
    auto it = std::find_if(FViewList.begin(), FViewList.end(),
        [Sender](TNativeMapControl* v) { return static_cast<TObject*>(v) == Sender; });
    if (it != FViewList.end())
        FViewList.erase(it);
}

// ------------------------------------------------ drawing locks and repaints

void TNativeMapControl::Invalidate()
{
    if (FOffScreen) {
        FBackgroundComplete = false;
        Valide_Map = false;
        DrawMap(false);
    } else if (CanDraw()) {
        FBackgroundComplete = false;
        Valide_Map = false;
        Repaint();
    }
}

void TNativeMapControl::Lock()
{
    if (FShapesGroup)
        FShapesGroup->Lock();
}

void TNativeMapControl::UnLock()
{
    if (FShapesGroup)
        FShapesGroup->UnLock();
}

bool TNativeMapControl::ReadyToClose() { return !FShapesGroup || !FShapesGroup->isLoading(); }

void TNativeMapControl::ClearMemoryCache()
{
    BeginUpdate();
    for (auto* s : AllServers())
        s->ClearCache();
    if (FShapesGroup)
        FShapesGroup->ClearNoOnMapVectorTiles();
    EndUpdate();
}

std::vector<TNativeMapServer*> TNativeMapControl::AllServers() const
{
    std::vector<TNativeMapServer*> servers;
    for (const auto& o : FOverlays)
        if (o->Server())
            servers.push_back(o->Server());
    if (FMapServer)
        servers.push_back(FMapServer.get());
    if (FLowMapServer)
        servers.push_back(FLowMapServer.get());
    return servers;
}

void TNativeMapControl::UpdateLowZoom()
{
    if (FZoom > FMaxLowZoom)
        FLowZoom = FMaxLowZoom;
    else if (FZoom > FMedLowZoom)
        FLowZoom = FMedLowZoom;
    else if (FZoom > FMinLowZoom)
        FLowZoom = FMinLowZoom;
    if (FZoom > FLowZoom)
        FLowTileSize = Round(std::pow(2.0, FZoom - FLowZoom)) * FLowBaseTile;
}

void TNativeMapControl::DoWorldMoveTo(TObject*, double Latitude, double Longitude) { setCenter(Latitude, Longitude); }
