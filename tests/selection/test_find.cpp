// The set's searches by area and by distance: what they return in which
// order, the kind filter, the caller's filter and the view's event that may
// refuse a shape, and the limit while the map moves.
#include "SelectionFixture.h"

#include "uqvMapUtil_geo.h"

namespace selecttest {

class FindShapes : public SelectionTest {
protected:
    FindShapes()
    {
        for (int i = 0; i < 3; ++i) {
            TileShapes.push_back(PoiIn(Tiles, 40 + 10 * i, 40));
            Markers.push_back(MarkerIn(Alpha, 40 + 10 * i, 60));
            Pois.push_back(PoiIn(Alpha, 40 + 10 * i, 80));
        }
        Low = MarkerIn(GroupNamed(QStringLiteral("Low"), 1), 45, 62);
        MarkerIn(Alpha, 180, 180); // outside every area below
        Paint(); // the draw lists the searches read
        std::tie(NELat, SWLng) = LatLngAt(0, 0);
        std::tie(SWLat, NELng) = LatLngAt(100, 100);
    }
    int32_t Find(std::vector<TQVShape*>& found, TNativeShapes kinds = 0, const TOnShapeFilter& filter = {},
        bool moving = false, const TQVShapesGroup* sender = nullptr)
    {
        return Set->FindByArea(sender, SWLat, SWLng, NELat, NELng, &found, kinds, filter, moving);
    }

    std::vector<TQVShape*> TileShapes, Markers, Pois;
    TQVShape* Low = nullptr;
    double NELat = 0, NELng = 0, SWLat = 0, SWLng = 0;
};

TEST_F(FindShapes, ByAreaGivesVectorTileShapesThenGroupsFromTheLowestZOrder)
{
    std::vector<TQVShape*> found { Low }; // emptied first
    EXPECT_EQ(Find(found), 10);
    std::vector<TQVShape*> expected = TileShapes;
    expected.push_back(Low); // z-order 1, below Alpha's 5
    expected.insert(expected.end(), Markers.begin(), Markers.end());
    expected.insert(expected.end(), Pois.begin(), Pois.end());
    EXPECT_EQ(found, expected);
    EXPECT_EQ(Set->FindByArea(SWLat, SWLng, NELat, NELng, nullptr, 0, {}, false), 0);
}

TEST_F(FindShapes, KindFilterTakesOnlyTheKindsAsked)
{
    struct Case {
        const char* name;
        TNativeShapes kinds;
        int32_t expected;
    };
    const Case cases[] = {
        { "all", 0, 10 },
        { "markers", TNativeShapes(1u << nsMarker), 4 },
        { "points of interest", TNativeShapes(1u << nsPoi), 6 },
        { "both", TNativeShapes((1u << nsMarker) | (1u << nsPoi)), 10 },
        { "lines", TNativeShapes(1u << nsLine), 0 },
    };
    for (const Case& c : cases) {
        std::vector<TQVShape*> found;
        EXPECT_EQ(Find(found, c.kinds), c.expected) << c.name;
        EXPECT_EQ(int32_t(found.size()), c.expected) << c.name;
    }
}

TEST_F(FindShapes, TheViewsEventAndTheFilterMayRefuseShapes)
{
    TQVShapesGroup view(nullptr, &MapControl, &World, {}, {}, {});
    int asked = 0;
    view.setOnAddShapeToView([&](TObject* sender, TQVShape* shape, bool& cancel) {
        EXPECT_EQ(sender, &MapControl);
        ++asked;
        cancel = shape == Markers[0];
    });
    std::vector<TQVShape*> found;
    EXPECT_EQ(Find(
                  found, 0, [&](TQVShape* shape, bool& cancel) { cancel = shape == Pois[2]; }, false, &view),
        8);
    EXPECT_EQ(asked, 10);
    EXPECT_EQ(std::count(found.begin(), found.end(), Markers[0]), 0);
    EXPECT_EQ(std::count(found.begin(), found.end(), Pois[2]), 0);
}

TEST_F(FindShapes, WhileMovingEachListStopsOnceTheCountPassedTheLimit)
{
    Set->setMAxShapesToDraw(1);
    std::vector<TQVShape*> found;
    // Vector tiles: two (the count passes 1), then one per following list
    // with shapes in the area: Low's markers, Alpha's markers, Alpha's
    // points of interest.
    EXPECT_EQ(Find(found, 0, {}, true), 5);
    EXPECT_EQ(found, (std::vector<TQVShape*> { TileShapes[0], TileShapes[1], Low, Markers[0], Pois[0] }));
    EXPECT_EQ(Find(found, 0, {}, false), 10);
}

TEST_F(FindShapes, AShapeAFilterFreesIsNotReturned)
{
    std::vector<TQVShape*> found;
    EXPECT_EQ(Find(found, 0,
                  [&](TQVShape* shape, bool&) {
                      if (shape == Pois[0])
                          Markers[1]->Remove(); // already in the list
                  }),
        9);
    EXPECT_EQ(std::count(found.begin(), found.end(), Markers[1]), 0);
}

TEST_F(FindShapes, ByDistanceTakesVectorTileShapesAndTheKindsAsked)
{
    const auto [lat, lng] = LatLngAt(50, 60); // on Markers[1]
    const double km = GeoDistance(lat, lng, Markers[0]->Latitude(), Markers[0]->Longitude()) * 1.01;
    std::vector<TQVShape*> found;
    EXPECT_EQ(Set->FindByKMDistance(lat, lng, km, &found, 0, {}), 4); // the three markers, Low
    EXPECT_EQ(Set->FindByKMDistance(lat, lng, 3, &found, TNativeShapes(1u << nsPoi), {}), 6);
    EXPECT_EQ(found.front(), TileShapes[0]);
    EXPECT_EQ(Set->FindByKMDistance(lat, lng, 3, &found, 0, [](TQVShape*, bool& cancel) { cancel = true; }), 0);
    EXPECT_TRUE(found.empty());
    EXPECT_EQ(Set->FindByKMDistance(lat, lng, 3, nullptr, 0, {}), 0);
}
} // namespace selecttest
