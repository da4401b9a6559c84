// The catalogue of tile services: what each selection sets, the URLs built
// for a few tiles, and the selection rules.
#include "TileTestSupport.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace {

// Reads a fixture file whole. A failed open is recorded as a non-fatal test failure, and the test
// goes on with whatever readAll gives back for the unopened file.
QByteArray CatalogueFixture(const QString& name)
{
    QFile file(FixturePath(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

// The argument order is x, y, zoom, which is the same order GetTileUrl takes. The expected URLs in
// this file put the zoom first, as in "5/3/3".
QString UrlOf(TNativeMapServer& server, int32_t x, int32_t y, int32_t z) { return server.GetTileUrl(x, y, z); }

const char* const OsmAttribution = "Map data © OpenStreetMap contributors, CC-BY-SA, Mapnik";
const char* const HereAttribution = "Map data © Here";

} // namespace

// Each test gets a loopback host that answers Bing metadata requests, and a tile server with a
// parent object. The tile host settings and the Bing host are global, so TearDown must restore
// them for the next test.
class CatalogueTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // This is set before any Bing service is selected, so every metadata request made while
        // selecting one goes to the loopback host.
        setBingRestHost(Server.BaseUrl());
        LoopbackServer::Route metadata;
        // One road metadata body answers all three imagery sets. That is why the three Bing rows
        // below expect the same attribution and the same URLs.
        metadata.Body = CatalogueFixture("bing_metadata_road.xml");
        for (const char* set : { "Road", "Aerial", "AerialWithLabels" })
            Server.SetRoute(std::string("/REST/V1/Imagery/Metadata/") + set, metadata);
        // The server is built after the routes exist. It has a parent; a later test shows that a
        // server without one posts no change notices.
        Tiles = std::make_unique<TNativeMapServer>(nullptr, &Parent, 20, 0);
    }
    void TearDown() override
    {
        // The server is destroyed first, while the Bing host still points at the loopback. After
        // that the global host settings go back to their defaults.
        Tiles.reset();
        ResetBingRestHost();
        ResetTileHostSettings();
    }

    LoopbackServer Server;
    TObject Parent;
    std::unique_ptr<TNativeMapServer> Tiles;
};

TEST_F(CatalogueTest, EveryServiceWithItsFolderFormatZoomsAttributionAndUrls)
{
    // Each service is selected after tsOSM, so the rows that keep what the
    // previous selection left show OpenStreetMap's values. URLs are given
    // for tiles (z 5, x 3, y 3), (5, 3, 2), (5, 2, 3) and (5, 2, 2) as
    // patterns (random sub-hosts).
    const QString key = DefaultCloudMadeKey.get();
    // "[abc]" accepts any of the three random sub-hosts. The key is pasted into the pattern as it
    // is.
    const std::string cm = "http://[abc]\\.tile\\.cloudmade\\.com/" + key.toStdString() + "/997/256/";
    // "t[0-3]" accepts any of the four sub-domains. The digits after "r" are quadkeys: each level
    // gives x bit + 2 × y bit. For (x 3, y 2) at zoom 5, x is 00011 and y is 00010, which gives
    // "00031".
    const std::string bing = "http://ecn\\.t[0-3]\\.tiles\\.virtualearth\\.net/tiles/r";
    const std::string bingTail = "\\.jpeg\\?g=14245&amp;mkt=&amp;shading=hill";
    // The sub-host number is i + 1, so the four tiles go to hosts 1 to 4. This is the HERE rule
    // tested in SubHostRulesOfOpenStreetMapAndHere. Every row built here expects the default ppi
    // of 72 and nothing after the final "&".
    auto hereRow = [&](const char* kind, const char* path, const char* picture = "/png8") {
        std::array<std::string, 4> urls;
        const char* tiles[4] = { "5/3/3", "5/3/2", "5/2/3", "5/2/2" };
        for (int i = 0; i < 4; ++i)
            urls[static_cast<size_t>(i)] = "http://" + std::to_string(i + 1) + "\\." + kind
                + "\\.maps\\.api\\.here\\.com/maptile/2\\.1" + path + tiles[i] + "/256" + picture
                + "\\?app_id=FieldKeyNo7728164KPX&app_code=Xm4PqW9rTm2XsLc7VbN1Hy&ppi=72&";
        return urls;
    };

    // One row per service. Value must equal the row's position in the table, which is checked at
    // the loop start.
    struct Expect {
        TTileServer Value;
        std::string Word, Folder;
        TStreamType Format;
        int MinZoom, MaxZoom;
        std::string Attribution;
        std::array<std::string, 4> Urls;
    };
    // The OpenStreetMap sub-hosts are fixed by the tile and not drawn at random. Tiles (3,3),
    // (3,2), (2,3) and (2,2) go to a, b, c and c.
    const std::string osmUrls[4] = { "http://a\\.tile\\.openstreetmap\\.org/5/3/3\\.png",
        "http://b\\.tile\\.openstreetmap\\.org/5/3/2\\.png", "http://c\\.tile\\.openstreetmap\\.org/5/2/3\\.png",
        "http://c\\.tile\\.openstreetmap\\.org/5/2/2\\.png" };
    // These are the URLs of services that build only "z/x/y" with no host.
    const std::array<std::string, 4> bare = { "5/3/3", "5/3/2", "5/2/3", "5/2/2" };
    const std::string bingAttribution = "Copyright © 2024 Microsoft and its suppliers. All rights reserved.";
    // ArcGIS paths read tile/z/y/x. So the second column, tile (x 3, y 2), expects
    // ".../tile/5/2/3.png", and the third expects ".../5/3/2.png".
    auto arc = [](const char* name) {
        return std::array<std::string, 4> { std::string("http://server\\.arcgisonline\\.com/ArcGIS/rest/services/")
                + name + "/MapServer/tile/5/3/3\\.png",
            std::string("http://server\\.arcgisonline\\.com/ArcGIS/rest/services/") + name
                + "/MapServer/tile/5/2/3\\.png",
            std::string("http://server\\.arcgisonline\\.com/ArcGIS/rest/services/") + name
                + "/MapServer/tile/5/3/2\\.png",
            std::string("http://server\\.arcgisonline\\.com/ArcGIS/rest/services/") + name
                + "/MapServer/tile/5/2/2\\.png" };
    };
    // The rows are in enumeration order. tsCustom keeps the OSM folder but has its own word. In
    // the vector row the folder is read before any URL is built, so it shows the style that
    // SetTileServer itself leaves, while the URLs at zoom 5 carry the landuse layers.
    const std::vector<Expect> expected = {
        { tsNone, "osm", "OSM", stPng, 2, 19, OsmAttribution, bare },
        { tsOpenMapQuest, "openmapquest", "MQ-ROAD", stJpeg, 2, 19, "Tiles Courtesy of MapQuest",
            { "http://otile[1-4]\\.mqcdn\\.com/tiles/1\\.0\\.0/map/5/3/3\\.jpg",
                "http://otile[1-4]\\.mqcdn\\.com/tiles/1\\.0\\.0/map/5/3/2\\.jpg",
                "http://otile[1-4]\\.mqcdn\\.com/tiles/1\\.0\\.0/map/5/2/3\\.jpg",
                "http://otile[1-4]\\.mqcdn\\.com/tiles/1\\.0\\.0/map/5/2/2\\.jpg" } },
        { tsOpenMapQuestSat, "openmapquestsat", "MQ-SAT", stJpeg, 2, 11,
            "Tiles Courtesy of MapQuest - Portions Courtesy NASA/JPL-Caltech and U.S. Depart. of Agriculture, Farm "
            "Service Agency",
            { "http://otile3\\.mqcdn\\.com/tiles/1\\.0\\.0/sat/5/3/3\\.jpg",
                "http://otile3\\.mqcdn\\.com/tiles/1\\.0\\.0/sat/5/3/2\\.jpg",
                "http://otile3\\.mqcdn\\.com/tiles/1\\.0\\.0/sat/5/2/3\\.jpg",
                "http://otile3\\.mqcdn\\.com/tiles/1\\.0\\.0/sat/5/2/2\\.jpg" } },
        { tsCloudMade, "cloudmade", "CM-ROAD-997", stPng, 2, 19,
            "Map data © OpenStreetMap contributors, CC-BY-SA, Imagery © CloudMade",
            { cm + "5/3/3\\.png", cm + "5/3/2\\.png", cm + "5/2/3\\.png", cm + "5/2/2\\.png" } },
        { tsOSM, "osm", "OSM", stPng, 2, 19, OsmAttribution, { osmUrls[0], osmUrls[1], osmUrls[2], osmUrls[3] } },
        { tsOpenCycleMap, "opencyclemap", "OCM", stPng, 2, 19,
            "Map data © OpenStreetMap contributors, CC-BY-SA, OpenCycleMap",
            { "http://c\\.tile\\.opencyclemap\\.org/cycle/5/3/3\\.png",
                "http://c\\.tile\\.opencyclemap\\.org/cycle/5/3/2\\.png",
                "http://c\\.tile\\.opencyclemap\\.org/cycle/5/2/3\\.png",
                "http://c\\.tile\\.opencyclemap\\.org/cycle/5/2/2\\.png" } },
        { tsOPNV, "opnv", "OPNV", stPng, 2, 19, "Map data © OpenStreetMap contributors, CC-BY-SA, OPNV",
            { "http://tile\\.memomaps\\.de/tilegen/5/3/3\\.png", "http://tile\\.memomaps\\.de/tilegen/5/3/2\\.png",
                "http://tile\\.memomaps\\.de/tilegen/5/2/3\\.png",
                "http://tile\\.memomaps\\.de/tilegen/5/2/2\\.png" } },
        { tsArcGisWorldTopoMap, "ArcGisWorldTopoMap", "World_Topo_Map", stPng, 2, 19,
            "Esri, DeLorme, NAVTEQ, TomTom, Intermap, increment P Corp., GEBCO, USGS, FAO, NPS, NRCAN, GeoBase, IGN, "
            "Kadaster NL, Ordnance Survey, Esri Japan, METI, Esri China (Hong Kong), swisstopo, and the GIS User "
            "Community",
            arc("World_Topo_Map") },
        { tsArcGisWorldStreetMap, "ArcGisWorldStreetMap", "World_Street_Map", stPng, 2, 19,
            "Esri, DeLorme, NAVTEQ, USGS, Intermap, iPC, NRCAN, Esri Japan, METI, Esri China (Hong Kong), Esri "
            "(Thailand), TomTom",
            arc("World_Street_Map") },
        { tsArcGisWorldImagery, "ArcGisWorldImagery", "World_Imagery", stPng, 2, 19,
            "Esri, DigitalGlobe, GeoEye, i-cubed, USDA, USGS, AEX, Getmapping, Aerogrid, IGN, IGP, swisstopo, and "
            "the GIS User Community",
            arc("World_Imagery") },
        { tsBingRoad, "BingRoad", "BING-ROAD", stPng, 2, 19, bingAttribution,
            { bing + "00033" + bingTail, bing + "00031" + bingTail, bing + "00032" + bingTail,
                bing + "00030" + bingTail } },
        { tsBingAerial, "BingAerial", "BING-AERIAL", stPng, 2, 19, bingAttribution,
            { bing + "00033" + bingTail, bing + "00031" + bingTail, bing + "00032" + bingTail,
                bing + "00030" + bingTail } },
        { tsBingAerialLabels, "BingAerialLabels", "BING-AERIAL-LABELS", stPng, 2, 19, bingAttribution,
            { bing + "00033" + bingTail, bing + "00031" + bingTail, bing + "00032" + bingTail,
                bing + "00030" + bingTail } },
        { tsOwnerDraw, "osm", "OSM", stPng, 2, 19, OsmAttribution, bare },
        { tsCustom, "Custom", "OSM", stPng, 2, 19, OsmAttribution, bare },
        { tsHereNormal, "HereNormal", "HERE-NORMAL", stPng, 2, 19, HereAttribution,
            hereRow("base", "/maptile/newest/normal\\.day/") },
        { tsHereTerrain, "HereTerrain", "HERE-TERRAIN", stPng, 2, 19, HereAttribution,
            hereRow("aerial", "/maptile/newest/terrain\\.day/") },
        { tsHereMobile, "HereMobile", "HERE-MOBILE", stPng, 2, 19, HereAttribution,
            { "http://1\\.base\\.maps\\.api\\.here\\.com/maptile/2\\.1/maptile/newest/normal\\.day\\.mobile/5/3/3/256/"
              "png8\\?app_id=FieldKeyNo7728164KPX&app_code=Xm4PqW9rTm2XsLc7VbN1Hy&",
                "http://2\\.base\\.maps\\.api\\.here\\.com/.*/5/3/2/256/png8\\?app_id=.*&app_code=[A-Za-z0-9]+&",
                "http://3\\.base\\.maps\\.api\\.here\\.com/.*/5/2/3/256/png8\\?app_id=.*&app_code=[A-Za-z0-9]+&",
                "http://4\\.base\\.maps\\.api\\.here\\.com/.*/5/2/2/256/png8\\?app_id=.*&app_code=[A-Za-z0-9]+&" } },
        { tsHereHiRes, "HereHiRes", "HERE-HIRES", stPng, 2, 19, HereAttribution,
            hereRow("base", "/maptile/newest/normal\\.day\\.hires/") },
        { tsHereTransit, "HereTransit", "HERE-TRANSIT", stPng, 2, 19, HereAttribution,
            hereRow("base", "/maptile/newest/normal\\.day\\.transit/") },
        { tsHereTraffic, "HereTraffic", "HERE-TRAFFIC", stPng, 2, 19, HereAttribution,
            hereRow("traffic", "/traffictile/newest/normal\\.traffic\\.day/") },
        { tsHereFlow, "HereFlow", "HERE-FLOW", stPng, 2, 19, HereAttribution,
            hereRow("traffic", "/flowtile/newest/normal\\.traffic\\.day/") },
        { tsHereTruck, "HereTruck", "HERE-TRUCK", stPng, 2, 19, HereAttribution,
            hereRow("base", "/trucktile/newest/normal\\.day/") },
        { tsHereTruckTransparent, "HereTruckTransparent", "HERE-TRUCKTRANSPARENT", stPng, 2, 19, HereAttribution,
            hereRow("base", "/truckonlytile/newest/normal\\.day/") },
        { tsHereHybrid, "HereHybrid", "HERE-HYBRID", stJpeg, 2, 19, HereAttribution,
            hereRow("aerial", "/maptile/newest/hybrid\\.day/", "/jpg") },
        { tsHereSatellite, "HereSatellite", "HERE-SATELLITE", stJpeg, 2, 19, HereAttribution,
            hereRow("aerial", "/maptile/newest/satellite\\.day/", "/jpg") },
        { tsHereReducedNight, "HereReducedNight", "HERE-REDUCEDNIGHT", stPng, 2, 19, HereAttribution,
            hereRow("base", "/maptile/newest/reduced\\.night/") },
        { tsHereNormalNight, "HereNormalNight", "HERE-NORMALNIGHT", stPng, 2, 19, HereAttribution,
            hereRow("base", "/maptile/newest/normal\\.night/") },
        { tsHereXBNormalNight, "HereXBNormalNight", "HERE-XBNORMALNIGHT", stPng, 2, 19, HereAttribution,
            hereRow("base", "/xbasetile/newest/normal\\.night/") },
        { tsMapBoxSatellite, "osm", "OSM", stPng, 2, 19, OsmAttribution, bare },
        { tsMapBoxStreets, "osm", "OSM", stPng, 2, 19, OsmAttribution, bare },
        { tsMapBoxStreetsBasic, "osm", "OSM", stPng, 2, 19, OsmAttribution, bare },
        { tsVectorMapZen, "VectorMapZen", "VECTOR_MAPZEN-places,water,roads,buildings,pois", stGeoJSON, 14, 20,
            "© OpenStreetMap contributors | Mapzen",
            { "http://vector\\.mapzen\\.com/osm/landuse,places,water,roads,buildings,pois,transit/5/3/"
              "3\\.json\\?api_key=",
                "http://vector\\.mapzen\\.com/osm/landuse,places,water,roads,buildings,pois,transit/5/3/"
                "2\\.json\\?api_key=",
                "http://vector\\.mapzen\\.com/osm/landuse,places,water,roads,buildings,pois,transit/5/2/"
                "3\\.json\\?api_key=",
                "http://vector\\.mapzen\\.com/osm/landuse,places,water,roads,buildings,pois,transit/5/2/"
                "2\\.json\\?api_key=" } },
    };
    // Every enumerator needs a row. A service added to the catalogue without one fails here,
    // before any other check.
    ASSERT_EQ(expected.size(), static_cast<size_t>(TileServerCount));

    // These are (x, y) pairs in the same order as each row's four URL patterns. The zoom is always
    // 5.
    const int32_t tiles[4][2] = { { 3, 3 }, { 3, 2 }, { 2, 3 }, { 2, 2 } };
    for (size_t i = 0; i < expected.size(); ++i) {
        const Expect& e = expected[i];
        SCOPED_TRACE(e.Word + " (" + std::to_string(i) + ")");
        // This ties the table to the enumeration. Without it, a row out of place would check one
        // service against another's values.
        ASSERT_EQ(static_cast<size_t>(e.Value), i);
        // Going back to tsOSM before each selection makes every row start from the same state.
        // Without it, rows that keep what the previous selection left would show the previous
        // row's values instead.
        Tiles->SetTileServer(tsOSM);
        // Only CloudMade and the vector service set a style; it goes with
        // them (a test of its own below).
        Tiles->SetTileServer(e.Value);
        const TTileServerInfo& info = Tiles->TileServerInfo();
        EXPECT_EQ(Tiles->TileServer(), e.Value);
        EXPECT_EQ(TileServerToString(e.Value).toStdString(), e.Word);
        // The folder comes from the Name and Style of the selection. An empty style gives the bare
        // name, as in "OSM", and a style is appended after "-".
        EXPECT_EQ(TileCacheFolderName(info.Name, info.Style, false).toStdString(), e.Folder);
        EXPECT_EQ(info.TileFormat(), e.Format);
        EXPECT_EQ(info.MinZoom, e.MinZoom);
        EXPECT_EQ(info.MaxZoom, e.MaxZoom);
        EXPECT_EQ(info.CopyRight.toStdString(), e.Attribution);
        // None of the catalogue's services marks its tiles as local files.
        EXPECT_FALSE(info.LocalPath);
        for (int t = 0; t < 4; ++t) {
            // Several draws, so random sub-hosts are seen varying within their set.
            for (int draw = 0; draw < 8; ++draw) {
                const QString url = UrlOf(*Tiles, tiles[t][0], tiles[t][1], 5);
                // The anchored pattern must match the whole URL. A URL with extra text after the
                // expected tail, such as an added parameter, fails.
                const QRegularExpression pattern(
                    QRegularExpression::anchoredPattern(QString::fromStdString(e.Urls[static_cast<size_t>(t)])));
                EXPECT_TRUE(pattern.match(url).hasMatch()) << url.toStdString();
            }
        }
    }
}

// The key stays for the services after CloudMade; a style never does, since
// it names the disk folder (a service's folder carries no other's style).
TEST_F(CatalogueTest, KeyStaysForTheServicesAfterStyleGoesWithItsService)
{
    // CloudMade fills the key, and the key stays through the later selections.
    Tiles->SetTileServer(tsCloudMade);
    EXPECT_EQ(Tiles->TileServerInfo().Key, DefaultCloudMadeKey.get());
    Tiles->SetTileServer(tsOSM);
    EXPECT_EQ(Tiles->TileServerInfo().Key, DefaultCloudMadeKey.get());
    // The folder is plain "OSM" here, which shows that CloudMade's style did not follow into
    // OpenStreetMap.
    EXPECT_EQ(TileCacheFolderName(Tiles->TileServerInfo().Name, Tiles->TileServerInfo().Style, false), "OSM");
    Tiles->SetTileServer(tsVectorMapZen);
    // The vector service sets its style when it builds a URL. A zoom-14 URL gives it the zoom-14
    // layers before the switch.
    Tiles->GetTileUrl(1, 1, 14);
    // Each service in turn is selected after a vector selection that has just built a URL. So each
    // one is checked against a fresh style, not an already cleared one.
    for (const TTileServer next : { tsOpenCycleMap, tsOwnerDraw, tsCustom }) {
        Tiles->SetTileServer(tsVectorMapZen);
        Tiles->GetTileUrl(1, 1, 14);
        Tiles->SetTileServer(next);
        EXPECT_TRUE(Tiles->TileServerInfo().Style.isEmpty()) << TileServerToString(next).toStdString();
    }
    // The last switch is to tsCustom, which keeps the vector name but drops the style. The folder
    // is therefore "VECTOR_MAPZEN" with no "-" suffix.
    EXPECT_EQ(TileCacheFolderName(Tiles->TileServerInfo().Name, Tiles->TileServerInfo().Style, false), "VECTOR_MAPZEN");
}

TEST_F(CatalogueTest, SubHostRulesOfOpenStreetMapAndHere)
{
    struct Case {
        int32_t X, Y;
        const char* Osm;
        int32_t Here;
    };
    // The first four cases match the tile order of the catalogue test. The negative coordinates
    // check that (-1, -1) gets the same hosts as (3, 3), and (-1, 0) the same as (3, 2).
    const Case cases[] = { { 3, 3, "a", 1 }, { 3, 2, "b", 2 }, { 2, 3, "c", 3 }, { 2, 2, "c", 4 }, { -1, -1, "a", 1 },
        { -1, 0, "b", 2 } };
    for (const auto& c : cases) {
        EXPECT_EQ(OsmSubHost(c.X, c.Y), QString::fromLatin1(c.Osm)) << c.X << "," << c.Y;
        EXPECT_EQ(HereSubHost(c.X, c.Y), c.Here) << c.X << "," << c.Y;
    }
    // MapQuest satellite and OpenCycleMap follow the zoom.
    TTileUrlParams p;
    EXPECT_TRUE(BuildTileUrl(tsOpenMapQuestSat, p, 0, 0, 3).startsWith("http://otile1."));
    EXPECT_TRUE(BuildTileUrl(tsOpenMapQuestSat, p, 0, 0, 4).startsWith("http://otile2."));
    EXPECT_TRUE(BuildTileUrl(tsOpenCycleMap, p, 0, 0, 3).startsWith("http://a."));
    EXPECT_TRUE(BuildTileUrl(tsOpenCycleMap, p, 0, 0, 4).startsWith("http://b."));
    // A negative zoom gives "c". For zooms 3 and 4 the host moves with the zoom: "a" then "b".
    EXPECT_TRUE(BuildTileUrl(tsOpenCycleMap, p, 0, 0, -1).startsWith("http://c."));
}

TEST_F(CatalogueTest, HereUrlsCarryTheServerParameters)
{
    // The parameters are set after the service is selected. This shows they are read when a URL is
    // built, not copied when the service is selected.
    Tiles->SetTileServer(tsHereNormal);
    Tiles->setHereApp_id(QStringLiteral("ID"));
    Tiles->setHereApp_code(QStringLiteral("CODE"));
    Tiles->setPPI(QStringLiteral("320"));
    Tiles->setTileSize(QStringLiteral("512"));
    Tiles->setHereParam(QStringLiteral("lg=fre"));
    // The tile size 512 takes the place of 256 in the path. The ppi and the extra parameter follow
    // the app code, in that order.
    EXPECT_EQ(UrlOf(*Tiles, 3, 3, 5),
        "http://1.base.maps.api.here.com/maptile/2.1/maptile/newest/normal.day/5/3/3/512/png8?app_id=ID&app_code=CODE"
        "&ppi=320&lg=fre");
    Tiles->SetTileServer(tsHereMobile);
    // The mobile service keeps the tile size and the extra parameter but gives no ppi.
    EXPECT_EQ(UrlOf(*Tiles, 3, 3, 5),
        "http://1.base.maps.api.here.com/maptile/2.1/maptile/newest/normal.day.mobile/5/3/3/512/png8?app_id=ID"
        "&app_code=CODE&lg=fre");
}

TEST_F(CatalogueTest, HostsAreSettings)
{
    // "{s}" becomes the tile's sub-host. OpenStreetMap tile (x 3, y 2) is "b", and HERE tile (2,
    // 3) is host 3 followed by the service kind.
    setTileHostSetting(TTileHost::OSM, QStringLiteral("http://127.0.0.1:9/tiles-{s}"));
    setTileHostSetting(TTileHost::Here, QStringLiteral("http://127.0.0.1:9/here/{s}"));
    // This host has no "{s}". The service path is appended to it, and the tile still ends in
    // z/y/x, so (x 3, y 2) becomes "5/2/3".
    setTileHostSetting(TTileHost::ArcGis, QStringLiteral("http://127.0.0.1:9"));
    EXPECT_EQ(UrlOf(*Tiles, 3, 2, 5), "http://127.0.0.1:9/tiles-b/5/3/2.png");
    Tiles->SetTileServer(tsHereTraffic);
    EXPECT_TRUE(UrlOf(*Tiles, 2, 3, 5).startsWith("http://127.0.0.1:9/here/3.traffic/maptile/2.1/traffictile/"));
    Tiles->SetTileServer(tsArcGisWorldImagery);
    EXPECT_EQ(UrlOf(*Tiles, 3, 2, 5), "http://127.0.0.1:9/ArcGIS/rest/services/World_Imagery/MapServer/tile/5/2/3.png");
    // After the reset the OpenStreetMap host again holds the "{s}" placeholder.
    ResetTileHostSettings();
    EXPECT_EQ(TileHostSetting(TTileHost::OSM), "http://{s}.tile.openstreetmap.org");
}

TEST_F(CatalogueTest, VectorLayersFollowTheZoomAndNameTheFolder)
{
    Tiles->SetTileServer(tsVectorMapZen);
    // The key is set after selection and still reaches the URL's api_key parameter.
    Tiles->setVectorMapZenKey(QStringLiteral("vk"));
    // At zoom 14 only water and roads are asked for. Building this URL also sets the style that
    // names the disk folder.
    EXPECT_EQ(UrlOf(*Tiles, 8411, 5739, 14), "http://vector.mapzen.com/osm/water,roads/14/8411/5739.json?api_key=vk");
    EXPECT_EQ(Tiles->TileServerInfo().Style, "water,roads");
    EXPECT_TRUE(UrlOf(*Tiles, 1, 1, 15).contains("/osm/places,water,roads,transit/15/"));
    EXPECT_TRUE(UrlOf(*Tiles, 1, 1, 16).contains("/osm/places,water,roads,buildings,pois,transit/16/"));
    EXPECT_TRUE(UrlOf(*Tiles, 1, 1, 17).contains("/osm/places,water,roads,buildings,pois,transit/17/"));
    // Zoom 18 adds landuse. Each higher zoom asks for at least the layers of the zoom below.
    EXPECT_TRUE(UrlOf(*Tiles, 1, 1, 18).contains("/osm/landuse,places,water,roads,buildings,pois,transit/18/"));
    // The folder follows the URL built last, at zoom 18, and not the zoom-14 one.
    EXPECT_EQ(TileCacheFolderName(Tiles->TileServerInfo().Name, Tiles->TileServerInfo().Style, false),
        "VECTOR_MAPZEN-landuse,places,water,roads,buildings,pois,transit");
}

TEST_F(CatalogueTest, SelectingTheSameServiceKeepsCacheCustomClearsIt)
{
    Tiles->AddToCache(tsOSM, 1, 1, 5, MakeTilePicture("PNG", Qt::red, 8));
    std::vector<uint32_t> notices;
    TQvNotify notify;
    // The notice number is only a marker. The test counts repaint calls and does not check their
    // content.
    notify.setOnRepaint([&](TObject*) { notices.push_back(3024); });
    Tiles->setNotify(&notify);

    // Selecting the service already shown keeps the memory cache and sends no repaint notice.
    Tiles->SetTileServer(tsOSM);
    EXPECT_EQ(Tiles->CacheCount(), 1);
    EXPECT_TRUE(notices.empty());

    Tiles->SetTileServer(tsCustom);
    EXPECT_EQ(Tiles->CacheCount(), 0);
    EXPECT_FALSE(notices.empty()); // the change is told at once
    // The builder writes the whole result into url, and UrlOf returns it as it is.
    Tiles->TileServerInfo().setGetTileFilename([](QString& url, int32_t x, int32_t y, int32_t z) {
        url = QStringLiteral("own/%1/%2/%3").arg(z).arg(x).arg(y);
    });
    EXPECT_EQ(UrlOf(*Tiles, 1, 2, 3), "own/3/1/2");
    Tiles->AddToCache(tsCustom, 1, 1, 5, MakeTilePicture("PNG", Qt::red, 8));
    ASSERT_EQ(Tiles->CacheCount(), 1);
    // Selecting tsCustom again removes the caller's builder and the tiles.
    Tiles->SetTileServer(tsCustom);
    // Without the builder, the plain "z/x/y" form comes back.
    EXPECT_EQ(UrlOf(*Tiles, 1, 2, 3), "3/1/2");
    EXPECT_EQ(Tiles->CacheCount(), 0);

    // Without a parent nothing is posted.
    TNativeMapServer orphan(nullptr, nullptr, 20, 0);
    // The notify object is the same one as above, so an empty list shows the orphan posted
    // nothing.
    orphan.setNotify(&notify);
    notices.clear();
    orphan.SetTileServer(tsOpenCycleMap);
    EXPECT_TRUE(notices.empty());
}

TEST_F(CatalogueTest, TrafficServicesParkTheDiskCache)
{
    const QString first = MakeTempDir();
    const QString second = MakeTempDir();
    // The folder is set before traffic is selected. Traffic must put it aside and give it back
    // later.
    Tiles->setLocalCache(first);
    Tiles->SetTileServer(tsHereTraffic);
    EXPECT_TRUE(Tiles->LocalCache().isEmpty());
    Tiles->AddToCache(tsHereTraffic, 3, 5, 12, MakeTilePicture("PNG", Qt::red, 8));
    // Even a tile stored while traffic is shown leaves the parked folder empty.
    EXPECT_TRUE(QDir(first).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
    Tiles->SetTileServer(tsHereFlow);
    EXPECT_TRUE(Tiles->LocalCache().isEmpty());
    Tiles->SetTileServer(tsOSM);
    // Leaving the traffic services restores the folder that was set before them.
    EXPECT_EQ(Tiles->LocalCache(), first);

    // A folder set while traffic is shown takes effect when it is left.
    Tiles->SetTileServer(tsHereFlow);
    // The write-only setting is set first. Setting the folder right after it returns the setting
    // to read-write.
    Tiles->setLocalCacheSetting(lcsWrite);
    Tiles->setLocalCache(second);
    EXPECT_TRUE(Tiles->LocalCache().isEmpty());
    EXPECT_EQ(Tiles->LocalCacheSetting(), lcsReadWrite);
    Tiles->SetTileServer(tsHereNormal);
    EXPECT_EQ(Tiles->LocalCache(), second);
}

TEST_F(CatalogueTest, OwnerDrawKeepsWhatTheServiceBeforeLeft)
{
    Tiles->SetTileServer(tsHereSatellite);
    Tiles->SetTileServer(tsOwnerDraw);
    const TTileServerInfo& info = Tiles->TileServerInfo();
    EXPECT_EQ(info.Name, "HERE-SATELLITE");
    EXPECT_EQ(info.TileFormat(), stJpeg);
    EXPECT_EQ(info.MaxZoom, 19);
    EXPECT_EQ(info.CopyRight, HereAttribution);
    // Owner-draw builds "z/x/y": zoom 6, x 4, y 5.
    EXPECT_EQ(UrlOf(*Tiles, 4, 5, 6), "6/4/5");

    // A value past the catalogue only resets the zoom minimum and builder.
    Tiles->SetTileServer(tsVectorMapZen);
    // 40 lies past every enumerator. The vector service's MinZoom of 14 falls back to 2, while its
    // name stays.
    Tiles->SetTileServer(static_cast<TTileServer>(40));
    EXPECT_EQ(Tiles->TileServerInfo().MinZoom, 2);
    EXPECT_EQ(Tiles->TileServerInfo().Name, "VECTOR_MAPZEN");
    EXPECT_EQ(UrlOf(*Tiles, 4, 5, 6), "6/4/5");
}

TEST_F(CatalogueTest, BingClientIsMadeOnceAndReused)
{
    Tiles->SetTileServer(tsBingAerial);
    ASSERT_NE(Tiles->BingRest(), nullptr);
    TqvBingRest* client = Tiles->BingRest();
    EXPECT_EQ(client->Imagery(), bisAerial);
    // The loopback host records each request. Creating the client asks for Road, and switching to
    // Aerial asks again.
    const QStringList requests = Server.RawRequests();
    // Created with the Road set, then switched to Aerial.
    ASSERT_EQ(requests.size(), 2);
    EXPECT_TRUE(requests[0].startsWith("GET /REST/V1/Imagery/Metadata/Road?output=xml&key="));
    EXPECT_TRUE(requests[1].startsWith("GET /REST/V1/Imagery/Metadata/Aerial?output=xml&key="));
    // Selecting the same service again sends no request. The next switch is the third request.
    Tiles->SetTileServer(tsBingAerial); // same service: no request
    Tiles->SetTileServer(tsBingAerialLabels);
    // The same client object is reused for the new imagery set.
    EXPECT_EQ(Tiles->BingRest(), client);
    EXPECT_EQ(client->Imagery(), bisAerialWithLabels);
    EXPECT_EQ(Server.RequestCount(), 3);
}

TEST_F(CatalogueTest, BingTilesWithAFailedMetadataRequestStayMissing)
{
    // Nothing listens on this port, so the metadata request fails.
    setBingRestHost(QStringLiteral("http://127.0.0.1:%1").arg(RefusedPort()));
    Tiles->SetTileServer(tsBingRoad);
    EXPECT_TRUE(Tiles->TileServerInfo().CopyRight.isEmpty());
    EXPECT_TRUE(UrlOf(*Tiles, 1, 1, 3).isEmpty());
}

TEST_F(CatalogueTest, BingTilesDownloadThroughTheTemplate)
{
    // A template on the loopback server; the tile arrives like any other.
    LoopbackServer::Route metadata;
    metadata.Body = ("<ImageUrl>" + Server.BaseUrl() + "/bing/{subdomain}/{quadkey}.jpeg?mkt={culture}</ImageUrl>"
        + "<Copyright>(c) test</Copyright>")
                        .toUtf8();
    Server.SetRoute("/REST/V1/Imagery/Metadata/Road", metadata);
    // Only "/bing/t" + one sub-domain character + "/213.jpeg" gets a picture. The size check fixes
    // that character count, and substr(8) skips the seven-character prefix and the one character.
    // Tile (x 3, y 5) at zoom 3 has x = 011 and y = 101, and adding x bit + 2 × y bit per level
    // gives the quadkey 213.
    Server.SetHandler([](const std::string& path, const std::string&) {
        LoopbackServer::Route route;
        if (path.size() == std::string("/bing/t0/213.jpeg").size() && path.rfind("/bing/t", 0) == 0
            && path.substr(8) == "/213.jpeg")
            route.Body = MakeTilePicture("JPG", Qt::blue);
        else
            route.Status = 404;
        return route;
    });
    // This server has no parent, so arrivals are handled while the test pumps events.
    TNativeMapServer server(nullptr, nullptr, 20, 0);
    server.SetTileServer(tsBingRoad);
    EXPECT_EQ(server.TileServerInfo().CopyRight, "(c) test");
    // Each paint asks again; with a sub-domain drawn anew for every URL the
    // thread starts once two paints happen to ask for the same address.
    ASSERT_TRUE(PumpUntil([&] {
        // Each pass paints the same tile with the server's direct-load setting. The loop ends once
        // one tile has reached memory.
        server.DrawTile(true, 3, 5, 3, 256, server.DirectLoadLocalTile());
        return server.CacheCount() == 1;
    }));
    // The key is ordered zoom, x, y, so {3, 3, 5} is the tile drawn above.
    EXPECT_GE(server.MemoryCache().IndexOf(TTileKey { 3, 3, 5 }), 0);
}
