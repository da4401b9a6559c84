// The tile server: construction, threads, drawing and asking for tiles.
#include "uqvNativeTileServer.h"

#include <QBuffer>
#include <QFile>

namespace {

// The HERE application id and code each server starts with.
const char* const StoredHereAppId = "FieldKeyNo7728164KPX";
const char* const StoredHereAppCode = "Xm4PqW9rTm2XsLc7VbN1Hy";

constexpr int ThreadA = 0;
constexpr int ThreadB = 1;
constexpr int ThreadC = 2;
constexpr int ThreadD = 3;

// The most tiles AddTilesToListFromBounds lists: a box over the world at a
// high zoom holds billions.
constexpr int64_t MaxBoundsTiles = 500000;

} // namespace

// ---------------------------------------------------------------------------
// Description of the source

void TTileServerInfo::Changed()
{
    if (FUpdate)
        FUpdate(this);
}

void TTileServerInfo::setTileFormat(TStreamType value)
{
    StreamType = value;
    Changed();
}

void TTileServerInfo::setGetTileFilename(TOnMapServerTilePath value)
{
    FGetTileFilename = std::move(value);
    Changed();
}

void TTileServerInfo::setGetTileStream(TOnMapServerTileStream value)
{
    FGetTileStream = std::move(value);
    Changed();
}

// ---------------------------------------------------------------------------
// Construction and threads

TNativeMapServer::TNativeMapServer(
    TVectorTileGroups* ShapesGroup, TObject* WinControl, int32_t IntervalThread, TAlphaColor BackColor)
    : FQVShapesGroup(ShapesGroup)
    , FIntervalThreadPool(IntervalThread)
    , FParent(WinControl)
{
    Q_UNUSED(BackColor);
    FReceiveTile = std::make_unique<TTileReceivedList>();
    FStringTile = std::make_unique<TStringList>();
    CreateThreads(FParent != nullptr);
    FTileServerInfo = std::make_unique<TTileServerInfo>();
    FTileServerInfo->FUpdate = [this](TObject*) { TileInfoUpdated(); };
    SetTileServer(tsOSM);
    FMaxThreadTile = 16;
    setCacheSize(512);
    FHereApp_id = QString::fromLatin1(StoredHereAppId);
    FHereApp_code = QString::fromLatin1(StoredHereAppCode);
}

TNativeMapServer::~TNativeMapServer()
{
    ClearCache();
    FRecycleTile.clear();
    // The builder of a Bing service refers to the client.
    FTileServerInfo->FUpdate = nullptr;
    FTileServerInfo->setGetTileFilename({});
    FqvBingRest.reset();
    TerminateThreads();
    // Tiles a thread delivered between ClearCache and its end.
    ClearReceived();
}

void TNativeMapServer::CreateThreads(bool withReceiveList)
{
    TTileReceivedList* sendList = withReceiveList ? FReceiveTile.get() : nullptr;
    for (auto& pool : FThreadPools) {
        // Failures always go to the received list, where the main thread
        // picks them up for the back-off.
        pool = std::make_unique<TThreadTilePool>(
            false, static_cast<uint32_t>(std::max(0, FIntervalThreadPool)),
            [this](TTileInfo& tile) { ReceiveTile(tile); }, sendList, FReceiveTile.get());
        pool->setPause(FPause);
    }
}

void TNativeMapServer::TerminateThreads()
{
    // Stop all four first so stalled transfers are aborted together, then
    // join each (the joins pump events).
    for (auto& pool : FThreadPools)
        if (pool)
            pool->doTermine();
    for (auto& pool : FThreadPools)
        pool.reset();
}

int TNativeMapServer::ThreadForTile(int32_t x, int32_t y) const
{
    const bool xOdd = (x & 1) != 0;
    const bool yOdd = (y & 1) != 0;
    if (FUseOnlyOnThreadTile || (xOdd && yOdd))
        return ThreadA;
    if (xOdd)
        return ThreadB;
    return ThreadC;
}

void TNativeMapServer::ClearCache()
{
    FCache.Clear();
    // A cleared cache asks every tile afresh, failed ones included.
    FBackoff.Clear();
    for (auto& pool : FThreadPools)
        if (pool)
            pool->Clear();
    ClearReceived();
}

void TNativeMapServer::ClearThread()
{
    // A tile in the received list cost a request and came whole: dropping
    // it here lost tiles asked just before a zoom change, downloaded again
    // when the zoom came back.
    for (auto& pool : FThreadPools)
        if (pool)
            pool->Clear();
}

void TNativeMapServer::CancelActiveThread() { ClearThread(); }

void TNativeMapServer::reLoad()
{
    setCancel(true);
    TerminateThreads();
    CreateThreads(true);
    setCancel(false);
}

void TNativeMapServer::TileInfoUpdated()
{
    ClearCache();
    NotifyTileServer();
}

int32_t TNativeMapServer::LoadingTiles() const
{
    int32_t total = 0;
    for (const auto& pool : FThreadPools)
        if (pool)
            total += pool->Count();
    return total;
}

// ---------------------------------------------------------------------------
// Properties

void TNativeMapServer::setCacheSize(uint16_t value)
{
    FCacheSize = value;
    if (value > 0) {
        F3QCacheSize = value;
        releaseCacheSize();
    }
}

void TNativeMapServer::setLocalCache(const QString& value)
{
    if (FTileServer == tsHereTraffic || FTileServer == tsHereFlow)
        FSaveLocalCache = value;
    else
        FLocalCache = value;
    FLocalCacheSetting = lcsReadWrite;
}

void TNativeMapServer::setLocalCacheSetting(TLocalCacheSetting value)
{
    if (value == FLocalCacheSetting)
        return;
    FLocalCacheSetting = value;
    if (value == lcsWrite)
        ClearCache();
}

void TNativeMapServer::setOpacity(double value)
{
    // NaN fails both tests and would reach the painter: it counts as out of range.
    FOpacity = (value >= 0 && value <= 1) ? value : 1;
}

void TNativeMapServer::setPause(bool value)
{
    FPause = value;
    for (auto& pool : FThreadPools)
        if (pool)
            pool->setPause(value);
}

void TNativeMapServer::setCancel(bool value)
{
    FCancel = value;
    if (value)
        ClearCache();
}

void TNativeMapServer::setStringGrid(bool value)
{
    if (value == FStringGrid)
        return;
    FStringGrid = value;
    ClearCache();
}

QString TNativeMapServer::GetTileUrl(int32_t x, int32_t y, int32_t z) const
{
    QString url;
    if (const auto& builder = FTileServerInfo->GetTileFilename()) {
        builder(url, x, y, z);
        return url;
    }
    return QString::number(z) + QLatin1Char('/') + QString::number(x) + QLatin1Char('/') + QString::number(y);
}

bool TNativeMapServer::IsPictureSource() const
{
    return FTileServerInfo->StreamType == stPng || FTileServerInfo->StreamType == stJpeg;
}

QString TNativeMapServer::VectorGroupName(const TTileKey& key) { return QStringLiteral("_JSON_") + key.Text(); }

void TNativeMapServer::FireLoadTile(int32_t x, int32_t y, int32_t z, TTileArrival t)
{
    // A copy: the handler may replace the event.
    const TOnLoadTile handler = FOnLoadTile;
    if (handler)
        handler(this, x, y, z, t);
}

// ---------------------------------------------------------------------------
// Drawing and asking

bool TNativeMapServer::GetCacheTile(bool visible, const TTileKey& key)
{
    if (IsVectorSource())
        return false;
    int32_t index = FCache.IndexOf(key);
    if (index < 0)
        return false;
    if (visible && index > 0) {
        FCache.Exchange(index, 0);
        index = 0;
    }
    const auto& entry = FCache.Entry(index);
    if (FStringGrid)
        FStringTile->setText(DecodeTextTile(entry.Text));
    else
        FTile = entry.Picture;
    return true;
}

TTileAnswer TNativeMapServer::DrawTile(bool visible, int32_t x, int32_t y, int32_t z, int32_t tsize, bool directRead)
{
    QV_ASSERT_MAIN_THREAD();
    FTileOk = false;
    TTileAnswer answer;
    answer.Opacity = static_cast<float>(FOpacity);
    if (FCancel)
        return answer;
    const TTileKey key { z, x, y };
    bool zoomChanged = false;
    {
        std::scoped_lock guard(FLock);
        if (FDraw && visible) {
            zoomChanged = z != FLastZoom;
            FLastZoom = z;
        }
    }
    if (zoomChanged)
        ZoomShown(z);
    // A vector tile whose group has shapes, or whose tile had none, counts
    // as drawn (by its group); one being filled is not asked again.
    switch (VectorGroupShows(key)) {
    case TVectorShow::Drawn:
        FTileOk = true;
        answer.State = TTileState::Drawn;
        return answer;
    case TVectorShow::Loading:
        return answer;
    case TVectorShow::Nothing:
        break;
    }
    bool hit;
    {
        std::scoped_lock guard(FLock);
        if (visible)
            FTileVisible.insert(key);
        hit = GetCacheTile(visible, key);
    }
    // Reports are made last, with no lock held: a handler may draw again.
    std::vector<TTileArrival> reports;
    answer.State = hit ? TTileState::Drawn : DrawMissingTile(visible, key, tsize, directRead, reports);
    FTileOk = answer.Drawn();
    if (FTileOk && FDraw && IsPictureSource())
        answer.Picture = FTile;
    for (const TTileArrival t : reports)
        FireLoadTile(x, y, z, t);
    return answer;
}

void TNativeMapServer::ZoomShown(int32_t z)
{
    // The set empties vector groups of a zoom far from the shown one: an
    // empty group of another zoom no longer says its tile was empty.
    for (auto it = FVectorTiles.begin(); it != FVectorTiles.end(); ++it)
        if (it.key().Z != z)
            it->Filled = false;
    // Tiles of the old zoom are no longer wanted; thread D keeps its
    // precharging jobs.
    for (int i = ThreadA; i <= ThreadC; ++i)
        FThreadPools[static_cast<size_t>(i)]->Clear();
}

void TNativeMapServer::AskViewTiles(int32_t z, const std::vector<TTileSlot>& tiles, int32_t tsize)
{
    QV_ASSERT_MAIN_THREAD();
    if (FCancel || FPause || tiles.empty())
        return;
    // The asker shows zoom z next, as a paint's first visible tile would say.
    bool zoomChanged;
    {
        std::scoped_lock guard(FLock);
        zoomChanged = z != FLastZoom;
        FLastZoom = z;
    }
    if (zoomChanged)
        ZoomShown(z);
    for (const TTileSlot& tile : tiles) {
        const TTileKey key { z, tile.X, tile.Y };
        if (VectorGroupShows(key) != TVectorShow::Nothing)
            continue;
        bool held;
        {
            std::scoped_lock guard(FLock);
            held = GetCacheTile(false, key);
        }
        if (held)
            continue;
        // Only the disk cache is read ahead, by a thread (no direct read):
        // the paint that follows finds the tile received or in progress, and
        // downloads keep waiting for a paint to ask for them.
        const TTileMiss miss = TileMiss(tile.X, tile.Y, z, tsize == 512, tile.Visible, false);
        if (!miss.Waiting && miss.Job.IsLocalFile && !InReceiveList(miss.Job.Id()))
            FThreadPools[static_cast<size_t>(ThreadForTile(tile.X, tile.Y))]->add(
                miss.Job, FTileServerInfo->GetTileStream());
    }
}

bool TNativeMapServer::VectorTilesLoading()
{
    if (!IsVectorSource() || FQVShapesGroup == nullptr)
        return false;
    for (auto it = FVectorTiles.cbegin(); it != FVectorTiles.cend(); ++it) {
        if (!it->Filled)
            continue;
        const TVectorTileGroup* group = FQVShapesGroup->FindGroup(VectorGroupName(it.key()));
        if (group != nullptr && !group->Ready())
            return true;
    }
    return false;
}

TTileState TNativeMapServer::DrawMissingTile(
    bool visible, const TTileKey& key, int32_t tsize, bool directRead, std::vector<TTileArrival>& reports)
{
    const TTileMiss miss = TileMiss(key.X, key.Y, key.Z, tsize == 512, visible, visible && directRead);
    // A tile delivered and waiting in the received list needs no job.
    if (!miss.Waiting && !miss.DirectRead && !InReceiveList(miss.Job.Id())) {
        TThreadTilePool* pool = FThreadPools[static_cast<size_t>(ThreadForTile(key.X, key.Y))].get();
        if (pool->get(miss.Job, FTileServerInfo->GetTileStream()))
            reports.push_back(TTileArrival::Asked);
    }
    // A tile waiting out its back-off is not reported: the report asks the
    // map for another frame, and an offline map would redraw 20 times a
    // second for tiles nobody asks for.
    if (!miss.Waiting)
        reports.push_back(miss.DirectRead ? TTileArrival::Shown : TTileArrival::Asked);
    if (miss.DirectRead)
        return TTileState::Drawn;
    return miss.Waiting ? TTileState::Waiting : TTileState::Missing;
}

bool TNativeMapServer::GetStreamTile(TMemoryStream* MemoryStream, int32_t x, int32_t y, int32_t z)
{
    if (MemoryStream == nullptr)
        return false;
    FTileOk = true;
    FLastZoom = z;
    const TTileKey key { z, x, y };
    if (!GetCacheTile(true, key)) {
        const TTileMiss miss = TileMiss(x, y, z, Tile512(), true, FDirectLoadLocalTile);
        FTileOk = miss.DirectRead;
        if (!miss.Waiting && !miss.DirectRead && !InReceiveList(miss.Job.Id()))
            FThreadPools[static_cast<size_t>(ThreadForTile(x, y))]->add(miss.Job, FTileServerInfo->GetTileStream());
    }
    if (!FTileOk || FTile.isNull())
        return false;
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!FTile.save(&buffer, "PNG"))
        return false;
    MemoryStream->setBytes(png);
    return true;
}

void TNativeMapServer::PrechargingTile(int32_t x, int32_t y, int32_t z)
{
    if (GetCacheTile(false, TTileKey { z, x, y }))
        return;
    const TTileMiss miss = TileMiss(x, y, z, Tile512(), false, false);
    if (!miss.Waiting)
        FThreadPools[ThreadD]->add(miss.Job, FTileServerInfo->GetTileStream());
}

void TNativeMapServer::DownLoadTile(int32_t x, int32_t y, int32_t z)
{
    const TTileMiss miss = TileMiss(x, y, z, Tile512(), false, false);
    if (miss.Waiting)
        return;
    const int thread = (x & 1) != 0 ? ThreadB : ThreadD;
    FThreadPools[static_cast<size_t>(thread)]->add(miss.Job, FTileServerInfo->GetTileStream());
}

namespace {

// The tile window of a box at zoom z, inside the world's tiles.
struct TTileBox {
    int32_t West = 0;
    int32_t East = -1;
    int32_t North = 0;
    int32_t South = -1;
};

TTileBox TileBox(
    int32_t z, double NorthEastLatitude, double NorthEastLongitude, double SouthWestLatitude, double SouthWestLongitude)
{
    TTileBox box;
    if (z < 0 || z > 30)
        return box;
    const int32_t last = (1 << z) - 1;
    box.West = std::clamp(LongitudeToTileX(z, SouthWestLongitude), 0, last);
    box.East = std::clamp(LongitudeToTileX(z, NorthEastLongitude), 0, last);
    box.North = std::clamp(LatitudeToTileY(z, NorthEastLatitude), 0, last);
    box.South = std::clamp(LatitudeToTileY(z, SouthWestLatitude), 0, last);
    return box;
}

} // namespace

void TNativeMapServer::ChargingTileFromBounds(
    int32_t z, double NorthEastLatitude, double NorthEastLongitude, double SouthWestLatitude, double SouthWestLongitude)
{
    // Every uncached tile of the box is queued: jobs are found by a hash,
    // so a large box costs time in proportion to its tiles only.
    const TTileBox box = TileBox(z, NorthEastLatitude, NorthEastLongitude, SouthWestLatitude, SouthWestLongitude);
    // The threads build the URLs as they come to each tile, where the
    // builder allows it.
    const std::shared_ptr<const TTileAddressBuilder> urls = ThreadSafeUrlBuilder();
    std::vector<TTileJob> jobs;
    jobs.reserve(static_cast<size_t>(std::max(0, box.East - box.West + 1))
        * static_cast<size_t>(std::max(0, box.South - box.North + 1)));
    for (int32_t x = box.West; x <= box.East; ++x)
        for (int32_t y = box.North; y <= box.South; ++y) {
            if (GetCacheTile(false, TTileKey { z, x, y }))
                continue;
            TTileMiss miss = TileMiss(x, y, z, Tile512(), false, false, urls);
            if (!miss.Waiting)
                jobs.push_back(std::move(miss.Job));
        }
    // One hand-over for the whole box: one lock, one wake-up.
    FThreadPools[ThreadD]->add(std::move(jobs), FTileServerInfo->GetTileStream());
}

int32_t TNativeMapServer::AddTilesToListFromBounds(QStringList* List, int32_t z, double NorthEastLatitude,
    double NorthEastLongitude, double SouthWestLatitude, double SouthWestLongitude)
{
    if (List == nullptr)
        return 0;
    const TTileBox box = TileBox(z, NorthEastLatitude, NorthEastLongitude, SouthWestLatitude, SouthWestLongitude);
    int32_t added = 0;
    for (int32_t x = box.West; x <= box.East; ++x)
        for (int32_t y = box.North; y <= box.South; ++y) {
            List->append(GetTileUrl(x, y, z));
            if (++added > MaxBoundsTiles)
                return added;
        }
    return added;
}

void TNativeMapServer::PriorityTile(int32_t x, int32_t y, int32_t z)
{
    const TTileJobId id { FTileServer, z, x, y };
    for (auto& pool : FThreadPools)
        pool->PriorityTile(id);
}
