// The places search, the traffic incidents and ArcGIS geocoding against a
// loopback server.
#include "ServicesFixture.h"
#include "uqvMapUtil_arcgis.h"
#include "uqvgeoLocalise.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

namespace {
// Three nodes: the first has an escaped apostrophe and a semicolon in its name, the second a
// latitude that is not a number, the third no tag at all. The search test expects the second to be
// dropped and the other two kept in their order.
const QByteArray PlacesAnswer = R"(<?xml version="1.0" encoding="UTF-8"?>
<osm version="0.6" generator="test">
<node id="101" lat="43.2001" lon="0.0801" version="1">
  <tag k="amenity" v="cafe"/>
  <tag k="name" v="Café de l&apos;Union; le bon"/>
</node>
<node id="102" lat="north" lon="0.081"><tag k="amenity" v="bar"/></node>
<node id="103" lat="43.2003" lon="0.0803"/>
</osm>
)";

// Builds one incident from raw text pieces with nothing escaped, so a description holding ';' or
// '=' reaches the reader as written.
QByteArray Incident(const char* lat, const char* lng, const char* severity, const char* closed, const char* desc)
{
    return QByteArray("<TrafficIncident><Point><Latitude>") + lat + "</Latitude><Longitude>" + lng
        + "</Longitude></Point><Description>" + desc + "</Description><RoadClosed>" + closed + "</RoadClosed><Severity>"
        + severity + "</Severity></TrafficIncident>";
}
// Wraps the incidents in the Response/ResourceSets/ResourceSet/Resources path the reader walks; an
// empty argument gives a well-formed answer with no incident.
QByteArray TrafficAnswer(const QByteArray& incidents)
{
    return "<?xml version=\"1.0\"?><Response><ResourceSets><ResourceSet><Resources>" + incidents
        + "</Resources></ResourceSet></ResourceSets></Response>";
}
} // namespace

class Places : public ServicesTest { };

TEST_F(Places, ASearchReadsTheNodesOfItsBox)
{
    Server.SetRoute("/api/xapi", Answer(PlacesAnswer));
    TQVGeoLocalise geo(nullptr);
    int events = 0;
    geo.OnSearch = [&](TObject* sender) {
        EXPECT_EQ(sender, &geo);
        ++events;
    };
    TQVPlaces* places = geo.Places();
    // With a zero radius the box set here is sent as it stands, in the order
    // LngSW,LatSW,LngNE,LatNE, which gives bbox=0.07,43.1,0.09,43.3 in the expected request.
    places->Radius = 0;
    places->LatSW = 43.1;
    places->LngSW = 0.07;
    places->LatNE = 43.3;
    places->LngNE = 0.09;
    // This search's box is set on the places client above; the first two arguments are not what
    // reaches the request.
    geo.PlaceSearch(43.2, 0.08, QStringLiteral("node[amenity=*]"));
    // A search while one runs is dropped, not queued.
    geo.PlaceSearch(10, 10, QStringLiteral("node[shop=*]"));
    ASSERT_TRUE(PumpUntil([&] { return events == 1; }));
    // Exactly one request: the second search left no trace on the server.
    EXPECT_EQ(Server.RawRequests(), QStringList({ "GET /api/xapi?node[amenity=*][bbox=0.07,43.1,0.09,43.3]" }));
    EXPECT_EQ(places->Status(), "OK");
    ASSERT_EQ(places->Results().count(), 2); // the node without a numeric lat is dropped
    TQVPlaceResult* cafe = places->Results().getQVPlaceResult(0);
    EXPECT_EQ(cafe->getResult("types"), "cafe");
    EXPECT_EQ(cafe->getResult("name"), "Café de l'Union; le bon");
    // The raw result keeps key=value text with the name's semicolon written as #59#, while
    // getResult gives the decoded name.
    EXPECT_TRUE(cafe->RawResult().contains("name=Café de l'Union#59# le bon"));
    EXPECT_DOUBLE_EQ(cafe->Latitude(), 43.2001);
    EXPECT_EQ(places->Results().getQVPlaceResult(1)->getResult("id"), "103");
    // An index past the last result gives nullptr instead of failing.
    EXPECT_EQ(places->Results().getQVPlaceResult(2), nullptr);
    // Once no search runs, the max-time check returns 0.
    EXPECT_EQ(geo.AbortPlaceSearchIfMaxTime(10), 0u);
}

TEST_F(Places, AFailingEndpointIsReplacedByTheOtherForGood)
{
    Server.SetRoute("/api/xapi", Answer("<html>busy</html>", 503));
    // The other endpoint takes the whole query in its path, not after a question mark.
    Server.SetRoute("/xapi/api/0.6/node[amenity=*][bbox=1,2,3,4]", Answer(PlacesAnswer));
    TQVPlaces places;
    places.Radius = 0;
    places.LngSW = 1, places.LatSW = 2, places.LngNE = 3, places.LatNE = 4;
    int events = 0;
    places.OnPlacesSearch = [&](TObject*) { ++events; };
    places.Search(QStringLiteral("node[amenity=*]"));
    ASSERT_TRUE(PumpUntil([&] { return events == 1; }));
    EXPECT_EQ(places.Results().count(), 2);
    EXPECT_TRUE(places.XapiServer().endsWith("/xapi/api/0.6/"));
    // One request to the failing endpoint and one to the other; no retry of the first.
    EXPECT_EQ(Server.RequestCount(), 2);
}

TEST_F(Places, AnAbortedSearchRaisesNoEventAndMaxTimeAborts)
{
    // The fake clock lets the test move time forward without waiting for it.
    FakeClock clock;
    LoopbackServer::Route stall;
    stall.Body = "xx";
    // A stalled route never finishes its answer, so the search stays running until it is aborted.
    stall.Stall = true;
    Server.SetRoute("/api/xapi", stall);
    TQVGeoLocalise geo(nullptr);
    int events = 0;
    geo.OnSearch = [&](TObject*) { ++events; };
    geo.PlaceSearch(1, 2, QStringLiteral("node[amenity=*]"));
    ASSERT_TRUE(geo.Places()->Searching());
    clock.Step(11000);
    // After 11000 ms the search has run 11 seconds, above the limit of 10; the call returns those
    // 11 seconds and ends the search.
    EXPECT_EQ(geo.AbortPlaceSearchIfMaxTime(10), 11u);
    ASSERT_TRUE(PumpUntil([&] { return !geo.Places()->Searching(); }, 10000));
    DrainMainThread();
    // An aborted search raises no search event, even after the main thread is drained.
    EXPECT_EQ(events, 0);
}

class Traffic : public ServicesTest { };

TEST_F(Traffic, IncidentsBecomeMarkersWithIconsAndEscapedTitles)
{
    // Four incidents: two minor ones, one open and one road closed; a serious one whose latitude
    // is not a number; and one whose severity the reader does not know. Only the third is left out
    // of the layer.
    const QByteArray incidents = Incident("43.1", "0.07", "Minor", "false", "Works; lane closed")
        + Incident("43.2", "0.08", "Minor", "true", "Closed")
        + Incident("n/a", "0.09", "Serious", "false", "Not a number") + Incident("43.3", "0.1", "Odd", "false", "x=1");
    // The box in the path has five decimals per coordinate.
    Server.SetRoute("/REST/v1/Traffic/Incidents/43.10000,0.07000,43.30000,0.09000", Answer(TrafficAnswer(incidents)));
    TQVGeoLocalise geo(nullptr);
    QString layer;
    int traffic = 0;
    geo.OnTrafficLayer = [&](TObject* sender, const QString& text) {
        EXPECT_EQ(sender, geo.BingServices());
        // The layer text arrives before the traffic event is raised.
        EXPECT_EQ(traffic, 0);
        layer = text;
    };
    geo.OnTraffic = [&](TObject*) { ++traffic; };
    geo.TrafficArea(43.1, 0.07, 43.3, 0.09);
    ASSERT_TRUE(PumpUntil([&] { return traffic == 1; }));
    EXPECT_EQ(Server.RawRequests(),
        QStringList({ "GET /REST/v1/Traffic/Incidents/43.10000,0.07000,43.30000,0.09000?o=xml&key=bingkey" }));
    const QString icons = Server.BaseUrl() + "/files/";
    // Icons follow the incident: accident.png for an open road, closedroad.png for a closed one,
    // none for an unknown severity. In titles ';' becomes #59# and '=' becomes #61#. Each marker
    // ends with CRLF and the layer ends with an empty line.
    EXPECT_EQ(layer,
        "[markers]\r\n"
        "lng=0.07;lat=43.1;clickable=true;icon="
            + icons
            + "accident.png;title=Works#59# lane closed\r\n"
              "lng=0.08;lat=43.2;clickable=true;icon="
            + icons
            + "closedroad.png;title=Closed\r\n"
              "lng=0.1;lat=43.3;clickable=true;title=x#61#1\r\n\r\n");
    EXPECT_TRUE(geo.TrafficXmlResults().startsWith("<?xml"));
}

TEST_F(Traffic, AtMost500IncidentsAreWritten)
{
    QByteArray incidents;
    for (int i = 0; i < 620; ++i)
        incidents += Incident("1", "2", "Minor", "false", "d");
    TBingServices bing;
    Server.SetRoute("/REST/v1/Traffic/Incidents/box", Answer(TrafficAnswer(incidents)));
    ASSERT_TRUE(bing.Traffic(QStringLiteral("box")));
    // The txt value is unescaped for CR, LF and '=' before markers are counted. Of the 620
    // incidents, 500 are expected to be written.
    const QString txt = UnescapeChars("\r\n=", bing.TrafficResults().Values("txt"));
    EXPECT_EQ(txt.count("clickable=true"), 500);
    // No incident: an empty text.
    Server.SetRoute("/REST/v1/Traffic/Incidents/box", Answer(TrafficAnswer("")));
    ASSERT_TRUE(bing.Traffic(QStringLiteral("box")));
    EXPECT_EQ(bing.TrafficResults().Values("txt"), "");
}

class ArcGis : public ServicesTest { };

TEST_F(ArcGis, FindAndReverseReadTheirMembersAndCache)
{
    Server.SetRoute("/arcgis/rest/services/World/GeocodeServer/find",
        Answer(
            R"({"spatialReference":{"wkid":4326},"locations":[{"name":"Tarbes","feature":{"geometry":{"x":0.0781,"y":43.2328}}}]})"));
    Server.SetRoute("/arcgis/rest/services/World/GeocodeServer/reverseGeocode",
        Answer(
            R"({"address":{"Address":"1 Rue \"A\"","City":"Tarbes","Postal":"65000"},"location":{"x":0.07,"y":43.2}})"));
    double lat = 0, lng = 0;
    // The query is sent as percent-encoded UTF-8, so "é" becomes %C3%A9. The reverse request below
    // puts the longitude before the latitude.
    ASSERT_TRUE(ArcGisGeocode(QStringLiteral("Tarbes é"), Cache, lat, lng));
    EXPECT_DOUBLE_EQ(lat, 43.2328);
    EXPECT_DOUBLE_EQ(lng, 0.0781);
    // The address members become Key=Value lines joined by CRLF, in the answer's order, with the
    // JSON-escaped quotes decoded.
    EXPECT_EQ(ArcGisReverseGeocode(Cache, 43.2, 0.07), "Address=1 Rue \"A\"\r\nCity=Tarbes\r\nPostal=65000");
    EXPECT_EQ(Server.RawRequests(),
        QStringList({ "GET /arcgis/rest/services/World/GeocodeServer/find?text=Tarbes%20%C3%A9&f=pjson",
            "GET /arcgis/rest/services/World/GeocodeServer/reverseGeocode?location=0.07,43.2&f=pjson" }));
    // One cache file per answer. The repeated find below is served from its file, so the request
    // count stays at 2.
    EXPECT_EQ(CacheFiles(ArcGisCacheFolder).size(), 2);
    lat = lng = 0;
    ASSERT_TRUE(ArcGisGeocode(QStringLiteral("Tarbes é"), Cache, lat, lng));
    EXPECT_DOUBLE_EQ(lat, 43.2328);
    EXPECT_EQ(Server.RequestCount(), 2);
}

TEST_F(ArcGis, AnAnswerReadFromTheCacheIsNotWrittenAgain)
{
    Server.SetRoute("/arcgis/rest/services/World/GeocodeServer/find",
        Answer(R"({"locations":[{"feature":{"geometry":{"x":0.0781,"y":43.2328}}}]})"));
    Server.SetRoute(
        "/arcgis/rest/services/World/GeocodeServer/reverseGeocode", Answer(R"({"address":{"City":"Tarbes"}})"));
    double lat = 0, lng = 0;
    ASSERT_TRUE(ArcGisGeocode(QStringLiteral("Tarbes"), Cache, lat, lng));
    ASSERT_EQ(ArcGisReverseGeocode(Cache, 43.2, 0.07), "City=Tarbes");
    // The files are dated back: a write would date them now (and, written
    // whole, give them a new inode).
    const QDateTime past = QDateTime::currentDateTimeUtc().addDays(-30);
    const QStringList files = CacheFiles(ArcGisCacheFolder);
    ASSERT_EQ(files.size(), 2);
    for (const QString& name : files) {
        QFile file(Cache + QLatin1Char('/') + ArcGisCacheFolder + QLatin1Char('/') + name);
        // The file must be open before its time can be set.
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(past, QFileDevice::FileModificationTime));
    }
    ASSERT_TRUE(ArcGisGeocode(QStringLiteral("Tarbes"), Cache, lat, lng));
    EXPECT_EQ(ArcGisReverseGeocode(Cache, 43.2, 0.07), "City=Tarbes");
    EXPECT_EQ(Server.RequestCount(), 2);
    for (const QString& name : files) {
        const QFileInfo info(Cache + QLatin1Char('/') + ArcGisCacheFolder + QLatin1Char('/') + name);
        // The 60-second margin only allows for clock granularity. A time near now would mean the
        // file was written again.
        EXPECT_LT(info.lastModified(), past.addSecs(60)) << name.toStdString();
    }
}

TEST_F(ArcGis, AnswersWithoutTheirMembersGiveNothingAndAreNotCached)
{
    struct Case {
        const char* Body;
        // Found is the count of coordinates Position read before it gave up.
        int Found; // 0: no x, 1: x only
    };
    const Case cases[] = {
        { R"({"locations":[]})", 0 },
        { R"({"locations":[{"feature":{"geometry":{"x":1.5}}}]})", 1 },
        { R"({"locations":[{"feature":{"geometry":{"x":"east","y":2}}}]})", 0 },
        { "<html>not json</html>", 0 },
        { R"({"locations":[{"feature":{"geometry":{"x":1,)", 1 },
    };
    for (const Case& c : cases) {
        double lat = -5, lng = -5;
        EXPECT_EQ(ArcGisAnswers::Position(QString::fromUtf8(c.Body), lat, lng), c.Found) << c.Body;
        // In every case lat keeps its -5, so a partial read never writes the latitude.
        EXPECT_EQ(lat, -5) << c.Body;
        Server.SetRoute("/arcgis/rest/services/World/GeocodeServer/find", Answer(c.Body));
        EXPECT_FALSE(ArcGisGeocode(QStringLiteral("x"), Cache, lat, lng)) << c.Body;
    }
    Server.SetRoute("/arcgis/rest/services/World/GeocodeServer/reverseGeocode",
        Answer(R"({"error":{"code":400,"message":"Cannot perform query"},"address":{"City":"X"}})"));
    EXPECT_EQ(ArcGisReverseGeocode(Cache, 1, 2), "");
    // Neither the failed finds nor the error answer left a file in the cache.
    EXPECT_TRUE(CacheFiles(ArcGisCacheFolder).isEmpty());
    // Without a cache folder nothing is written anywhere.
    EXPECT_EQ(ArcGisReverseGeocode(QString(), 1, 2), "");
}
