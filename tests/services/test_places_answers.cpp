// The places search with answers that are large, broken or stopped while
// they are read: how many places an answer keeps, when the reading ends,
// which answers stay in the cache, and which results a new search starts
// with.
#include "LogCapture.h"
#include "ServicesFixture.h"
#include "uqvNativePlace.h"

#include <QDir>

namespace {
const std::string PlacesAnswersPath = "/api/xapi";

QByteArray PlacesAnswersNodes(int count, const QByteArray& lat = "43.2")
{
    QByteArray body = "<?xml version=\"1.0\"?>\n<osm version=\"0.6\">\n";
    for (int i = 0; i < count; ++i)
        body += "<node id=\"" + QByteArray::number(i) + "\" lat=\"" + lat
            + "\" lon=\"0.08\"><tag k=\"amenity\" v=\"cafe\"/></node>\n";
    return body + "</osm>\n";
}

// The test's places client, and the message handler that stops it.
std::atomic<TQVPlaces*> gPlacesToStop { nullptr };
std::atomic<int> gPlacesSkipped { 0 };
QtMessageHandler gPlacesPreviousHandler = nullptr;

void PlacesStopAtFirstSkip(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (text.contains(QLatin1String("place without a numeric position"))) {
        ++gPlacesSkipped;
        if (TQVPlaces* places = gPlacesToStop.load())
            places->Abort();
    }
    if (gPlacesPreviousHandler)
        gPlacesPreviousHandler(type, context, text);
}
} // namespace

class PlacesRun : public ServicesTest {
protected:
    void SetUp() override
    {
        ServicesTest::SetUp();
        Places.Radius = 0;
        Places.LngSW = 1, Places.LatSW = 2, Places.LngNE = 3, Places.LatNE = 4;
        Places.setLocalCache(Cache);
        Places.OnPlacesSearch = [this](TObject*) { ++Events; };
    }
    // Searches and waits for the event.
    void SearchAndWait()
    {
        const int before = Events;
        Places.Search(QStringLiteral("node[amenity=*]"));
        ASSERT_TRUE(PumpUntil([&] { return Events == before + 1; }, 10000));
    }

    TQVPlaces Places;
    int Events = 0;
};

TEST(PlacesAnswers, AnAnswerKeepsAtMostItsLimitOfPlaces)
{
    const QString body = QString::fromUtf8(PlacesAnswersNodes(PlacesAnswers::MaxPlaces + 500));
    const auto places = PlacesAnswers::Places(body);
    ASSERT_EQ(int32_t(places.size()), PlacesAnswers::MaxPlaces);
    EXPECT_EQ(places.back()->getResult("id"), QString::number(PlacesAnswers::MaxPlaces - 1));
}

// The stop is raised by the log handler when the reader skips the first
// place (a node without a position), so it comes while the reader is in the
// middle of the answer: the reading ends there, and no event follows.
TEST_F(PlacesRun, AStopWhileTheAnswerIsReadEndsTheReading)
{
    Server.SetRoute(PlacesAnswersPath, Answer(PlacesAnswersNodes(1000, "north")));
    TLogCapture capture;
    gPlacesSkipped = 0;
    gPlacesToStop = &Places;
    gPlacesPreviousHandler = qInstallMessageHandler(PlacesStopAtFirstSkip);
    Places.Search(QStringLiteral("node[amenity=*]"));
    const bool ended = PumpUntil([&] { return !Places.Searching(); }, 10000);
    qInstallMessageHandler(gPlacesPreviousHandler);
    gPlacesToStop = nullptr;
    ASSERT_TRUE(ended);
    DrainMainThread();
    EXPECT_EQ(Events, 0);
    EXPECT_EQ(gPlacesSkipped.load(), 1);
    EXPECT_TRUE(CacheFiles(PlacesCacheFolder).isEmpty());
}

TEST_F(PlacesRun, AnswersWithoutAPlaceAreNotKeptInTheCache)
{
    QByteArray deep = "<?xml version=\"1.0\"?>";
    while (deep.size() < 3 * 1024 * 1024)
        deep += "<a><b x=\"1\">";
    const QByteArray good = PlacesAnswersNodes(2);
    QByteArray truncated = good;
    truncated.chop(8); // "</osm>" is gone: the places read are given, not kept
    const struct {
        const char* Name;
        QByteArray Body;
        int Places;
    } cases[] = {
        { "html sent with 200", "<html><body><h1>Service unavailable</h1></body></html>", 0 },
        { "deep xml junk", deep, 0 },
        { "no node", "<?xml version=\"1.0\"?><osm version=\"0.6\"></osm>", 0 },
        { "truncated document", truncated, 2 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Server.SetRoute(PlacesAnswersPath, Answer(c.Body));
        SearchAndWait();
        EXPECT_EQ(Places.Results().count(), c.Places);
        EXPECT_TRUE(CacheFiles(PlacesCacheFolder).isEmpty());
        // The same search again asks the endpoint, which answers now.
        Server.SetRoute(PlacesAnswersPath, Answer(good));
        SearchAndWait();
        EXPECT_EQ(Places.Results().count(), 2);
        EXPECT_EQ(Places.Status(), "OK");
        EXPECT_EQ(CacheFiles(PlacesCacheFolder).size(), 1);
        QDir(Cache + QLatin1Char('/') + PlacesCacheFolder).removeRecursively();
    }
}

// A cache file left by a broken answer gives way to the endpoint's answer.
TEST_F(PlacesRun, ACacheFileWithoutAPlaceIsReplaced)
{
    Server.SetRoute(PlacesAnswersPath, Answer(PlacesAnswersNodes(3)));
    SearchAndWait();
    const QStringList files = CacheFiles(PlacesCacheFolder);
    ASSERT_EQ(files.size(), 1);
    const QString file = Cache + QLatin1Char('/') + PlacesCacheFolder + QLatin1Char('/') + files[0];
    WriteFileBytes(file, "<html>maintenance</html>");
    SearchAndWait();
    EXPECT_EQ(Places.Results().count(), 3);
    EXPECT_EQ(Server.RequestCount(), 2);
    EXPECT_EQ(ReadFileBytes(file), PlacesAnswersNodes(3));
}

TEST_F(PlacesRun, ANewSearchStartsWithoutThePreviousResults)
{
    Server.SetRoute(PlacesAnswersPath, Answer(PlacesAnswersNodes(2)));
    Places.setLocalCache(QString());
    SearchAndWait();
    ASSERT_EQ(Places.Results().count(), 2);
    // A search that is aborted: the results went at its start.
    LoopbackServer::Route stall = Answer("<osm>");
    stall.Stall = true;
    Server.SetRoute(PlacesAnswersPath, stall);
    Places.Search(QStringLiteral("node[amenity=*]"));
    EXPECT_EQ(Places.Results().count(), 0);
    EXPECT_EQ(Places.Status(), "ERROR");
    Places.Abort();
    ASSERT_TRUE(PumpUntil([&] { return !Places.Searching(); }, 10000));
    DrainMainThread();
    EXPECT_EQ(Events, 1);
    EXPECT_EQ(Places.Results().count(), 0);
}
