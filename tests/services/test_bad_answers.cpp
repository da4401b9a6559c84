// What hostile or broken servers send: every client gives its failure value,
// caches nothing, and neither crashes nor hangs.
#include "ServicesFixture.h"
#include "uqvMapUtil_arcgis.h"
#include "uqvgeoLocalise.h"

namespace {
// Pairs a case name, used for the failure trace, with the one route the loopback server gives to
// every request in that case.
struct BadRoute {
    const char* Name;
    LoopbackServer::Route Route;
};

// The first three cases are built in place from a status and a body. The others start from a
// default route and set one field each. The redirect case is told apart only by its 302 status,
// which the tests check before they add the redirects.
std::vector<BadRoute> BadRoutes()
{
    // The server sends a two-byte body, then holds the answer open. The comment in the first test
    // explains why that case needs a server of its own.
    LoopbackServer::Route stall;
    stall.Body = "xx";
    stall.Stall = true;
    LoopbackServer::Route reset;
    // Four thousand bytes are promised, and the connection closes partway through them, so the
    // client sees a broken transfer rather than a short, complete one.
    reset.Body = QByteArray(4000, '<');
    reset.CloseMidBody = true;
    // Every path redirects to /loop, which redirects to itself (set up by
    // the test: it comes last).
    LoopbackServer::Route loop;
    loop.Status = 302;
    LoopbackServer::Route enormous;
    // 300 × 1024 = 307200 bytes. The tests that use these routes cap bodies at 256 × 1024 = 262144
    // bytes, so this body is about 44 KiB over the limit.
    enormous.Body = QByteArray(300 * 1024, 'a');
    // One byte every 5 ms: fast enough for the low-speed limit, never done.
    LoopbackServer::Route drip;
    // 102400 bytes at one byte per 5 ms would take about 512 s to arrive. That is far longer than
    // the 30 s watchdog and the 20 s wait in the tests, so the client has to give up on its own.
    drip.Body = QByteArray(100 * 1024, '<');
    drip.DripEveryMs = 5;
    LoopbackServer::Route endless;
    // Sixteen KiB of '{' with the Endless flag set: no closing brace ever arrives, and neither
    // does an end of body the client could wait for.
    endless.Body = QByteArray(16 * 1024, '{');
    endless.Endless = true;
    return {
        { "empty 200", { 200, "" } },
        { "html error page", { 500, "<html><body>Internal error</body></html>" } },
        { "not found", { 404, "not found" } },
        { "stall", stall },
        { "reset mid-body", reset },
        { "enormous", enormous },
        { "redirect loop", loop },
        { "slow drip", drip },
        { "endless", endless },
    };
}
} // namespace

class BadAnswers : public ShortTransfersTest { };

TEST_F(BadAnswers, EveryClientFailsCleanlyAndCachesNothing)
{
    // Sets the cap that makes the "enormous" case too large. Later tests depend on it being in
    // place before any client is built.
    ServiceMaxBodyBytes = 256 * 1024;
    // One client and one cache serve every case. An answer cached by one case would therefore
    // still be on disk at the cache checks of the cases after it.
    TQVGeoLocalise geo(nullptr);
    geo.setLocalCache(Cache);
    for (const BadRoute& bad : BadRoutes()) {
        SCOPED_TRACE(bad.Name);
        // A server of its own for each case: a stalled answer holds one of
        // the server's threads until the server stops, and the next case
        // must not queue behind it.
        LoopbackServer Server;
        PointHostsAt(Server);
        // The route is captured by value, so the handler keeps it after the loop variable moves
        // on. The handler ignores its arguments and answers every request the same way.
        Server.SetHandler([route = bad.Route](const std::string&, const std::string&) { return route; });
        // In the redirect case, every path any client asks for goes to /loop, and /loop goes to
        // itself. A client that follows redirects never reaches a body.
        if (bad.Route.Status == 302) {
            const std::string loop = Server.BaseUrl().toStdString() + "/loop";
            for (const char* path : { "/loop", "/nominatim/v1/search", "/nominatim/v1/reverse", "/elevation/v1/profile",
                     "/directions/v2/optimizedroute", "/staticmap/v4/getmap", "/REST/v1/Traffic/Incidents/box",
                     "/arcgis/rest/services/World/GeocodeServer/find",
                     "/arcgis/rest/services/World/GeocodeServer/reverseGeocode" })
                Server.SetRedirect(path, loop);
        }
        // Guards every call in this case for 30000 ms under the case's name. It lives until the
        // end of the loop body.
        Watchdog watchdog(30000, bad.Name);
        // Each expectation pairs a call with the failure value of that client: zero results, an
        // empty string, -9999 for a height, or false.
        EXPECT_EQ(geo.Search(QStringLiteral("paris")), 0);
        EXPECT_EQ(geo.Reverse(1, 2), "");
        EXPECT_EQ(geo.Altitude(1, 2), -9999);
        EXPECT_EQ(geo.Altitudes(QStringLiteral("1,2,3,4")), "");
        EXPECT_FALSE(geo.Directions(QStringLiteral("from=1,2&to=3,4&outFormat=json")));
        // A failed route must also leave the results list empty, so nothing from an earlier call
        // can be read as this one's answer.
        EXPECT_EQ(geo.DirectionsResults().Count(), 0);
        EXPECT_FALSE(geo.MapQuestServices()->StaticMap(QStringLiteral("size=1,1")));
        EXPECT_EQ(geo.MapQuestServices()->StreamResult().Size(), 0);
        EXPECT_FALSE(geo.BingServices()->Traffic(QStringLiteral("box")));
        EXPECT_EQ(geo.TrafficTxtResults(), "");
        double lat = 0, lng = 0;
        EXPECT_FALSE(geo.ArcGisFind(QStringLiteral("x"), lat, lng));
        EXPECT_EQ(geo.ArcGisReverse(1, 2), "");
        // Checked after each case, not once at the end, so the trace names the case whose answer
        // was written to either cache folder.
        EXPECT_TRUE(CacheFiles(MapQuestCacheFolder).isEmpty());
        EXPECT_TRUE(CacheFiles(ArcGisCacheFolder).isEmpty());
    }
}

TEST_F(BadAnswers, AnswersOfTheWrongShapeGiveEmptyResults)
{
    // One hundred thousand unclosed arrays follow the "route" key, so a reader that recurses per
    // level is pushed far deeper than any real answer would need.
    QByteArray nested = "{\"route\":";
    for (int i = 0; i < 100000; ++i)
        nested += "[";
    struct Case {
        const char* Name;
        QByteArray Body;
    };
    const Case cases[] = {
        { "truncated xml", "<searchresults><place place_id=\"1\" lat=\"4" },
        { "truncated json", "{\"route\":{\"distance\":1.5,\"shape\":{\"shapePoints\":[48.1,2." },
        { "html", "<html><head><title>Hello</title></head><body>Hi</body></html>" },
        { "deeply nested", nested },
        { "binary", QByteArray("\x00\xff\xfe<\x01{", 6) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Invalid UTF-8 bytes come through as replacement characters, so every reader below gets
        // some text, never a null string.
        const QString body = QString::fromUtf8(c.Body);
        // A truncated search list may still yield the places read before the cut. Only bodies that
        // really open a search list may give places.
        EXPECT_TRUE(MapQuestAnswers::SearchPlaces(body).empty() || c.Body.startsWith("<searchresults"));
        EXPECT_TRUE(MapQuestAnswers::Heights(body).isEmpty());
        EXPECT_TRUE(MapQuestAnswers::RouteLines(body).isEmpty());
        EXPECT_EQ(BingAnswers::Markers(body, TStringList()), "");
        EXPECT_TRUE(PlacesAnswers::Places(body).empty());
        EXPECT_EQ(ArcGisAnswers::AddressParts(body), "");
    }
}

TEST_F(BadAnswers, NumbersThatAreNotNumbersDropTheirItems)
{
    // A shape point that is no number drops its point, the rest keep their
    // maneuvers; a height that is no number is a missing height.
    const QString route = R"({"route":{"distance":"far","time":60,"shape":{"maneuverIndexes":[0,1,2],
        "shapePoints":[48.1,2.1,"x",2.2,48.3,1e999]},"legs":[{"maneuvers":[
        {"narrative":"A","distance":0.25},{"narrative":"B","distance":0.5},{"narrative":"C","distance":"?"}]}]}})";
    // The shape pairs are (48.1,2.1), ("x",2.2) and (48.3,1e999), and only the first survives. The
    // distance "far" gives 0 in the summary line, and the time 60 passes through, so the summary
    // is "0,60".
    EXPECT_EQ(MapQuestAnswers::RouteLines(route), QStringList({ "48.1,2.1,0,A", "0,60" }));
    const QString heights = R"({"elevationProfile":[{"height":"12"},{"height":1e400},{"height":7.5},{"height":null}]})";
    // The string "12", the overflowing 1e400 and null each become -9999. Only the real number 7.5
    // is read, and it rounds up to 8.
    EXPECT_EQ(MapQuestAnswers::Heights(heights), QStringList({ "-9999", "-9999", "8", "-9999" }));
    // The latitude uses a decimal comma.
    const QString search = R"(<searchresults><place lat="1,5" lon="2" display_name="comma"/></searchresults>)";
    const std::vector<QStringList> places = MapQuestAnswers::SearchPlaces(search);
    // The comma must not split the place or drop it: exactly one place comes back.
    ASSERT_EQ(places.size(), 1u);
    // Kept raw in the result; the typed getter reads "." first, then ",".
    TNominatimResult result;
    for (const QString& line : places[0])
        result.DataList().Add(line);
    EXPECT_DOUBLE_EQ(result.Latitude(), 1.5);
}

TEST_F(BadAnswers, MissingRouteAddressesAndServerFailuresInTheQueueStillComplete)
{
    Server.SetHandler([](const std::string&, const std::string&) { return LoopbackServer::Route { 500, "<html/>" }; });
    TQVGeoLocalise geo(nullptr);
    int directions = 0, traffic = 0;
    // Starts as "unset" so that the empty check at the end shows the layer event really fired,
    // with empty text, instead of never firing.
    QString layer = "unset";
    geo.OnDirections = [&](TObject*) { ++directions; };
    geo.OnTrafficLayer = [&](TObject*, const QString& text) { layer = text; };
    geo.OnTraffic = [&](TObject*) { ++traffic; };
    // Both addresses are geocoded against the 500 answer. The route still has to end with its
    // event.
    geo.AsyncDirections(QStringLiteral("@a|b@outFormat=json"));
    geo.TrafficArea(1, 2, 3, 4);
    // Waits for both completions. A false result means one of them never arrived.
    ASSERT_TRUE(PumpUntil([&] { return directions == 1 && traffic == 1; }));
    EXPECT_EQ(geo.DirectionsResults().Count(), 0);
    EXPECT_EQ(layer, "");
}

TEST_F(BadAnswers, AnswersOfTheWrongShapeSentWith200AreNotCached)
{
    QByteArray nested = "{\"route\":";
    for (int i = 0; i < 100000; ++i)
        nested += "[";
    const std::pair<const char*, QByteArray> bodies[] = {
        { "html", "<html><head><title>Maintenance</title></head><body>Back soon</body></html>" },
        { "truncated xml", "<searchresults><place place_id=\"1\" lat=\"4" },
        { "truncated json", "{\"route\":{\"distance\":1.5,\"shape\":{\"shapePoints\":[48.1,2." },
        { "deeply nested", nested },
    };
    TQVGeoLocalise geo(nullptr);
    geo.setLocalCache(Cache);
    for (const auto& [name, body] : bodies) {
        SCOPED_TRACE(name);
        // Structured bindings cannot be captured directly before C++20, hence the init-capture.
        // The copy also keeps the body alive inside the handler.
        Server.SetHandler([body = body](const std::string&, const std::string&) { return Answer(body); });
        EXPECT_EQ(geo.Search(QStringLiteral("paris")), 0);
        EXPECT_EQ(geo.Reverse(1, 2), "");
        EXPECT_EQ(geo.Altitude(1, 2), -9999);
        EXPECT_EQ(geo.Altitudes(QStringLiteral("1,2,3,4")), "");
        // The answer arrived, but it holds no route: no route point.
        geo.Directions(QStringLiteral("from=1,2&to=3,4&outFormat=json"));
        EXPECT_LT(geo.DirectionsResults().Count(), 3);
        // Routing by addresses must fail, because none of these bodies yields a place to geocode
        // to.
        EXPECT_FALSE(geo.Directions(QStringLiteral("@a|b@outFormat=json")));
        EXPECT_EQ(geo.MapQuestServices()->DirectionShapePoints(QStringLiteral("from=1,2&to=3,4&outFormat=json")), "");
        // On failure, lists the cache files that were written.
        EXPECT_TRUE(CacheFiles(MapQuestCacheFolder).isEmpty())
            << CacheFiles(MapQuestCacheFolder).join(' ').toStdString();
    }
}

TEST_F(BadAnswers, EveryQueuedRoadEndsWithItsEventAndNoResult)
{
    ServiceMaxBodyBytes = 256 * 1024;
    for (const BadRoute& bad : BadRoutes()) {
        SCOPED_TRACE(bad.Name);
        // Each case gets its own server, which hides the fixture's server, for the same reason as
        // in the first test: a stalled answer ties up a server thread.
        LoopbackServer Server;
        PointHostsAt(Server);
        Server.SetHandler([route = bad.Route](const std::string&, const std::string&) { return route; });
        // Only /loop redirects to itself here. Every other path answers with the bare 302 route
        // itself.
        if (bad.Route.Status == 302)
            Server.SetRedirect("/loop", Server.BaseUrl().toStdString() + "/loop");
        // A fresh client with no cache, so the events of one case cannot come from the client of
        // another.
        TQVGeoLocalise geo(nullptr);
        TOpenMapQuestServices& mq = *geo.MapQuestServices();
        int events = 0;
        // Each starts as "unset" so that its empty check shows the event delivered empty text.
        QString address = "unset", heights = "unset", layer = "unset";
        // One counting lambda is handed to three events, and the next line does the same for two
        // more.
        geo.OnDirections = geo.OnASyncSearch = geo.OnTraffic = [&](TObject*) { ++events; };
        mq.OnGuidance = mq.OnStaticMap = [&](TObject*) { ++events; };
        geo.OnReverse = [&](TObject*, const QString& text) {
            address = text;
            ++events;
        };
        geo.OnAltitude = [&](TObject*, const QString& text) {
            heights = text;
            ++events;
        };
        // The layer text does not count toward the total: traffic completion is counted through
        // OnTraffic.
        geo.OnTrafficLayer = [&](TObject*, const QString& text) { layer = text; };
        // Receives the result of the direct reverse lookup, whose callback is the eighth event.
        auto direct = std::make_shared<TQVGeoResult>();
        geo.AsyncDirections(QStringLiteral("from=1,2&to=3,4&outFormat=json"));
        geo.ASyncSearch(QStringLiteral("paris"));
        geo.ASyncReverse(1, 2);
        geo.AsyncAltitude(QStringLiteral("1,2"));
        mq.AsyncGuidance(QStringLiteral("from=1,2"));
        mq.AsyncStaticMap(QStringLiteral("size=1,1"));
        geo.DirectASyncReverse(QStringLiteral("lat=1&lon=2"), direct, [&] { ++events; });
        geo.TrafficArea(1, 2, 3, 4);
        // The eight completions are directions, search, traffic, guidance, static map, reverse,
        // altitude and the direct callback. Twenty seconds leaves room for the slow cases to end
        // on their own limits.
        ASSERT_TRUE(PumpUntil([&] { return events == 8; }, 20000));
        EXPECT_EQ(geo.DirectionsResults().Count(), 0);
        EXPECT_EQ(geo.SearchCount(), 0);
        EXPECT_EQ(address, "");
        EXPECT_EQ(heights, "");
        EXPECT_EQ(mq.GuidanceResults().Count(), 0);
        EXPECT_EQ(mq.StreamResult().Size(), 0);
        // Even a failed direct lookup fills its result: a count of zero and the CRC32 of the
        // request text, on CRLF-ended lines.
        EXPECT_EQ(direct->DataList().Text(), "count=0\r\ncrcparam=" + CRC32Str(QStringLiteral("lat=1&lon=2")) + "\r\n");
        EXPECT_EQ(layer, "");
    }
}
