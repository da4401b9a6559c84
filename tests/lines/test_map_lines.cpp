// The map control's line and polygon adders: from pairs, from an encoded
// text, along a great circle and from a route.
#include "../mapcontrol/MapTestSupport.h"
#include "uqvgeoLocalise.h"

#include <gtest/gtest.h>

class MapLines : public ::testing::Test {
protected:
    // Each test starts from a shown and painted 320 x 240 map; Hosts is built before Map and
    // destroyed after it.
    void SetUp() override { ASSERT_TRUE(Map.ShowAndPaint(320, 240)); }
    TLoopbackTileHosts Hosts;
    TMapInternals Map;
};

namespace {

TEST_F(MapLines, AddersKeepEveryPoint)
{
    auto* line = dynamic_cast<TQVShapeLine*>(Map.AddLine(std::vector<double> { 45, 5, 46, 6, 47, 7 }));
    ASSERT_NE(line, nullptr);
    ASSERT_EQ(line->Count(), 3);
    EXPECT_EQ(line->getPoints(2)->Lat(), 47);
    EXPECT_EQ(line->getPoints(2)->Alt(), NoAltitude);
    // A single pair still gives a one-vertex line, not a refusal.
    auto* one = dynamic_cast<TQVShapeLine*>(Map.AddLine(std::vector<double> { 45, 5 }));
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one->Count(), 1);
    auto* poly = dynamic_cast<TQVShapePolygone*>(Map.AddPolygone(std::vector<double> { 45, 5, 46, 6, 45, 7 }));
    ASSERT_NE(poly, nullptr);
    EXPECT_EQ(poly->Count(), 3);
    // The encoded form of (38.5, -120.2), (40.7, -120.95), (43.252, -126.453).
    const QString text = QStringLiteral("_p~iF~ps|U_ulLnnqC_mqNvxq`@");
    // The same adder takes an encoded text in place of pairs.
    auto* encoded = dynamic_cast<TQVShapeLine*>(Map.AddLine(text));
    ASSERT_NE(encoded, nullptr);
    ASSERT_EQ(encoded->Count(), 3);
    // Compared with a tolerance since the value comes back through decoding.
    EXPECT_NEAR(encoded->getPoints(2)->Lng(), -126.453, 1e-9);
    auto* encodedPoly = dynamic_cast<TQVShapePolygone*>(Map.AddPolygone(text));
    ASSERT_NE(encodedPoly, nullptr);
    EXPECT_EQ(encodedPoly->Count(), 3);
}

TEST_F(MapLines, GeodesicLine)
{
    // A great-circle line from (0, 0) to (0, 90) with a step of 1000000.
    auto* line = dynamic_cast<TQVShapeLine*>(Map.AddGeodesicLine(0, 0, 0, 90, QString(), 1000000));
    ASSERT_NE(line, nullptr);
    // The line is created with its threshold for Douglas-Peucker reduction set to 100000.
    EXPECT_EQ(line->MinPointForUseDouglasPeucker(), 100000);
    // Both ends stay, with the computed points between them, 12 in all.
    ASSERT_EQ(line->Count(), 12);
    EXPECT_EQ(line->getPoints(0)->Lng(), 0);
    EXPECT_DOUBLE_EQ(line->getPoints(11)->Lng(), 90);
    // A step that is no number gives the two ends.
    auto* ends = dynamic_cast<TQVShapeLine*>(
        Map.AddGeodesicLine(10, 10, 20, 20, QString(), std::numeric_limits<double>::quiet_NaN()));
    ASSERT_NE(ends, nullptr);
    EXPECT_EQ(ends->Count(), 2);
}

TEST_F(MapLines, RouteOnTheMapKeepsItsInstructions)
{
    TQVRoutePath route;
    // The add arguments are latitude, longitude, altitude, distance and instruction text, as the
    // checks below read them back.
    route.add(45.1, 5.1, 210, 0, QStringLiteral("Leave"));
    route.add(45.2, 5.2, 220, 2, QStringLiteral("Roundabout, second exit"));
    route.add(45.3, 5.3, 230, 4, QStringLiteral("Arrive"));
    route.Duration = 600;
    TQVShapeLine* line = Map.AddRoute(&route, QStringLiteral("trip"));
    ASSERT_NE(line, nullptr);
    ASSERT_EQ(line->Count(), 3);
    // Each instruction becomes the text of its vertex.
    EXPECT_EQ(line->getPoints(1)->Text(), QStringLiteral("Roundabout, second exit"));
    EXPECT_EQ(line->getPoints(2)->Distance(), 4);
    EXPECT_EQ(line->getPoints(2)->Alt(), 230);
    EXPECT_EQ(line->Duration(), 600);
    // Adding the route centres the map on its first point.
    EXPECT_NEAR(Map.Latitude(), 45.1, 1e-6); // centred on the start
    // An empty route adds nothing.
    TQVRoutePath empty;
    EXPECT_EQ(Map.AddRoute(&empty, QStringLiteral("trip")), nullptr);
}

} // namespace
