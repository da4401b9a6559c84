// The geotagged photo search against a loopback server: the request, the
// reading of the answer, the answer cache, a search asked for while one
// runs, and hostile answers.
#include "ServicesFixture.h"
#include "uqvNativePanoramio.h"

#include <QFile>

namespace {
const std::string PhotosPath = "/map/get_panoramas.php";

// A failed open is recorded by the expectation. readAll then returns an empty array, and the test
// goes on with that.
QByteArray PhotosFixture()
{
    QFile file(FixturePath(QStringLiteral("photos/three_photos.json")));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

// One photo object with the given picture address and id (raw JSON text).
QByteArray PhotosOne(const QByteArray& url, const QByteArray& id = "7")
{
    // The id is spliced in as raw JSON, so a caller can pass a number or a quoted string.
    return R"({"has_more":false,"photos":[{"latitude":1.5,"longitude":2.5,"photo_file_url":")" + url
        + R"(","photo_id":)" + id + R"(,"photo_title":"t"}]})";
}
} // namespace

class Photos : public ServicesTest {
protected:
    // A client whose completions are counted.
    void Watch(TQVNativePanoramio& client)
    {
        // The lambda holds the client by reference, so it must not run after the client is freed.
        // The last two tests check that it does not.
        client.OnPanoramio = [this, &client](TObject* sender) {
            EXPECT_EQ(sender, &client);
            // The flag clears only after the event.
            EXPECT_TRUE(client.IsSearch());
            ++Events;
        };
    }
    // Sets the south-west and north-east corners of the search box.
    static void Box(TQVNativePanoramio& client, double latSW, double lngSW, double latNE, double lngNE)
    {
        client.setLatSW(latSW);
        client.setLngSW(lngSW);
        client.setLatNE(latNE);
        client.setLngNE(lngNE);
    }
    int Events = 0;
};

TEST_F(Photos, ASearchReadsEightLinesPerPhotoOfItsBox)
{
    Server.SetRoute(PhotosPath, Answer(PhotosFixture()));
    TQVNativePanoramio client;
    Watch(client);
    Box(client, 48.8, 2.2, 48.9, 2.4);
    // Search returns at once. IsSearch stays true until the event has run, then turns false.
    client.Search();
    EXPECT_TRUE(client.IsSearch());
    ASSERT_TRUE(PumpUntil([&] { return Events == 1; }));
    EXPECT_FALSE(client.IsSearch());
    // The box is sent as minx/miny = south-west longitude/latitude and maxx/maxy = north-east,
    // with the first page being from 0 to 100.
    EXPECT_EQ(Server.RawRequests(),
        QStringList({ "GET /map/get_panoramas.php?order=popularity&set=full&from=0&to=100&minx=2.2&miny=48.8"
                      "&maxx=2.4&maxy=48.9&size=medium&mapfilter=true" }));
    ASSERT_EQ(client.count(), 3); // the last object included
    // Every photo takes eight lines, so three photos give 24.
    EXPECT_EQ(client.Items().size(), 24);
    EXPECT_TRUE(client.HasMore());
    EXPECT_EQ(client.getPhotoDate(0), "12 June 2012");
    EXPECT_EQ(client.getPhotoId(0), "11");
    EXPECT_EQ(client.getPhotoTitle(0), QString::fromUtf8("Tour Eiffel en été"));
    EXPECT_EQ(client.getOwnerId(0), "1001");
    EXPECT_EQ(client.getOwnerName(0), "Ana Lima");
    EXPECT_DOUBLE_EQ(client.getLatitude(0), 48.85837);
    EXPECT_DOUBLE_EQ(client.getLongitude(0), 2.294481);
    EXPECT_EQ(client.getOwnerName(1), QString::fromUtf8("Jörg & Zoë"));
    EXPECT_EQ(client.getPhotoTitle(1), "Louvre, \"la pyramide\"");
    EXPECT_EQ(client.getPhotoTitle(2), QString::fromUtf8("東京から"));
    // A photo without latitude, and photos that do not exist.
    EXPECT_EQ(client.getLatitude(2), -77);
    EXPECT_DOUBLE_EQ(client.getLongitude(2), 2.3499);
    EXPECT_EQ(client.getLatitude(3), -77);
    EXPECT_EQ(client.getPhotoId(-1), "");
    EXPECT_EQ(client.getPhotoUrl(3), "");
    // Picture sizes: "/medium/" in any case becomes the size's folder.
    EXPECT_EQ(client.PhotoSize(0, pimSquare), "http://127.0.0.1/photos/square/11.jpg");
    EXPECT_EQ(client.PhotoSize(1, pimMini_square), "https://127.0.0.1/photos/mini_square/12.jpg");
    EXPECT_EQ(client.PhotoSize(0, pimMedium), "http://127.0.0.1/photos/medium/11.jpg");
    EXPECT_EQ(client.PhotoSize(0, pimOriginal), "http://127.0.0.1/photos/original/11.jpg");
    EXPECT_EQ(client.PhotoSize(3, pimSquare), "");
    // The credit links to the photo's page at the service's host.
    const QString credit = client.HtmlCopyright(0);
    EXPECT_TRUE(credit.startsWith("<div><a href=\"" + Server.BaseUrl() + "/photo/11\"")) << credit.toStdString();
    EXPECT_TRUE(credit.contains("border-width:0px 0px 0px 0px"));
    EXPECT_EQ(client.HtmlCopyright(3), "");
}

TEST_F(Photos, TheRequestCarriesTheSetAndThePage)
{
    Server.SetRoute(PhotosPath, Answer(PhotosFixture()));
    const struct {
        const char* UserId;
        const char* Set;
    } cases[] = { { "", "set=full" }, { "1234", "set=1234" }, { "a&b=c d", "set=a%26b%3Dc%20d" } };
    for (const auto& c : cases) {
        Server.ClearRequests();
        TQVNativePanoramio client;
        Watch(client);
        Events = 0;
        client.setUserId(QString::fromUtf8(c.UserId));
        client.SearchAt(45, 5, 10);
        ASSERT_TRUE(PumpUntil([&] { return Events == 1; })) << c.UserId;
        EXPECT_NEAR(client.LatSW(), 45 - 0.0899, 0.001);
        EXPECT_NEAR(client.LatNE(), 45 + 0.0899, 0.001);
        ASSERT_EQ(Server.RequestCount(), 1);
        EXPECT_TRUE(Server.RawRequests()[0].contains(QString("&") + c.Set + "&from=0&to=100&")) << c.UserId;
        // The next page, announced by the answer.
        client.NextSearch();
        ASSERT_TRUE(PumpUntil([&] { return Events == 2; }));
        EXPECT_EQ(client.Start(), 100);
        ASSERT_EQ(Server.RequestCount(), 2);
        EXPECT_TRUE(Server.RawRequests()[1].contains(QString("&") + c.Set + "&from=100&to=200&")) << c.UserId;
    }
}

TEST_F(Photos, NextSearchWithoutMorePhotosSendsNothing)
{
    Server.SetRoute(PhotosPath, Answer(PhotosOne("http://127.0.0.1/a/medium/1.jpg")));
    TQVNativePanoramio client;
    Watch(client);
    client.Search();
    ASSERT_TRUE(PumpUntil([&] { return Events == 1; }));
    // With no more photos, NextSearch starts nothing, and no event or request follows.
    EXPECT_FALSE(client.HasMore());
    client.NextSearch();
    EXPECT_FALSE(client.IsSearch());
    ASSERT_TRUE(PumpQueuedCalls());
    EXPECT_EQ(Events, 1);
    EXPECT_EQ(Server.RequestCount(), 1);
}

TEST_F(Photos, ASearchAskedWhileOneRunsRunsAfterItOnTheBoxOfThatTime)
{
    LoopbackServer::Route slow = Answer(PhotosFixture());
    // The 200 ms delay keeps the first search running while the second one is asked for.
    slow.DelayMs = 200;
    Server.SetRoute(PhotosPath, slow);
    TQVNativePanoramio client;
    QStringList seen; // requests the server had at each completion
    client.OnPanoramio = [&](TObject*) {
        // The first completion sees one request and the second sees two, which shows the later
        // search was sent only after the first had finished.
        seen << QString::number(Server.RequestCount());
        // Still running inside the event: a search asked for here is
        // recorded like the one before it, and both run once, after it.
        EXPECT_TRUE(client.IsSearch());
        if (seen.size() == 1)
            client.Search();
    };
    Box(client, 1, 1, 2, 2);
    client.Search();
    Box(client, 3, 3, 4, 4);
    client.Search(); // only recorded: the list belongs to the running search
    ASSERT_TRUE(PumpUntil([&] { return seen.size() == 2; }));
    EXPECT_EQ(seen, QStringList({ "1", "2" }));
    const QStringList requests = Server.RawRequests();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_TRUE(requests[0].contains("&minx=1&miny=1&maxx=2&maxy=2&"));
    EXPECT_TRUE(requests[1].contains("&minx=3&miny=3&maxx=4&maxy=4&"));
    // Once the queue drains, there is no third completion and the client is idle.
    ASSERT_TRUE(PumpQueuedCalls());
    EXPECT_EQ(seen.size(), 2);
    EXPECT_FALSE(client.IsSearch());
}

TEST_F(Photos, TheAnswerCacheHoldsEachPageForAnHour)
{
    // The fake clock lets the test move time forward an hour without waiting.
    FakeClock clock;
    Server.SetRoute(PhotosPath, Answer(PhotosFixture()));
    TQVNativePanoramio client;
    Watch(client);
    Box(client, 10, 10, 11, 11);
    client.Search();
    ASSERT_TRUE(PumpUntil([&] { return Events == 1; }));
    // The same box and page: the same event, from the cache.
    client.Search();
    ASSERT_TRUE(PumpUntil([&] { return Events == 2; }));
    EXPECT_EQ(Server.RequestCount(), 1);
    EXPECT_EQ(client.count(), 3);
    EXPECT_TRUE(client.HasMore());
    EXPECT_EQ(client.getPhotoTitle(2), QString::fromUtf8("東京から"));
    // Another page, another set: asked for.
    client.NextSearch();
    ASSERT_TRUE(PumpUntil([&] { return Events == 3; }));
    EXPECT_EQ(Server.RequestCount(), 2);
    // A different user id changes the set, so the page is a different cache entry.
    client.setUserId(QStringLiteral("42"));
    client.Search();
    ASSERT_TRUE(PumpUntil([&] { return Events == 4; }));
    EXPECT_EQ(Server.RequestCount(), 3);
    // An hour later the first page is asked for again.
    client.setUserId(QString());
    clock.Step(60 * 60 * 1000);
    client.Search();
    ASSERT_TRUE(PumpUntil([&] { return Events == 5; }));
    EXPECT_EQ(Server.RequestCount(), 4);
}

TEST_F(Photos, HostileAnswersGiveNoCrashAndNothingButWebAddresses)
{
    const QByteArray fixture = PhotosFixture();
    // There are 3001 photo objects, more than the cap, so the count must stop at MaxPhotos.
    QByteArray huge = "{\"photos\":[";
    for (int i = 0; i < 3000; ++i)
        huge += R"({"latitude":1,"longitude":1,"photo_id":1,"photo_file_url":"http://127.0.0.1/medium/x.jpg"},)";
    huge += "{}]}";
    const QByteArray deep = QByteArray(100000, '[');
    struct TCase {
        const char* Name;
        LoopbackServer::Route Route;
        // A count of -1 leaves the number of photos read unchecked.
        int Count; // photos read
        bool Cached; // a second search is served from the cache
    };
    LoopbackServer::Route closed = Answer(fixture);
    closed.CloseMidBody = true;
    const TCase cases[] = {
        { "html page", Answer("<html><body>{\"photos\":[{\"photo_id\":1}]}</body></html>"), 0, false },
        { "empty", Answer(""), 0, false },
        { "error status", Answer(fixture, 500), 0, false },
        { "truncated", Answer(fixture.left(fixture.indexOf("\"photo_id\":12"))), 1, false },
        { "closed mid body", closed, -1, false },
        { "deep nesting", Answer("{\"photos\":" + deep), 0, false },
        { "huge page", Answer(huge), PanoramioAnswers::MaxPhotos, true },
        { "script picture", Answer(PhotosOne("javascript:alert(1)//medium/")), 1, true },
        { "file picture", Answer(PhotosOne("file:///etc/passwd")), 1, true },
        { "data picture", Answer(PhotosOne("data:image/png;base64,AAAA")), 1, true },
        { "quoted picture", Answer(PhotosOne(R"(http://127.0.0.1/\"onerror=x.jpg)")), 1, true },
        { "script id", Answer(PhotosOne("http://127.0.0.1/medium/7.jpg", R"("7\" onclick=\"x")")), 1, true },
        { "line breaks", Answer(R"({"photos":[{"photo_title":"a\nb\r\nc","latitude":"1\n2","owner_id":"x\u2028y"}]})"),
            1, true },
    };
    for (const TCase& c : cases) {
        Server.ClearRequests();
        Server.SetRoute(PhotosPath, c.Route);
        TQVNativePanoramio client;
        Watch(client);
        Events = 0;
        client.Search();
        ASSERT_TRUE(PumpUntil([&] { return Events == 1; })) << c.Name;
        if (c.Count >= 0) {
            EXPECT_EQ(client.count(), c.Count) << c.Name;
        }
        // Every photo, even a partial one, takes exactly eight lines.
        EXPECT_EQ(client.Items().size(), client.count() * 8) << c.Name;
        for (int32_t i = 0; i < client.count(); ++i) {
            const QString url = client.getPhotoUrl(i);
            EXPECT_TRUE(url.isEmpty() || url.startsWith("http://") || url.startsWith("https://")) << c.Name;
            EXPECT_FALSE(client.PhotoSize(i, pimSquare).contains("javascript")) << c.Name;
            for (int32_t f = 0; f < 8; ++f)
                EXPECT_FALSE(client.Items()[i * 8 + f].contains(QLatin1Char('\n'))) << c.Name;
            // The credit's link stays one attribute value of the service's page.
            const QString credit = client.HtmlCopyright(i);
            // Eight quote marks means no quote from the answer opened another attribute in the
            // credit's markup.
            EXPECT_EQ(credit.count(QLatin1Char('"')), 8) << c.Name << credit.toStdString();
        }
        client.Search();
        ASSERT_TRUE(PumpUntil([&] { return Events == 2; })) << c.Name;
        // Only answers that read as photos are cached. Failed ones are asked for again on the
        // second search.
        EXPECT_EQ(Server.RequestCount(), c.Cached ? 1 : 2) << c.Name;
    }
}

TEST_F(Photos, TheLineBreaksOfAValueStayInsideItsLine)
{
    Server.SetRoute(
        PhotosPath, Answer(R"({"photos":[{"photo_title":"a\nb","owner_id":"9","latitude":4.5,"longitude":"3.5"}]})"));
    TQVNativePanoramio client;
    Watch(client);
    client.Search();
    ASSERT_TRUE(PumpUntil([&] { return Events == 1; }));
    ASSERT_EQ(client.count(), 1);
    // A line break inside a value becomes a space. The longitude sent as the string "3.5" is still
    // read as a number.
    EXPECT_EQ(client.getPhotoTitle(0), "a b");
    EXPECT_EQ(client.getOwnerId(0), "9");
    EXPECT_DOUBLE_EQ(client.getLatitude(0), 4.5);
    EXPECT_DOUBLE_EQ(client.getLongitude(0), 3.5);
}

TEST_F(Photos, FreeingTheClientDuringAHangingSearchReturnsWithoutEvent)
{
    LoopbackServer::Route stall = Answer(PhotosFixture());
    stall.Stall = true;
    Server.SetRoute(PhotosPath, stall);
    auto client = std::make_unique<TQVNativePanoramio>();
    Watch(*client);
    client->Search();
    ASSERT_TRUE(PumpUntil([&] { return Server.RequestCount() == 1; }));
    {
        Watchdog watchdog(10000, "freeing a photo search during a hanging transfer");
        // Freeing the client must return within 10 s even though its transfer hangs.
        client.reset();
    }
    ASSERT_TRUE(PumpQueuedCalls());
    // No event may arrive once the client is gone, not even from calls queued before it went.
    EXPECT_EQ(Events, 0);
}

TEST_F(Photos, ACachedCompletionPostedBeforeTheClientWentIsDropped)
{
    Server.SetRoute(PhotosPath, Answer(PhotosFixture()));
    auto client = std::make_unique<TQVNativePanoramio>();
    Watch(*client);
    client->Search();
    ASSERT_TRUE(PumpUntil([&] { return Events == 1; }));
    // The cached completion is queued for a later turn and is freed with the client before it
    // runs, so the count stays at one.
    client->Search(); // served from the cache on a later turn
    client.reset();
    ASSERT_TRUE(PumpQueuedCalls());
    EXPECT_EQ(Events, 1);
}
