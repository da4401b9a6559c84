// Map control: what comes back to it from its parts. The notification
// queue's messages (bounds, a group loaded, routes through the route relay,
// fitting and centring, panning to a shape), the set of groups' events
// (repaints, shape moves, loading progress, hot spots), and the tile servers'
// reports of tiles asked and arrived. All on the main thread: the queue is
// pumped by the 16 ms tick, the servers report from a paint or the tick.
#include "uqvNativeMapControl.h"

#include "qvThreads.h"
#include "uqvMapUtil.h"
#include "uqvNativeTileServer.h"

#include <QPointer>

namespace {
// While shape lists load, pending window messages are pumped every this
// many shapes.
constexpr int32_t LoadPumpEvery = 100;
} // namespace

// ---------------------------------------------------- notification queue

void TNativeMapControl::BoundsNotified(TObject*)
{
    FLow.Precharged = false;
    WakeMainTick(); // the precharge's delay counts again
    if (auto handler = OnChangeMapBounds)
        handler(this);
}

void TNativeMapControl::GroupLoaded(TObject* Sender)
{
    if (IsDestroying() || FLife.Destroying || !Sender)
        return;
    FFrame.BufferValid = false;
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
    const QPointer<TNativeMapControl> alive(this);
    FRoutes.Deliver([&alive] { return !alive.isNull(); },
        [this](const QString& Params, TQVRoutePath* RoutePath) {
            if (auto handler = OnRoutePath)
                handler(this, Params, RoutePath);
        });
}

void TNativeMapControl::FitBoundsOf(TObject* Sender)
{
    if (!Sender) {
        Bounds(FView.MaxLatitude, FView.MaxLongitude, FView.MinLatitude, FView.MinLongitude);
        return;
    }
    // Shapes added since the last drawing count too: the box is computed
    // again before the view fits it.
    const auto fit = [this](auto* box) {
        box->getBounds();
        fitBounds(
            box->NorthEastLatitude(), box->NorthEastLongitude(), box->SouthWestLatitude(), box->SouthWestLongitude());
    };
    if (auto* group = dynamic_cast<TQVShapes*>(Sender)) {
        if (group->Count() > 0)
            fit(group);
    } else if (auto* list = dynamic_cast<TQVShapeList*>(Sender)) {
        fit(list);
    } else if (auto* line = dynamic_cast<TQVShapeLine*>(Sender)) {
        fit(line);
    }
}

void TNativeMapControl::CenterNotified(TObject*) { SetCenterLatLng(FView.NewCenter); }

void TNativeMapControl::PanToShape(TObject* Sender)
{
    if (auto* shape = dynamic_cast<TQVShape*>(Sender))
        PanTo(shape->Latitude(), shape->Longitude());
}

// ------------------------------------------------ events of the groups

void TNativeMapControl::RouteReady(TObject*, const QString& Params, TQVRoutePath* RoutePath)
{
    FRoutes.Finished(Params, RoutePath, FNotify.get());
}

void TNativeMapControl::ShapesRepaint(TObject*)
{
    if (FFrame.InPaintViews)
        return;
    NotifyObservers(QV_MAP_SHAPESCHANGE, nullptr);
    if (FFrame.VectorTilesBuilding && CanDraw() && !VectorTilesBuilding()) {
        // The last vector tile the frame missed has its shapes: the frame
        // that may complete the view is drawn now rather than on the next
        // 50 ms tick. While tiles are still being built, their groups are
        // shown at the tick's pace.
        FFrame.VectorTilesBuilding = false;
        FFrame.BufferValid = false;
        Repaint();
    } else {
        RequestRepaint();
    }
    RefreshViews();
}

bool TNativeMapControl::VectorTilesBuilding()
{
    if (FMapServer && FMapServer->VectorTilesLoading())
        return true;
    return FOverlays.VectorTilesLoading();
}

void TNativeMapControl::ShapeMoveRelay(TObject* Sender, TQVShape* Shape, bool& Cancel)
{
    NotifyObservers(QV_MAP_SHAPEMOVE, Shape);
    if (auto handler = OnShapeMove)
        handler(Sender, Shape, Cancel);
}

void TNativeMapControl::LoadShapesRelay(
    TObject* Sender, const QString& ShapeType, int32_t Index, int32_t Max, bool& Cancel)
{
    if (FSettings.AntiFreezeOnLoad && Index % LoadPumpEvery == 0) {
        // The events served may delete the map (the load stops then).
        const QPointer<TNativeMapControl> alive(this);
        ::ProcessMessages();
        if (!alive)
            return;
    }
    if (auto handler = FOnLoadShapes)
        handler(Sender, ShapeType, Index, Max, Cancel);
}

void TNativeMapControl::HotSpotClick(TObject*, const QString& Target) { setUrl(Target); }

void TNativeMapControl::RefreshViews()
{
    if (FViewList.empty())
        return;
    TDrawLock lock(*this);
    TFlagScope inViews(FFrame.InPaintViews);
    const std::vector<TNativeMapControl*> views = FViewList;
    for (TNativeMapControl* view : views) {
        view->UpdateBounds(false);
        view->RequestRepaint();
    }
}

// ---------------------------------------------------------- tile arrival

void TNativeMapControl::OnLoadTileHandler(TObject*, int32_t x, int32_t y, int32_t z, TTileArrival t)
{
    if (!FMapServer || FMapServer->Pause() || FMapServer->Cancel() || z != FView.Zoom)
        return;
    if (t == TTileArrival::Asked)
        FDisplayMapTiles->setTile(x, y, TILE_REQUESTED);
    else if (FDisplayMapTiles->getTile(x, y) == TILE_REQUESTED)
        FDisplayMapTiles->setTile(x, y, TILE_ARRIVED);
    FFrame.BackgroundComplete = false;
    RequestRepaint();
}

void TNativeMapControl::OnLoadOverlayTileHandler(TObject*, int32_t, int32_t, int32_t, TTileArrival t)
{
    if (t != TTileArrival::Asked)
        FFrame.BackgroundComplete = false;
    // A tile just asked is asked again by the next paint, which wakes
    // its download thread: without it, an overlay whose tiles were the only
    // ones missing stayed half drawn on a map at rest.
    RequestRepaint();
}
