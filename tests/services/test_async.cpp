// Queued requests: order, completion on the main thread, abort, and clients
// freed while their requests run.
#include "ServicesFixture.h"
#include "qvThreads.h"
#include "uqvgeoLocalise.h"

#include <memory>

// Fixture that answers the four service paths these tests use with the fixed documents from the
// shared fixture; a test that sets a route for one of these paths afterwards replaces its answer.
class Async : public ServicesTest {
protected:
    void SetUp() override
    {
        ServicesTest::SetUp();
        Server.SetRoute("/nominatim/v1/search", Answer(Fixture::Search));
        Server.SetRoute("/nominatim/v1/reverse", Answer(Fixture::Reverse));
        Server.SetRoute("/directions/v2/optimizedroute", Answer(Fixture::Route));
        Server.SetRoute("/elevation/v1/profile", Answer(Fixture::Elevation));
    }
    // A route that holds its answer until the server stops.
    static LoopbackServer::Route Stall()
    {
        // A stalled route still carries a small body, so that once the server stops the request
        // ends with data rather than an empty answer.
        LoopbackServer::Route route;
        route.Body = QByteArray(2, 'x');
        route.Stall = true;
        return route;
    }
};

TEST_F(Async, QueuedRequestsRunInOrderAndCompleteOnTheMainThread)
{
    TOpenMapQuestServices mq;
    QStringList done;
    std::vector<int> counts;
    mq.OnSearch = [&](TObject* sender) {
        EXPECT_TRUE(IsMainThread());
        EXPECT_EQ(sender, &mq);
        done << mq.DoneParams();
        counts.push_back(mq.SearchCount());
    };
    // The first call carries two lines and the second one line, so three search events are
    // expected, in line order across both calls.
    mq.AsyncSearch(QStringLiteral("first\nsecond"));
    mq.AsyncSearch(QStringLiteral("third"));
    ASSERT_TRUE(PumpUntil([&] { return done.size() == 3; }));
    EXPECT_EQ(done, QStringList({ "first", "second", "third" }));
    // Each answer is Fixture::Search, which holds two place elements, so the count read inside
    // every event is 2.
    EXPECT_EQ(counts, std::vector<int>({ 2, 2, 2 }));
    const QStringList raw = Server.RawRequests();
    ASSERT_EQ(raw.size(), 3);
    // The request line shows the search text upper-cased in the q parameter, so "first" arrives as
    // FIRST.
    EXPECT_TRUE(raw[0].contains("q=FIRST&")) << raw[0].toStdString();
    EXPECT_TRUE(raw[2].contains("q=THIRD&"));
}

TEST_F(Async, TheComponentRaisesItsEventsWithTheirResults)
{
    TQVGeoLocalise geo(nullptr);
    QString address, heights, params;
    TObject* searchSender = nullptr;
    geo.OnReverse = [&](TObject* sender, const QString& text) {
        EXPECT_EQ(sender, &geo);
        address = text;
    };
    geo.OnAltitude = [&](TObject*, const QString& text) { heights = text; };
    geo.OnASyncSearch = [&](TObject* sender) { searchSender = sender; };
    geo.OnDirections = [&](TObject*) { params = geo.DirectionsParams(); };
    geo.ASyncReverse(48.8582, 2.2945);
    geo.AsyncAltitude(QStringLiteral("1,2,3,4,5,6"));
    geo.ASyncSearch(QStringLiteral("paris"));
    geo.AsyncDirections(QStringLiteral("from=1,2&to=3,4&outFormat=json"));
    ASSERT_TRUE(
        PumpUntil([&] { return !address.isEmpty() && !heights.isEmpty() && searchSender && !params.isEmpty(); }));
    EXPECT_EQ(address, "Tour Eiffel, 5, Avenue Anatole France, Paris, France");
    // Traced from Fixture::Elevation: 35.4 becomes 35, the -32768 height becomes -9999 and 100.5
    // becomes 100, each value ending in CRLF.
    EXPECT_EQ(heights, "35\r\n-9999\r\n100\r\n");
    // The search event is raised by the component's inner MapQuest services object, not by the
    // component itself.
    EXPECT_EQ(searchSender, geo.MapQuestServices());
    EXPECT_EQ(params, "from=1,2&to=3,4&outFormat=json");
    EXPECT_EQ(geo.DirectionsResults().Count(), 5);
    EXPECT_EQ(geo.ReverseResults().Values("road"), "Avenue Anatole France");
    EXPECT_EQ(geo.ReverseResults().Values("postcode"), "75007");
}

TEST_F(Async, DirectReverseFillsTheResultWithItsTag)
{
    TQVGeoLocalise geo(nullptr);
    auto result = std::make_shared<TQVGeoResult>();
    bool done = false;
    geo.DirectASyncReverse(QStringLiteral("lat=48.8582&lon=2.2945"), result, [&] { done = true; });
    ASSERT_TRUE(PumpUntil([&] { return done; }));
    // The crcparam value is the CRC32 of the exact parameter string, which lets a caller match an
    // answer to its request.
    EXPECT_EQ(result->Value("crcparam"), CRC32Str(QStringLiteral("lat=48.8582&lon=2.2945")));
    EXPECT_EQ(result->DisplayName(), "Tour Eiffel, 5, Avenue Anatole France, Paris, France");
    // A failed request still answers, with count and crcparam only.
    Server.SetRoute("/nominatim/v1/reverse", Answer("", 404));
    done = false;
    geo.DirectASyncReverse(QStringLiteral("lat=1&lon=2"), result, [&] { done = true; });
    ASSERT_TRUE(PumpUntil([&] { return done; }));
    // After the 404 with an empty body, the result holds just two lines: the CRC line and a count
    // of 0.
    EXPECT_EQ(result->DataList().Count(), 2);
    EXPECT_EQ(result->Value("count"), "0");
}

TEST_F(Async, DirectReversePutsItsTagFirstAtOnce)
{
    // A result that already holds lines: the tag goes in front of them at
    // the call, and the answer replaces them all at completion.
    TQVGeoLocalise geo(nullptr);
    auto result = std::make_shared<TQVGeoResult>();
    result->DataList().Add(QStringLiteral("old=1"));
    const QString params = QStringLiteral("lat=48.8582&lon=2.2945");
    bool done = false;
    geo.DirectASyncReverse(params, result, [&] { done = true; });
    // This is checked before any pumping: the CRC line is put in at index 0 while the call
    // returns, ahead of the existing old=1 line.
    ASSERT_EQ(result->DataList().Count(), 2);
    EXPECT_EQ(result->DataList()[0], CRC32Str(params));
    EXPECT_EQ(result->DataList()[1], "old=1");
    ASSERT_TRUE(PumpUntil([&] { return done; }));
    EXPECT_EQ(result->Value("crcparam"), CRC32Str(params));
    // Completion replaces every line, so the old entry no longer reads back.
    EXPECT_EQ(result->Value("old"), "");
}

TEST_F(Async, AbortCancelsQueuedAndRunningRequestsWithoutEvents)
{
    Server.SetRoute("/nominatim/v1/search", Stall());
    TOpenMapQuestServices mq;
    int events = 0;
    mq.OnSearch = [&](TObject*) { ++events; };
    // Three lines are queued; waiting for the first to reach the server makes Abort meet one
    // running request and two queued ones.
    mq.AsyncSearch(QStringLiteral("a\nb\nc"));
    ASSERT_TRUE(PumpUntil([&] { return Server.RequestCount() == 1; }));
    {
        // The watchdog bounds the abort to 10 seconds, so a hang against the stalled server fails
        // the test instead of blocking it.
        Watchdog watchdog(10000, "abort of a stalled request");
        mq.Abort();
    }
    // A later request runs normally, and is the only one to complete.
    Server.SetRoute("/nominatim/v1/search", Answer(Fixture::Search));
    mq.AsyncSearch(QStringLiteral("d"));
    ASSERT_TRUE(PumpUntil([&] { return events == 1; }));
    EXPECT_EQ(mq.DoneParams(), "d");
    // Only two requests reached the server: the stalled "a" and the later "d". The queued "b" and
    // "c" were never sent.
    EXPECT_EQ(Server.RequestCount(), 2);
}

TEST_F(Async, AClientFreedMidRequestCallsNothingBack)
{
    // Every request stalls: nothing can complete before the component goes.
    Server.SetRoute("/directions/v2/optimizedroute", Stall());
    Server.SetRoute("/nominatim/v1/reverse", Stall());
    // Any path without a route also stalls, which covers the traffic and place requests whose
    // paths are not routed here.
    Server.SetHandler([](const std::string&, const std::string&) { return Stall(); });
    int calls = 0;
    {
        auto geo = std::make_unique<TQVGeoLocalise>(nullptr);
        geo->OnDirections = [&](TObject*) { ++calls; };
        geo->OnTrafficLayer = [&](TObject*, const QString&) { ++calls; };
        geo->OnSearch = [&](TObject*) { ++calls; };
        auto result = std::make_shared<TQVGeoResult>();
        geo->AsyncDirections(QStringLiteral("from=1,2&to=3,4"));
        geo->DirectASyncReverse(QStringLiteral("lat=1&lon=2"), result, [&] { ++calls; });
        geo->TrafficArea(1, 2, 3, 4);
        geo->PlaceSearch(1, 2, QStringLiteral("node[amenity=cafe]"));
        // Freed with answers possibly posted and not yet delivered.
        ASSERT_TRUE(PumpUntil([&] { return Server.RequestCount() >= 4; }));
        Watchdog watchdog(10000, "freeing the component");
        geo.reset();
    }
    // Whatever had been posted is delivered now, and dropped.
    DrainMainThread();
    EXPECT_EQ(calls, 0);
}

TEST_F(Async, AHandlerMayFreeTheClient)
{
    auto mq = std::make_unique<TOpenMapQuestServices>();
    int events = 0;
    mq->OnSearch = [&](TObject*) {
        ++events;
        // The handler frees the client while its own event runs; the queued "b" must then raise
        // nothing, so the count stays at 1.
        mq.reset();
    };
    mq->AsyncSearch(QStringLiteral("a\nb"));
    ASSERT_TRUE(PumpUntil([&] { return !mq; }));
    DrainMainThread();
    EXPECT_EQ(events, 1);
}

TEST_F(Async, ASynchronousCallEndsWhenAbortedFromAnotherThread)
{
    Server.SetRoute("/elevation/v1/profile", Stall());
    TOpenMapQuestServices mq;
    std::atomic<bool> started { false };
    // The stopper thread polls until the request has arrived and then aborts from outside the
    // thread that is blocked in the call.
    std::thread stopper([&] {
        while (Server.RequestCount() == 0)
            SleepMs(1);
        started = true;
        mq.AbortSynchronous();
    });
    Watchdog watchdog(10000, "synchronous call aborted");
    // Altitude blocks this thread on the stalled route and returns 0 once it is aborted.
    EXPECT_EQ(mq.Altitude(QStringLiteral("1,2")), 0);
    stopper.join();
    EXPECT_TRUE(started.load());
}
