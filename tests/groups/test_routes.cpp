// Routes and the traffic layer of the set of groups, against a geo services
// component whose answers the test gives.
#include "GroupsFixture.h"
#include "uqvgeoLocalise.h"

using namespace groupstest;

// Records requests; answers directions when told (Answer) and traffic when told.
class TFakeGeo : public TQVGeoLocalise {
public:
    TFakeGeo()
        : TQVGeoLocalise(nullptr)
    {
    }
    bool Directions(const QString& Params) override
    {
        Requests.push_back(Params);
        Fill(Params);
        return Succeed;
    }
    void AsyncDirections(const QString& Params) override { Async.push_back(Params); }
    // Ends the oldest queued request with the prepared answer.
    void Answer()
    {
        const QString params = Async.at(Answered++);
        Fill(params);
        if (OnDirections)
            OnDirections(this);
    }
    void TrafficArea(double dLatSW, double dLngSW, double dLatNE, double dLngNE) override
    {
        Boxes.push_back({ dLatSW, dLngSW, dLatNE, dLngNE });
    }
    void AnswerTraffic(const QString& value)
    {
        if (OnTrafficLayer)
            OnTrafficLayer(this, value);
    }

    QStringList Lines { QStringLiteral("48.1,2.1,0,Start"), QStringLiteral("48.2,2.2,1500,Turn left, then right"),
        QStringLiteral("1500,120"), QStringLiteral("raw=...") };
    bool Succeed = true;
    QStringList Requests;
    QStringList Async;
    int Answered = 0;
    std::vector<std::array<double, 4>> Boxes;

private:
    void Fill(const QString& params)
    {
        FDirectionsParams = params;
        FDirectionsResults.Clear();
        for (const QString& line : Lines)
            FDirectionsResults.Add(line);
    }
};

class RoutesTest : public GroupsTest {
protected:
    RoutesTest()
    {
        Set->setLocale(QStringLiteral("fr_FR"));
        Set->setGeoLocalise(&Geo);
    }
    ~RoutesTest() override { Set.reset(); }
    TFakeGeo Geo;
};

namespace {

const QString Options = QStringLiteral(
    "locale=fr_FR&outFormat=json&timeType=1&enhancedNarrative=true&shapeFormat=raw&generalize=0&unit=k&");

} // namespace

TEST_F(RoutesTest, SynchronousRouteByAddresses)
{
    TQVRoutePath* path
        = Set->GetRoutePathByAdress(QStringLiteral("Paris"), QStringLiteral("Lyon"), QStringLiteral("x=1"));
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(Geo.Requests.value(0), QStringLiteral("@Paris|Lyon@") + Options + QStringLiteral("x=1"));
    ASSERT_EQ(path->count(), 2);
    EXPECT_DOUBLE_EQ(path->getPoint(1)->Latitude(), 48.2);
    EXPECT_DOUBLE_EQ(path->getPoint(1)->Longitude(), 2.2);
    EXPECT_EQ(path->getPoint(1)->Distance(), 1500);
    EXPECT_EQ(path->getPoint(1)->Instructions(), QStringLiteral("Turn left, then right"));
    EXPECT_EQ(path->getPoint(1)->Altitude(), QV_NO_ALTITUDE);
    EXPECT_EQ(path->Distance, 1500);
    EXPECT_EQ(path->Duration, 120);
    EXPECT_EQ(Set->RoutePathCount(), 1);
    delete path; // the caller's to free; it leaves the set's list
    EXPECT_EQ(Set->RoutePathCount(), 0);
    // A route the set still lists is freed with the set.
    Set->GetRoutePathByAdress(QStringLiteral("a"), QStringLiteral("b"), {});
    EXPECT_EQ(Set->RoutePathCount(), 1);
}

TEST_F(RoutesTest, SynchronousRouteByPositionsAndFailures)
{
    TQVRoutePath* path = Set->GetRoutePathFrom({ 48.5, 2.25, 48.75, 2.5 }, {});
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(Geo.Requests.value(0), QStringLiteral("from=48.5,2.25&to=48.75,2.5&") + Options);
    // Three values make no positions: nothing is asked.
    EXPECT_EQ(Set->GetRoutePathFrom({ 48.5, 2.25, 48.75 }, {}), nullptr);
    EXPECT_EQ(Geo.Requests.size(), 1);
    Geo.Succeed = false;
    EXPECT_EQ(Set->GetRoutePathByAdress(QStringLiteral("a"), QStringLiteral("b"), {}), nullptr);
    // Too short an answer gives a route without points.
    Geo.Succeed = true;
    Geo.Lines = QStringList { QStringLiteral("10,20") };
    TQVRoutePath* empty = Set->GetRoutePathByAdress(QStringLiteral("a"), QStringLiteral("b"), {});
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->count(), 0);
    Set->setGeoLocalise(nullptr);
    EXPECT_EQ(Set->GetRoutePathByAdress(QStringLiteral("a"), QStringLiteral("b"), {}), nullptr);
}

TEST_F(RoutesTest, AddedRouteKeepsInstructionsDistancesAndDuration)
{
    Geo.Lines = QStringList { QStringLiteral("48.1,2.1,0,Start"), QStringLiteral("48.15,2.15,700,Keep left"),
        QStringLiteral("48.2,2.2,1500,Turn left, then right"), QStringLiteral("1500,120"), QStringLiteral("raw=...") };
    TQVRoutePath* path = Set->GetRoutePathByAdress(QStringLiteral("Paris"), QStringLiteral("Lyon"), {});
    ASSERT_NE(path, nullptr);
    const int repaints = Repaints;
    TQVShapeLine* line = Set->AddRoute(path, QStringLiteral("Routes"));
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->Group(), Set->getShapes(QStringLiteral("routes")));
    EXPECT_GT(Repaints, repaints); // the set's update ended
    // One vertex per route point, each with its text and distance; no
    // vertex is left from the line's start at (0, 0).
    ASSERT_EQ(line->Count(), 3);
    const struct {
        double lat, lng;
        int32_t distance;
        const char* text;
    } expected[] = { { 48.1, 2.1, 0, "Start" }, { 48.15, 2.15, 700, "Keep left" },
        { 48.2, 2.2, 1500, "Turn left, then right" } };
    for (int32_t i = 0; i < 3; ++i) {
        const TQVPointLine* p = line->getPoints(i);
        EXPECT_DOUBLE_EQ(p->Lat(), expected[i].lat) << i;
        EXPECT_DOUBLE_EQ(p->Lng(), expected[i].lng) << i;
        EXPECT_EQ(p->Alt(), QV_NO_ALTITUDE) << i;
        EXPECT_EQ(p->Distance(), expected[i].distance) << i;
        EXPECT_EQ(p->Text(), QString::fromLatin1(expected[i].text)) << i;
    }
    EXPECT_EQ(line->Duration(), 120);
    // The instruction texts become handle hints once the line shows them:
    // points of interest at the ends, a marker between.
    line->setShowText(true);
    TQVShapes* handles = line->Shapes();
    ASSERT_NE(handles, nullptr);
    EXPECT_EQ(handles->Pois()->Count(), 2);
    ASSERT_EQ(handles->Markers()->Count(), 1);
    EXPECT_EQ(handles->Markers()->getMarker(0)->Hint(), QStringLiteral("Keep left"));
    // A missing route adds no line.
    EXPECT_EQ(Set->AddRoute(nullptr, QStringLiteral("Routes")), nullptr);
    EXPECT_EQ(Set->getShapes(QStringLiteral("routes"))->Lines()->Count(), 1);
}

TEST_F(RoutesTest, AsynchronousRoutesRunOneAtATime)
{
    std::vector<QString> events;
    Set->setOnRoutePath([&](TObject* sender, const QString& params, TQVRoutePath* path) {
        EXPECT_EQ(sender, Set.get());
        events.push_back(params.section(QLatin1Char('&'), 0, 0) + QLatin1Char(' ') + QString::number(path->count()));
    });
    Set->GetASyncRoutePathByAdress(QStringLiteral("A1"), QStringLiteral("B1"), {});
    Set->GetASyncRoutePathByAdress(QStringLiteral("A2"), QStringLiteral("B2"), {});
    Set->GetASyncRoutePathFrom({ 1, 2, 3, 4 }, {});
    ASSERT_EQ(Geo.Async.size(), 1);
    EXPECT_EQ(Set->WaitingRouteRequests(), 2);
    Geo.Answer();
    // The first route is reported before the second request starts.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0], QStringLiteral("@A1|B1@locale=fr_FR 2"));
    ASSERT_EQ(Geo.Async.size(), 2);
    EXPECT_TRUE(Geo.Async[1].startsWith(QStringLiteral("@A2|B2@")));
    EXPECT_TRUE(Set->FindingAddress());
    Geo.Answer();
    Geo.Answer();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[2], QStringLiteral("from=1,2 2"));
    EXPECT_FALSE(Set->FindingAddress());
    EXPECT_EQ(Set->WaitingRouteRequests(), 0);
}

TEST_F(RoutesTest, ShuttingDownWaitsOnlyForWorkUnderWay)
{
    // Nothing pending: the set goes at once (no answer is awaited).
    Set.reset();
    // A request under way is answered from the event loop while the set waits.
    Set = std::make_unique<TQVShapesGroup>(
        &Canvas, &MapControl, &World, TNotifyEvent {}, TNotifyEvent {}, TOnShapeMove {});
    Set->setGeoLocalise(&Geo);
    int routes = 0;
    Set->setOnRoutePath([&](TObject*, const QString&, TQVRoutePath*) { ++routes; });
    Set->GetASyncRoutePathByAdress(QStringLiteral("A"), QStringLiteral("B"), {});
    ASSERT_EQ(Geo.Async.size(), 1);
    PostToMainThread([this] { Geo.Answer(); });
    Set.reset();
    EXPECT_EQ(Geo.Answered, 1);
    EXPECT_EQ(routes, 0); // dropped: the set was going
    EXPECT_FALSE(bool(Geo.OnDirections));
}

TEST_F(RoutesTest, TrafficLayerRequestsOnMovesAndReadsTheAnswer)
{
    SteppedClock clock;
    int traffic = 0;
    Set->setOnTraffic([&](TObject*) { ++traffic; });
    Set->setTrafficLayer(true);
    ASSERT_EQ(Geo.Boxes.size(), 1u);
    EXPECT_DOUBLE_EQ(Geo.Boxes[0][0], World.SouthWestLatitude());
    EXPECT_DOUBLE_EQ(Geo.Boxes[0][3], World.NorthEastLongitude());
    EXPECT_TRUE(Set->TrafficPending());
    // Pending: a move asks nothing more.
    clock.Step(1000);
    Set->MapEndMove();
    EXPECT_EQ(Geo.Boxes.size(), 1u);
    Geo.AnswerTraffic(QStringLiteral("[markers]\r\nlng=2.01;lat=48.01;clickable=true;title=Works\r\n"
                                     "lng=2.02;lat=48.02;clickable=true;title=Crash on A1\r\n\r\n"));
    TQVShapes* group = Set->getShapes(QStringLiteral("_traffic_"));
    EXPECT_EQ(traffic, 1);
    // Read through the group's text: the markers with their positions and titles.
    ASSERT_EQ(group->Markers()->Count(), 2);
    EXPECT_EQ(group->Count(), 2);
    EXPECT_DOUBLE_EQ(group->Markers()->getMarker(1)->Latitude(), 48.02);
    EXPECT_DOUBLE_EQ(group->Markers()->getMarker(1)->Longitude(), 2.02);
    EXPECT_EQ(group->Markers()->getMarker(1)->Hint(), QStringLiteral("Crash on A1"));
    EXPECT_TRUE(group->Clickable());
    EXPECT_EQ(group->ZIndex(), -1);
    EXPECT_FALSE(group->Serialize());
    EXPECT_FALSE(Set->TrafficPending());
    // The next move asks again (1 s has passed); within 251 ms of that
    // request nothing more is asked, from 251 ms on it is.
    Set->MapEndMove();
    ASSERT_EQ(Geo.Boxes.size(), 2u);
    EXPECT_EQ(group->Count(), 0); // cleared for the new answer
    Geo.AnswerTraffic(QStringLiteral("[markers]\r\nlng=2.01;lat=48.01\r\n"));
    clock.Step(250);
    Set->MapEndMove();
    EXPECT_EQ(Geo.Boxes.size(), 2u);
    clock.Step(1);
    Set->MapEndMove();
    EXPECT_EQ(Geo.Boxes.size(), 3u);
    // Switched off while pending: the answer is dropped.
    Set->setTrafficLayer(false);
    Geo.AnswerTraffic(QStringLiteral("[markers]\r\nlng=2.01;lat=48.01\r\n"));
    EXPECT_EQ(group->Count(), 0);
    EXPECT_FALSE(group->Visible());
    EXPECT_EQ(traffic, 2);
    clock.Step(300);
    Set->setTrafficLayer(true);
    EXPECT_EQ(Geo.Boxes.size(), 4u);
}
