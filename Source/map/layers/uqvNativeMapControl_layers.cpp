// The overlay tile layer and the map layer themselves; what the map control
// does with them is in _overlays.cpp and _views.cpp.
#include "uqvNativeMapControl.h"
#include "uqvNativeMapControl_overlaylist.h"

#include "qvLog.h"
#include "qvThreads.h"
#include "uqvMapUtil.h"
#include "uqvNativeShape_lists.h"
#include "uqvNativeTileServer.h"

#include <algorithm>

// A name is allowed exactly when TileCacheFolderName turns it into a non-empty folder name.
bool OverlayNameAllowed(const QString& name) { return !TileCacheFolderName(name, QString(), false).isEmpty(); }

// ------------------------------------------------------------ overlay

TQVOverlayTileLayer::TQVOverlayTileLayer(
    TNativeMapControl* map, std::unique_ptr<TNativeMapServer> server, TMapOverlayList* list)
    : FMap(map)
    , FNativeMapServer(std::move(server))
    , FList(list)
{
}

// The server cancels its downloads, clears its caches and ends its threads.
TQVOverlayTileLayer::~TQVOverlayTileLayer()
{
    // The active thread is cancelled before the cancel flag is set; the unique_ptr then destroys
    // the server after this body.
    if (FNativeMapServer) {
        FNativeMapServer->CancelActiveThread();
        FNativeMapServer->setCancel(true);
    }
}

QString TQVOverlayTileLayer::Name() const
{
    return FNativeMapServer ? FNativeMapServer->TileServerInfo().Name : QString();
}

void TQVOverlayTileLayer::setName(const QString& value)
{
    if (!FNativeMapServer)
        return;
    // A refused name is logged and the old name stays.
    if (!OverlayNameAllowed(value)) {
        qCWarning(lcMap) << "overlay name refused (it names its cache folder):" << value;
        return;
    }
    FNativeMapServer->TileServerInfo().Name = value;
}

QString TQVOverlayTileLayer::LocalCache() const
{
    return FNativeMapServer ? FNativeMapServer->LocalCache() : QString();
}

void TQVOverlayTileLayer::setLocalCache(const QString& value)
{
    if (FNativeMapServer)
        FNativeMapServer->setLocalCache(value);
}

double TQVOverlayTileLayer::Opacity() const { return FNativeMapServer ? FNativeMapServer->Opacity() : 0; }

void TQVOverlayTileLayer::setOpacity(double value)
{
    if (FNativeMapServer)
        FNativeMapServer->setOpacity(value);
}

TTileServer TQVOverlayTileLayer::TileServer() const
{
    return FNativeMapServer ? FNativeMapServer->TileServer() : tsNone;
}

void TQVOverlayTileLayer::setTileServer(TTileServer value)
{
    if (FNativeMapServer)
        FNativeMapServer->SetTileServer(value);
}

TOnMapServerTilePath TQVOverlayTileLayer::TileFilename() const
{
    return FNativeMapServer ? FNativeMapServer->TileServerInfo().GetTileFilename() : TOnMapServerTilePath();
}

void TQVOverlayTileLayer::setTileFilename(TOnMapServerTilePath value)
{
    if (FNativeMapServer)
        FNativeMapServer->TileServerInfo().setGetTileFilename(std::move(value));
}

TOnMapServerTileStream TQVOverlayTileLayer::TileStream() const
{
    return FNativeMapServer ? FNativeMapServer->TileServerInfo().GetTileStream() : TOnMapServerTileStream();
}

void TQVOverlayTileLayer::setTileStream(TOnMapServerTileStream value)
{
    if (!FNativeMapServer)
        return;
    // The server is switched to owner-draw before the stream handler is stored, so the handler is
    // kept on a server that already draws by itself.
    FNativeMapServer->SetTileServer(tsOwnerDraw);
    FNativeMapServer->TileServerInfo().setGetTileStream(std::move(value));
}

// Without a map or a list the index is -1, and ExChange then does nothing.
int32_t TQVOverlayTileLayer::IndexOf() const { return FMap && FList ? FList->IndexOf(this) : -1; }

void TQVOverlayTileLayer::ExChange(int32_t value)
{
    // The list tells the map, which shows the new drawing order.
    const int32_t own = IndexOf();
    // Only the layer's own index is checked here; whether value is valid is left to the list's
    // Exchange.
    if (own >= 0)
        FList->Exchange(own, value);
}

// ------------------------------------------------------------ map layer

TQVNativeLayer::TQVNativeLayer(TNativeMapControl* map, const QString& name)
    : FMap(map)
{
    // Without a map no observer is made and FShapes stays nil, so Visible reads false, setVisible
    // does nothing and the zoom range reads as 0..23.
    if (!map)
        return;
    FObserver = std::make_unique<TNativeMapObserver>();
    TNativeMapObserver& o = *FObserver;
    // Each lambda captures this; the observer is owned through FObserver, so it is destroyed with
    // the layer. Ends of move pass through the throttle first.
    o.setOnMapEndMove([this](TObject* s) { ThrottledMapEndMove(s); });
    o.setOnMapFree([this](TObject* s) { MapGone(s); });
    o.setOnMapShapeClick([this](TObject* s) { doShapeClick(s); });
    o.setOnMapShapeDescription([this](TObject* s) { doShapeDescription(s); });
    o.setOnMapShapeHint([this](TObject* s) { doShapeHint(s); });
    o.setOnMapShapeMove([this](TObject* s) { doShapeMove(s); });
    o.setOnMapShapeDrag([this](TObject* s) { doShapeDrag(s); });
    o.setOnMapShapeRightClick([this](TObject* s) { doShapeRightClick(s); });
    o.setOnMapMouseMove([this](TObject* s) { doMouseMove(s); });
    o.setOnMapMouseClick([this](TObject* s) { doMouseClick(s); });
    o.setOnMapLoad([this](TObject* s) { doMapLoad(s); });
    o.setOnMapPaint([this](TObject* s) { doMapPaint(s); });
    o.setOnShapesPaint([this](TObject* s) { doShapesPaint(s); });
    o.setOnMapHiResChange([this](TObject* s) { doHiResChange(s); });
    // The borrowed group starts hidden and is shown only by setVisible(true).
    FShapes = map->getShapesGroup(name);
    if (FShapes)
        FShapes->setVisible(false);
}

TQVNativeLayer::~TQVNativeLayer()
{
    // After the map-free message MapGone has already cleared FMap, and MapFree reports the same,
    // so no Detach reaches a map that is gone.
    if (FMap && FObserver && !FObserver->MapFree())
        FMap->Detach(FObserver.get());
}

bool TQVNativeLayer::Visible() const { return FShapes && FShapes->Visible(); }

void TQVNativeLayer::setVisible(bool value)
{
    if (!FMap)
        return;
    // Once the map is gone FMap is nil and the early return leaves everything unchanged. Hiding
    // detaches the observer before the group is emptied.
    if (FShapes)
        FShapes->setVisible(value);
    if (value) {
        FMap->Attach(FObserver.get());
        return;
    }
    FMap->Detach(FObserver.get());
    Clear();
}

void TQVNativeLayer::setMaxShapes(int32_t value)
{
    // Raising the limit drops nothing: DropShapesOutOfView returns while the count is at or below
    // it.
    FMaxShapes = value;
    DropShapesOutOfView();
}

uint8_t TQVNativeLayer::MinZoom() const { return FObserver ? FObserver->MinZoom() : 0; }
void TQVNativeLayer::setMinZoom(uint8_t value)
{
    if (FObserver)
        FObserver->setMinZoom(value);
}
uint8_t TQVNativeLayer::MaxZoom() const { return FObserver ? FObserver->MaxZoom() : 23; }
void TQVNativeLayer::setMaxZoom(uint8_t value)
{
    if (FObserver)
        FObserver->setMaxZoom(value);
}

void TQVNativeLayer::Clear()
{
    if (FShapes)
        FShapes->Clear();
}

void TQVNativeLayer::ThrottledMapEndMove(TObject* Sender)
{
    const uint32_t now = GetTickCountMs();
    // A dropped end of move does not update FLastMove. With MinTiming 100 and events at 1000, 1060
    // and 1120, the one at 1060 is dropped (60 < 100) and the one at 1120 is taken (120).
    if (now - FLastMove < FMinTiming)
        return;
    FLastMove = now;
    doMapEndMove(Sender);
}

void TQVNativeLayer::MapGone(TObject* Sender)
{
    // The map and group are cleared before doMapFree runs, so an override sees a layer without a
    // map.
    FMap = nullptr;
    FShapes = nullptr;
    doMapFree(Sender);
}

// The group's own ClearNoOnMap keeps every shape: the typed lists are the
// ones that drop what is off the view (an info window never goes).
void TQVNativeLayer::DropShapesOutOfView()
{
    // Nothing is dropped while the group is loading. BeginUpdate and EndUpdate bracket the four
    // clearings so the group reports them as one change.
    if (!FShapes || FShapes->isLoading() || FShapes->Count() <= FMaxShapes)
        return;
    FShapes->BeginUpdate();
    FShapes->Lines()->ClearNoOnMap();
    FShapes->Polygones()->ClearNoOnMap();
    FShapes->Pois()->ClearNoOnMap();
    FShapes->Markers()->ClearNoOnMap();
    FShapes->EndUpdate();
}

namespace {
// The observer's parameter as the class an event expects; nil stays nil.
// Another class is a caller's mistake: it is logged and the event skipped.
template <class T> bool LayerParamAs(TObject* param, T*& out, const char* event)
{
    // A nil parameter gives a nil out and true, so the handler still runs and receives nil.
    out = dynamic_cast<T*>(param);
    if (out || !param)
        return true;
    qCWarning(lcMap) << "map layer:" << event << "received a parameter of another class; event skipped";
    return false;
}
} // namespace

void TQVNativeLayer::doMapEndMove(TObject*) { DropShapesOutOfView(); }
void TQVNativeLayer::doMapFree(TObject*) { }
void TQVNativeLayer::doMouseMove(TObject*) { }
void TQVNativeLayer::doMouseClick(TObject*) { }
void TQVNativeLayer::doMapLoad(TObject*) { }

// The event is copied into a local before the call, so reassigning it inside the handler does not
// destroy the function object that is running. The layer is passed as the sender, and the
// parameter as the shape.
#define QV_LAYER_SHAPE_EVENT(Op, Event)                                                                                \
    void TQVNativeLayer::Op(TObject* Sender)                                                                           \
    {                                                                                                                  \
        TQVShape* shape = nullptr;                                                                                     \
        if (auto handler = Event; handler && LayerParamAs(Sender, shape, #Event))                                      \
            handler(this, shape);                                                                                      \
    }
// Only these four events carry the layer and a shape; the others below have signatures of their
// own.
QV_LAYER_SHAPE_EVENT(doShapeClick, OnShapeClick)
QV_LAYER_SHAPE_EVENT(doShapeMove, OnShapeMove)
QV_LAYER_SHAPE_EVENT(doShapeDrag, OnShapeDrag)
QV_LAYER_SHAPE_EVENT(doShapeRightClick, OnShapeRightClick)
#undef QV_LAYER_SHAPE_EVENT

// The description and hint events carry the shape itself as their sender.
void TQVNativeLayer::doShapeDescription(TObject* Sender)
{
    // The handler receives the shape as its only argument, not the layer.
    TQVShape* shape = nullptr;
    if (auto handler = OnMapShapeDescription; handler && LayerParamAs(Sender, shape, "OnMapShapeDescription"))
        handler(shape);
}

void TQVNativeLayer::doShapeHint(TObject* Sender)
{
    TQVShape* shape = nullptr;
    if (auto handler = OnMapShapehint; handler && LayerParamAs(Sender, shape, "OnMapShapehint"))
        handler(shape);
}

void TQVNativeLayer::doMapPaint(TObject* Sender)
{
    TQVCanvas* canvas = nullptr;
    if (auto handler = OnMapPaint; handler && LayerParamAs(Sender, canvas, "OnMapPaint"))
        handler(this, canvas);
}

void TQVNativeLayer::doShapesPaint(TObject* Sender)
{
    TQVCanvas* canvas = nullptr;
    if (auto handler = OnShapesPaint; handler && LayerParamAs(Sender, canvas, "OnShapesPaint"))
        handler(this, canvas);
}

void TQVNativeLayer::doHiResChange(TObject*)
{
    // The message's parameter is ignored; the handler receives the layer.
    if (auto handler = OnMapHiResChange)
        handler(this);
}
