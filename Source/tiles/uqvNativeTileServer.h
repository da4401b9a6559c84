// Tile servers: one tile source of a map (main layer, low-resolution
// background, each overlay) with its description, memory cache, disk cache
// and four download threads, plus the catalogue of built-in tile services.
//
// Road of one tile (main thread unless said otherwise):
//   DrawTile answers what it found; the caller (the map) draws the picture:
//            -> memory cache hit: drawn, with the picture
//            -> a tile waiting out its back-off delay: waiting, not asked
//            -> disk file of a visible tile while direct loads are on: read,
//               decoded, cached: drawn, with the picture
//            -> otherwise missing: a job (URL, or the disk file) at the
//               front of thread A, B or C by the parity of x and y
//   download thread (worker) -> fetch, refusals, decode of a picture ->
//               the tile itself into the received list (under its lock)
//   CheckForTiles (16 ms tick) -> one tile out of the received list, then,
//               outside that lock: a vector tile to its shape group, the
//               decoded picture into the memory cache, the bytes into the
//               disk file written whole (temporary file, then rename),
//               OnLoadTile. Nothing is decoded here.
//
// Every miss (DrawTile, GetStreamTile, PrechargingTile, DownLoadTile) goes
// through one road, TileMiss: the back-off check, then one TTileJob (service,
// tile, address, disk file or not, visibility) that the threads carry.
#pragma once

#include "qvTypes.h"
#include "uqvBingRest.h"
#include "uqvGraphics.h"
#include "uqvMapUtil.h"
#include "uqvNativeTileServer_vectorgroups.h"
#include "uqvThreadGraphics.h"

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QSet>
#include <QString>
#include <QStringList>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

// ---------------------------------------------------------------------------
// Keys, paths and hosts

// A tile's address inside one source: zoom, column, row.
struct TTileKey {
    int32_t Z = 0;
    int32_t X = 0;
    int32_t Y = 0;
    friend bool operator==(const TTileKey&, const TTileKey&) = default;
    // Memory key text: z, x and y joined by backslashes ("12\2047\1361").
    QString Text() const;
};
size_t qHash(const TTileKey& key, size_t seed = 0) noexcept;

// Folder of one source inside the disk cache: Name, then "-" and Style when
// Style is set, then "@512" for 512-pixel tiles. Empty (refused) when Name
// or Style holds a path separator or "..", since the folder must stay inside
// the cache folder.
QString TileCacheFolderName(const QString& Name, const QString& Style, bool Tile512);

// The one place that forms the path of a cached tile file, used by every
// read, write and delete: <LocalCache>/<folder>/<z>/<x>/<y>, no extension.
// Empty when LocalCache is empty or the folder name is refused.
QString TileCachePath(const QString& LocalCache, const QString& Name, const QString& Style, bool Tile512, int32_t z,
    int32_t x, int32_t y);

// Hosts of the built-in tile services. Each is a setting whose default is the
// real service: scheme and host (optionally a path prefix), with "{s}" where
// the sub-host goes. Tests point them at a loopback server.
enum class TTileHost : uint8_t { OSM, MapQuest, CloudMade, OpenCycleMap, OPNV, ArcGis, Here, VectorMapZen };
constexpr int TileHostCount = 8;
QString TileHostSetting(TTileHost host);
void setTileHostSetting(TTileHost host, const QString& value);
void ResetTileHostSettings();
// Counts changes of the host settings: a tile server forgets the back-off
// of its failed tiles when a host changed.
uint32_t TileHostGeneration();

// ---------------------------------------------------------------------------
// Catalogue and URL builders

// URL builder: receives the address of tile (x, y, z) in TileFilename.
using TOnMapServerTilePath = std::function<void(QString& TileFilename, int32_t x, int32_t y, int32_t z)>;

// One row of the catalogue. Rows with Applies false (tsNone, tsOwnerDraw,
// tsCustom, the MapBox values) keep what the previous selection left.
struct TTileServiceRow {
    bool Applies = false;
    const char* Name = "";
    TStreamType Format = stNone;
    uint8_t MinZoom = 2;
    uint8_t MaxZoom = 19;
    // Empty for the Bing services, whose attribution comes with their metadata.
    const char* CopyRight = "";
};
const TTileServiceRow& TileServiceRow(TTileServer value);

// What the builders read from their server.
struct TTileUrlParams {
    QString Key;
    QString Style;
    QString HereApp_id;
    QString HereApp_code;
    QString HereParam;
    QString PPI = QStringLiteral("72");
    QString TileSize = QStringLiteral("256");
    QString VectorMapZenKey;
};

// Layer list the vector-tile service is asked for at zoom z.
QString VectorMapZenLayers(int32_t z);
// Sub-host letter of OpenStreetMap: a when x and y are odd, b when only x is
// odd, c otherwise.
QString OsmSubHost(int32_t x, int32_t y);
// Sub-host number of HERE: 1 when x and y are odd, 2 when only x is odd, 3
// when only y is odd, 4 when both are even.
int32_t HereSubHost(int32_t x, int32_t y);
// Address of tile (x, y, z) of a built-in service (not Bing: its builder is
// the Bing client's). Empty for a service without a builder of its own.
QString BuildTileUrl(TTileServer value, const TTileUrlParams& params, int32_t x, int32_t y, int32_t z);

// ---------------------------------------------------------------------------
// Memory cache

// Decoded tiles in a list ordered loosely by use, with a hash index from key
// to position so a lookup is one hash probe. Visible hits and repeated
// arrivals are exchanged with entry 0, new tiles are appended, direct disk
// reads are inserted at 0, and the trim removes from the end, so the tiles
// unused for longest go first.
class TTileMemoryCache {
public:
    struct TEntry {
        TTileKey Key;
        // A picture tile's bitmap; null for a vector or text tile.
        QImage Picture;
        // The bytes of a text tile (text-tile mode).
        QByteArray Text;
    };

    int32_t Count() const { return static_cast<int32_t>(FEntries.size()); }
    // Position of key, -1 when absent.
    int32_t IndexOf(const TTileKey& key) const;
    const TEntry& Entry(int32_t index) const { return FEntries[static_cast<size_t>(index)]; }
    // Exchanges two entries; does nothing unless both indexes are valid.
    void Exchange(int32_t index1, int32_t index2);
    // Adds an entry at the end or the front. A key that is already cached
    // keeps its place and takes the new value (one entry per key).
    void Append(TEntry entry);
    void InsertFront(TEntry entry);
    // Removes the entry at index and returns it (an empty entry for an index
    // outside the list).
    TEntry Remove(int32_t index);
    void Clear();
    // Walks from the end towards the front while more than target + 1
    // entries remain, removing every entry whose key is not in keep; each
    // removed entry goes to removed. So target + 1 entries remain unless the
    // kept ones alone exceed that.
    void Trim(int32_t target, const QSet<TTileKey>& keep, const std::function<void(TEntry&&)>& removed);

private:
    bool Replace(TEntry& entry);
    void Reindex(size_t from);

    std::vector<TEntry> FEntries;
    QHash<TTileKey, int32_t> FIndex;
};

// ---------------------------------------------------------------------------
// Back-off of failed tiles

// A tile that failed (error status, transfer failure, refused or undecodable
// body) is not asked again before its delay has passed: 1 s after the first
// failure, doubling with each further one up to 5 minutes. A success forgets
// the tile. Pure: the caller gives the time (GetTickCountMs).
class TTileBackoff {
public:
    // FirstDelayMs: 1 s: a server that failed once (a restart, a blip) is
    // soon asked again; MaxDelayMs: 5 min: a tile that keeps failing costs
    // one request per 5 minutes instead of ten a second.
    static constexpr uint32_t FirstDelayMs = 1000;
    static constexpr uint32_t MaxDelayMs = 300000;
    // MaxEntries: 8192: more failed tiles than that are a dead host; the
    // entries whose delay has passed are then dropped.
    static constexpr int32_t MaxEntries = 8192;

    // Delay after the given number of consecutive failures (0 for none).
    static uint32_t DelayMs(int32_t failures);
    // The GetTickCountMs value before which a failed tile is not asked
    // again; 0 for a tile that has not failed.
    uint32_t NotBefore(const TTileKey& key) const;
    void Failed(const TTileKey& key, uint32_t now);
    void Succeeded(const TTileKey& key) { FEntries.remove(key); }
    // HostDownMs: 1 s: a host whose tiles all failed for this long, with no
    // whole answer in between, was down (a tile it lacks among tiles it
    // serves is not); shorter gaps cost at most the first delay anyway.
    static constexpr uint32_t HostDownMs = 1000;
    // A tile of the host arrived whole (downloaded, not read from disk).
    // When the host was down, it is back: every failed tile is due at once,
    // its failure count kept (one that fails again waits longer); true then.
    bool HostAnswered(uint32_t now);
    // The tile failed and its delay has not passed yet.
    bool Waiting(const TTileKey& key, uint32_t now) const;
    int32_t Failures(const TTileKey& key) const;
    int32_t Count() const { return static_cast<int32_t>(FEntries.size()); }
    void Clear()
    {
        FEntries.clear();
        FFailing = false;
    }

private:
    struct TEntry {
        int32_t Failures = 0;
        // GetTickCountMs value before which the tile is not asked again.
        uint32_t NotBefore = 0;
    };
    QHash<TTileKey, TEntry> FEntries;
    // FFailing: a tile failed since the host's last whole answer, the first
    // such failure at FFailingSince.
    bool FFailing = false;
    uint32_t FFailingSince = 0;
};

// ---------------------------------------------------------------------------
// Vector tiles

// Limits on vector tiles, for the whole process (tests lower them). Read
// when they are used.
struct TVectorTileLimits {
    // MaxShapes: 50,000: the most shapes one tile may make; a real tile
    // makes a few hundred to a few thousand, and one above this is refused
    // (with the back-off of failed tiles) before it is parsed: 133,000 small
    // polygons took gigabytes and starved the map for seconds.
    std::atomic<int32_t> MaxShapes { 50000 };
    // MaxVertices: 500,000: the most vertices (positions of its lines,
    // polygons and points) one tile may hold; a dense city tile holds tens
    // of thousands. A tile above it is refused like one above MaxShapes: one
    // polygon of 700,000 vertices counts as one shape, and such tiles kept
    // while the view panned took gigabytes.
    std::atomic<int32_t> MaxVertices { 500000 };
    // KeptGroups: 64: groups of tiles out of view kept per tile server (two
    // screens of tiles); beyond it the least recently drawn are freed and
    // read again from the disk cache when they come back.
    std::atomic<int32_t> KeptGroups { 64 };
    // KeptShapes: 100,000: the most shapes kept in groups out of view,
    // whatever their number (a few heavy tiles fill it before the count).
    std::atomic<int32_t> KeptShapes { 100000 };
    // KeptVertices: 2,000,000: the most vertices kept in groups out of view
    // (a vertex kept in a shape costs some tens of bytes: about 100 MB), so
    // four tiles at MaxVertices fill it before the count or the shapes do.
    // A negative value sets no bound (the probes compare with it).
    std::atomic<int32_t> KeptVertices { 2000000 };
    // GiveBackAfterShapes: 20,000: once this many shapes were freed, the
    // memory they held is given back to the system (where the platform
    // allows it), so the process shrinks after a long pan.
    std::atomic<int32_t> GiveBackAfterShapes { 20000 };
};
TVectorTileLimits& VectorTileLimits();

// What the tile server knows of one vector tile it handed to its group.
struct TVectorTileEntry {
    // Shapes: what the tile's check counted; -1 when unknown.
    int32_t Shapes = -1;
    // Filled: the group was given the tile at the zoom the server shows
    // (groups of another zoom may be emptied by the set).
    bool Filled = false;
    // LastDrawn: the paint pass that last drew the tile's group.
    uint64_t LastDrawn = 0;
    // Vertices: what the tile's check counted; -1 when unknown.
    int64_t Vertices = -1;
};

// Which groups of tiles out of view go (pure): the tiles not drawn in pass,
// least recently drawn first, until at most keptGroups of them with at most
// keptShapes shapes and keptVertices vertices (unknown counts as 0; -1: no
// bound on vertices) remain.
std::vector<TTileKey> VectorGroupsToRelease(const QHash<TTileKey, TVectorTileEntry>& tiles, uint64_t pass,
    int32_t keptGroups, int32_t keptShapes, int64_t keptVertices = -1);

// ---------------------------------------------------------------------------
// Tile server

// A tile of a view to ask for ahead of a paint.
struct TTileSlot {
    int32_t X = 0;
    int32_t Y = 0;
    bool Visible = false;
};

// What DrawTile found for one tile.
enum class TTileState : uint8_t {
    // Drawn: in the memory cache, read from disk at once, or a vector tile
    // whose group has shapes; the slot counts as drawn.
    Drawn,
    // Missing: not at hand; asked from a thread (or already asked, or
    // waiting in the received list), or the server is cancelled.
    Missing,
    // Waiting: failed lately and waiting out its back-off delay; not asked.
    Waiting,
};

// DrawTile's answer: the state, and what the caller draws into the slot.
struct TTileAnswer {
    TTileState State = TTileState::Missing;
    // Picture: the bitmap to draw; null when there is nothing to draw (not
    // drawn, a vector tile drawn by its group, a text tile, or a server that
    // does not draw).
    QImage Picture;
    // Opacity: the server's opacity, 0 to 1, to draw Picture with.
    float Opacity = 1;
    bool Drawn() const { return State == TTileState::Drawn; }
};

// What a tile server reports of a tile (OnLoadTile).
enum class TTileArrival : int32_t {
    Asked = 0, // asked of a thread, or failed: no picture yet
    Shown = 1, // read directly from disk, or received for the shown zoom while the server draws
    Stored = 2, // received for another zoom, or while the server does not draw: only stored
};
using TOnLoadTile = std::function<void(TObject* Sender, int32_t x, int32_t y, int32_t z, TTileArrival t)>;

class TTileServerInfo : public TObject {
public:
    TStreamType TileFormat() const { return StreamType; }
    void setTileFormat(TStreamType value);
    const TOnMapServerTilePath& GetTileFilename() const { return FGetTileFilename; }
    void setGetTileFilename(TOnMapServerTilePath value);
    const TOnMapServerTileStream& GetTileStream() const { return FGetTileStream; }
    void setGetTileStream(TOnMapServerTileStream value);

    TStreamType StreamType = stNone;
    // Set by the owning server: clear the caches, then notify the change.
    std::function<void(TObject* Sender)> FUpdate;
    uint8_t MinZoom = 2;
    uint8_t MaxZoom = 19;
    QString Key;
    // Parameter of some builders; a non-empty style also names the disk folder.
    QString Style;
    // Name of the source and its disk-cache folder.
    QString Name;
    // Attribution text drawn by the map.
    QString CopyRight;
    // Kept for the caller; the server does not read it.
    QString TilePath;
    // Tiles of this source are never written to, nor deleted from, the disk cache.
    bool LocalPath = false;

private:
    void Changed();

    TOnMapServerTilePath FGetTileFilename;
    TOnMapServerTileStream FGetTileStream;
};

// Raised when removing a damaged tile from the caches fails.
class EAssertionFailed : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Lifecycle: created with four download threads that start at once and sleep
// until work arrives; Pause stops their work without clearing; Cancel makes
// DrawTile answer missing and ReceiveTile report failures, and clears the caches;
// reLoad replaces the threads; the destructor aborts running downloads and
// cancelled hand-overs, then joins the threads (pumping events).
class TNativeMapServer : public TObject {
public:
    // ShapesGroup: where vector tiles become groups (nullptr for the
    // low-resolution server). WinControl: the owning control; with one, the
    // threads put results into the received list, without one they hand
    // each tile to ReceiveTile on the main thread.
    TNativeMapServer(
        TVectorTileGroups* ShapesGroup, TObject* WinControl, int32_t IntervalThread, TAlphaColor BackColor);
    ~TNativeMapServer() override;
    TNativeMapServer(const TNativeMapServer&) = delete;
    TNativeMapServer& operator=(const TNativeMapServer&) = delete;

    // Looks for tile (x, y, z) for a paint and asks for it when missing;
    // answers what it found (the picture the caller draws when found). Also
    // sets TileOK. Calls no shape group and no thread while holding the
    // server's lock. directRead: a visible tile missing from memory may be
    // read from the disk cache at once (else a thread reads it); the map
    // decides it, the server's DirectLoadLocalTile setting among its reasons.
    TTileAnswer DrawTile(bool visible, int32_t x, int32_t y, int32_t z, int32_t tsize, bool directRead);
    // Reads ahead the tiles of a view not drawn yet (x, y at zoom z; visible
    // ones flagged) that the disk cache holds, in their order, on the
    // threads a paint would use, without drawing: a map just shown reads its
    // cache while its first frame is made. Tiles held, waiting out their
    // delay, received or being filled, and tiles to download, are left to
    // the paint.
    void AskViewTiles(int32_t z, const std::vector<TTileSlot>& tiles, int32_t tsize);
    // Some vector tile handed to its group is still being built into shapes.
    bool VectorTilesLoading();
    // The tile as PNG in MemoryStream when it can be had now; else asks for it.
    bool GetStreamTile(TMemoryStream* MemoryStream, int32_t x, int32_t y, int32_t z);
    // Text-tile mode: the tile's text lines, or empty while it is asked for.
    QString GetStringTile(int32_t x, int32_t y, int32_t z);

    void PrechargingTile(int32_t x, int32_t y, int32_t z);
    void DownLoadTile(int32_t x, int32_t y, int32_t z);
    void ChargingTileFromBounds(int32_t z, double NorthEastLatitude, double NorthEastLongitude,
        double SouthWestLatitude, double SouthWestLongitude);
    int32_t AddTilesToListFromBounds(QStringList* List, int32_t z, double NorthEastLatitude, double NorthEastLongitude,
        double SouthWestLatitude, double SouthWestLongitude);
    void PriorityTile(int32_t x, int32_t y, int32_t z);
    // Jobs queued on the four threads.
    int32_t LoadingTiles() const;

    // Takes one received tile (16 ms tick); returns how many still wait.
    int32_t CheckForTiles();
    // The same for the received tile of url, wherever it stands.
    void CheckForTiles(const QString& url);
    // Stores one tile of source in the memory cache and the disk cache; false
    // when a picture tile does not decode (then nothing is stored). The
    // picture is decoded here, on the caller's thread.
    bool AddToCache(TTileServer source, int32_t x, int32_t y, int32_t z, const QByteArray& stream);
    // The same for a tile whose picture was decoded already (picture, null
    // for a tile that is no picture): nothing is decoded.
    bool AddToCache(
        TTileServer source, int32_t x, int32_t y, int32_t z, const QByteArray& stream, const QImage& picture);
    // A vector tile's GeoJSON text to the shape group that shows it (created
    // when missing) unless the group has shapes or is loading. Nothing for a
    // server that is not a vector source or has no set of groups.
    // shapes: what the tile's check counted (-1 unknown); a tile known to
    // hold none is a drawn, empty tile with no worker started.
    void HandVectorTile(int32_t x, int32_t y, int32_t z, const QByteArray& geojson, const TTileMeasure& measure = {});
    // The same with the shapes alone known.
    void HandVectorTile(int32_t x, int32_t y, int32_t z, const QByteArray& geojson, int32_t shapes)
    {
        HandVectorTile(x, y, z, geojson, TTileMeasure { shapes, -1 });
    }
    // A tile a thread delivered, on the main thread: a vector tile to its
    // group, then the memory and disk caches (the picture decoded on the
    // thread), then the report.
    void ReceiveTile(const TTileInfo& info);
    // Removes a tile from the memory cache and its file from the disk cache.
    void DeleteTile(TTileServer source, int32_t x, int32_t y, int32_t z);
    QString GetTileUrl(int32_t x, int32_t y, int32_t z) const;

    // Empties the memory cache, the threads' queues and the received list,
    // and forgets the failed tiles' delays.
    void ClearCache();
    // Empties the threads' queues (a zoom change: their tiles are no longer
    // on screen). What waits in the received list was downloaded whole and
    // stays, so the tick still stores it (on disk only when its zoom is no
    // longer shown), and a failure recorded there still starts its delay.
    void ClearThread();
    // The same as ClearThread.
    void CancelActiveThread();
    void reLoad();
    // The server's lock, held around DrawTile's look-up in the memory cache
    // and the disk read of a text tile; nothing outside the server is called
    // while it is held. Take it through ScopedLock, which releases it on
    // every path.
    [[nodiscard]] std::unique_lock<std::recursive_mutex> ScopedLock() { return std::unique_lock(FLock); }

    // Catalogue (tile services).
    TTileServer TileServer() const { return FTileServer; }
    void SetTileServer(TTileServer value);
    void NotifyTileServer();

    // Properties.
    // Where vector tiles become groups (nullptr: vector tiles cannot be drawn).
    TVectorTileGroups* ShapesGroup() const { return FQVShapesGroup; }
    // Main thread; nullptr before the set of groups goes.
    void setShapesGroup(TVectorTileGroups* value)
    {
        FQVShapesGroup = value;
        FVectorTiles.clear();
    }
    TTileServerInfo& TileServerInfo() { return *FTileServerInfo; }
    const QSet<TTileKey>& TileVisible() const { return FTileVisible; }
    // A paint pass begins: no tile is visible yet.
    void ClearTileVisible()
    {
        FTileVisible.clear();
        ++FDrawPass;
    }
    // The vector tiles handed to their groups and not freed since.
    const QHash<TTileKey, TVectorTileEntry>& VectorTiles() const { return FVectorTiles; }
    // Frees the groups of vector tiles out of view beyond the budget
    // (VectorTileLimits), least recently drawn first, and gives memory back
    // after a large release. Runs at most every 2 s unless now is true or
    // the vertices out of view pass their budget.
    void ReleaseVectorGroups(bool now = false);
    // The set of groups was told to empty its vector-tile groups (a change
    // of base service, the overlays removed): no tile counts as handed to its
    // group any more, so a group found empty is filled again instead of being
    // taken for a tile whose features made no shape.
    void ForgetFilledVectorGroups();
    // A failed tile that a paint asked for while it waited is due again:
    // true once when the earliest such delay has passed (the map then paints,
    // which asks for it). Reads one time, so the map's tick may ask often.
    bool RetryDue(uint32_t now);
    // When RetryDue turns true, if a waiting tile was asked for.
    std::optional<uint32_t> RetryAt() const { return FRetryPending ? std::optional<uint32_t>(FRetryAt) : std::nullopt; }
    TqvBingRest* BingRest() const { return FqvBingRest.get(); }
    const TStringList& StringTile() const { return *FStringTile; }
    int32_t CacheCount() const { return FCache.Count(); }
    const TTileMemoryCache& MemoryCache() const { return FCache; }

    uint16_t CacheSize() const { return FCacheSize; }
    void setCacheSize(uint16_t value);
    const QString& LocalCache() const { return FLocalCache; }
    void setLocalCache(const QString& value);
    TLocalCacheSetting LocalCacheSetting() const { return FLocalCacheSetting; }
    void setLocalCacheSetting(TLocalCacheSetting value);
    double Opacity() const { return FOpacity; }
    void setOpacity(double value);
    bool Pause() const { return FPause; }
    void setPause(bool value);
    bool Cancel() const { return FCancel; }
    void setCancel(bool value);
    bool StringGrid() const { return FStringGrid; }
    void setStringGrid(bool value);

    bool Draw() const { return FDraw; }
    void setDraw(bool value) { FDraw = value; }
    TQvNotify* Notify() const { return FNotify; }
    void setNotify(TQvNotify* value) { FNotify = value; }
    const TOnLoadTile& OnLoadTile() const { return FOnLoadTile; }
    void setOnLoadTile(TOnLoadTile value) { FOnLoadTile = std::move(value); }

    const QString& VectorMapZenKey() const { return FVectorMapZenKey; }
    void setVectorMapZenKey(const QString& value) { FVectorMapZenKey = value; }
    const QString& HereParam() const { return FHereParam; }
    void setHereParam(const QString& value) { FHereParam = value; }
    const QString& HereApp_id() const { return FHereApp_id; }
    void setHereApp_id(const QString& value) { FHereApp_id = value; }
    const QString& HereApp_code() const { return FHereApp_code; }
    void setHereApp_code(const QString& value) { FHereApp_code = value; }
    const QString& PPI() const { return FPPI; }
    void setPPI(const QString& value) { FPPI = value; }
    const QString& TileSize() const { return FTileSize; }
    void setTileSize(const QString& value) { FTileSize = value; }
    uint8_t MaxThreadTile() const { return FMaxThreadTile; }
    void setMaxThreadTile(uint8_t value) { FMaxThreadTile = value; }
    bool DirectLoadLocalTile() const { return FDirectLoadLocalTile; }
    void setDirectLoadLocalTile(bool value) { FDirectLoadLocalTile = value; }
    bool UseOnlyOnThreadTile() const { return FUseOnlyOnThreadTile; }
    void setUseOnlyOnThreadTile(bool value) { FUseOnlyOnThreadTile = value; }
    // The last DrawTile (or GetStreamTile) found its tile; the map reads
    // DrawTile's answer instead.
    bool TileOK() const { return FTileOk; }
    int32_t LastZoom() const { return FLastZoom; }

    // Download threads A, B, C (visible tiles) and D (precharging), for the
    // owner's statistics and for tests.
    TThreadTilePool* ThreadTilePool(int index) const { return FThreadPools[static_cast<size_t>(index)].get(); }
    // Entries in the received list.
    int32_t ReceivedCount() const;
    // The received list, where the threads put downloaded tiles (and record
    // failed jobs); for owners that hand tiles in the same way.
    TTileReceivedList& ReceiveTileList() const { return *FReceiveTile; }
    // Failed tiles waiting out their delay (back-off).
    const TTileBackoff& Backoff() const { return FBackoff; }

private:
    // Which of threads A, B, C serves a visible tile.
    int ThreadForTile(int32_t x, int32_t y) const;
    TTileUrlParams UrlParams() const;
    void UseBuiltInBuilder();
    // The one path of a tile file of this server ("@512" from tile512).
    QString TileLocalPath(int32_t x, int32_t y, int32_t z, bool tile512) const;
    QString TilePathIn(const QString& folder, int32_t x, int32_t y, int32_t z, bool tile512) const;
    // The other folder name of this built-in service's tiles (its key word
    // when this server uses the catalogue's, and the other way round), or
    // empty.
    QString TwinFolder() const;
    // The file to read a tile from: own (the tile's path in this server's
    // folder) when it exists, else the twin folder's file when that exists,
    // else empty.
    QString ExistingTileFile(const QString& own, int32_t x, int32_t y, int32_t z, bool tile512) const;
    bool Tile512() const { return FTileSize == QLatin1String("512"); }
    bool IsVectorSource() const { return FTileServerInfo->StreamType == stGeoJSON; }
    bool IsPictureSource() const;
    bool InReceiveList(const TTileJobId& id) const;
    bool GetCacheTile(bool visible, const TTileKey& key);
    bool LoadLocalTile(const QString& filename, const TTileKey& key);
    // Decodes a PNG or JPEG stream (format read from its bytes) into a
    // bitmap on the main thread (direct disk reads and AddToCache), reusing
    // a recycled one when there is; null when it does not decode or is cut
    // short.
    QImage DecodeTile(const QByteArray& data);
    // What DrawTile does for a tile not in the memory cache (no lock held):
    // the miss road, the hand-over to a thread, the vector group's state.
    // The reports to make go to reports.
    TTileState DrawMissingTile(
        bool visible, const TTileKey& key, int32_t tsize, bool directRead, std::vector<TTileArrival>& reports);
    // What the vector group of a tile shows: drawn (its shapes, or a tile
    // without any), loading (being filled from its tile), or nothing (to be
    // asked for). Nothing without a set of groups.
    enum class TVectorShow : uint8_t { Nothing, Drawn, Loading };
    TVectorShow VectorGroupShows(const TTileKey& key);
    // The map shows zoom z now (its first tile of z was asked): vector groups
    // of other zooms no longer say their tile was empty, and the threads drop
    // queued tiles of the old zoom (thread D keeps its precharging jobs).
    void ZoomShown(int32_t z);
    // A tile not shown arrived (of another zoom, or while the server is
    // paused): its bytes still go to the disk cache, and nothing is reported.
    void StoreOtherZoomTile(const TTileInfo& info);
    // Writes a tile's bytes to its disk file unless the file exists (or
    // always with lcsWrite); nothing for LocalPath sources.
    void StoreTileFile(int32_t x, int32_t y, int32_t z, const QByteArray& bytes);
    // Text tiles hold 2-byte characters.
    static QString DecodeTextTile(const QByteArray& data);
    // Name of the shape group that shows a vector tile.
    static QString VectorGroupName(const TTileKey& key);
    void releaseCacheSize();
    void WriteTileFile(const QString& path, const QByteArray& data);
    void CreateThreads(bool withReceiveList);
    void TerminateThreads();
    void ClearReceived();
    void FireLoadTile(int32_t x, int32_t y, int32_t z, TTileArrival t);
    void TileInfoUpdated();
    // The job of a tile: the disk file when it counts as present (a disk
    // cache, not write-only, the file exists), else the URL (left to
    // deferredUrl, when given, to build on the thread).
    TTileJob MakeTileJob(int32_t x, int32_t y, int32_t z, bool tile512, bool visible,
        const std::shared_ptr<const TTileAddressBuilder>& deferredUrl = {}) const;
    // The URL builder of the built-in services.
    struct TBuiltInTileUrl {
        TNativeMapServer* Server = nullptr;
        TTileServer Service = tsNone;
        void operator()(QString& TileFilename, int32_t x, int32_t y, int32_t z) const;
    };
    // A builder of the current URLs that any thread may run, when the
    // server's builder is a built-in one that allows it; else null.
    std::shared_ptr<const TTileAddressBuilder> ThreadSafeUrlBuilder() const;
    // What the miss road decided for one tile.
    struct TTileMiss {
        // Nothing is asked: the tile waits out its back-off delay.
        bool Waiting = false;
        // The disk file was read at once and the tile is now cached.
        bool DirectRead = false;
        // The job to hand to a thread (when neither of the above).
        TTileJob Job;
    };
    // The one road of a memory-cache miss: back-off, the job, the direct read
    // of a picture's disk file when directRead is allowed (a damaged file is
    // deleted and the URL asked instead). A vector tile's file is read and
    // checked by a thread, like a download.
    TTileMiss TileMiss(int32_t x, int32_t y, int32_t z, bool tile512, bool visible, bool directRead,
        const std::shared_ptr<const TTileAddressBuilder>& deferredUrl = {});
    void ProcessReceived(std::unique_ptr<TTileInfo> info);
    // Picture tiles are decoded by the download threads.
    bool DecodesOnThreads() const { return IsPictureSource() && !FStringGrid; }
    // The jobs the threads failed since the last look: back-off for a
    // download, deletion for a disk file that could not be used.
    void TakeFailures();
    // Vertices of the vector tiles not drawn in the current pass.
    int64_t VerticesOutOfView() const;
    // Vector tiles handed to their groups (the groups' memory budget).
    QHash<TTileKey, TVectorTileEntry> FVectorTiles;
    // Paint passes so far (ClearTileVisible).
    uint64_t FDrawPass = 0;
    uint32_t FLastVectorRelease = 0;
    // Shapes freed since memory was last given back.
    int64_t FReleasedShapes = 0;
    // A waiting tile was asked for: FRetryAt is the earliest end of a delay.
    bool FRetryPending = false;
    uint32_t FRetryAt = 0;
    void TileFailed(const TTileJob& job);
    // A tile of the service arrived whole: its delay is forgotten, and a
    // download tells the back-off its host answers (after an outage every
    // failed tile is then asked again at the next paint).
    void TileArrived(const TTileInfo& info);
    // Deletes a tile's damaged disk file (not for LocalPath sources).
    void DeleteDamagedFile(const QString& path);
    // Removes temporary files left by a killed writer from a folder.
    void TrimTileFolder(const QString& folder);

    TVectorTileGroups* FQVShapesGroup = nullptr;
    // Received tiles (owned while listed) and failed jobs.
    std::unique_ptr<TTileReceivedList> FReceiveTile;
    int32_t FIntervalThreadPool = 20;
    // The server's answers carry pictures to draw, and it tracks the zoom of
    // the tiles it is asked to draw.
    bool FDraw = false;
    QString FVectorMapZenKey;
    QString FHereParam;
    QString FHereApp_id;
    QString FHereApp_code;
    std::unique_ptr<TqvBingRest> FqvBingRest;
    std::recursive_mutex FLock;
    std::unique_ptr<TTileServerInfo> FTileServerInfo;
    TTileMemoryCache FCache;
    // Tiles drawn as visible in this pass; the trim spares them.
    QSet<TTileKey> FTileVisible;
    uint16_t F3QCacheSize = 512;
    uint16_t FCacheSize = 512;
    TObject* FParent = nullptr;
    // The picture of the last memory hit or direct disk load.
    QImage FTile;
    std::array<std::unique_ptr<TThreadTilePool>, 4> FThreadPools;
    TOnLoadTile FOnLoadTile;
    // Text-tile mode: the memory cache holds tile bytes and GetStringTile serves lines.
    bool FStringGrid = false;
    bool FCancel = false;
    std::unique_ptr<TStringList> FStringTile;
    TQvNotify* FNotify = nullptr;
    // Bitmaps of trimmed entries, reused for decoding (at most 10).
    std::vector<QImage> FRecycleTile;
    TTileServer FTileServer = tsNone;
    // Memory key and disk path of the last text tile.
    QString FMASK_LocalTile;
    QString FMASK_Tile;
    // The disk folder parked while a HERE traffic or flow service is shown.
    QString FSaveLocalCache;
    // Root folder of the disk cache; empty = no disk cache.
    QString FLocalCache;
    TLocalCacheSetting FLocalCacheSetting = lcsReadWrite;
    QString FPPI = QStringLiteral("72");
    QString FTileSize = QStringLiteral("256");
    uint32_t FLastCheckCacheSize = 0;
    uint8_t FMaxThreadTile = 16;
    bool FDirectLoadLocalTile = true;
    bool FUseOnlyOnThreadTile = false;
    bool FPause = false;
    bool FTileOk = false;
    int32_t FLastZoom = 0;
    double FOpacity = 1;
    // Folders known to exist, so a tile write does not ask the file system
    // again for every tile of the same column. The first write of the
    // server into a folder trims it (stale temporary files).
    QSet<QString> FMadeFolders;
    // Failed tiles waiting out their delay; cleared with the caches.
    TTileBackoff FBackoff;
    // The host settings FBackoff was built under.
    uint32_t FBackoffHostGeneration = 0;
};

// Takes the tile hosts and the Bing REST host from QV_*_HOST variables at start-up (uqvNativeTileServer_env.cpp).
void ApplyTileHostEnvironment();
