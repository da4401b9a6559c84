// The Bing imagery client: quadkeys, the metadata answer, tile URLs and the
// elevation queries, against a loopback server.
#include "LoopbackServer.h"
#include "TestSupport.h"
#include "uqvBingRest.h"

#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// A fixture that fails to open fails the current test through EXPECT_TRUE but does not stop it;
// readAll then returns an empty array, so the test goes on with an empty answer.
QByteArray BingFixture(const QString& name)
{
    QFile file(FixturePath(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    return file.readAll();
}

} // namespace

// Points the REST host at a loopback server for the life of a test.
class BingTest : public ::testing::Test {
protected:
    // The client fetches metadata in its constructor, so the host must point at the loopback
    // server before any client is built; TearDown restores the default host so later tests do not
    // see this one.
    void SetUp() override { setBingRestHost(Server.BaseUrl()); }
    void TearDown() override { ResetBingRestHost(); }

    // Registers the metadata path of one imagery set. The set name is appended as given, so it
    // must match the name the client puts in its request path, such as "Road" or
    // "AerialWithLabels"; a status of 500 stands for a failed request.
    void ServeMetadata(const std::string& set, const QByteArray& body, int status = 200)
    {
        LoopbackServer::Route route;
        route.Status = status;
        route.Body = body;
        route.ContentType = "text/xml";
        Server.SetRoute("/REST/V1/Imagery/Metadata/" + set, route);
    }

    // As a member it is constructed with the fixture, before SetUp runs, so BaseUrl is ready when
    // the host is set.
    LoopbackServer Server;
};

namespace {

// A line of vertices as the altitude queries see it.
class TestLine : public TAltitudeVertices, public TObject {
public:
    // Vertices from (lat0, lng0) on, step degrees apart.
    TestLine(int32_t count, double lat0, double lng0, double step)
        : Altitudes(static_cast<size_t>(count), NoAltitude)
        , Lat0(lat0)
        , Lng0(lng0)
        , Step(step)
    {
    }
    // The constructor fills the vector with NoAltitude, so a vertex that no answer reached keeps
    // that value and the tests can tell it apart from an answered one.
    int32_t VertexCount() const override { return static_cast<int32_t>(Altitudes.size()); }
    // Both coordinates grow by the same step: index 2 with lat0 45 and step 0.001 gives 45.002.
    // With step 0 every vertex sits at (lat0, lng0), so every point has the same text length in a
    // request.
    double VertexLatitude(int32_t index) const override { return Lat0 + index * Step; }
    double VertexLongitude(int32_t index) const override { return Lng0 + index * Step; }
    void setVertexAltitude(int32_t index, double altitude) override
    {
        // at() throws for an index outside the line, so a client that writes past the last vertex
        // fails the test instead of writing beyond the vector.
        Altitudes.at(static_cast<size_t>(index)) = altitude;
    }
    // The sender handed to progress callbacks; the batch test checks that it is the line itself.
    TObject* AltitudeSender() override { return this; }
    std::vector<double> Altitudes;
    double Lat0;
    double Lng0;
    double Step;
};

} // namespace

// Each digit stands for one level, from the top down, and combines one bit of X and one bit of Y
// as x bit + 2 * y bit. For (3, 5, 3), X is 011 and Y is 101: the top level gives 0 + 2 = 2, the
// next 1 + 0 = 1 and the last 1 + 2 = 3, hence "213".
TEST(BingQuadKey, StandardKeys)
{
    struct Case {
        int32_t X, Y, Z;
        const char* Key;
    };
    const Case cases[] = {
        { 3, 5, 3, "213" },
        { 0, 0, 1, "0" },
        { 1, 0, 1, "1" },
        { 0, 1, 1, "2" },
        { 1, 1, 1, "3" },
        { 0, 0, 0, "0" }, // a zoom below 1 counts as 1
        { 1, 1, -4, "3" },
        { 35210, 21493, 16, "1202102332221212" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(BingQuadKey(c.X, c.Y, c.Z), QString::fromLatin1(c.Key)) << c.X << "," << c.Y << "," << c.Z;
    // No digit for levels a tile number cannot have.
    EXPECT_EQ(BingQuadKey(0, 0, 1000).size(), 31);
}

TEST(BingMetadata, ParsesTemplateAndAttributionFromFixture)
{
    const TBingMetadata m = ParseBingMetadata(QString::fromUtf8(BingFixture("bing_metadata_road.xml")));
    EXPECT_TRUE(m.HasImageUrl);
    EXPECT_EQ(m.ImageUrl,
        "http://ecn.{subdomain}.tiles.virtualearth.net/tiles/r{quadkey}.jpeg?g=14245&amp;mkt=&amp;shading=hill");
    EXPECT_TRUE(m.HasCopyright);
    EXPECT_EQ(m.Copyright, QString::fromUtf8("Copyright © 2024 Microsoft and its suppliers. All rights reserved."));
}

TEST(BingMetadata, HostileAnswers)
{
    struct Case {
        const char* Answer;
        bool HasUrl;
        const char* Url;
        bool HasCopyright;
        const char* Copyright;
    };
    const Case cases[] = {
        { "", false, "", false, "" },
        { "<ImageUrl>http://a/{quadkey}", false, "", false, "" }, // no "<" after the tag
        { "<ImageUrl>file:///etc/passwd</ImageUrl>", false, "", false, "" }, // not a web address
        { "<ImageUrl>javascript:alert(1)</ImageUrl>", false, "", false, "" },
        { "<ImageUrl>HTTPS://h/{CULTURE}{Culture}x</ImageUrl>", true, "HTTPS://h/x", false, "" },
        { "<ImageUrl></ImageUrl><Copyright></Copyright>", false, "", true, "" },
        { "<Copyright>a<b</Copyright>", false, "", true, "a" },
        { "<ImageUrlSubdomains><string>t0</string></ImageUrlSubdomains>", false, "", false, "" },
        { "\x01\x02<ImageUrl>http://x/\xff</ImageUrl>", true, "http://x/\xff", false, "" },
    };
    for (const auto& c : cases) {
        const TBingMetadata m = ParseBingMetadata(QString::fromLatin1(c.Answer));
        EXPECT_EQ(m.HasImageUrl, c.HasUrl) << c.Answer;
        EXPECT_EQ(m.ImageUrl, QString::fromLatin1(c.Url)) << c.Answer;
        EXPECT_EQ(m.HasCopyright, c.HasCopyright) << c.Answer;
        EXPECT_EQ(m.Copyright, QString::fromLatin1(c.Copyright)) << c.Answer;
    }
}

// The text inside the elevations array's brackets is returned as it stands, without parsing; with
// no closing bracket or no such key the result is empty.
TEST(BingElevations, TextBetweenTheMarkers)
{
    EXPECT_EQ(ParseBingElevations(R"({"elevations":[12,13.5,-4],"zoomLevel":14})"), "12,13.5,-4");
    EXPECT_EQ(ParseBingElevations(R"({"elevations":[12,13)"), "");
    EXPECT_EQ(ParseBingElevations("nothing"), "");
}

// Building the client sends exactly one request, for the Road set, with output=xml and the key in
// the query. The {culture} placeholder is already gone from the stored template.
TEST_F(BingTest, CreatingTheClientFetchesRoadMetadata)
{
    ServeMetadata("Road", BingFixture("bing_metadata_road.xml"));
    TqvBingRest client(QStringLiteral("KEY123"));
    EXPECT_EQ(client.Imagery(), bisRoad);
    ASSERT_EQ(Server.RequestCount(), 1);
    EXPECT_EQ(Server.RawRequests().at(0), "GET /REST/V1/Imagery/Metadata/Road?output=xml&key=KEY123");
    EXPECT_TRUE(client.ImageUrl().startsWith("http://ecn.{subdomain}.tiles.virtualearth.net/tiles/r{quadkey}"));
    EXPECT_FALSE(client.ImageUrl().contains("{culture}"));
    EXPECT_TRUE(client.Copyright().startsWith("Copyright"));

    // Every URL gets a sub-domain t0..t3 and the quadkey.
    const QRegularExpression shape(
        QStringLiteral("^http://ecn\\.t[0-3]\\.tiles\\.virtualearth\\.net/tiles/r213\\.jpeg\\?g=14245"));
    // Twenty calls, because the sub-domain may differ from one call to the next and each result
    // must stay within t0 to t3.
    for (int i = 0; i < 20; ++i) {
        QString url;
        // TileFilename writes into its first argument; (3, 5, 3) gives the quadkey "213", as
        // traced in StandardKeys.
        client.TileFilename(url, 3, 5, 3);
        EXPECT_TRUE(shape.match(url).hasMatch()) << url.toStdString();
    }
}

TEST_F(BingTest, ImagerySetsAndFailedRequestsKeepThePreviousValues)
{
    ServeMetadata("Road", "<ImageUrl>http://road/{quadkey}</ImageUrl><Copyright>road (c)</Copyright>");
    ServeMetadata("AerialWithLabels", "<ImageUrl>http://hybrid/{subdomain}/{quadkey}</ImageUrl>");
    ServeMetadata("Aerial", "<ImageUrl>file:///tmp/x/{quadkey}</ImageUrl><Copyright>aerial (c)</Copyright>");
    ServeMetadata("Birdseye", "", 500);
    TqvBingRest client(QStringLiteral("k"));
    EXPECT_EQ(client.ImageUrl(), "http://road/{quadkey}");

    client.setImagery(bisAerialWithLabels);
    EXPECT_EQ(client.Imagery(), bisAerialWithLabels);
    EXPECT_EQ(client.ImageUrl(), "http://hybrid/{subdomain}/{quadkey}");
    EXPECT_EQ(client.Copyright(), "road (c)"); // no attribution in that answer

    // A template that is no web address is not taken.
    client.setImagery(bisAerial);
    EXPECT_EQ(client.ImageUrl(), "http://hybrid/{subdomain}/{quadkey}");
    EXPECT_EQ(client.Copyright(), "aerial (c)");

    client.setImagery(bisBirdseye);
    EXPECT_EQ(client.Imagery(), bisBirdseye);
    EXPECT_EQ(client.ImageUrl(), "http://hybrid/{subdomain}/{quadkey}");

    QString url;
    // The quadkey of (1, 1, 1) is "3", and {subdomain} becomes one of t0 to t3.
    client.TileFilename(url, 1, 1, 1);
    EXPECT_TRUE(url == "http://hybrid/t0/3" || url == "http://hybrid/t1/3" || url == "http://hybrid/t2/3"
        || url == "http://hybrid/t3/3")
        << url.toStdString();
}

// Nothing listens on RefusedPort, so the constructor's metadata request fails and the template
// stays empty. TileFilename then clears its output instead of leaving the caller's "old".
TEST_F(BingTest, RefusedHostLeavesAnEmptyTemplateAndEmptyUrls)
{
    setBingRestHost(QStringLiteral("http://127.0.0.1:%1").arg(RefusedPort()));
    TqvBingRest client(QStringLiteral("k"));
    EXPECT_TRUE(client.ImageUrl().isEmpty());
    QString url = QStringLiteral("old");
    client.TileFilename(url, 1, 2, 3);
    EXPECT_TRUE(url.isEmpty());
}

// The empty metadata answer leaves the client without a template, which altitude queries do not
// need. The points parameter holds latitude then longitude. A value that is not a number and a 404
// answer both give NoAltitude.
TEST_F(BingTest, AltitudeOfOnePoint)
{
    ServeMetadata("Road", "");
    LoopbackServer::Route route;
    route.Body = R"({"resourceSets":[{"resources":[{"elevations":[1234.5],"zoomLevel":12}]}]})";
    Server.SetRoute("/REST/v1/Elevation/List", route);
    TqvBingRest client(QStringLiteral("K"));
    EXPECT_DOUBLE_EQ(client.Altitude(45.5, -0.25), 1234.5);
    EXPECT_EQ(Server.RawRequests().last(), "GET /REST/v1/Elevation/List?points=45.5,-0.25&key=K");

    route.Body = R"({"elevations":[abc]})";
    Server.SetRoute("/REST/v1/Elevation/List", route);
    EXPECT_EQ(client.Altitude(1, 2), NoAltitude);
    route.Status = 404;
    route.Body = "missing";
    Server.SetRoute("/REST/v1/Elevation/List", route);
    EXPECT_EQ(client.Altitude(1, 2), NoAltitude);
}

// The handler counts the coordinate pairs in each query, so the length of its answer follows the
// size of each batch.
TEST_F(BingTest, AltitudesOfALineInOverlappingBatches)
{
    ServeMetadata("Road", "");
    // Answers one number per point asked: 100 + the index of the point in the
    // request, and "x" (read as -1) for the last point of each batch.
    Server.SetHandler([](const std::string& path, const std::string& query) {
        LoopbackServer::Route route;
        if (path != "/REST/v1/Elevation/List") {
            route.Status = 404;
            return route;
        }
        QString points;
        for (const QString& pair : QString::fromStdString(query).split(QLatin1Char('&')))
            if (pair.startsWith(QStringLiteral("points=")))
                points = pair.mid(7);
        // Each point adds two comma-separated numbers, so halving the count of pieces gives the
        // points: "0,0,0,0" has 4 pieces and 2 points.
        const auto n = points.split(QLatin1Char(',')).size() / 2;
        QStringList numbers;
        for (qsizetype i = 0; i < n; ++i)
            numbers << (i + 1 == n ? QStringLiteral("x") : QString::number(100 + i) + QStringLiteral(".6"));
        route.Body = QByteArray("{\"elevations\":[") + numbers.join(QLatin1Char(',')).toUtf8() + "]}";
        return route;
    });
    TqvBingRest client(QStringLiteral("K"));
    // Drops the constructor's metadata request, so the counts below see only elevation requests.
    Server.ClearRequests();

    // All at (0, 0): 1025 points make a request line the loopback server accepts.
    TestLine line(1027, 0, 0, 0);
    // The callback receives the index of the last vertex of each finished batch. That is 1024
    // after the first batch of 1025 points, and 1026 after the second batch, which starts again at
    // 1024.
    std::vector<int32_t> totals;
    client.getAltitudes(&line, [&](TObject* sender, int32_t total, bool&) {
        EXPECT_EQ(sender, static_cast<TObject*>(&line));
        totals.push_back(total);
    });
    // Vertices 0..1024, 1024..1026 (1024 asked twice, the later answer wins).
    EXPECT_EQ(totals, (std::vector<int32_t> { 1024, 1026 }));
    ASSERT_EQ(Server.RequestCount(), 2);
    QString expected;
    for (int i = 0; i < 1025; ++i)
        expected += i == 0 ? QStringLiteral("0,0") : QStringLiteral(",0,0");
    EXPECT_EQ(Server.RawRequests().at(0), "GET /REST/v1/Elevation/List?points=" + expected + "&key=K");
    EXPECT_EQ(line.Altitudes[0], 101); // 100.6 rounded
    // Vertex 1023 was answered 1123.6 and rounds to 1124. Vertex 1024 got -1 as the first batch's
    // last point. It then got 100.6, rounded to 101, as the second batch's first point, and that
    // value overwrites the -1.
    EXPECT_EQ(line.Altitudes[1023], 1124);
    EXPECT_EQ(line.Altitudes[1024], 101); // first of the second batch
    EXPECT_EQ(line.Altitudes[1025], 102);
    EXPECT_EQ(line.Altitudes[1026], -1);
}

// A line of one vertex and a null line send no request at all. Setting cancel in the first
// callback stops the 3000-vertex line after one batch. That answer holds only two numbers, so only
// vertices 0 and 1 are written.
TEST_F(BingTest, AltitudesStopWhenCancelledAndSkipShortLines)
{
    ServeMetadata("Road", "");
    LoopbackServer::Route route;
    route.Body = R"({"elevations":[5,6]})"; // shorter than the batch
    Server.SetRoute("/REST/v1/Elevation/List", route);
    TqvBingRest client(QStringLiteral("K"));
    Server.ClearRequests();

    TestLine one(1, 45, 5.5, 0.001);
    client.getAltitudes(&one, {});
    client.getAltitudes(nullptr, {});
    EXPECT_EQ(Server.RequestCount(), 0);

    TestLine line(3000, 0, 0, 0);
    int calls = 0;
    client.getAltitudes(&line, [&](TObject*, int32_t, bool& cancel) {
        ++calls;
        cancel = true;
    });
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(Server.RequestCount(), 1);
    EXPECT_EQ(line.Altitudes[0], 5);
    EXPECT_EQ(line.Altitudes[1], 6);
    EXPECT_EQ(line.Altitudes[2], NoAltitude); // the answer held only two numbers

    // Three vertices: one request with every number separated by ",".
    Server.ClearRequests();
    TestLine shortLine(3, 45, 5.5, 0.001);
    client.getAltitudes(&shortLine, {});
    ASSERT_EQ(Server.RequestCount(), 1);
    EXPECT_EQ(Server.RawRequests().at(0), "GET /REST/v1/Elevation/List?points=45,5.5,45.001,5.501,45.002,5.502&key=K");
}
