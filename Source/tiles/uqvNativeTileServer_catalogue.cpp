// The catalogue of built-in tile services: what selecting a service sets in
// the server's description, the service hosts, and the URL builders.
#include "uqvNativeTileServer.h"

#include <atomic>
#include <charconv>

#include <QRandomGenerator>

namespace {

// The real hosts; "{s}" takes the sub-host.
const std::array<const char*, TileHostCount> DefaultTileHosts = {
    "http://{s}.tile.openstreetmap.org", // OSM
    "http://otile{s}.mqcdn.com", // MapQuest
    "http://{s}.tile.cloudmade.com", // CloudMade
    "http://{s}.tile.opencyclemap.org", // OpenCycleMap
    "http://tile.memomaps.de", // OPNV
    "http://server.arcgisonline.com", // ArcGis
    "http://{s}.maps.api.here.com", // Here
    "http://vector.mapzen.com", // VectorMapZen
};

// Holds the current host of each TTileHost, indexed by the enum's integer value. Every reader and
// writer below takes Lock around Values, so a host can be replaced while tile URLs are being built
// elsewhere.
struct THostSettings {
    std::mutex Lock;
    std::array<QString, TileHostCount> Values;
    THostSettings() { Reset(); }
    // Copies the defaults by index, so DefaultTileHosts must list its hosts in the order of
    // TTileHost. Both arrays have TileHostCount entries, so the loop stays inside each.
    void Reset()
    {
        for (size_t i = 0; i < Values.size(); ++i)
            Values[i] = QString::fromLatin1(DefaultTileHosts[i]);
    }
};

// The function-local static is built on the first call, and C++ makes that construction
// thread-safe. The defaults are therefore in place before any reader, whatever order other files'
// statics are initialised in.
THostSettings& HostSettings()
{
    static THostSettings settings;
    return settings;
}

// Host of a service with the sub-host filled in.
QString Host(TTileHost host, const QString& subHost = QString())
{
    // Reads the host through TileHostSetting, so it takes the lock. A host without "{s}" ignores
    // subHost; a host "x{s}.y" with subHost "b" gives "xb.y".
    QString result = TileHostSetting(host);
    result.replace(QStringLiteral("{s}"), subHost);
    return result;
}

// z/x/y as decimal numbers joined by "/".
QString Zxy(int32_t z, int32_t x, int32_t y)
{
    // Written into one buffer: the precharging of a box builds a URL for
    // each of its tiles.
    char text[3 * 12];
    // Each number gets its own 12-character slice of the buffer. An int32_t takes at most 11
    // characters, which leaves room for the '/'. For z=5, x=3, y=2 the result is "5/3/2".
    char* end = std::to_chars(text, text + 12, z).ptr;
    *end++ = '/';
    end = std::to_chars(end, end + 12, x).ptr;
    *end++ = '/';
    end = std::to_chars(end, end + 12, y).ptr;
    // The length comes from the end pointer, so the buffer needs no terminator.
    return QString::fromLatin1(text, end - text);
}

QString RandomLetterABC()
{
    // bounded(3) gives 0, 1 or 2, so the letter is 'a', 'b' or 'c', picked afresh on each call.
    return QString(QLatin1Char(static_cast<char>('a' + QRandomGenerator::global()->bounded(3))));
}

// Shared by every Here row of the catalogue.
const char* const HereCopyright = "Map data © Here";

// The catalogue, one row per value of TTileServer.
const std::array<TTileServiceRow, TileServerCount> Catalogue = { {
    { false, "", stNone, 2, 19, "" }, // tsNone
    { true, "MQ-ROAD", stJpeg, 2, 19, "Tiles Courtesy of MapQuest" },
    { true, "MQ-SAT", stJpeg, 2, 11,
        "Tiles Courtesy of MapQuest - Portions Courtesy NASA/JPL-Caltech and U.S. Depart. of Agriculture, Farm "
        "Service Agency" },
    { true, "CM-ROAD", stPng, 2, 19, "Map data © OpenStreetMap contributors, CC-BY-SA, Imagery © CloudMade" },
    { true, "OSM", stPng, 2, 19, "Map data © OpenStreetMap contributors, CC-BY-SA, Mapnik" },
    { true, "OCM", stPng, 2, 19, "Map data © OpenStreetMap contributors, CC-BY-SA, OpenCycleMap" },
    { true, "OPNV", stPng, 2, 19, "Map data © OpenStreetMap contributors, CC-BY-SA, OPNV" },
    { true, "World_Topo_Map", stPng, 2, 19,
        "Esri, DeLorme, NAVTEQ, TomTom, Intermap, increment P Corp., GEBCO, USGS, FAO, NPS, NRCAN, GeoBase, IGN, "
        "Kadaster NL, Ordnance Survey, Esri Japan, METI, Esri China (Hong Kong), swisstopo, and the GIS User "
        "Community" },
    { true, "World_Street_Map", stPng, 2, 19,
        "Esri, DeLorme, NAVTEQ, USGS, Intermap, iPC, NRCAN, Esri Japan, METI, Esri China (Hong Kong), Esri "
        "(Thailand), TomTom" },
    { true, "World_Imagery", stPng, 2, 19,
        "Esri, DigitalGlobe, GeoEye, i-cubed, USDA, USGS, AEX, Getmapping, Aerogrid, IGN, IGP, swisstopo, and the "
        "GIS User Community" },
    { true, "BING-ROAD", stPng, 2, 19, "" },
    { true, "BING-AERIAL", stPng, 2, 19, "" },
    { true, "BING-AERIAL-LABELS", stPng, 2, 19, "" },
    { false, "", stNone, 2, 19, "" }, // tsOwnerDraw
    { false, "", stNone, 2, 19, "" }, // tsCustom
    { true, "HERE-NORMAL", stPng, 2, 19, HereCopyright },
    { true, "HERE-TERRAIN", stPng, 2, 19, HereCopyright },
    { true, "HERE-MOBILE", stPng, 2, 19, HereCopyright },
    { true, "HERE-HIRES", stPng, 2, 19, HereCopyright },
    { true, "HERE-TRANSIT", stPng, 2, 19, HereCopyright },
    { true, "HERE-TRAFFIC", stPng, 2, 19, HereCopyright },
    { true, "HERE-FLOW", stPng, 2, 19, HereCopyright },
    { true, "HERE-TRUCK", stPng, 2, 19, HereCopyright },
    { true, "HERE-TRUCKTRANSPARENT", stPng, 2, 19, HereCopyright },
    { true, "HERE-HYBRID", stJpeg, 2, 19, HereCopyright },
    { true, "HERE-SATELLITE", stJpeg, 2, 19, HereCopyright },
    { true, "HERE-REDUCEDNIGHT", stPng, 2, 19, HereCopyright },
    { true, "HERE-NORMALNIGHT", stPng, 2, 19, HereCopyright },
    { true, "HERE-XBNORMALNIGHT", stPng, 2, 19, HereCopyright },
    { false, "", stNone, 2, 19, "" }, // tsMapBoxSatellite
    { false, "", stNone, 2, 19, "" }, // tsMapBoxStreets
    { false, "", stNone, 2, 19, "" }, // tsMapBoxStreetsBasic
    { true, "VECTOR_MAPZEN", stGeoJSON, 14, 20, "© OpenStreetMap contributors | Mapzen" },
} };

// Kind label, service path and picture part of the HERE services.
struct THereService {
    // Label becomes part of the sub-host. Path follows the fixed "/maptile/2.1" prefix, and
    // Picture follows the tile size and opens the query string.
    const char* Label;
    const char* Path;
    const char* Picture;
};

// Maps each Here service to its three parts. tsHereNormal and any unlisted value fall to the
// default normal day map.
THereService HereService(TTileServer value)
{
    switch (value) {
    case tsHereTerrain:
        return { "aerial", "/maptile/newest/terrain.day/", "/png8?app_id=" };
    case tsHereMobile:
        return { "base", "/maptile/newest/normal.day.mobile/", "/png8?app_id=" };
    case tsHereHiRes:
        return { "base", "/maptile/newest/normal.day.hires/", "/png8?app_id=" };
    case tsHereTransit:
        return { "base", "/maptile/newest/normal.day.transit/", "/png8?app_id=" };
    case tsHereTraffic:
        return { "traffic", "/traffictile/newest/normal.traffic.day/", "/png8?app_id=" };
    case tsHereFlow:
        return { "traffic", "/flowtile/newest/normal.traffic.day/", "/png8?app_id=" };
    case tsHereTruck:
        return { "base", "/trucktile/newest/normal.day/", "/png8?app_id=" };
    case tsHereTruckTransparent:
        return { "base", "/truckonlytile/newest/normal.day/", "/png8?app_id=" };
    case tsHereHybrid:
        return { "aerial", "/maptile/newest/hybrid.day/", "/jpg?app_id=" };
    case tsHereSatellite:
        return { "aerial", "/maptile/newest/satellite.day/", "/jpg?app_id=" };
    case tsHereReducedNight:
        return { "base", "/maptile/newest/reduced.night/", "/png8?app_id=" };
    case tsHereNormalNight:
        return { "base", "/maptile/newest/normal.night/", "/png8?app_id=" };
    case tsHereXBNormalNight:
        return { "base", "/xbasetile/newest/normal.night/", "/png8?app_id=" };
    default:
        return { "base", "/maptile/newest/normal.day/", "/png8?app_id=" };
    }
}

// Relies on the Here values of TTileServer being contiguous from tsHereNormal to
// tsHereXBNormalNight, as the catalogue rows are. A value placed between them would be taken as a
// Here service.
bool IsHere(TTileServer value) { return value >= tsHereNormal && value <= tsHereXBNormalNight; }

bool IsBing(TTileServer value) { return value == tsBingRoad || value == tsBingAerial || value == tsBingAerialLabels; }

// These two services are the ones whose tiles SetTileServer keeps off the disk cache.
bool IsHereTrafficOrFlow(TTileServer value) { return value == tsHereTraffic || value == tsHereFlow; }

QString HereUrl(TTileServer value, const TTileUrlParams& p, int32_t x, int32_t y, int32_t z)
{
    const THereService service = HereService(value);
    // The sub-host is the number and the kind label: "1.base" in
    // "1.base.maps.api.here.com".
    const QString subHost = QString::number(HereSubHost(x, y)) + QLatin1Char('.') + QLatin1String(service.Label);
    // The URL is made of the host, the fixed prefix, the service path, z/x/y, the tile size, the
    // picture part with app_id, and then app_code. For z=5, x=3, y=2 the middle reads "/5/3/2/"
    // followed by p.TileSize.
    QString url = Host(TTileHost::Here, subHost) + QStringLiteral("/maptile/2.1") + QLatin1String(service.Path)
        + Zxy(z, x, y) + QLatin1Char('/') + p.TileSize + QLatin1String(service.Picture) + p.HereApp_id
        + QStringLiteral("&app_code=") + p.HereApp_code;
    // Every Here service except tsHereMobile gets the ppi parameter.
    if (value != tsHereMobile)
        url += QStringLiteral("&ppi=") + p.PPI;
    // HereParam is always appended last, after an '&', exactly as given.
    url += QLatin1Char('&') + p.HereParam;
    return url;
}

} // namespace

// Returns the QString by value while the lock is held, so the caller keeps no reference into
// Values once the lock is released.
QString TileHostSetting(TTileHost host)
{
    auto& settings = HostSettings();
    std::scoped_lock guard(settings.Lock);
    return settings.Values[static_cast<size_t>(host)];
}

namespace {
// Incremented on every set and every reset. A reader that saved TileHostGeneration() can compare
// it later to learn whether hosts have changed. Being unsigned, it wraps to 0 after its maximum.
std::atomic<uint32_t> gTileHostGeneration { 0 };
} // namespace

uint32_t TileHostGeneration() { return gTileHostGeneration.load(); }

// The generation is bumped even when the new value equals the old one.
void setTileHostSetting(TTileHost host, const QString& value)
{
    auto& settings = HostSettings();
    std::scoped_lock guard(settings.Lock);
    settings.Values[static_cast<size_t>(host)] = value;
    ++gTileHostGeneration;
}

// Restores all hosts under a single lock, so no reader sees a mix of old and default hosts.
void ResetTileHostSettings()
{
    auto& settings = HostSettings();
    std::scoped_lock guard(settings.Lock);
    settings.Reset();
    ++gTileHostGeneration;
}

// A value at or past the catalogue's size gets a static default-constructed row, so callers never
// index outside Catalogue.
const TTileServiceRow& TileServiceRow(TTileServer value)
{
    static const TTileServiceRow none;
    if (static_cast<size_t>(value) >= Catalogue.size())
        return none;
    return Catalogue[static_cast<size_t>(value)];
}

// The zoom bands are 14, 15, and 16–17. Every other zoom, below 14 or above 17, gets the full
// list. The result also ends up in Style, which names the cache folder.
QString VectorMapZenLayers(int32_t z)
{
    switch (z) {
    case 14:
        return QStringLiteral("water,roads");
    case 15:
        return QStringLiteral("places,water,roads,transit");
    case 16:
    case 17:
        return QStringLiteral("places,water,roads,buildings,pois,transit");
    default:
        return QStringLiteral("landuse,places,water,roads,buildings,pois,transit");
    }
}

// Picks the sub-host from parity. Odd x with odd y gives "a", odd x with even y gives "b", and
// even x gives "c" whatever y is; for example (3,4) gives "b". A given tile always maps to the
// same host.
QString OsmSubHost(int32_t x, int32_t y)
{
    const bool xOdd = (x & 1) != 0;
    const bool yOdd = (y & 1) != 0;
    if (xOdd && yOdd)
        return QStringLiteral("a");
    if (xOdd)
        return QStringLiteral("b");
    return QStringLiteral("c");
}

// Same parity rule with four values. For example (3,5) gives 1, (3,4) gives 2, (2,5) gives 3 and
// (2,4) gives 4.
int32_t HereSubHost(int32_t x, int32_t y)
{
    const bool xOdd = (x & 1) != 0;
    const bool yOdd = (y & 1) != 0;
    if (xOdd && yOdd)
        return 1;
    if (xOdd)
        return 2;
    if (yOdd)
        return 3;
    return 4;
}

// Here services are handled first because they all share one builder. Bing, tsNone, owner-draw,
// custom and the MapBox values reach the default branch and get an empty string.
QString BuildTileUrl(TTileServer value, const TTileUrlParams& p, int32_t x, int32_t y, int32_t z)
{
    if (IsHere(value))
        return HereUrl(value, p, x, y, z);
    switch (value) {
    case tsOSM:
        return Host(TTileHost::OSM, OsmSubHost(x, y)) + QLatin1Char('/') + Zxy(z, x, y) + QStringLiteral(".png");
    case tsOpenMapQuest:
        // The host is a random 1 to 4, so repeated builds of the same tile may go to different
        // hosts.
        return Host(TTileHost::MapQuest, QString::number(1 + QRandomGenerator::global()->bounded(4)))
            + QStringLiteral("/tiles/1.0.0/map/") + Zxy(z, x, y) + QStringLiteral(".jpg");
    case tsOpenMapQuestSat: {
        // z mod 3 of a negative zoom would give a sub-host 0 or below.
        const int32_t subHost = ((z % 3) + 3) % 3 + 1;
        return Host(TTileHost::MapQuest, QString::number(subHost)) + QStringLiteral("/tiles/1.0.0/sat/") + Zxy(z, x, y)
            + QStringLiteral(".jpg");
    }
    case tsCloudMade:
        return Host(TTileHost::CloudMade, RandomLetterABC()) + QLatin1Char('/') + p.Key + QLatin1Char('/') + p.Style
            + QStringLiteral("/256/") + Zxy(z, x, y) + QStringLiteral(".png");
    case tsOpenCycleMap: {
        // The same normalisation picks 'a' to 'c' by zoom; for example z=5 gives 'c'.
        const char letter = static_cast<char>('a' + ((z % 3) + 3) % 3);
        return Host(TTileHost::OpenCycleMap, QString(QLatin1Char(letter))) + QStringLiteral("/cycle/") + Zxy(z, x, y)
            + QStringLiteral(".png");
    }
    case tsOPNV:
        return Host(TTileHost::OPNV) + QStringLiteral("/tilegen/") + Zxy(z, x, y) + QStringLiteral(".png");
    case tsArcGisWorldTopoMap:
    case tsArcGisWorldStreetMap:
    case tsArcGisWorldImagery:
        // The service path is the catalogue row's Name, and Zxy receives y before x, so the URL
        // ends in z/y/x. For x=3, y=2, z=5 it ends in "5/2/3.png".
        return Host(TTileHost::ArcGis) + QStringLiteral("/ArcGIS/rest/services/")
            + QLatin1String(TileServiceRow(value).Name) + QStringLiteral("/MapServer/tile/") + Zxy(z, y, x)
            + QStringLiteral(".png");
    case tsVectorMapZen:
        // For this service Style holds the zoom's layer list, which TBuiltInTileUrl writes before
        // building the URL.
        return Host(TTileHost::VectorMapZen) + QStringLiteral("/osm/") + p.Style + QLatin1Char('/') + Zxy(z, x, y)
            + QStringLiteral(".json?api_key=") + p.VectorMapZenKey;
    default:
        return QString();
    }
}

// ---------------------------------------------------------------------------
// Selecting a service

TTileUrlParams TNativeMapServer::UrlParams() const
{
    // Gathers every value the builders read into one value struct, so BuildTileUrl depends only on
    // it and the host settings.
    TTileUrlParams p;
    p.Key = FTileServerInfo->Key;
    p.Style = FTileServerInfo->Style;
    p.HereApp_id = FHereApp_id;
    p.HereApp_code = FHereApp_code;
    p.HereParam = FHereParam;
    p.PPI = FPPI;
    p.TileSize = FTileSize;
    p.VectorMapZenKey = FVectorMapZenKey;
    return p;
}

void TNativeMapServer::UseBuiltInBuilder()
{
    // The builder stores this server and the service current at the call, so it must be installed
    // after FTileServer is set, as SetTileServer does.
    FTileServerInfo->setGetTileFilename(TBuiltInTileUrl { this, FTileServer });
}

void TNativeMapServer::TBuiltInTileUrl::operator()(QString& TileFilename, int32_t x, int32_t y, int32_t z) const
{
    // The vector builder keeps the layer list of the zoom in Style first,
    // so the disk folder follows the zoom band.
    if (Service == tsVectorMapZen)
        Server->FTileServerInfo->Style = VectorMapZenLayers(z);
    // UrlParams is read after the Style update, so the vector URL carries the layer list of zoom
    // z.
    TileFilename = BuildTileUrl(Service, Server->UrlParams(), x, y, z);
}

namespace {
// The built-in URL of a service with the parameters of one moment: a pure
// function of the tile (host settings are read under their lock).
class TBuiltInAddress : public TTileAddressBuilder {
public:
    TBuiltInAddress(TTileServer service, TTileUrlParams params)
        : FService(service)
        , FParams(std::move(params))
    {
    }
    QString Address(int32_t x, int32_t y, int32_t z) const override { return BuildTileUrl(FService, FParams, x, y, z); }

private:
    const TTileServer FService;
    const TTileUrlParams FParams;
};
} // namespace

std::shared_ptr<const TTileAddressBuilder> TNativeMapServer::ThreadSafeUrlBuilder() const
{
    // target returns null when the installed callable is anything other than TBuiltInTileUrl, such
    // as the Bing lambda. Only built-in builders get a copy for other threads.
    const auto* builtIn = FTileServerInfo->GetTileFilename().target<TBuiltInTileUrl>();
    // The vector builder changes the server's Style: main thread only.
    if (builtIn == nullptr || builtIn->Service == tsVectorMapZen)
        return nullptr;
    // The parameters are fixed at this moment: later changes to keys or style don't reach the
    // copy, while hosts are still read live under their lock.
    return std::make_shared<TBuiltInAddress>(builtIn->Service, UrlParams());
}

void TNativeMapServer::SetTileServer(TTileServer value)
{
    // Reselecting tsCustom always runs the full reset. Reselecting any other current service
    // returns early, without clearing the cache.
    if (value == FTileServer && value != tsCustom)
        return;
    // Leaving traffic or flow for another kind of service restores the disk cache path that was
    // saved on entry. This must test the old FTileServer, so it runs before the assignment.
    if (IsHereTrafficOrFlow(FTileServer) && !IsHereTrafficOrFlow(value))
        FLocalCache = FSaveLocalCache;
    // Kept so the code further down can tell whether traffic is being entered from outside.
    // Switching between traffic and flow leaves FSaveLocalCache untouched.
    const TTileServer previous = FTileServer;
    FTileServer = value;
    ClearCache();
    // A style belongs to the service that set it (CloudMade's, or the layer
    // list the vector builder keeps per zoom): left over, it named the disk
    // folder of the next service, whose tiles then went into a folder of
    // another name at each switch and were downloaded again.
    FTileServerInfo->Style.clear();
    FTileServerInfo->MinZoom = 2;
    // Reset before the row is applied. Rows whose Applies is false are left with MinZoom 2, an
    // empty style and no filename function.
    FTileServerInfo->setGetTileFilename({});

    const TTileServiceRow& row = TileServiceRow(value);
    if (row.Applies) {
        TTileServerInfo& info = *FTileServerInfo;
        info.setTileFormat(row.Format);
        info.MaxZoom = row.MaxZoom;
        info.MinZoom = row.MinZoom;
        info.Name = QString::fromUtf8(row.Name);
        if (value == tsCloudMade) {
            // Key is set only for CloudMade; every other service keeps whatever Key was there
            // before.
            info.Key = DefaultCloudMadeKey.get();
            info.Style = QStringLiteral("997");
        } else if (value == tsVectorMapZen) {
            info.Style = QStringLiteral("places,water,roads,buildings,pois");
        }
        if (IsHereTrafficOrFlow(value) && !IsHereTrafficOrFlow(previous)) {
            // Traffic tiles go stale within minutes: never read from or
            // written to disk while shown.
            FSaveLocalCache = FLocalCache;
            FLocalCache.clear();
        }
        if (IsBing(value)) {
            // The Bing client is made once and reused; later Bing selections only change its
            // imagery.
            if (!FqvBingRest)
                FqvBingRest = std::make_unique<TqvBingRest>(DefaultBingKey.get());
            FqvBingRest->setImagery(value == tsBingRoad ? bisRoad
                    : value == tsBingAerial             ? bisAerial
                                                        : bisAerialWithLabels);
            TqvBingRest* client = FqvBingRest.get();
            // Captures the raw client pointer, which points at the object FqvBingRest owns.
            info.setGetTileFilename([client](QString& TileFilename, int32_t x, int32_t y, int32_t z) {
                client->TileFilename(TileFilename, x, y, z);
            });
            info.CopyRight = client->Copyright();
        } else {
            UseBuiltInBuilder();
            info.CopyRight = QString::fromUtf8(row.CopyRight);
        }
    }
    // Cleared for every selection, including rows that don't apply.
    FTileServerInfo->LocalPath = false;
    NotifyTileServer();
}

void TNativeMapServer::NotifyTileServer()
{
    // The repaint message is sent only when both a parent and a notifier are set; otherwise the
    // change passes silently.
    if (FParent != nullptr && FNotify != nullptr)
        FNotify->NotifyMessage(QV_NOTIFY_REPAINT, this, nullptr);
}
