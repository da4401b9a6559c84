// The places search and the photo search against a hostile host: an HTML
// page sent with 200, an empty answer, a truncated one, one above the answer
// limit, one that drips, one that never ends and deep nesting. Each search
// ends with a clear failure and keeps nothing in its cache; freeing a client
// while its answer drips or hangs returns. And the photo reader ends where a
// stop is raised while it reads.
#include "LogCapture.h"
#include "ServicesFixture.h"
#include "uqvNativePanoramio.h"
#include "uqvNativePlace.h"

namespace {
struct HostileCase {
    const char* Name;
    LoopbackServer::Route Route;
};

// Every case for a body in the client's format: good is an answer with
// results, open is its text up to the first result's middle.
std::vector<HostileCase> HostileCases(const QByteArray& good, const QByteArray& open, const QByteArray& deep)
{
    LoopbackServer::Route html;
    html.Body = "<html><body><h1>Service unavailable</h1></body></html>";
    html.ContentType = "text/html";
    LoopbackServer::Route closed;
    closed.Body = good;
    closed.CloseMidBody = true;
    LoopbackServer::Route huge;
    huge.Body = good + QByteArray(300 * 1024, ' ');
    LoopbackServer::Route drip;
    drip.Body = good;
    drip.DripEveryMs = 50;
    LoopbackServer::Route endless;
    endless.Body = good;
    endless.Stall = true;
    LoopbackServer::Route deepRoute;
    deepRoute.Body = deep;
    return {
        { "html with 200", html },
        { "empty", { 200, "" } },
        { "truncated", { 200, open } },
        { "closed mid body", closed },
        { "above the limit", huge },
        { "slow drip", drip },
        { "endless", endless },
        { "deep nesting", deepRoute },
    };
}

// The stop raised by the log handler when the photo reader drops the first
// picture address, in the middle of the answer.
std::atomic<bool> gPhotoReadStop { false };
std::atomic<int> gPhotoReadDropped { 0 };
QtMessageHandler gPhotoReadPrevious = nullptr;

void PhotoReadStopAtFirstDrop(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (text.contains(QLatin1String("picture address that is not an http or https address"))) {
        ++gPhotoReadDropped;
        gPhotoReadStop = true;
    }
    if (gPhotoReadPrevious)
        gPhotoReadPrevious(type, context, text);
}
} // namespace

// Answers above 256 KiB are refused here.
class HostileHost : public ShortTransfersTest {
protected:
    void SetUp() override
    {
        ShortTransfersTest::SetUp();
        ServiceMaxBodyBytes = 256 * 1024;
    }
};

TEST_F(HostileHost, ThePlacesSearchFailsClearlyAndKeepsNothing)
{
    const QByteArray good = "<osm><node id=\"1\" lat=\"1\" lon=\"2\"><tag k=\"amenity\" v=\"cafe\"/></node></osm>";
    QByteArray deep;
    while (deep.size() < 200 * 1024)
        deep += "<a>";
    for (const HostileCase& c : HostileCases(good, good.left(good.indexOf("<tag")), deep)) {
        SCOPED_TRACE(c.Name);
        // A server of its own per case: a stalled answer holds a thread of
        // its server until the server stops.
        LoopbackServer host;
        PointHostsAt(host);
        host.SetHandler([route = c.Route](const std::string&, const std::string&) { return route; });
        TQVPlaces places;
        places.Radius = 0;
        places.setLocalCache(Cache);
        int events = 0;
        places.OnPlacesSearch = [&](TObject*) { ++events; };
        Watchdog watchdog(30000, c.Name);
        places.Search(QStringLiteral("node[amenity=*]"));
        ASSERT_TRUE(PumpUntil([&] { return events == 1; }, 10000));
        EXPECT_EQ(places.Results().count(), 0);
        EXPECT_EQ(places.Status(), "ERROR");
        EXPECT_TRUE(CacheFiles(PlacesCacheFolder).isEmpty());
        // Freeing the search while the same answer comes returns.
        TQVPlaces freed;
        freed.Radius = 0;
        freed.Search(QStringLiteral("node[shop=*]"));
    }
}

TEST_F(HostileHost, ThePhotoSearchFailsClearlyAndKeepsNothing)
{
    const QByteArray good = R"({"has_more":false,"photos":[{"photo_id":1,"latitude":1,"longitude":2}]})";
    const QByteArray deep = "{\"photos\":" + QByteArray(200 * 1024, '[');
    for (const HostileCase& c : HostileCases(good, good.left(good.indexOf("\"latitude\"")), deep)) {
        SCOPED_TRACE(c.Name);
        LoopbackServer host;
        PointHostsAt(host);
        host.SetHandler([route = c.Route](const std::string&, const std::string&) { return route; });
        TQVNativePanoramio photos;
        int events = 0;
        photos.OnPanoramio = [&](TObject*) { ++events; };
        Watchdog watchdog(30000, c.Name);
        photos.Search();
        ASSERT_TRUE(PumpUntil([&] { return events == 1; }, 10000));
        EXPECT_EQ(photos.count(), 0);
        // Nothing kept: the same page is asked again.
        photos.Search();
        ASSERT_TRUE(PumpUntil([&] { return events == 2; }, 10000));
        EXPECT_EQ(host.RequestCount(), 2);
        // Freeing the search while the same answer comes returns.
        TQVNativePanoramio freed;
        freed.Search();
    }
}

TEST(PhotoAnswers, AStopWhileTheAnswerIsReadEndsTheReading)
{
    // One photo object whose picture address comes again and again: the
    // reader meets no object or array to end at.
    QByteArray body = "{\"photos\":[{\"photo_id\":1";
    for (int i = 0; i < 1000; ++i)
        body += ",\"photo_file_url\":\"javascript:" + QByteArray::number(i) + "\"";
    body += "}]}";
    TLogCapture capture;
    gPhotoReadStop = false;
    gPhotoReadDropped = 0;
    gPhotoReadPrevious = qInstallMessageHandler(PhotoReadStopAtFirstDrop);
    const TPanoramioAnswer answer = PanoramioAnswers::Read(body, &gPhotoReadStop);
    qInstallMessageHandler(gPhotoReadPrevious);
    EXPECT_EQ(gPhotoReadDropped.load(), 1);
    EXPECT_FALSE(answer.Whole);
    EXPECT_TRUE(answer.Lines.isEmpty());
}
