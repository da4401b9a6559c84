// Measures, encoded text, routes, great-circle arcs and altitude batches of
// the line (with a fake geo services component).
#include "LinesFixture.h"

using namespace linestest;

namespace {

TEST_F(LinesTest, DistanceAndWalk)
{
    TQVShapeLine* line = Group->Lines()->getLine(Group->Lines()->Add(0, 0));
    line->Add(0, 0.01, NoAltitude);
    double lat = 0, lng = 0;
    int32_t id = 0, heading = 0;
    bool end = false;
    // Distance() is in kilometres here, so multiplying by 500 gives half the length in metres: the
    // 0.01° segment on the equator is about 1.11 km, and the 556 m walk lands at lng 0.005.
    const int32_t half = int32_t(line->Distance() * 500);
    EXPECT_TRUE(line->getLatLngFromMeter(true, half, lat, lng, id, heading, end));
    EXPECT_NEAR(lng, 0.005, 1e-4);
    // A negative distance makes the walk fail, but it still sets the end flag and reports the
    // first vertex as the id.
    EXPECT_FALSE(line->getLatLngFromMeter(true, -1, lat, lng, id, heading, end));
    EXPECT_TRUE(end);
    EXPECT_EQ(id, 0);
    // A changed path clears the cached length.
    const double before = line->Distance();
    // Adding a vertex has to drop the cached length, or Distance() would still return the old
    // value.
    line->Add(0, 0.02, NoAltitude);
    EXPECT_GT(line->Distance(), before);
}

TEST_F(LinesTest, EncodedRoundTrip)
{
    TQVShapeLine* line = Group->Lines()->getLine(Group->Lines()->Add(48.123456, 2.654321));
    line->Add(48.2, 2.7, NoAltitude);
    const QString text = line->Encoded();
    TQVShapeLine* copy = Group->Lines()->getLine(Group->Lines()->Add(0, 0));
    copy->setEncoded(text);
    ASSERT_EQ(copy->Count(), 2);
    // The text keeps five decimals, so 48.123456 comes back rounded to 48.12346.
    EXPECT_NEAR(copy->getPoints(0)->Lat(), 48.12346, 1e-9);
    EXPECT_NEAR(copy->getPoints(0)->Lng(), 2.65432, 1e-9);
    // The text carries no altitude, so a decoded vertex has NoAltitude.
    EXPECT_EQ(copy->getPoints(1)->Alt(), NoAltitude);
    // A text that cannot be decoded leaves the copy empty instead of keeping its earlier vertices.
    copy->setEncoded(QStringLiteral("\x01broken"));
    EXPECT_EQ(copy->Count(), 0);
}

TEST_F(LinesTest, RoutePathWithTexts)
{
    TQVRoutePath route;
    route.add(48.0, 2.0, 35, 0, QStringLiteral("start"));
    // The fourth argument is the distance along the route that the vertex reports, as checked
    // below with 1200.
    route.add(48.01, 2.01, 36, 1200, QStringLiteral("turn left"));
    route.add(48.02, 2.02, -9999, 2500, QString());
    route.add(48.03, 2.03, -9999, 3100, QStringLiteral("arrive"));
    route.Duration = 600;
    TQVShapeLine* line = Group->Lines()->getLine(Group->Lines()->Add(0, 0));
    // With texts shown, the first and last vertex get a poi each, and a middle vertex with
    // non-empty text gets a marker that cannot be clicked. The third vertex has an empty text and
    // gets nothing.
    line->setShowText(true);
    line->setRoutePath(&route);
    ASSERT_EQ(line->Count(), 4);
    EXPECT_EQ(line->Duration(), 600);
    EXPECT_EQ(line->getPoints(1)->Text(), QStringLiteral("turn left"));
    EXPECT_EQ(line->getPoints(1)->Distance(), 1200);
    TQVShapes* texts = line->Shapes();
    ASSERT_NE(texts, nullptr);
    EXPECT_EQ(texts->Pois()->Count(), 2); // first and last
    EXPECT_EQ(texts->Markers()->Count(), 1);
    EXPECT_FALSE(texts->Markers()->getMarker(0)->Clickable());
    // A null route clears all vertices of the line.
    line->setRoutePath(nullptr);
    EXPECT_EQ(line->Count(), 0);
}

TEST_F(LinesTest, GreatCircleArc)
{
    TQVShapeLine* line = Group->Lines()->getLine(Group->Lines()->Add(0, 0));
    line->Clear();
    line->BeginUpdate();
    // The arc is built between BeginUpdate and EndUpdate. Its twelve points are the two ends plus
    // the points between them at the given step, and the last point lands exactly on lng 90.
    AddGreatCircleToLine(1000000, line, 0, 0, 0, 90);
    line->EndUpdate();
    ASSERT_EQ(line->Count(), 12);
    EXPECT_DOUBLE_EQ(line->getPoints(11)->Lng(), 90);
    // A step of 0 gives just the two ends.
    line->Clear();
    AddGreatCircleToLine(0, line, 0, 0, 10, 10);
    EXPECT_EQ(line->Count(), 2);
}

class LineAltitudes : public LinesTest {
protected:
    // The fake geo component is plugged into the set for each test and unplugged on teardown, so
    // the set never keeps a pointer to the freed member.
    LineAltitudes() { Set->setGeoLocalise(&Geo); }
    ~LineAltitudes() override { Set->setGeoLocalise(nullptr); }
    // Builds a line of n vertices, each 0.001° further north, all without altitude.
    TQVShapeLine* LineOf(int32_t n)
    {
        TQVShapeLine* line = Group->Lines()->getLine(Group->Lines()->Add(48, 2));
        for (int32_t i = 1; i < n; ++i)
            line->Add(48 + i * 0.001, 2, NoAltitude);
        return line;
    }
    FakeGeo Geo;
};

// The ".4" fraction checks that answers are cut to whole metres: "304.4" becomes 304.
QString Numbers(int from, int count)
{
    QStringList n;
    for (int i = 0; i < count; ++i)
        n << QString::number(from + i) + QStringLiteral(".4");
    return n.join(QLatin1Char(','));
}

// With 45 vertices, each request holds at most 21 lat,lng pairs (42 numbers), and consecutive
// batches share one vertex: 0–20, 20–40 and 40–44. That gives 5 pairs (10 numbers) in the last
// batch and totals of 20, 40 and 44.
TEST_F(LineAltitudes, BatchesOverlapByOneVertex)
{
    TQVShapeLine* line = LineOf(45);
    Geo.Answers = { Numbers(100, 21), Numbers(200, 21), Numbers(300, 5) };
    std::vector<int32_t> totals;
    line->getAltitudes([&](TObject* sender, int32_t total, bool&) {
        EXPECT_EQ(sender, line);
        totals.push_back(total);
    });
    ASSERT_EQ(Geo.Requests.size(), 3u);
    EXPECT_EQ(Geo.Requests[0].split(QLatin1Char(',')).size(), 42);
    EXPECT_EQ(Geo.Requests[2].split(QLatin1Char(',')).size(), 10);
    EXPECT_FALSE(Geo.Requests[0].endsWith(QLatin1Char(',')));
    EXPECT_EQ(totals, (std::vector<int32_t> { 20, 40, 44 }));
    EXPECT_EQ(line->getPoints(0)->Alt(), 100);
    EXPECT_EQ(line->getPoints(20)->Alt(), 200); // the shared vertex takes the later batch
    // Vertex 44 is the fifth of the third batch, which starts at vertex 40, so it gets 300 + 4.
    EXPECT_EQ(line->getPoints(44)->Alt(), 304);
}

TEST_F(LineAltitudes, ShortOrBrokenAnswersAndCancel)
{
    TQVShapeLine* line = LineOf(30);
    Geo.Answers = { QStringLiteral("5,x,7") };
    // Cancelling in the first callback stops the second batch that 30 vertices would otherwise
    // need.
    line->getAltitudes([](TObject*, int32_t, bool& cancel) { cancel = true; });
    ASSERT_EQ(Geo.Requests.size(), 1u);
    EXPECT_EQ(line->getPoints(0)->Alt(), 5);
    EXPECT_EQ(line->getPoints(1)->Alt(), NoAltitude); // not a number: unchanged
    EXPECT_EQ(line->getPoints(2)->Alt(), 7);
    EXPECT_EQ(line->getPoints(3)->Alt(), NoAltitude); // past the answer: unchanged
    // A single vertex asks nothing; no component, nothing at all.
    TQVShapeLine* one = LineOf(1);
    one->getAltitudes({});
    EXPECT_EQ(Geo.Requests.size(), 1u);
}

TEST_F(LineAltitudes, LineFreedDuringRequest)
{
    TQVShapeLine* line = LineOf(45);
    // The line is removed while its first request runs. No callback fires, no further batch is
    // asked for, and the line is gone.
    Geo.OnRequest = [&] { line->Remove(); };
    int events = 0;
    line->getAltitudes([&](TObject*, int32_t, bool&) { ++events; });
    EXPECT_EQ(Geo.Requests.size(), 1u);
    EXPECT_EQ(events, 0);
    EXPECT_EQ(Group->Lines()->Count(), 0);
}

} // namespace
