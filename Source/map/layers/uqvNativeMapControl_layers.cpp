// Overlay tile layers, map layers, secondary views and off-screen renders:
// what the map control holds and iterates.
#include "uqvNativeMapControl.h"

#include "uqvMapUtil.h"
#include "uqvNativeTileServer.h"

#include <algorithm>

TQVOverlayTileLayer::TQVOverlayTileLayer(TNativeMapControl* map, std::unique_ptr<TNativeMapServer> server)
    : FMap(map)
    , FNativeMapServer(std::move(server))
{
}

// The server cancels its downloads, clears its caches and ends its threads.
TQVOverlayTileLayer::~TQVOverlayTileLayer()
{
    if (FNativeMapServer) {
        FNativeMapServer->CancelActiveThread();
        FNativeMapServer->setCancel(true);
    }
}

QString TQVOverlayTileLayer::Name() const
{
    return FNativeMapServer ? FNativeMapServer->TileServerInfo().Name : QString();
}

TQVNativeLayer::TQVNativeLayer(TNativeMapControl* map, const QString&)
    : FMap(map)
{
    if (map)
        FObserver = std::make_unique<TNativeMapObserver>();
}

TQVNativeLayer::~TQVNativeLayer()
{
    if (FMap && FObserver && !FObserver->MapFree())
        FMap->Detach(FObserver.get());
}

// ------------------------------------------------------------ map control

TNativeMapControl* TNativeMapControl::getView(int32_t index) const
{
    if (index < 0 || index >= ViewCount())
        return nullptr;
    return FViewList[size_t(index)];
}

void TNativeMapControl::ReleaseAllView()
{
    std::vector<TNativeMapControl*> views;
    views.swap(FViewList);
    for (TNativeMapControl* v : views) {
        if (v->FShapesGroup)
            v->FShapesGroup->setMasterGroup(nullptr);
        if (FObserver)
            v->Detach(FObserver.get());
        v->Invalidate();
    }
}

TQVOverlayTileLayer* TNativeMapControl::getOverlayTilesByName(const QString& value) const
{
    for (const auto& o : FOverlays)
        if (o->Name().compare(value, Qt::CaseInsensitive) == 0)
            return o.get();
    return nullptr;
}

void TNativeMapControl::RemoveAllOverlays()
{
    FFrame.BackgroundComplete = false;
    if (FShapesGroup)
        FShapesGroup->ClearFirstDraw();
    FOverlays.clear();
    ++FFrame.RepaintRequests;
}

void TNativeMapControl::PanoramioClickRelay(TObject*, TQVShape* Item, const QString& ownerId, const QString& ownerName,
    const QString& PhotoId, const QString& PhotoDate, const QString& PhotoTitle, const QString& PhotoUrl,
    const QString& copyright)
{
    if (OnPanoramioClick)
        OnPanoramioClick(this, Item, ownerId, ownerName, PhotoId, PhotoDate, PhotoTitle, PhotoUrl, copyright);
}
