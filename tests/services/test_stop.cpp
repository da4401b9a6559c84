// Stopping: readers give up when told to or past their limits, and freeing or
// aborting a client ends its transfers instead of waiting them out. The
// hosts here never answer, or answer for ever: a request can only end by
// being stopped, so a client that returns at all has stopped it; the bound
// of 1 s is far below the 30 s a transfer would take to give up on its own.
#include "MapQuestRequests.h"
#include "ServicesFixture.h"
#include "uqvMapUtil_arcgis.h"
#include "uqvMapUtil_text.h"
#include "uqvgeoLocalise.h"

#include <chrono>
#include <memory>

namespace {

// Milliseconds fn takes.
template <class F> int64_t ElapsedMs(F&& fn)
{
    const auto start = std::chrono::steady_clock::now();
    fn();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

// A route answer of points shape points.
QByteArray RouteOf(int32_t points)
{
    QByteArray shape;
    shape.reserve(points * 12);
    for (int32_t i = 0; i < points; ++i)
        shape += (i ? "," : "") + QByteArray::number(40 + (i % 1000) * 0.001) + ",2.5";
    return R"({"route":{"distance":1.5,"time":180,"shape":{"maneuverIndexes":[0],"shapePoints":[)" + shape
        + R"(]},"legs":[{"maneuvers":[{"narrative":"Go.","distance":1.5}]}]}})";
}

QByteArray HeightsOf(int32_t count)
{
    QByteArray profile;
    for (int32_t i = 0; i < count; ++i)
        profile += (i ? ",{\"height\":" : "{\"height\":") + QByteArray::number(i % 100) + "}";
    return "{\"elevationProfile\":[" + profile + "]}";
}

QByteArray PlacesOf(int32_t count)
{
    QByteArray places;
    for (int32_t i = 0; i < count; ++i)
        places += "<place lat=\"1\" lon=\"2\" display_name=\"p" + QByteArray::number(i) + "\"/>";
    return "<searchresults>" + places + "</searchresults>";
}

} // namespace

// Every request stays stuck: transfers only end when they are stopped.
class Stopping : public ServicesTest {
protected:
    void SetUp() override
    {
        ServicesTest::SetUp();
        HttpDefaults().LowSpeedSeconds = 30;
    }
    static LoopbackServer::Route Stall()
    {
        LoopbackServer::Route route;
        route.Body = QByteArray(2, 'x');
        route.Stall = true;
        return route;
    }
    // Starts a request of every type of the MapQuest client and a direct
    // reverse geocoding; returns the number of requests started.
    static int StartEveryType(TOpenMapQuestServices& mq, const std::shared_ptr<TNominatimResult>& result)
    {
        StartEveryMapQuestType(mq, result);
        return EveryMapQuestTypeRequests;
    }
};

TEST_F(Stopping, ReadersToldToStopGiveNothing)
{
    const std::atomic<bool> stop { true };
    const QString route = QString::fromUtf8(Fixture::Route);
    // Read whole without a stop, nothing with it.
    EXPECT_FALSE(MapQuestAnswers::RouteLines(route).isEmpty());
    EXPECT_TRUE(MapQuestAnswers::RouteLines(route, &stop).isEmpty());
    EXPECT_EQ(MapQuestAnswers::ShapePoints(route, &stop), "");
    EXPECT_TRUE(MapQuestAnswers::Heights(QString::fromUtf8(Fixture::Elevation), &stop).isEmpty());
    EXPECT_TRUE(MapQuestAnswers::SearchPlaces(QString::fromUtf8(Fixture::Search), &stop).empty());
    EXPECT_TRUE(MapQuestAnswers::GuidanceLines(QString::fromUtf8(Fixture::Guidance), &stop).isEmpty());
    TStringList icons;
    EXPECT_EQ(BingAnswers::Markers(QStringLiteral("<TrafficIncident><Latitude>1</Latitude><Longitude>2</Longitude>"
                                                  "</TrafficIncident>"),
                  icons, &stop),
        "");
    double lat = 0, lng = 0;
    EXPECT_EQ(ArcGisAnswers::Position(QStringLiteral(R"({"x":1,"y":2})"), lat, lng, &stop), 0);
    EXPECT_EQ(ArcGisAnswers::AddressParts(QStringLiteral(R"({"address":{"City":"X"}})"), &stop), "");
}

TEST_F(Stopping, AnswersPastTheirLimitsAreRefusedAndNotCached)
{
    TQVGeoLocalise geo(nullptr);
    geo.setLocalCache(Cache);
    TOpenMapQuestServices& mq = *geo.MapQuestServices();
    // At the limit a route is read whole; one point more refuses it.
    Server.SetRoute("/directions/v2/optimizedroute", Answer(RouteOf(MapQuestAnswers::MaxRoutePoints)));
    ASSERT_TRUE(mq.Directions(QStringLiteral("from=1,2&to=3,4&outFormat=json")));
    EXPECT_EQ(mq.DirectionsResults().Count(), MapQuestAnswers::MaxRoutePoints + 2);
    Server.SetRoute("/directions/v2/optimizedroute", Answer(RouteOf(MapQuestAnswers::MaxRoutePoints + 1)));
    EXPECT_FALSE(mq.Directions(QStringLiteral("from=5,6&to=7,8&outFormat=json")));
    EXPECT_EQ(mq.DirectionsResults().Count(), 0);
    EXPECT_EQ(mq.DirectionShapePoints(QStringLiteral("from=9,9&to=7,8&outFormat=json")), "");

    Server.SetRoute("/elevation/v1/profile", Answer(HeightsOf(MapQuestAnswers::MaxHeights + 1)));
    EXPECT_EQ(mq.Altitude(QStringLiteral("1,2")), 0);
    Server.SetRoute("/nominatim/v1/search", Answer(PlacesOf(MapQuestAnswers::MaxPlaces + 1)));
    EXPECT_FALSE(mq.Search(QStringLiteral("paris")));
    EXPECT_EQ(mq.SearchCount(), 0);
    Server.SetRoute("/guidance/v1/route", Answer(QByteArray(MapQuestAnswers::MaxGuidanceLines + 1, '\n')));
    EXPECT_FALSE(mq.Guidance(QStringLiteral("from=1,2")));
    // Only the route read at the limit is kept.
    EXPECT_EQ(CacheFiles(MapQuestCacheFolder).size(), 1);
}

TEST_F(Stopping, AbortAndFreeingEndEveryStuckRequestTypeAtOnce)
{
    Server.SetHandler([](const std::string&, const std::string&) { return Stall(); });
    auto mq = std::make_unique<TOpenMapQuestServices>();
    int events = 0;
    mq->OnSearch = mq->OnReverse = mq->OnDirections = mq->OnGuidance = mq->OnAltitude = mq->OnStaticMap
        = [&](TObject*) { ++events; };
    auto result = std::make_shared<TNominatimResult>();
    int started = StartEveryType(*mq, result);
    ASSERT_TRUE(PumpUntil([&] { return Server.RequestCount() == started; }));
    Watchdog watchdog(20000, "stopping stuck requests");
    EXPECT_LT(ElapsedMs([&] { mq->Abort(); }), 1000);

    // A server of its own: the stalled answers hold the first one's threads.
    LoopbackServer second;
    second.SetHandler([](const std::string&, const std::string&) { return Stall(); });
    PointHostsAt(second);
    started = StartEveryType(*mq, result);
    ASSERT_TRUE(PumpUntil([&] { return second.RequestCount() == started; }));
    EXPECT_LT(ElapsedMs([&] { mq.reset(); }), 1000);
    DrainMainThread();
    EXPECT_EQ(events, 0);
}

TEST_F(Stopping, FreeingTheComponentEndsItsTransfersAtOnce)
{
    // Some requests wait on a silent host, the directions on one that drips
    // a huge answer.
    LoopbackServer::Route drip;
    drip.Body = QByteArray(1024 * 1024, ' ');
    drip.DripEveryMs = 5;
    Server.SetHandler([](const std::string&, const std::string&) { return Stall(); });
    Server.SetRoute("/directions/v2/optimizedroute", drip);
    int calls = 0;
    auto geo = std::make_unique<TQVGeoLocalise>(nullptr);
    geo->OnDirections = geo->OnSearch = geo->OnASyncSearch = geo->OnTraffic = [&](TObject*) { ++calls; };
    geo->OnReverse = [&](TObject*, const QString&) { ++calls; };
    geo->OnAltitude = [&](TObject*, const QString&) { ++calls; };
    geo->AsyncDirections(QStringLiteral("from=1,2&to=3,4&outFormat=json"));
    geo->ASyncSearch(QStringLiteral("paris"));
    geo->ASyncReverse(1, 2);
    geo->AsyncAltitude(QStringLiteral("1,2"));
    geo->DirectASyncReverse(QStringLiteral("lat=1&lon=2"), std::make_shared<TQVGeoResult>(), [&] { ++calls; });
    geo->TrafficArea(1, 2, 3, 4);
    geo->PlaceSearch(1, 2, QStringLiteral("node[amenity=cafe]"));
    ASSERT_TRUE(PumpUntil([&] { return Server.RequestCount() == 7; }));
    Watchdog watchdog(20000, "freeing the component");
    EXPECT_LT(ElapsedMs([&] { geo.reset(); }), 1000);
    DrainMainThread();
    EXPECT_EQ(calls, 0);
}

TEST_F(Stopping, ASynchronousCallOnAnEndlessAnswerIsRefusedAtTheBodyLimit)
{
    // An answer that never ends fills no memory past the body limit.
    ServiceMaxBodyBytes = 1024 * 1024;
    LoopbackServer::Route endless;
    endless.Body = QByteArray(64 * 1024, '[');
    endless.Endless = true;
    Server.SetHandler([endless](const std::string&, const std::string&) { return endless; });
    TQVGeoLocalise geo(nullptr);
    Watchdog watchdog(20000, "endless answers");
    EXPECT_FALSE(geo.Directions(QStringLiteral("from=1,2&to=3,4&outFormat=json")));
    EXPECT_EQ(geo.Search(QStringLiteral("paris")), 0);
    EXPECT_FALSE(geo.BingServices()->Traffic(QStringLiteral("box")));
    double lat = 0, lng = 0;
    EXPECT_FALSE(geo.ArcGisFind(QStringLiteral("x"), lat, lng));
}

TEST(ServiceText, PiecewiseDecodingAndEscapingMatchTheWholeTextForms)
{
    // Characters of two, three and four bytes fall across the 1 MiB pieces;
    // invalid bytes and a byte order mark come out as QString::fromUtf8 makes
    // them.
    QByteArray mixed = "\xEF\xBB\xBF";
    while (mixed.size() < 2 * 1024 * 1024 + 4096)
        mixed += "a=\xC3\xA9\r\n\xE2\x82\xAC\xF0\x9F\x98\x80\xFF";
    const QByteArray bodies[] = { QByteArray(), "plain", mixed, mixed.left(1024 * 1024 + 1) };
    for (const QByteArray& body : bodies) {
        SCOPED_TRACE(body.size());
        const QString text = AnswerText(body, nullptr);
        EXPECT_EQ(text, QString::fromUtf8(body));
        EXPECT_EQ(EscapedAnswer(text, nullptr), EscapeChars(QStringLiteral("\r\n="), text));
    }
    const std::atomic<bool> stop { true };
    EXPECT_EQ(AnswerText(mixed, &stop), "");
    EXPECT_EQ(EscapedAnswer(QString::fromUtf8(mixed), &stop), "");
}
