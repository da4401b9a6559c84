// What shapes ask of the map's geo services component (address, altitude,
// asynchronous location, a line's altitudes in batches, the altitude in a
// point's KML) against the loopback services, and shapes or the whole map
// freed while their requests run.
#include "GeoWireFixture.h"

using namespace geowire;

namespace {

// The real component, counting the reverse-geocoding answers handed over
// to the main thread whether or not their shape still exists.
class TCountingGeo : public TQVGeoLocalise {
public:
    TCountingGeo()
        : TQVGeoLocalise(nullptr)
    {
    }
    void DirectASyncReverse(
        const QString& Params, const std::shared_ptr<TQVGeoResult>& Result, TOnGeoDone done) override
    {
        TQVGeoLocalise::DirectASyncReverse(Params, Result, [this, done] {
            ++HandOvers;
            if (done)
                done();
        });
    }
    int HandOvers = 0;
};

const QString LookupEiffel = QStringLiteral("Tour Eiffel, 5, Avenue Anatole France, Paris, France");

} // namespace

class ShapeLookups : public GeoWireTest {
protected:
    void SetUp() override
    {
        GeoWireTest::SetUp();
        Group = Set->getShapes(QStringLiteral("lookups"));
    }
    TQVShapePOI* PoiAt(double lat, double lng) { return Group->Pois()->getPoi(Group->Pois()->Add(lat, lng)); }
    TQVShapeLine* LineOf(int32_t n)
    {
        TQVShapeLine* line = Group->Lines()->getLine(Group->Lines()->Add(48.8, 2.3));
        for (int32_t i = 1; i < n; ++i)
            line->Add(48.8 + i * 0.0011, 2.3 + i * 0.0007, QV_NO_ALTITUDE);
        return line;
    }
    TQVShapes* Group = nullptr;
};

TEST_F(ShapeLookups, AddressAndAltitudeAreAskedOnceAndKept)
{
    TQVShapePOI* poi = PoiAt(48.8582, 2.2945);
    EXPECT_EQ(poi->getAddress(), LookupEiffel);
    EXPECT_EQ(poi->getAlt(), HeightOf(48.8582));
    EXPECT_EQ(Server.RawRequests(),
        QStringList({ "GET /nominatim/v1/reverse?format=xml&zoom=18&lat=48.8582&lon=2.2945&key=mqkey",
            "GET /elevation/v1/profile?&shapeFormat=raw&latLngCollection=48.8582,2.2945&key=mqkey" }));
    // Known now: nothing more is asked, the point's KML carries the height.
    EXPECT_EQ(poi->getAddress(), LookupEiffel);
    EXPECT_TRUE(poi->ToKml().contains(QStringLiteral("<coordinates>2.2945,48.8582,")
        + QString::number(HeightOf(48.8582)) + QStringLiteral("</coordinates>")))
        << poi->ToKml().toStdString();
    EXPECT_EQ(Server.RequestCount(), 2);
}

TEST_F(ShapeLookups, FailedLookupsLeaveTheFieldsAndAskAgain)
{
    Server.SetHandler([](const std::string&, const std::string&) { return LoopbackServer::Route { 500, "<html/>" }; });
    TQVShapePOI* poi = PoiAt(48.8582, 2.2945);
    EXPECT_EQ(poi->getAddress(), QString());
    EXPECT_EQ(poi->getAlt(), QV_NO_ALTITUDE);
    // The point's KML writes 0 for the height it could not get.
    EXPECT_TRUE(poi->ToKml().contains(QStringLiteral("<coordinates>2.2945,48.8582,0</coordinates>")));
    EXPECT_EQ(Server.RequestCount(), 3);
    EXPECT_EQ(poi->getAddress(), QString());
    EXPECT_EQ(Server.RequestCount(), 4);
}

TEST_F(ShapeLookups, LocationAnswersOnTheMainThreadThenFromItsResult)
{
    TQVShapePOI* poi = PoiAt(48.8582, 2.2945);
    std::vector<std::pair<QString, bool>> answers;
    Group->OnShapeLocation = [&](TQVShape* sender, const TQVGeoResult* result, bool valid) {
        EXPECT_TRUE(IsMainThread());
        EXPECT_EQ(sender, poi);
        answers.emplace_back(result ? result->DisplayName() : QString(), valid);
    };
    poi->Location();
    poi->Location(); // pending: nothing more
    ASSERT_TRUE(PumpUntil([&] { return answers.size() == 1; }));
    EXPECT_EQ(answers[0], std::make_pair(LookupEiffel, true));
    EXPECT_EQ(poi->getAddress(), LookupEiffel);
    EXPECT_EQ(
        Server.RawRequests(), QStringList({ "GET /nominatim/v1/reverse?format=xml&lat=48.8582&lon=2.2945&key=mqkey" }));
    // Asked again at the same position: the kept result, no request.
    poi->Location();
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[1], std::make_pair(LookupEiffel, true));
    EXPECT_EQ(Server.RequestCount(), 1);
}

TEST_F(ShapeLookups, AShapeFreedMidLocationHearsNothing)
{
    auto* geo = new TCountingGeo;
    Map->SetGeoLocalise(geo); // the map owns it
    SetGated({ "/nominatim/v1/reverse" });
    int answers = 0;
    Group->OnShapeLocation = [&](TQVShape*, const TQVGeoResult*, bool) { ++answers; };
    TQVShapePOI* gone = PoiAt(48.8582, 2.2945);
    TQVShapePOI* kept = PoiAt(48.86, 2.29);
    gone->Location();
    kept->Location();
    ASSERT_TRUE(PumpUntil([&] { return Waiting.load() == 2; }));
    Group->Pois()->Delete(0);
    Release = true;
    // Both answers are handed over; only the shape that stayed hears its own.
    ASSERT_TRUE(PumpUntil([&] { return geo->HandOvers == 2; }));
    EXPECT_EQ(answers, 1);
    EXPECT_EQ(kept->getAddress(), LookupEiffel);
}

TEST_F(ShapeLookups, TheMapFreedMidLocationCallsNothingBack)
{
    SetGated({ "/nominatim/v1/reverse" });
    int answers = 0;
    Group->OnShapeLocation = [&](TQVShape*, const TQVGeoResult*, bool) { ++answers; };
    PoiAt(48.8582, 2.2945)->Location();
    ASSERT_TRUE(PumpUntil([&] { return Waiting.load() == 1; }));
    FreeMapWhileHeld();
    EXPECT_EQ(answers, 0);
}

TEST_F(ShapeLookups, ALineTakesItsAltitudesInBatchesOfTwentyOneVertices)
{
    TQVShapeLine* line = LineOf(45);
    std::vector<int32_t> totals;
    line->getAltitudes([&](TObject* sender, int32_t total, bool&) {
        EXPECT_EQ(sender, line);
        totals.push_back(total);
    });
    EXPECT_EQ(totals, (std::vector<int32_t> { 20, 40, 44 }));
    const QStringList requests = Server.Requests();
    ASSERT_EQ(requests.size(), 3);
    const int sizes[] = { 21, 21, 5 };
    for (int r = 0; r < 3; ++r) {
        const QString values
            = requests[r].section(QStringLiteral("latLngCollection="), 1).section(QLatin1Char('&'), 0, 0);
        EXPECT_EQ(values.split(QLatin1Char(',')).size(), 2 * sizes[r]) << r;
    }
    // The last vertex of a batch is the first of the next.
    EXPECT_TRUE(requests[1].contains(
        QStringLiteral("latLngCollection=") + FloatToStrDot(line->getPoints(20)->Lat()) + QLatin1Char(',')));
    for (int32_t i = 0; i < line->Count(); ++i)
        EXPECT_EQ(line->getPoints(i)->Alt(), HeightOf(line->getPoints(i)->Lat())) << i;
}

TEST_F(ShapeLookups, ALineOrTheMapFreedBetweenBatchesStopsTheLoop)
{
    const struct {
        const char* Name;
        bool WholeMap;
    } cases[] = { { "line", false }, { "map", true } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        if (!Map) {
            MakeMap();
            Group = Set->getShapes(QStringLiteral("lookups"));
        }
        Server.ClearRequests();
        TQVShapeLine* line = LineOf(45);
        int events = 0;
        const bool wholeMap = c.WholeMap;
        // Freed from the event loop that the pause between batches pumps.
        line->getAltitudes([&, wholeMap](TObject*, int32_t, bool&) {
            ++events;
            PostToMainThread([this, wholeMap] {
                if (wholeMap)
                    FreeMap();
                else
                    Group->Lines()->Delete(0);
            });
        });
        EXPECT_EQ(events, 1);
        EXPECT_EQ(Server.RequestCount(), 1);
    }
}
