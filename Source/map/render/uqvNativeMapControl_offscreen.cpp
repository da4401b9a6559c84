// Off-screen renders: the queue of requests, the hidden maps and their pool,
// and the owning map's tick that drives them.
#include "uqvNativeMapControl_offscreen.h"

#include "qvLog.h"
#include "qvThreads.h"
#include "uqvMapUtil.h"
#include "uqvNativeMapControl.h"
#include "uqvNativeTileServer.h"

#include <algorithm>
#include <stdexcept>

namespace {
// A hidden map at rest is kept this small, so the pool holds no large bitmap.
constexpr int32_t PooledSide = 100;

// Counts a piece of work inside which the renders are not served again.
class TBusyHold {
public:
    explicit TBusyHold(int32_t& busy)
        : FBusy(busy)
    {
        ++FBusy;
    }
    ~TBusyHold() { --FBusy; }
    TBusyHold(const TBusyHold&) = delete;
    TBusyHold& operator=(const TBusyHold&) = delete;

private:
    int32_t& FBusy;
};

// The same for the serving of the renders, whose handlers may free this
// object (then nothing is given back) or throw (the count is given back
// all the same: a count left raised would never serve a render again).
class TServeHold {
public:
    TServeHold(int32_t& busy, std::shared_ptr<bool> alive)
        : FBusy(busy)
        , FAlive(std::move(alive))
    {
        ++FBusy;
    }
    ~TServeHold()
    {
        if (*FAlive)
            --FBusy;
    }
    TServeHold(const TServeHold&) = delete;
    TServeHold& operator=(const TServeHold&) = delete;

private:
    int32_t& FBusy;
    std::shared_ptr<bool> FAlive;
};
} // namespace

TQVOffScreenScreenShot::TQVOffScreenScreenShot(TNativeMapControl* Map)
    : FMap(Map)
    , FTime(GetTickCountMs())
{
}

TQVOffScreenScreenShot::~TQVOffScreenScreenShot()
{
    *FAlive = false;
    FWaitList.clear();
    while (!FActiveOffScreenMaps.empty())
        Cancel(0);
    // The pooled maps go with the vector: each ends its own timers and
    // download threads.
    FOffScreenMaps.clear();
}

// ------------------------------------------------------------- requests

void TQVOffScreenScreenShot::ScreenShot(double Latitude, double Longitude, int32_t Zoom, const QString& name)
{
    Request({ TOffScreenKind::Center, Latitude, Longitude, 0, 0, Zoom, name });
}

void TQVOffScreenScreenShot::ScreenShot(double NELat, double NELng, double SWLat, double SWLng, const QString& name)
{
    Request({ TOffScreenKind::Bounds, NELat, NELng, SWLat, SWLng, 0, name });
}

void TQVOffScreenScreenShot::ScreenShot(double dLat, double dLng, double dRadiusKm, const QString& name)
{
    Request({ TOffScreenKind::Radius, dLat, dLng, dRadiusKm, 0, 0, name });
}

void TQVOffScreenScreenShot::Request(const TOffScreenRequest& request)
{
    QV_ASSERT_MAIN_THREAD();
    if (!OffScreenRequests::Valid(request)) {
        qCWarning(lcMap) << "off-screen render refused: its position, box or radius cannot be drawn";
        return;
    }
    // The owning map's tick serves the renders.
    if (FMap)
        FMap->WakeMainTick();
    // Earlier requests go first, waiting or running.
    if (!FActiveOffScreenMaps.empty() || !FWaitList.empty()) {
        FWaitList.push_back(OffScreenRequests::Line(request));
        return;
    }
    Start(request);
}

void TQVOffScreenScreenShot::Start(const TOffScreenRequest& request)
{
    std::unique_ptr<TNativeMapControl> hidden = GetOffScreenMap();
    if (!hidden) {
        qCWarning(lcMap) << "off-screen render dropped: no owning map";
        return;
    }
    TNativeMapControl* map = hidden.get();
    map->setObjectName(request.Name);
    // A secondary view of the owning map: it hears the map's messages and
    // reaches the map's shapes. A map that is itself a view has no views.
    try {
        FMap->AddView(map);
    } catch (const std::logic_error& e) {
        qCWarning(lcMap) << "off-screen render" << request.Name << "drawn without the map's shapes:" << e.what();
    }
    map->PrepareOffScreen();
    switch (request.Kind) {
    case TOffScreenKind::Center:
        map->setZoom(request.Zoom);
        map->setCenter(request.A, request.B);
        break;
    case TOffScreenKind::Bounds:
        map->fitBounds(request.A, request.B, request.C, request.D);
        break;
    case TOffScreenKind::Radius:
        map->fitBoundsRadius(request.A, request.B, request.C);
        break;
    }
    TActive active;
    active.Map = std::move(hidden);
    active.Name = request.Name;
    active.Started = GetTickCountMs();
    FActiveOffScreenMaps.push_back(std::move(active));
    DrawOffScreen(*map);
}

void TQVOffScreenScreenShot::DrawOffScreen(TNativeMapControl& map)
{
    std::shared_ptr<bool> alive = FAlive;
    map.DrawOffScreen([this, alive](TObject* Sender) {
        if (*alive)
            ScreenShotDone(Sender);
    });
}

// ------------------------------------------------------------ hidden maps

std::unique_ptr<TNativeMapControl> TQVOffScreenScreenShot::GetOffScreenMap()
{
    if (!FMap)
        return nullptr;
    std::unique_ptr<TNativeMapControl> hidden;
    if (!FOffScreenMaps.empty()) {
        hidden = std::move(FOffScreenMaps.front());
        FOffScreenMaps.erase(FOffScreenMaps.begin());
    } else {
        hidden = std::make_unique<TNativeMapControl>(nullptr);
        try {
            hidden->setuseExternControlIDLE(true);
        } catch (...) {
            // Everything: a map whose timers keep their handlers still
            // renders, only driven twice.
            qCWarning(lcMap) << "hidden map kept its own timers:" << CurrentExceptionText();
        }
        hidden->ControlParent(FMap);
        hidden->setVisible(false);
    }
    hidden->setLocalCache(FMap->LocalCache());
    hidden->setLowTileServer(tsNone);
    hidden->setTileServer(FMap->TileServer());
    hidden->SetSize(FWidth, FHeight);
    // The map draws only what its memory cache holds: room for one window of
    // tiles (plus a ring), no more, since the map goes back to the pool empty.
    hidden->setTileCacheSize((FWidth / 256 + 3) * (FHeight / 256 + 3));
    CopyOverlays(*hidden);
    const TTileServerInfo* source = FMap->TileServerInfo();
    TTileServerInfo* info = hidden->TileServerInfo();
    if (source && info) {
        info->Name = source->Name;
        info->MinZoom = source->MinZoom;
        info->MaxZoom = source->MaxZoom;
        info->setGetTileFilename(source->GetTileFilename());
        info->setGetTileStream(source->GetTileStream());
    }
    hidden->setCopyrightTile(FMap->CopyrightTile());
    hidden->setCopyrightColor(FMap->CopyrightColor());
    hidden->setProjection(FMap->FWorldInfo->OnProjectionLatLngToXY(), FMap->FWorldInfo->OnProjectionXYToLatLng());
    return hidden;
}

void TQVOffScreenScreenShot::CopyOverlays(TNativeMapControl& hidden)
{
    // Each overlay is copied as it stands, not as the catalogue describes its
    // service: the same name, disk folder and zoom range, so the render reads
    // the tiles the overlay keeps on disk, and the same tiles.
    for (const auto& source : FMap->FOverlays) {
        TNativeMapServer* from = source->Server();
        if (!from)
            continue;
        std::unique_ptr<TNativeMapServer> server = hidden.NewOverlayServer(source->Name());
        if (!server)
            continue;
        CopyTileSource(*from, *server);
        TNativeMapServer* copy = server.get();
        TQVOverlayTileLayer* layer = hidden.AppendOverlay(std::move(server), false);
        // AppendOverlay gives it the hidden map's folder and keys.
        copy->setLocalCache(from->LocalCache());
        OverlayTakesKeys(*from, *copy);
        copy->setPPI(from->PPI());
        copy->setOpacity(from->Opacity());
        // Drawn in the zooms the owning map draws it in.
        layer->setMinZoom(source->MinZoom());
        layer->setMaxZoom(source->MaxZoom());
        layer->setVisible(true);
    }
}

void TQVOffScreenScreenShot::CopyTileSource(TNativeMapServer& from, TNativeMapServer& to)
{
    // The service first: a built-in URL builder is made for the server that
    // runs it, so the copy keeps its own one. A builder or a tile provider of
    // the application's (an overlay of its own tiles) is shared.
    to.SetTileServer(from.TileServer());
    const TTileServerInfo& source = from.TileServerInfo();
    TTileServerInfo& info = to.TileServerInfo();
    if (source.GetTileFilename().target_type() != info.GetTileFilename().target_type())
        info.setGetTileFilename(source.GetTileFilename());
    if (source.GetTileStream())
        info.setGetTileStream(source.GetTileStream());
    info.setTileFormat(source.TileFormat());
    info.MinZoom = source.MinZoom;
    info.MaxZoom = source.MaxZoom;
    info.Key = source.Key;
    info.Style = source.Style;
    info.Name = source.Name;
    info.CopyRight = source.CopyRight;
    info.TilePath = source.TilePath;
    info.LocalPath = source.LocalPath;
}

// ------------------------------------------------------------ completion

void TQVOffScreenScreenShot::ScreenShotDone(TObject* Sender)
{
    // Inside the hidden map's paint: only the picture is taken here; the
    // delivery, the clean-up and the next request wait for the next tick.
    for (TActive& active : FActiveOffScreenMaps) {
        if (static_cast<TObject*>(active.Map.get()) != Sender || active.Finished)
            continue;
        // Its vector tiles count as drawn while their shapes are still being
        // built: it is drawn again once they are (Serve).
        if (active.Map->VectorTilesBuilding()) {
            active.Building = true;
            continue;
        }
        active.Finished = true;
        // A hidden map is never turned nor oversized, so its back buffer is
        // the picture: shared, not copied; the map's next frame draws into
        // a buffer of its own (the pool shrinks it, a repaint detaches it).
        TNativeMapControl& map = *active.Map;
        const bool plain = map.FWorldInfo->DeltaWidth() == 0 && map.FWorldInfo->DeltaHeight() == 0;
        active.Picture = plain ? map.FQVCanvas->Bitmap() : map.ScreenShot().copy();
    }
}

void TQVOffScreenScreenShot::Retire(size_t index)
{
    const TBusyHold busy(FBusy);
    std::unique_ptr<TNativeMapControl> map = std::move(FActiveOffScreenMaps[index].Map);
    FActiveOffScreenMaps.erase(FActiveOffScreenMaps.begin() + ptrdiff_t(index));
    if (!map)
        return;
    map->FLife.OffScreen = false;
    map->OnCompleteTiles = map->FLife.SavedOnCompleteTiles;
    map->FLife.SavedOnCompleteTiles = nullptr;
    if (FMap)
        FMap->ReleaseView(map.get());
    map->setActive(false);
    map->SetSize(PooledSide, PooledSide);
    map->setTileServer(tsNone);
    map->FDisplayMapTiles->Clear();
    map->RemoveAllOverlayTiles();
    FOffScreenMaps.push_back(std::move(map));
}

bool TQVOffScreenScreenShot::ProcessOffScreenMaps()
{
    QV_ASSERT_MAIN_THREAD();
    // Never inside itself nor inside a clean-up: a hidden map that goes back
    // to the pool joins its overlays' download threads, and that join runs
    // the calls handed to the main thread meanwhile, the owning map's tick
    // among them.
    if (FBusy > 0)
        return true;
    const TServeHold serving(FBusy, FAlive);
    return Serve(); // false: nothing of this object is left to touch
}

bool TQVOffScreenScreenShot::Serve()
{
    const uint32_t now = GetTickCountMs();
    // A finished render: its picture goes out by value, outside any paint.
    for (size_t i = 0; i < FActiveOffScreenMaps.size(); ++i) {
        if (!FActiveOffScreenMaps[i].Finished)
            continue;
        const QString name = FActiveOffScreenMaps[i].Name;
        const QImage picture = std::move(FActiveOffScreenMaps[i].Picture);
        Retire(i);
        const TOnScreenShot handler = OnScreenShot;
        if (handler) {
            std::shared_ptr<bool> alive = FAlive;
            handler(name, picture);
            if (!*alive)
                return false; // the application freed the owning map
        }
        break;
    }
    // A render whose tiles never complete gives way.
    for (size_t i = 0; i < FActiveOffScreenMaps.size(); ++i)
        if (now - FActiveOffScreenMaps[i].Started >= FTimeOut) {
            qCWarning(lcMap) << "off-screen render cancelled after" << FTimeOut << "ms without all its tiles";
            Retire(i);
            break;
        }
    // The next waiting request (a bad line is dropped).
    while (FActiveOffScreenMaps.empty() && !FWaitList.empty()) {
        const QString line = FWaitList.front();
        FWaitList.erase(FWaitList.begin());
        const std::optional<TOffScreenRequest> request = OffScreenRequests::Parse(line);
        if (request && OffScreenRequests::Valid(*request))
            Start(*request);
    }
    // A render whose vector tiles were still being built is drawn again
    // once they are, and finishes then.
    for (TActive& active : FActiveOffScreenMaps)
        if (active.Building && !active.Map->VectorTilesBuilding()) {
            active.Building = false;
            DrawOffScreen(*active.Map);
        }
    if (now - FTime < PumpEveryMs)
        return true;
    FTime = now;
    // The active maps are pumped from a copy: a completion changes the list.
    std::vector<TNativeMapControl*> maps;
    for (const TActive& active : FActiveOffScreenMaps)
        if (!active.Finished)
            maps.push_back(active.Map.get());
    for (TNativeMapControl* map : maps) {
        map->FLife.OffScreen = true;
        // Takes every tile that waits, within the tick's budget (its own
        // pump tick would skip a map that is not shown).
        map->CheckForTiles();
        map->ProcessMessages();
    }
    return true;
}

// ------------------------------------------------------------ by index or name

TNativeMapControl* TQVOffScreenScreenShot::ActiveMap(int32_t index) const
{
    return index >= 0 && index < Count() ? FActiveOffScreenMaps[size_t(index)].Map.get() : nullptr;
}

int32_t TQVOffScreenScreenShot::IndexOf(const QString& name) const
{
    for (size_t i = 0; i < FActiveOffScreenMaps.size(); ++i)
        if (FActiveOffScreenMaps[i].Name == name)
            return int32_t(i);
    return -1;
}

void TQVOffScreenScreenShot::Cancel(int32_t value)
{
    if (value < 0 || value >= Count())
        return;
    // The queue goes on at the next tick, never inside the caller.
    Retire(size_t(value));
}

void TQVOffScreenScreenShot::Cancel(const QString& name) { Cancel(IndexOf(name)); }

int32_t TQVOffScreenScreenShot::Progress(int32_t value) const
{
    const TNativeMapControl* map = ActiveMap(value);
    if (!map)
        return 0;
    if (FActiveOffScreenMaps[size_t(value)].Finished)
        return 100;
    return OffScreenRequests::Progress(map->RequestTiles(), map->DrawTiles());
}

int32_t TQVOffScreenScreenShot::Progress(const QString& name) const { return Progress(IndexOf(name)); }
