// The MapQuest Open client against a loopback server: request addresses,
// parsed results, the answer cache and the queued forms.
#include "ServicesFixture.h"
#include "uqvOpenMapQuestServices.h"

#include <QFile>

// Every MapQuest path answers with its recorded answer unless a test replaces that route.
class MapQuest : public ServicesTest {
protected:
    void SetUp() override
    {
        ServicesTest::SetUp();
        Server.SetRoute("/nominatim/v1/search", Answer(Fixture::Search));
        Server.SetRoute("/nominatim/v1/reverse", Answer(Fixture::Reverse));
        Server.SetRoute("/directions/v2/optimizedroute", Answer(Fixture::Route));
        Server.SetRoute("/elevation/v1/profile", Answer(Fixture::Elevation));
        Server.SetRoute("/guidance/v1/route", Answer(Fixture::Guidance));
        Server.SetRoute("/staticmap/v4/getmap", Answer(Fixture::StaticMap));
    }
    // Copies the list line by line so that gtest can compare it with a QStringList and print it.
    static QStringList Lines(const TStringList& list)
    {
        QStringList lines;
        for (int32_t i = 0; i < list.Count(); ++i)
            lines << list[i];
        return lines;
    }
};

// Search text is sent upper-cased, with accents stripped and percent-encoded. Anything after an
// '&' in the text goes through as a parameter of its own. The key is added last, and searches add
// addressdetails=1.
TEST_F(MapQuest, SynchronousRequestsSendTheirPathsAndEncodedQueries)
{
    TOpenMapQuestServices mq;
    EXPECT_TRUE(mq.Search(QStringLiteral("Rue de l'été, Paris&label=home")));
    EXPECT_TRUE(mq.Reverse(QStringLiteral("zoom=18&lat=48.8582&lon=2.2945")));
    // Six numbers make three latitude/longitude pairs, and Altitude returns one height for each.
    EXPECT_EQ(mq.Altitude(QStringLiteral("48.1,2.1,48.2,2.2,48.3,2.3")), 3);
    EXPECT_TRUE(mq.Guidance(QStringLiteral("from=1,2&to=3,4")));
    EXPECT_TRUE(mq.StaticMap(QStringLiteral("size=100,100")));
    EXPECT_TRUE(mq.Search(QStringLiteral("Москва")));
    const QStringList raw = Server.RawRequests();
    const QStringList expected = {
        "GET /nominatim/v1/search?format=xml&q=RUE%20DE%20L%27ETE%2C%20PARIS&label=HOME&key=mqkey&addressdetails=1",
        "GET /nominatim/v1/reverse?format=xml&zoom=18&lat=48.8582&lon=2.2945&key=mqkey",
        "GET /elevation/v1/profile?&shapeFormat=raw&latLngCollection=48.1,2.1,48.2,2.2,48.3,2.3&key=mqkey",
        "GET /guidance/v1/route?from=1,2&to=3,4&key=mqkey",
        "GET /staticmap/v4/getmap?size=100,100&key=mqkey",
        // Non-Latin text reaches the service as UTF-8.
        "GET /nominatim/v1/search?format=xml&q=%D0%9C%D0%BE%D1%81%D0%BA%D0%B2%D0%B0&key=mqkey&addressdetails=1",
    };
    EXPECT_EQ(raw, expected);
}

TEST_F(MapQuest, SearchResultsAreReadFromThePlaces)
{
    TOpenMapQuestServices mq;
    ASSERT_TRUE(mq.Search(QStringLiteral("paris")));
    // The results list holds each place's display name, in answer order.
    ASSERT_EQ(mq.SearchCount(), 2);
    EXPECT_EQ(Lines(mq.SearchResults()),
        QStringList({ "Paris, Île-de-France, France", "Paris, Lamar County, Texas, L'Amérique" }));
    // The returned pointer is a single view that each call moves to the place asked for.
    TNominatimResult* first = mq.getSearchResult(0);
    EXPECT_EQ(first->Place_id(), "1001");
    EXPECT_EQ(first->Osm_type(), "relation");
    EXPECT_EQ(first->Place_type(), "city");
    EXPECT_EQ(first->BoundingBox(), "48.8,48.9,2.2,2.4");
    EXPECT_DOUBLE_EQ(first->Latitude(), 48.8566);
    EXPECT_DOUBLE_EQ(first->Longitude(), 2.3522);
    // An index outside the results leaves the view as it was.
    EXPECT_EQ(mq.getSearchResult(5)->Place_id(), "1001");
    EXPECT_EQ(mq.getSearchResult(1)->Display_name(), "Paris, Lamar County, Texas, L'Amérique");
}

TEST_F(MapQuest, ReverseGivesTheResultLinesAndTheAnswer)
{
    TOpenMapQuestServices mq;
    ASSERT_TRUE(mq.Reverse(QStringLiteral("lat=48.8582&lon=2.2945")));
    TNominatimResult* r = mq.ReverseResult();
    EXPECT_EQ(r->Display_name(), "Tour Eiffel, 5, Avenue Anatole France, Paris, France");
    EXPECT_EQ(r->Place_id(), "2001");
    EXPECT_EQ(r->Value("count"), "7"); // five attributes, display_name, xml
    EXPECT_TRUE(r->Xml().contains("<postcode>75007</postcode>"));
    // The XML kept with the result escapes the '&' in an attribute as &amp;.
    EXPECT_TRUE(r->Xml().contains("querystring=\"format=xml&amp;zoom=18\""));
}

TEST_F(MapQuest, DirectionsGiveRoutePointsSummaryAndRaw)
{
    TOpenMapQuestServices mq;
    ASSERT_TRUE(mq.Directions(QStringLiteral("from=48.1,2.1&to=48.3,2.3&outFormat=json")));
    // There are three point lines, then the summary line of distance in metres and time, then the
    // raw answer.
    const QStringList lines = Lines(mq.DirectionsResults());
    ASSERT_EQ(lines.size(), 5);
    // A point line that starts a maneuver adds the maneuver's distance in metres and its
    // narrative. Here 0.5 becomes 500.
    EXPECT_EQ(lines[0], "48.1,2.1,0,Start out going north on Rue A.");
    EXPECT_EQ(lines[1], "48.2,2.2");
    EXPECT_EQ(lines[2], "48.3,2.3,500,Turn right onto Rue B, then continue.");
    // The third maneuver points past the last shape point: no narrative.
    EXPECT_EQ(lines[3], "1500,180");
    EXPECT_TRUE(lines[4].startsWith("raw={\"route\""));
    // The raw answer is kept on one line, so the list still holds one entry per line.
    EXPECT_FALSE(lines[4].contains('\n'));
    // DistanceRoute gives the route's distance in the answer's own unit, 1.5, not the metres of
    // the summary line.
    EXPECT_NEAR(mq.DistanceRoute(QStringLiteral("from=1,2&to=3,4&outFormat=json")), 1.5, 1e-9);
    // Without outFormat=json only the raw line.
    ASSERT_TRUE(mq.Directions(QStringLiteral("from=1,2&to=3,4")));
    EXPECT_EQ(mq.DirectionsResults().Count(), 1);
}

TEST_F(MapQuest, RoutesByAddressesGeocodeEveryAddressEncoded)
{
    TOpenMapQuestServices mq;
    // Text between the two '@' signs is the addresses, split at '|', and the parameters follow.
    // Each address is geocoded with a search, and the route runs between the places found. Unlike
    // a direct Search, these address searches are sent without upper-casing or stripping accents.
    ASSERT_TRUE(mq.Directions(QStringLiteral("@Place de l'Étoile|東京@outFormat=json&unit=k")));
    const QStringList raw = Server.RawRequests();
    ASSERT_EQ(raw.size(), 3);
    EXPECT_EQ(raw[0], "GET /nominatim/v1/search?format=xml&q=Place%20de%20l%27%C3%89toile&key=mqkey&addressdetails=1");
    EXPECT_EQ(raw[1], "GET /nominatim/v1/search?format=xml&q=%E6%9D%B1%E4%BA%AC&key=mqkey&addressdetails=1");
    EXPECT_EQ(raw[2],
        "GET /directions/v2/optimizedroute?from=48.8566,2.3522&to=48.8566,2.3522&outFormat=json&unit=k&key=mqkey");
    // Geocoded routes give the same five lines as a route asked for by coordinates.
    EXPECT_EQ(mq.DirectionsResults().Count(), 5);
}

TEST_F(MapQuest, AnAddressTheSearchCannotPlaceAsksArcGis)
{
    // An empty place list makes the route ask ArcGIS instead. There x is the longitude and y the
    // latitude, which gives from=48.75,2.5.
    Server.SetRoute("/nominatim/v1/search", Answer("<searchresults></searchresults>"));
    Server.SetRoute("/arcgis/rest/services/World/GeocodeServer/find",
        Answer(R"({"locations":[{"name":"X","feature":{"geometry":{"x":2.5,"y":48.75}}}]})"));
    TOpenMapQuestServices mq;
    ASSERT_TRUE(mq.Directions(QStringLiteral("@a|b@outFormat=json")));
    EXPECT_TRUE(Server.RawRequests().last().contains("from=48.75,2.5&to=48.75,2.5&"));
    // Neither finds it: the route fails without a directions request.
    Server.SetRoute("/arcgis/rest/services/World/GeocodeServer/find", Answer(R"({"locations":[]})"));
    Server.ClearRequests();
    EXPECT_FALSE(mq.Directions(QStringLiteral("@c|d@outFormat=json")));
    EXPECT_EQ(mq.DirectionsResults().Count(), 0);
    for (const QString& request : Server.RawRequests())
        EXPECT_FALSE(request.contains("/directions/"));
    // An address list without its closing '@' fails.
    EXPECT_FALSE(mq.Directions(QStringLiteral("@no closing")));
}

TEST_F(MapQuest, ElevationHeightsAreRoundedAndMissingOnesAreMinus9999)
{
    TOpenMapQuestServices mq;
    ASSERT_EQ(mq.Altitude(QStringLiteral("1,2,3,4,5,6")), 3);
    // Heights are rounded to whole numbers, and a point without a height gives -9999.
    EXPECT_EQ(Lines(mq.AltitudeResults()), QStringList({ "35", "-9999", "100" }));
}

TEST_F(MapQuest, ShapePointsAlignAndRouteParameters)
{
    TOpenMapQuestServices mq;
    // Shape points come only from a JSON route, joined with commas. Without outFormat=json the
    // result is empty.
    EXPECT_EQ(mq.DirectionShapePoints(QStringLiteral("from=1,2&to=3,4&outFormat=json")), "48.1,2.1,48.2,2.2,48.3,2.3");
    EXPECT_EQ(mq.DirectionShapePoints(QStringLiteral("from=1,2&to=3,4")), "");
    double lat = 1, lng = 2;
    // The position is replaced by the route point 48.1,2.1.
    EXPECT_TRUE(mq.AlignLatLngToRoute(lat, lng));
    EXPECT_DOUBLE_EQ(lat, 48.1);
    EXPECT_DOUBLE_EQ(lng, 2.1);
    // An odd count of values gives no parameters. Four values give from and to, each in its
    // shortest number form with a trailing '&'.
    EXPECT_EQ(LatLngsToRouteParams({ 1, 2, 3 }), "");
    EXPECT_EQ(LatLngsToRouteParams({ 1.5, 2, 3, 4.25 }), "from=1.5,2&to=3,4.25&");
}

TEST_F(MapQuest, StaticMapFillsTheStreamAtItsStart)
{
    TOpenMapQuestServices mq;
    ASSERT_TRUE(mq.StaticMap(QStringLiteral("size=1,1")));
    EXPECT_EQ(mq.StreamResult().Bytes(), Fixture::StaticMap);
    // The stream is left at position 0, so a reader starts from the first byte.
    EXPECT_EQ(mq.StreamResult().Position(), 0);
}

// ---------------------------------------------------------------------------
// Cache

TEST_F(MapQuest, ACachedAnswerMakesNoRequest)
{
    TOpenMapQuestServices mq;
    mq.setLocalCache(Cache);
    ASSERT_TRUE(mq.Search(QStringLiteral("paris")));
    ASSERT_TRUE(mq.Directions(QStringLiteral("@a|b@outFormat=json")));
    // Counted after the cache has been filled, so any request made from here on changes the total.
    const int requests = Server.RequestCount();
    EXPECT_EQ(CacheFiles(MapQuestCacheFolder).size(), 4); // search, two address searches, route
    // The server now fails every search, so a successful search after this point must have been
    // read from the cache.
    Server.SetRoute("/nominatim/v1/search", Answer("", 500));
    ASSERT_TRUE(mq.Search(QStringLiteral("paris")));
    EXPECT_EQ(mq.SearchCount(), 2);
    // A cached route is read before any address is geocoded.
    ASSERT_TRUE(mq.Directions(QStringLiteral("@a|b@outFormat=json")));
    EXPECT_EQ(mq.DirectionsResults().Count(), 5);
    EXPECT_EQ(Server.RequestCount(), requests);
}

TEST_F(MapQuest, CachingOffReadsAndWritesNothing)
{
    // With caching turned off globally, both identical searches reach the server and no file is
    // written.
    CacheWebServices = false;
    TOpenMapQuestServices mq;
    mq.setLocalCache(Cache);
    ASSERT_TRUE(mq.Search(QStringLiteral("paris")));
    ASSERT_TRUE(mq.Search(QStringLiteral("paris")));
    EXPECT_EQ(Server.RequestCount(), 2);
    EXPECT_TRUE(CacheFiles(MapQuestCacheFolder).isEmpty());
}

TEST_F(MapQuest, AnEmptyCacheFileIsFetchedAgainAndAnErrorPageIsNotCached)
{
    TOpenMapQuestServices mq;
    mq.setLocalCache(Cache);
    ASSERT_TRUE(mq.Search(QStringLiteral("paris")));
    const QStringList files = CacheFiles(MapQuestCacheFolder);
    ASSERT_EQ(files.size(), 1);
    const QString file = Cache + "/" + MapQuestCacheFolder + "/" + files[0];
    // An empty file counts as no answer: the next search fetches again and rewrites the file at
    // full size.
    QFile(file).resize(0);
    ASSERT_TRUE(mq.Search(QStringLiteral("paris")));
    EXPECT_EQ(Server.RequestCount(), 2);
    EXPECT_EQ(QFileInfo(file).size(), Fixture::Search.size());

    // Neither the 503 error page nor an empty 200 is cached, so only the search file remains.
    Server.SetRoute("/elevation/v1/profile", Answer("<html>Service unavailable</html>", 503));
    EXPECT_EQ(mq.Altitude(QStringLiteral("1,2")), 0);
    Server.SetRoute("/elevation/v1/profile", Answer(""));
    EXPECT_EQ(mq.Altitude(QStringLiteral("1,2")), 0);
    EXPECT_EQ(CacheFiles(MapQuestCacheFolder).size(), 1);
}

TEST(ServiceCache, RequestTextsSplitAndStayInsideTheirFolder)
{
    struct Case {
        const char* Text;
        const char* File;
        const char* Request;
    };
    // A leading "{path}" names the cache file and the rest is the request. "{}" gives an empty
    // file name, braces elsewhere stay in the request, and an unclosed brace leaves the whole text
    // as the request.
    const Case cases[] = {
        { "{/c/OPEN/ABC}q=1", "/c/OPEN/ABC", "q=1" },
        { "{}q=1", "", "q=1" },
        { "{}", "", "" },
        { "q={x}", "", "q={x}" },
        { "{no close", "", "{no close" },
    };
    for (const Case& c : cases) {
        const TCacheRequest split = SplitCacheRequest(QString::fromUtf8(c.Text), true);
        EXPECT_EQ(split.CacheFile, c.File) << c.Text;
        EXPECT_EQ(split.Request, c.Request) << c.Text;
    }
    // With the second argument false, no cache file is split off.
    EXPECT_TRUE(SplitCacheRequest("{/c/X}q", false).CacheFile.isEmpty());
    // Only a direct child of the folder counts as inside. Parent steps, subfolders, folders whose
    // name merely starts the same, other paths and an empty folder are all rejected.
    EXPECT_TRUE(CacheFileInside("/c/dir/ABCD", "/c/dir"));
    EXPECT_FALSE(CacheFileInside("/c/dir/../evil", "/c/dir"));
    EXPECT_FALSE(CacheFileInside("/c/dir/sub/ABCD", "/c/dir"));
    EXPECT_FALSE(CacheFileInside("/c/dirx/ABCD", "/c/dir"));
    EXPECT_FALSE(CacheFileInside("/etc/passwd", "/c/dir"));
    EXPECT_FALSE(CacheFileInside("/c/dir/A", ""));
}

TEST_F(MapQuest, ACacheFileOutsideTheFolderIsNeverWritten)
{
    // A caller's text that carries a path of its own: without a cache
    // folder it is ignored and the request runs uncached.
    const QString outside = Cache + "/outside-file";
    TOpenMapQuestServices mq;
    ASSERT_TRUE(mq.Reverse("{" + outside + "}lat=1&lon=2"));
    EXPECT_FALSE(QFile::exists(outside));
    EXPECT_EQ(Server.RawRequests().last(), "GET /nominatim/v1/reverse?format=xml&lat=1&lon=2&key=mqkey");
    mq.setLocalCache(Cache);
    // With a cache folder set, a path that climbs out of it with ".." is still not written.
    ASSERT_TRUE(mq.Reverse("{" + Cache + "/" + MapQuestCacheFolder + "/../escaped}lat=1"));
    EXPECT_FALSE(QFile::exists(Cache + "/escaped"));
}
