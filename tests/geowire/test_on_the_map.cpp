// On a map drawn off screen: a route between two addresses (geocoded and
// routed by the loopback services) drawn as a line with its guidance hints,
// the line's altitudes filled in batches, and a marker whose hint is its
// reverse-geocoded address. The picture is saved as m11_route.png in the
// build's test output folder.
#include "GeoWireFixture.h"
#include "PixelProbe.h"

#include <QDir>

using namespace geowire;

namespace {
constexpr TAlphaColor RouteColour = 0xFFE0102A;
constexpr TAlphaColor MarkerColour = 0xFF1040E0;
const QString OnMapEiffel = QStringLiteral("Tour Eiffel, 5, Avenue Anatole France, Paris, France");
} // namespace

class OnTheMap : public GeoWireTest {
protected:
    // The pixel of the map where a vertex is drawn.
    QPoint ScreenOf(const TQVPointLine* point) const
    {
        int32_t x = 0, y = 0;
        Map->WorldInfo()->LatLngToXY(point->Lat(), point->Lng(), x, y);
        return { x, y };
    }
};

TEST_F(OnTheMap, ARouteWithItsGuidanceAltitudesAndAReverseGeocodedHint)
{
    ASSERT_TRUE(ShowMap());
    RoutePoints = 45; // three batches of altitudes
    const auto& start = Places.at(QStringLiteral("Gare de Lyon, Paris"));
    const auto& end = Places.at(QStringLiteral("Place de la Bastille, Paris"));
    Map->setZoom(15);
    Map->setCenter((start.first + end.first) / 2, (start.second + end.second) / 2);

    // The route, asked by addresses and answered on the main thread.
    TQVShapeLine* line = nullptr;
    Set->setOnRoutePath([&](TObject*, const QString&, TQVRoutePath* path) {
        line = Set->AddRoute(path, QStringLiteral("route"));
        line->setColor(RouteColour);
        line->setWeight(6);
        line->setShowText(true);
    });
    Set->GetASyncRoutePathByAdress(
        QStringLiteral("Gare de Lyon, Paris"), QStringLiteral("Place de la Bastille, Paris"), {});
    ASSERT_TRUE(PumpUntil([&] { return line != nullptr; }));
    ASSERT_EQ(line->Count(), 45);

    // Its altitudes, in batches.
    std::vector<int32_t> totals;
    line->getAltitudes([&](TObject*, int32_t total, bool&) { totals.push_back(total); });
    EXPECT_EQ(totals, (std::vector<int32_t> { 20, 40, 44 }));
    for (int32_t i = 0; i < line->Count(); ++i)
        ASSERT_EQ(line->getPoints(i)->Alt(), HeightOf(line->getPoints(i)->Lat())) << i;

    // A marker beside the route whose hint is its address.
    TQVShapes* places = Set->getShapes(QStringLiteral("places"));
    const TLatLng markerAt = Map->At(160, 300);
    TQVShapeMarker* marker = places->Markers()->getMarker(places->Markers()->Add(markerAt.Lat, markerAt.Lng));
    marker->setColor(MarkerColour);
    bool located = false;
    marker->OnShapeLocation = [&](TQVShape* sender, const TQVGeoResult* result, bool valid) {
        ASSERT_TRUE(valid);
        sender->setHint(result->DisplayName());
        sender->ShowHint();
        located = true;
    };
    marker->Location();
    ASSERT_TRUE(PumpUntil([&] { return located; }));
    ASSERT_NE(Set->HintWindow(), nullptr);
    EXPECT_EQ(Set->HintWindow()->Content(), OnMapEiffel);
    EXPECT_TRUE(Set->HintWindow()->Visible());

    Map->Redraw();
    const QImage picture = Map->BackBuffer();
    const QString output = QString::fromUtf8(QV_OUTPUT_DIR);
    QDir().mkpath(output);
    ASSERT_TRUE(picture.save(output + QStringLiteral("/m11_route.png")));

    // The line is drawn through its vertices (between the end handles).
    for (int32_t i : { 5, 10, 30, 38 }) {
        const QPoint p = ScreenOf(line->getPoints(i));
        const QRect around(p.x() - 2, p.y() - 2, 5, 5);
        EXPECT_GT(CountNear(picture, RouteColour, 40, around), 5) << "vertex " << i;
    }
    // The guidance handles: points of interest at both ends, a marker at the
    // turn, each with its instruction as hint.
    TQVShapes* handles = line->Shapes();
    ASSERT_NE(handles, nullptr);
    ASSERT_EQ(handles->Pois()->Count(), 2);
    ASSERT_EQ(handles->Markers()->Count(), 1);
    EXPECT_EQ(handles->Pois()->getPoi(0)->Hint(), QStringLiteral("Head north on Rue de Lyon."));
    EXPECT_EQ(handles->Markers()->getMarker(0)->Hint(), QStringLiteral("Keep left onto Boulevard Henri IV."));
    for (int32_t i : { 0, 44 }) {
        const QPoint p = ScreenOf(line->getPoints(i));
        EXPECT_GT(CountNear(picture, RouteColour, 40, QRect(p.x() - 7, p.y() - 7, 15, 15)), 60) << "end " << i;
    }
    // The marker in its colour, and its hint window drawn above it.
    EXPECT_GT(CountNear(picture, MarkerColour, 40, QRect(150, 290, 21, 21)), 20);
    const TAlphaColor background = PixelAt(picture, 600, 20);
    const QRect above = InkBounds(picture, background, 24, QRect(60, 180, 200, 110));
    EXPECT_FALSE(above.isEmpty());
    EXPECT_GT(above.width(), 40);
}
