// The routing and traffic roads of the set of groups through the map's own
// geo services component, against the loopback services.
#include "GeoWireFixture.h"

using namespace geowire;

namespace {

// Start and End are the two addresses the loopback geocoder can place; the first test expects them
// to resolve to 48.8443,2.3743 and 48.8532,2.3692, which then appear as the route's from and to.
const QString Start = QStringLiteral("Gare de Lyon, Paris");
const QString End = QStringLiteral("Place de la Bastille, Paris");

// The path (without the query) of each request the server saw.
QStringList Paths(const QStringList& requests)
{
    QStringList paths;
    // section('?', 0, 0) keeps everything before the first '?', so "GET
    // /directions/v2/optimizedroute?from=..." becomes "GET /directions/v2/optimizedroute", and a
    // request with no query is kept whole.
    for (const QString& request : requests)
        paths << request.section(QLatin1Char('?'), 0, 0);
    return paths;
}

} // namespace

// SetRoads adds nothing to the fixture; each test uses its Set, Map and Server and the loopback
// answers behind them.
class SetRoads : public GeoWireTest { };

TEST_F(SetRoads, ARouteBetweenTwoAddressesBecomesALineWithItsGuidance)
{
    // The locale is set first because the route request carries it as locale=fr_FR.
    Set->setLocale(QStringLiteral("fr_FR"));
    // The synchronous call blocks until both geocodings and the route have been answered; the
    // extra options string is appended after the fixed route parameters.
    TQVRoutePath* path = Set->GetRoutePathByAdress(Start, End, QStringLiteral("routeType=pedestrian"));
    ASSERT_NE(path, nullptr);
    // Both addresses geocoded (encoded), then the route between the places found.
    const QStringList raw = Server.RawRequests();
    // Exactly three requests, in order. Each address is percent-encoded in the query: space as
    // %20, comma as %2C.
    ASSERT_EQ(raw.size(), 3);
    EXPECT_EQ(raw[0], "GET /nominatim/v1/search?format=xml&q=Gare%20de%20Lyon%2C%20Paris&key=mqkey&addressdetails=1");
    EXPECT_EQ(raw[1],
        "GET /nominatim/v1/search?format=xml&q=Place%20de%20la%20Bastille%2C%20Paris&key=mqkey&addressdetails=1");
    // Only the start is compared, so any parameters after routeType are not checked; the from and
    // to come from the two geocoded places.
    EXPECT_TRUE(
        raw[2].startsWith("GET /directions/v2/optimizedroute?from=48.8443,2.3743&to=48.8532,2.3692&locale=fr_FR"
                          "&outFormat=json&timeType=1&enhancedNarrative=true&shapeFormat=raw&generalize=0&unit=k"
                          "&routeType=pedestrian"))
        << raw[2].toStdString();
    // Nine points, with a total of 1200 and a duration of 300 taken from the loopback route
    // answer.
    ASSERT_EQ(path->count(), 9);
    EXPECT_EQ(path->Distance, 1200);
    EXPECT_EQ(path->Duration, 300);
    // Each row gives a point's index, its cumulative distance and its instruction; point 1 has an
    // empty instruction, which checks that a point without guidance keeps empty text.
    const struct {
        int32_t Index;
        int32_t Distance;
        const char* Text;
    } guidance[] = { { 0, 0, "Head north on Rue de Lyon." }, { 1, 0, "" },
        { 4, 500, "Keep left onto Boulevard Henri IV." }, { 8, 1200, "Arrive at Place de la Bastille." } };
    for (const auto& g : guidance) {
        SCOPED_TRACE(g.Index);
        EXPECT_EQ(path->getPoint(g.Index)->Distance(), g.Distance);
        EXPECT_EQ(path->getPoint(g.Index)->Instructions(), QString::fromUtf8(g.Text));
    }
    EXPECT_DOUBLE_EQ(path->getPoint(0)->Latitude(), 48.8443);
    EXPECT_DOUBLE_EQ(path->getPoint(8)->Longitude(), 2.3692);

    // As a line: one vertex per point, the guidance as handle hints.
    TQVShapeLine* line = Set->AddRoute(path, QStringLiteral("route"));
    ASSERT_NE(line, nullptr);
    line->setShowText(true);
    // One vertex per path point, so the nine points give a nine-vertex line.
    ASSERT_EQ(line->Count(), 9);
    EXPECT_EQ(line->getPoints(4)->Text(), QStringLiteral("Keep left onto Boulevard Henri IV."));
    // The single marker carries point 4's instruction, so point 1's empty instruction got no
    // handle; the two points of interest sit at the ends.
    TQVShapes* handles = line->Shapes();
    ASSERT_NE(handles, nullptr);
    ASSERT_EQ(handles->Pois()->Count(), 2);
    ASSERT_EQ(handles->Markers()->Count(), 1);
    EXPECT_EQ(handles->Markers()->getMarker(0)->Hint(), QStringLiteral("Keep left onto Boulevard Henri IV."));
    EXPECT_EQ(handles->Pois()->getPoi(1)->Hint(), QStringLiteral("Arrive at Place de la Bastille."));
    // This path came from the synchronous call and is deleted by the test once the line is built,
    // unlike the asynchronous paths the set keeps.
    delete path;

    // An address the geocoders cannot place: no route, no route request.
    Server.ClearRequests();
    // Requests were cleared first, so the check below only sees what this call sent; an
    // unplaceable address gives nullptr before any route request is made.
    EXPECT_EQ(Set->GetRoutePathByAdress(QStringLiteral("Nowhere"), End, {}), nullptr);
    EXPECT_FALSE(Paths(Server.Requests()).contains("GET /directions/v2/optimizedroute"));
}

TEST_F(SetRoads, AsynchronousRoutesArriveInOrderOnTheMainThread)
{
    Set->setLocale(QStringLiteral("fr_FR"));
    std::vector<QString> routes;
    Set->setOnRoutePath([&](TObject* sender, const QString& params, TQVRoutePath* path) {
        EXPECT_TRUE(IsMainThread());
        EXPECT_EQ(sender, Set);
        routes.push_back(QString::number(path->count()) + QLatin1Char(' ') + params);
    });
    Set->GetASyncRoutePathByAdress(Start, End, {});
    // The second request is made while the first is still geocoding, so it is queued:
    // FindingAddress is true and one route request waits.
    Set->GetASyncRoutePathFrom({ 48.85, 2.37, 48.86, 2.38 }, {});
    EXPECT_TRUE(Set->FindingAddress());
    EXPECT_EQ(Set->WaitingRouteRequests(), 1);
    ASSERT_TRUE(PumpUntil([&] { return routes.size() == 2; }));
    // The params handed back differ by kind: "@start|end@" followed by the query for addresses,
    // and the from=...&to=... query for coordinates. Nine points come back in both cases.
    EXPECT_TRUE(routes[0].startsWith("9 @Gare de Lyon, Paris|Place de la Bastille, Paris@locale=fr_FR&"))
        << routes[0].toStdString();
    EXPECT_TRUE(routes[1].startsWith("9 from=48.85,2.37&to=48.86,2.38&locale=fr_FR&")) << routes[1].toStdString();
    EXPECT_FALSE(Set->FindingAddress());
    // Both asynchronous paths stay in the set's count after their callbacks.
    EXPECT_EQ(Set->RoutePathCount(), 2); // the set frees them when it goes
}

TEST_F(SetRoads, FreeingTheMapMidRouteCallsNothingBack)
{
    // The gate holds every answer for the route path, so the first request is kept waiting in the
    // server.
    SetGated({ "/directions/v2/optimizedroute" });
    int routes = 0;
    Set->setOnRoutePath([&](TObject*, const QString&, TQVRoutePath*) { ++routes; });
    Set->GetASyncRoutePathFrom({ 48.85, 2.37, 48.86, 2.38 }, {});
    Set->GetASyncRoutePathFrom({ 48.86, 2.38, 48.87, 2.39 }, {});
    // One held request means the second route is still queued in the set, which is why the server
    // counts only one request.
    ASSERT_TRUE(PumpUntil([&] { return Waiting.load() == 1; }));
    // The set and its component go while the answer is held: the transfer
    // is aborted, the worker joined, the waiting request dropped.
    FreeMapWhileHeld();
    // Neither route reaches the callback after the map is freed.
    EXPECT_EQ(routes, 0);
    EXPECT_EQ(Server.RequestCount(), 1);
}

TEST_F(SetRoads, TrafficIncidentsBecomeMarkersOfTheTrafficGroup)
{
    // The map must be shown so that the view has a box for the traffic query.
    ASSERT_TRUE(ShowMap());
    int traffic = 0;
    Set->setOnTraffic([&](TObject* sender) {
        EXPECT_EQ(sender, Set);
        ++traffic;
    });
    // Turning the layer on sends one request for the visible box, and the callback fires once when
    // its incidents are in.
    Set->setTrafficLayer(true);
    ASSERT_TRUE(PumpUntil([&] { return traffic == 1; }));
    // The box of the view, south-west then north-east, five decimals.
    const QString box = FloatToStrFDot(5, Map->WorldInfo()->SouthWestLatitude()) + QLatin1Char(',')
        + FloatToStrFDot(5, Map->WorldInfo()->SouthWestLongitude()) + QLatin1Char(',')
        + FloatToStrFDot(5, Map->WorldInfo()->NorthEastLatitude()) + QLatin1Char(',')
        + FloatToStrFDot(5, Map->WorldInfo()->NorthEastLongitude());
    // Exactly one request; the box sits in the path as four values of five decimals, with a dot as
    // the decimal separator.
    EXPECT_EQ(Server.RawRequests(), QStringList({ "GET /REST/v1/Traffic/Incidents/" + box + "?o=xml&key=bingkey" }));
    TQVShapes* group = Set->getShapes(QStringLiteral("_traffic_"));
    // Three incidents give three markers, and the group holds no other shape. Hints are numbered
    // from 0, so marker 2 reads "Incident 2", and each icon is fetched from the server's /files/
    // path.
    ASSERT_EQ(group->Markers()->Count(), 3);
    EXPECT_EQ(group->Count(), 3);
    EXPECT_EQ(group->Markers()->getMarker(2)->Hint(), QStringLiteral("Incident 2"));
    EXPECT_EQ(group->Markers()->getMarker(0)->filename(), Server.BaseUrl() + QStringLiteral("/files/accident.png"));
    // The group is not serialised and has a z-index of -1; the ToTxt check below confirms the
    // incidents stay out of the map's text.
    EXPECT_FALSE(group->Serialize());
    EXPECT_EQ(group->ZIndex(), -1);
    EXPECT_FALSE(Set->TrafficPending());
    // Not written with the map's text: the incidents are the service's.
    EXPECT_FALSE(Set->ToTxt().contains(QStringLiteral("Incident 1")));
}

TEST_F(SetRoads, ATrafficAnswerOfMoreThan500IncidentsShowsTheFirst500)
{
    ASSERT_TRUE(ShowMap());
    // Of 620 incidents, only the first 500 become markers; marker 499 is the last one kept.
    Incidents = 620;
    int traffic = 0;
    Set->setOnTraffic([&](TObject*) { ++traffic; });
    Set->setTrafficLayer(true);
    ASSERT_TRUE(PumpUntil([&] { return traffic == 1; }));
    TQVShapes* group = Set->getShapes(QStringLiteral("_traffic_"));
    EXPECT_EQ(group->Markers()->Count(), 500);
    EXPECT_EQ(group->Markers()->getMarker(499)->Hint(), QStringLiteral("Incident 499"));
}

TEST_F(SetRoads, FreeingTheMapMidTrafficCallsNothingBack)
{
    ASSERT_TRUE(ShowMap());
    // A hand-written gate rather than SetGated, so that the held answer is a traffic body with one
    // incident. Waiting counts the requests being held.
    Server.SetHandler([this](const std::string&, const std::string&) {
        ++Waiting;
        // Release is polled every 2 ms for at most 20000 ms, so the handler still returns if
        // Release is never set.
        for (int waited = 0; !Release && waited < 20000; waited += 2)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        --Waiting;
        LoopbackServer::Route route;
        route.Body = "<Response><TrafficIncident><Point><Latitude>1</Latitude><Longitude>2</Longitude></Point>"
                     "</TrafficIncident></Response>";
        return route;
    });
    int traffic = 0;
    Set->setOnTraffic([&](TObject*) { ++traffic; });
    Set->setTrafficLayer(true);
    ASSERT_TRUE(PumpUntil([&] { return Waiting.load() == 1; }));
    FreeMapWhileHeld();
    // The traffic callback is never reached once the map is gone.
    EXPECT_EQ(traffic, 0);
}
