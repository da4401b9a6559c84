// The map control's overlay tile layers: adding, finding, removing them, and
// the forced refresh of the displayed tiles.
#include "uqvNativeMapControl.h"

#include "qvLog.h"
#include "uqvMapUtil.h"
#include "uqvNativeTileServer.h"

namespace {
// Overlay servers run their download threads without a pause between jobs
// (the main servers wait 20 ms): an overlay's tiles are drawn over tiles that
// are already there, so they are wanted at once.
constexpr int32_t OverlayThreadInterval = 0;
constexpr TAlphaColor OverlayBackColor = 0xFFD3D3D3;
} // namespace

void OverlayTakesKeys(const TNativeMapServer& from, TNativeMapServer& to)
{
    to.setVectorMapZenKey(from.VectorMapZenKey());
    to.setHereParam(from.HereParam());
    to.setHereApp_id(from.HereApp_id());
    to.setHereApp_code(from.HereApp_code());
}

TQVOverlayTileLayer* TNativeMapControl::getOverlayTilesByName(const QString& value) const
{
    return FOverlays.ByName(value);
}

int32_t TNativeMapControl::OverlayCount() const { return FOverlays.Count(); }

TQVOverlayTileLayer* TNativeMapControl::Overlay(int32_t index) const { return FOverlays.At(index); }

std::unique_ptr<TNativeMapServer> TNativeMapControl::NewOverlayServer(const QString& name)
{
    if (!OverlayNameAllowed(name)) {
        qCWarning(lcMap) << "overlay refused: its name would leave the cache folder:" << name;
        return nullptr;
    }
    if (!FMapServer) {
        qCWarning(lcMap) << "overlay refused: the map has no tile server before it has a parent";
        return nullptr;
    }
    auto server = std::make_unique<TNativeMapServer>(FShapesGroup.get(), this, OverlayThreadInterval, OverlayBackColor);
    server->setOnLoadTile([this](TObject* Sender, int32_t x, int32_t y, int32_t z, TTileArrival t) {
        OnLoadOverlayTileHandler(Sender, x, y, z, t);
    });
    return server;
}

TQVOverlayTileLayer* TNativeMapControl::AppendOverlay(std::unique_ptr<TNativeMapServer> server, bool repaintNow)
{
    // The overlay stores where the main server stores, as much, and pauses with it.
    server->setLocalCache(FMapServer->LocalCache());
    server->setCacheSize(FMapServer->CacheSize());
    server->setPause(FMapServer->Pause());
    // It takes the map's own service keys and tile size too: an overlay added
    // after they were set would otherwise ask its tiles without them.
    OverlayTakesKeys(*FMapServer, *server);
    server->setTileSize(FMapServer->TileSize());
    const TTileServerInfo& info = server->TileServerInfo();
    const uint8_t minZoom = info.MinZoom;
    const uint8_t maxZoom = info.MaxZoom;
    TQVOverlayTileLayer* layer
        = FOverlays.Append(std::make_unique<TQVOverlayTileLayer>(this, std::move(server), &FOverlays));
    layer->setMinZoom(minZoom);
    layer->setMaxZoom(maxZoom);
    FDisplayMapTiles->Clear();
    if (repaintNow) {
        FFrame.BufferValid = false;
        Repaint();
    } else
        Invalidate();
    return layer;
}

TQVOverlayTileLayer* TNativeMapControl::AddNamedOverlay(const QString& Name, uint8_t MaxZoom, uint8_t MinZoom,
    bool ownerDraw, const std::function<void(TTileServerInfo&)>& source)
{
    if (TQVOverlayTileLayer* existing = getOverlayTilesByName(Name))
        return existing;
    std::unique_ptr<TNativeMapServer> server = NewOverlayServer(Name);
    if (!server)
        return nullptr;
    if (ownerDraw)
        server->SetTileServer(tsOwnerDraw);
    TTileServerInfo& info = server->TileServerInfo();
    info.MinZoom = MinZoom;
    info.MaxZoom = MaxZoom;
    source(info);
    info.setTileFormat(stPng);
    info.Name = Name;
    return AppendOverlay(std::move(server), true);
}

TQVOverlayTileLayer* TNativeMapControl::AddOverlayTiles(
    TOnMapServerTilePath getOverlayTiles, const QString& Name, uint8_t MaxZoom, uint8_t MinZoom)
{
    return AddNamedOverlay(Name, MaxZoom, MinZoom, false,
        [&](TTileServerInfo& info) { info.setGetTileFilename(std::move(getOverlayTiles)); });
}

// The server's download threads take its tiles from the provider.
TQVOverlayTileLayer* TNativeMapControl::AddOverlayStreamTiles(
    TOnMapServerTileStream getOverlayStreamTiles, const QString& Name, uint8_t MaxZoom, uint8_t MinZoom)
{
    return AddNamedOverlay(Name, MaxZoom, MinZoom, true,
        [&](TTileServerInfo& info) { info.setGetTileStream(std::move(getOverlayStreamTiles)); });
}

// The overlay is named by the service's key word, which also names its disk
// folder (not the catalogue's folder name, so it never shares the base
// layer's files).
TQVOverlayTileLayer* TNativeMapControl::AddOverlayTileServer(TTileServer value)
{
    const QString name = TileServerToString(value);
    if (TQVOverlayTileLayer* existing = getOverlayTilesByName(name))
        return existing;
    std::unique_ptr<TNativeMapServer> server = NewOverlayServer(name);
    if (!server)
        return nullptr;
    server->SetTileServer(value);
    server->TileServerInfo().Name = name;
    TQVOverlayTileLayer* layer = AppendOverlay(std::move(server), false);
    // Every server, the new one among them, takes the PPI text of the resolution.
    setTilePPI(HiRes() ? 320 : 72);
    return layer;
}

void TNativeMapControl::RemoveOverlayTiles(int32_t index)
{
    FFrame.BackgroundComplete = false;
    FOverlays.Remove(index);
    RequestRepaint();
}

void TNativeMapControl::RemoveOverlayTiles(TQVOverlayTileLayer* overlay)
{
    if (overlay)
        RemoveOverlayTiles(overlay->IndexOf());
}

void TNativeMapControl::RemoveAllOverlayTiles()
{
    FFrame.BackgroundComplete = false;
    if (FShapesGroup)
        FShapesGroup->ClearFirstDraw();
    FOverlays.Clear();
    // The vector-tile groups just marked for emptying are filled again by
    // the servers that show them.
    for (TNativeMapServer* s : AllServers())
        s->ForgetFilledVectorGroups();
    RequestRepaint();
}

// Tiles are fetched anew and their files overwritten until the next frame in
// which every tile was drawn (DrawFrame gives the setting back). Overlays
// are not refreshed.
void TNativeMapControl::ForceRefreshDisplayedTiles()
{
    if (!FMapServer)
        return;
    if (!FFrame.ForceRefresh)
        FFrame.SavedCacheSetting = FMapServer->LocalCacheSetting();
    FMapServer->setLocalCacheSetting(lcsWrite);
    if (FLowMapServer)
        FLowMapServer->setLocalCacheSetting(lcsWrite);
    FFrame.ForceRefresh = true;
    Invalidate();
}
