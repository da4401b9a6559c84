// Map control: construction, the one-time setup, Loaded, destruction,
// pausing, application events, screen scale, rotation, observers and the
// drawing locks.
#include "qvLog.h"
#include "uqvNativeMapControl.h"
#include "uqvNativeMapControl_offscreen.h"
#include "uqvNativeMapControl_photos.h"

#include "qvThreads.h"

#include "uqvGraphics.h"
#include "uqvMapUtil.h"
#include "uqvNativeTileServer.h"

#include <QPointer>
#include <algorithm>
#include <cassert>

namespace {
// Background of the tile servers' empty tiles.
constexpr TAlphaColor ServerBackColor = 0xFFD3D3D3;
// Interval of the download threads of the main and low-resolution servers.
constexpr int32_t MainServerThreadInterval = 20;
constexpr uint32_t MainTimerInterval = 50;
constexpr uint32_t PumpTimerInterval = 16;
// Download threads of a tile server (three for the view, one precharging).
constexpr int TileThreadsPerServer = 4;
} // namespace

TNativeMapControl::TNativeMapControl(QWidget* owner)
    : TQVControl(nullptr)
{
    // Drawing stays locked and Resize does nothing until the end (the
    // parts start that way); here the owned objects are built and given the
    // parts' start values.
    FObserver = std::make_unique<TNativeMapObserver>();
    FObserver->setOnMapFree([this](TObject* Sender) { ViewFree(Sender); });

    FDisplayMapTiles = std::make_unique<TDisplayMapTiles>();
    FWorldInfo = std::make_unique<TQVWorldInfo>();
    FWorldInfo->setOnWorldMoveTo([this](TObject* Sender, double Lat, double Lng) { DoWorldMoveTo(Sender, Lat, Lng); });
    FWorldInfo->setScale(1.0f);
    FWorldInfo->setTileSize(FView.TileSize);
    FWorldInfo->setMinZoom(FView.MinZoom);
    FWorldInfo->setMaxZoom(FView.MaxZoom);
    FWorldInfo->setZoom(FView.Zoom);
    FQVCanvas = std::make_unique<TQVCanvas>();
    FView.ViewPort = { 0, 0, double(Round(Width())), double(Round(Height())) };

    // The parent builds the machinery (groups, servers, queue, timers).
    ControlParent(owner);

    // Touch input; a platform that refuses leaves the control without
    // gestures and construction goes on.
    try {
        FInput.Registered = SetTouchGestures(igZoom | igRotate | igDoubleTap);
    } catch (...) {
        // Everything: the platform's refusal may come as any exception, and
        // a map without gestures is still a map.
        qCWarning(lcMap) << "touch gestures not registered:" << CurrentExceptionText();
        FInput.Registered = false;
    }
    FLife.BlockResize = false;
    setTileSize(FView.TileSize);
    UnlockDraw();
}

void TNativeMapControl::ControlParent(QWidget* value)
{
    SetParentControl(value);
    FLife.Sized = false;
    if (FLife.MachineryBuilt)
        return;
    FLife.MachineryBuilt = true;

    // The set of groups.
    FShapesGroup
        = std::make_unique<TQVShapesGroup>(FQVCanvas.get(), this, FWorldInfo.get(), TNotifyEvent(), TNotifyEvent(),
            [this](TObject* Sender, TQVShape* Shape, bool& Cancel) { ShapeMoveRelay(Sender, Shape, Cancel); });

    // The tile servers: the main one fills the vector-tile groups of the
    // set; the low-resolution one draws pictures only.
    FMapServer
        = std::make_unique<TNativeMapServer>(FShapesGroup.get(), this, MainServerThreadInterval, ServerBackColor);
    FMapServer->setOnLoadTile([this](TObject* Sender, int32_t x, int32_t y, int32_t z, TTileArrival t) {
        OnLoadTileHandler(Sender, x, y, z, t);
    });
    FLowMapServer = std::make_unique<TNativeMapServer>(nullptr, this, MainServerThreadInterval, ServerBackColor);
    FLowMapServer->SetTileServer(FMapServer->TileServer());
    FLow.BaseTile = FLowMapServer->TileSize().toInt();

    // The low-resolution zoom for the start zoom.
    UpdateLowZoom();

    // The groups take the map's settings.
    FShapesGroup->setMapDraggable(FSettings.Draggable);
    FShapesGroup->setTileSize(FView.TileSize);
    FShapesGroup->setMAxShapesToDraw(FSettings.MaxShapeShowOnMoveMap);
    FShapesGroup->setOnRePaint([this](TObject* Sender) { ShapesRepaint(Sender); });

    // The notification queue, shared by the groups and the main server.
    FNotify = std::make_unique<TQvNotify>();
    FNotify->setOnFitBounds([this](TObject* Sender) { FitBoundsOf(Sender); });
    FNotify->setOnPanTo([this](TObject* Sender) { PanToShape(Sender); });
    FNotify->setOnLoad([this](TObject* Sender) { GroupLoaded(Sender); });
    FNotify->setOnBounds([this](TObject* Sender) { BoundsNotified(Sender); });
    FNotify->setOnDirection([this](TObject* Sender) { DirectionNotified(Sender); });
    FNotify->setOnCenter([this](TObject* Sender) { CenterNotified(Sender); });
    FNotify->setOnQueued([this](TObject*) { WakePumpTick(); });
    FShapesGroup->setNotify(FNotify.get());
    FMapServer->setNotify(FNotify.get());

    // The geo services component.
    SetGeoLocalise(new TQVGeoLocalise(this));

    // The groups' events come back to the control.
    FShapesGroup->setOnNotify([this](uint32_t Msg, TObject* Param) { NotifyObservers(Msg, Param); });
    FShapesGroup->setGeoLocalise(FGeoLocalise.get());
    FShapesGroup->setOnRoutePath([this](TObject* Sender, const QString& Params, TQVRoutePath* RoutePath) {
        RouteReady(Sender, Params, RoutePath);
    });
    FShapesGroup->setOnTraffic(FOnTraffic);
    FShapesGroup->setOnShapePathChange(FOnShapePathChange);
    FShapesGroup->setOnCloseInfoWindow(FOnCloseInfoWindow);
    FShapesGroup->setOnLoadShapes([this](TObject* Sender, const QString& ShapeType, int32_t Index, int32_t Max,
                                      bool& Cancel) { LoadShapesRelay(Sender, ShapeType, Index, Max, Cancel); });
    FShapesGroup->setOnHotSpot([this](TObject* Sender, const QString& Target) { HotSpotClick(Sender, Target); });

    // The default group and the drag-rectangle group.
    FShapesGroup->setMasterShapes(FShapesGroup->getShapes(QString()));
    FDragZoomShapes = FShapesGroup->getShapes(QStringLiteral("_DRAGZOOM_"));
    FLow.LastPrecharge = GetTickCountMs();

    // The timers get their handler before they start, so the first
    // round already runs it.
    FThreadedTimer = std::make_unique<TThreadedTimer>(true, MainTimerInterval);
    FThreadedTimer->setOnTimer([this](TObject* Sender) { MainTimerTick(Sender); });
    FThreadedPumpRotation = std::make_unique<TThreadedTimer>(true, PumpTimerInterval);
    FThreadedPumpRotation->setOnTimer([this](TObject* Sender) { PumpTimerTick(Sender); });
    FThreadedTimer->Start();
    FThreadedPumpRotation->Start();

    // Observers learn the size and the view.
    NotifyObservers(QV_MAP_RESIZE, nullptr);
    NotifyObservers(QV_MAP_ENDMOVE, nullptr);
}

void TNativeMapControl::Loaded()
{
    TDrawLock lock(*this);
    TQVControl::Loaded();
    TLatLng center { FView.Longitude, FView.Latitude };
    int32_t w = Round(Width());
    int32_t h = Round(Height());
    setTileServer(TileServer());
    setZoom(Zoom());
    SetCenterLatLng(center);
    SetSize(w, h);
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

    // Off-screen renders go first.
    FLife.OffScreen = false;
    FQVOffScreenScreenShot.reset();

    // Paused, and marked as being destroyed.
    setActive(false);
    FLife.Destroying = true;
    *FLife.Alive = false;
    if (FShapesGroup)
        FShapesGroup->setOnRePaint(nullptr);

    // The timers stop; joining them delivers no event (the parent may be a
    // half-destroyed window), and a hand-over of theirs still queued finds
    // them stopped.
    for (auto* timer : { &FThreadedTimer, &FThreadedPumpRotation }) {
        if (*timer) {
            (*timer)->setOnTimer(nullptr);
            if (!(*timer)->Finished())
                (*timer)->doTermine();
            timer->reset();
        }
    }

    // Drawing stays locked for good.
    FCoast.Speed = 0;
    LockDraw();

    // The geo services go, observers hear the map is freed, downloads stop.
    if (FShapesGroup)
        FShapesGroup->setGeoLocalise(nullptr);
    FGeoLocalise.reset();
    NotifyObservers(QV_MAP_FREE, this);
    // Every server's download threads stop here, together: a transfer that
    // waits on a host that does not answer is aborted now in all of them,
    // so the joins below (one server after the other) overlap their waits
    // instead of adding them up.
    for (TNativeMapServer* server : AllServers()) {
        server->CancelActiveThread();
        for (int i = 0; i < TileThreadsPerServer; ++i)
            if (TThreadTilePool* pool = server->ThreadTilePool(i))
                pool->doTermine();
    }

    // Secondary views, observers and overlays are released.
    ReleaseAllView();
    FObserver.reset();
    RemoveAllOverlayTiles();
    FViewList.clear();

    // The servers cancel (memory caches, queues, received tiles).
    if (FMapServer)
        FMapServer->setCancel(true);
    if (FLowMapServer)
        FLowMapServer->setCancel(true);

    // Nothing keeps a pointer to the queue once it is gone.
    FNativePanoramioLayer.reset();
    if (FShapesGroup)
        FShapesGroup->setNotify(nullptr);
    if (FMapServer)
        FMapServer->setNotify(nullptr);
    FNotify.reset();
    FTrueSizeScreenShot = QImage();
    FObservers.clear();

    // The groups are cleared and freed (their workers abort); the main
    // server no longer reaches them.
    if (FMapServer)
        FMapServer->setShapesGroup(nullptr);
    if (FShapesGroup) {
        FShapesGroup->setParent(nullptr);
        FShapesGroup->setMasterShapes(nullptr);
        FShapesGroup->Clear();
        FShapesGroup.reset();
    }
    FDragZoomShapes = nullptr;
    FDragZoomLine = nullptr;

    // Each server terminates its threads and waits for them.
    FDisplayMapTiles.reset();
    try {
        FMapServer.reset();
    } catch (...) {
        // Everything: destruction goes on whatever a server's end throws,
        // or the rest of the map would leak and its threads outlive it.
        qCWarning(lcMap) << "main tile server ended with an exception:" << CurrentExceptionText();
    }
    try {
        FLowMapServer.reset();
    } catch (...) {
        // Everything, as above.
        qCWarning(lcMap) << "low-resolution tile server ended with an exception:" << CurrentExceptionText();
    }
    FWorldInfo.reset();
    FQVCanvas.reset();
}

// ------------------------------------------------------------ pausing

void TNativeMapControl::setActive(bool value)
{
    if (!value)
        ++FLife.PauseDepth;
    else if (FLife.PauseDepth > 0)
        --FLife.PauseDepth;

    std::vector<TNativeMapServer*> servers = AllServers();
    if (FLife.PauseDepth < 1) {
        for (auto* s : servers)
            s->setPause(false);
        if (FShapesGroup)
            FShapesGroup->setPause(false);
        SetTimerHandlers(true, !FSettings.UseExternControlIDLE);
        RequestRepaint();
    } else {
        FCoast.Speed = 0;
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
    if (value == FSettings.UseExternControlEvents)
        return;
    FSettings.UseExternControlEvents = value;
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
    if (FSettings.UseExternControlEvents)
        return true;
    switch (AAppEvent) {
    case aeBecameActive:
    case aeWillBecomeForeground:
        FLife.Foreground = true;
        setActive(true);
        if (OnChangeMapActive)
            OnChangeMapActive(this);
        break;
    case aeWillBecomeInactive:
    case aeEnteredBackground:
        FLife.Foreground = false;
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
    if (value == FSettings.UseExternControlIDLE)
        return;
    FSettings.UseExternControlIDLE = value;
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
    TLatLng center { FView.Longitude, FView.Latitude };
    FWorldInfo->setScale(value);
    FQVCanvas->setScale(value);
    bool hi = value > 1.0f;
    setTilePPI(hi ? 320 : 72);
    FCopyright.Font.setPixelSize(hi ? 20 : 10);
    NotifyObservers(QV_MAP_HIRESCHANGE, nullptr);
    try {
        Resize();
    } catch (...) {
        // Everything: the scale has changed already, and the view must be
        // centred again however the resize (its observers included) failed.
        qCWarning(lcMap) << "resize after a scale change failed:" << CurrentExceptionText();
    }
    SetCenterLatLng(center);
}

void TNativeMapControl::setHiRes(bool value)
{
    if (value == FSettings.HiRes)
        return;
    FSettings.HiRes = value;
    setActive(false);
    TLatLng center { FView.Longitude, FView.Latitude };
    float oldScale = FWorldInfo->Scale();
    float scale = value ? float(ScreenScale()) : 1.0f;
    if (!(scale > 0))
        scale = 1.0f;
    FWorldInfo->setScale(scale);
    FQVCanvas->setScale(scale);
    if (scale != oldScale)
        setTilePPI(value ? 320 : 72);
    FCopyright.Font.setPixelSize(value ? 20 : 10);
    NotifyObservers(QV_MAP_HIRESCHANGE, nullptr);
    Resize();
    SetCenterLatLng(center);
    if (FShapesGroup) {
        QString text = FShapesGroup->ToTxt();
        FShapesGroup->Clear();
        // Its readers serve events: the map may be deleted meanwhile.
        const QPointer<TNativeMapControl> alive(this);
        FShapesGroup->setToTxt(text);
        if (!alive)
            return;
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
        FInput.setInRotation(false);
        FFrame.LastAction = laPan;
    }
}

// A control placed directly on the window cannot grow past it; only one
// inside another control (a panel that clips it) can be oversized.
void TNativeMapControl::setOverSizeForRotation(bool value)
{
    if (value == FSettings.OverSizeForRotation)
        return;
    QWidget* parent = ParentControl();
    if (!parent || parent->isWindow()) {
        FSettings.OverSizeForRotation = false;
        return;
    }
    FSettings.OverSizeForRotation = value;
    if (value) {
        FSettings.SavedAlign = Align();
        setAlign(alCenter);
        double side = std::max(parent->width(), parent->height()) + 2.0 * FView.TileSize;
        SetSize(side, side);
        SetParentClipChildren(true);
        SetParentResize([this]() { ParentResize(); });
    } else {
        setAlign(FSettings.SavedAlign);
        SetSize(parent->width(), parent->height());
        SetParentResize(nullptr);
    }
    Resize();
}

void TNativeMapControl::ParentResize()
{
    QWidget* parent = ParentControl();
    if (!FSettings.OverSizeForRotation || !parent)
        return;
    double side = std::max(parent->width(), parent->height()) + 2.0 * FView.TileSize;
    SetSize(side, side);
    Resize();
}

// ------------------------------------------------------- observers

void TNativeMapControl::Attach(TNativeMapObserver* observer)
{
    if (observer && std::find(FObservers.begin(), FObservers.end(), observer) == FObservers.end())
        FObservers.push_back(observer);
    WakeMainTick(); // it may listen to the tick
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
        if (o->ZoomInRange(FView.Zoom))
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
    if (FLife.OffScreen) {
        FFrame.BackgroundComplete = false;
        FFrame.BufferValid = false;
        DrawMap(false);
    } else if (CanDraw()) {
        FFrame.BackgroundComplete = false;
        FFrame.BufferValid = false;
        Repaint();
    }
}

void TNativeMapControl::Lock()
{
    QV_ASSERT_MAIN_THREAD();
    if (!FShapesGroup)
        return;
    FShapesGroup->Lock();
    ++FGroupsLocks;
}

// An UnLock without a matching Lock is ignored: the set's mutex must only
// be released by the thread that holds it.
void TNativeMapControl::UnLock()
{
    if (!FShapesGroup || FGroupsLocks <= 0)
        return;
    --FGroupsLocks;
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
    if (FView.Zoom > FLow.MaxZoom)
        FLow.Zoom = FLow.MaxZoom;
    else if (FView.Zoom > FLow.MedZoom)
        FLow.Zoom = FLow.MedZoom;
    else if (FView.Zoom > FLow.MinZoom)
        FLow.Zoom = FLow.MinZoom;
    if (FView.Zoom > FLow.Zoom)
        FLow.TileSize = Round(std::pow(2.0, FView.Zoom - FLow.Zoom)) * FLow.BaseTile;
}

void TNativeMapControl::DoWorldMoveTo(TObject*, double Latitude, double Longitude) { setCenter(Latitude, Longitude); }
