// Which shapes join which clusters in a draw-list pass: the join distance
// and its rounding, the far limit, the zoom range, shapes that never
// cluster, the first of equally near clusters, cancelled joins.
#include "ClustersFixture.h"

#include <algorithm>
#include <stdexcept>

using namespace clusterstest;

struct TJoinCase {
    const char* Name;
    std::vector<TPoint> At; // markers, in order of adding
    std::vector<int32_t> Counts; // clusters left after the pass
    std::vector<int32_t> DrawnMarkers; // indexes of the markers drawn
    int32_t MaxPixelDistance = 60;
    float Scale = 1;
    uint8_t Zoom = 10;
    uint8_t MapMaxZoom = 18;
    uint8_t ManagerMinZoom = 1;
    int32_t NotClusterable = -1; // that marker's own flag is off
    int32_t Dragged = -1; // that marker is the set's drag shape
    bool GroupClusterable = true;
};

class ClusterJoinTest : public ClustersTest, public ::testing::WithParamInterface<TJoinCase> { };

TEST_P(ClusterJoinTest, JoinsAsTheRuleSays)
{
    const TJoinCase& c = GetParam();
    World.setMaxZoom(c.MapMaxZoom);
    World.setScale(c.Scale);
    ViewAt(c.Zoom, ClusterView);
    Manager().setMaxPixelDistance(c.MaxPixelDistance);
    Manager().setMinZoom(c.ManagerMinZoom);
    Group->setClusterable(c.GroupClusterable);
    std::vector<TQVShape*> markers;
    for (const TPoint& p : c.At)
        markers.push_back(MarkerIn(Group, p.X, p.Y));
    if (c.NotClusterable >= 0)
        static_cast<TQVShapeMarker*>(markers[size_t(c.NotClusterable)])->setClusterable(false);
    if (c.Dragged >= 0)
        Set->setShapeDrag(markers[size_t(c.Dragged)]);
    Paint();
    Set->setShapeDrag(nullptr);
    EXPECT_EQ(Counts(), c.Counts) << c.Name;
    std::vector<int32_t> drawn;
    for (size_t i = 0; i < markers.size(); ++i)
        if (std::find(Drawn.begin(), Drawn.end(), markers[i]) != Drawn.end())
            drawn.push_back(int32_t(i));
    EXPECT_EQ(drawn, c.DrawnMarkers) << c.Name;
    EXPECT_EQ(Group->ShapesDraw().size(), c.DrawnMarkers.size()) << c.Name;
}

INSTANTIATE_TEST_SUITE_P(Table, ClusterJoinTest,
    ::testing::Values(TJoinCase { "one marker alone keeps no cluster", { { 200, 200 } }, {}, { 0 } },
        TJoinCase { "three near markers make one cluster", { { 200, 200 }, { 230, 200 }, { 200, 230 } }, { 3 }, {} },
        TJoinCase { "300 pixels apart never join", { { 50, 200 }, { 350, 200 } }, {}, { 0, 1 }, 1000 },
        TJoinCase { "a squared distance of 64800 joins", { { 20, 20 }, { 200, 200 } }, { 2 }, {}, 1000 },
        TJoinCase { "a squared distance of 66625 never joins", { { 20, 20 }, { 205, 200 } }, {}, { 0, 1 }, 1000 },
        TJoinCase { "61 pixels is beyond the join distance", { { 100, 200 }, { 161, 200 } }, {}, { 0, 1 } },
        TJoinCase { "a distance rounded to 60 joins", { { 100, 200 }, { 160, 207 } }, { 2 }, {} },
        TJoinCase { "a distance rounded to 61 does not", { { 100, 200 }, { 160, 208 } }, {}, { 0, 1 } },
        TJoinCase { "scale 2 doubles the join distance", { { 100, 200 }, { 200, 200 } }, { 2 }, {}, 60, 2 },
        TJoinCase { "the nearest cluster wins", { { 100, 200 }, { 200, 200 }, { 160, 200 } }, { 2 }, { 0 } },
        TJoinCase {
            "of equally near clusters the first wins", { { 100, 200 }, { 200, 200 }, { 150, 200 } }, { 2 }, { 1 } },
        TJoinCase { "zoom 18 is above MaxZoom 17", { { 200, 200 }, { 210, 200 } }, {}, { 0, 1 }, 60, 1, 18 },
        TJoinCase {
            "the map's highest zoom never clusters", { { 200, 200 }, { 210, 200 } }, {}, { 0, 1 }, 60, 1, 12, 12 },
        TJoinCase {
            "one below the map's highest zoom clusters", { { 200, 200 }, { 210, 200 } }, { 2 }, {}, 60, 1, 11, 12 },
        TJoinCase { "below the manager's MinZoom", { { 200, 200 }, { 210, 200 } }, {}, { 0, 1 }, 60, 1, 10, 18, 11 },
        TJoinCase { "a shape not clusterable stands alone", { { 200, 200 }, { 210, 200 }, { 220, 200 } }, { 2 }, { 1 },
            60, 1, 10, 18, 1, 1 },
        TJoinCase { "the dragged shape is never clustered", { { 200, 200 }, { 210, 200 }, { 220, 200 } }, { 2 }, { 0 },
            60, 1, 10, 18, 1, -1, 0 },
        TJoinCase { "a group not clusterable", { { 200, 200 }, { 210, 200 } }, {}, { 0, 1 }, 60, 1, 10, 18, 1, -1, -1,
            false }));

TEST_F(ClustersTest, ACancelledJoinHidesItsShape)
{
    TQVShape* first = MarkerIn(Group, 200, 200);
    TQVShape* cancelled = MarkerIn(Group, 210, 200);
    TQVShape* third = MarkerIn(Group, 220, 200);
    Manager().OnAddShapeToCluster = [&](TQVCluster*, TQVShape* shape, bool& cancel) { cancel = shape == cancelled; };
    Paint();
    // The cancelled marker neither joined nor was drawn; the third joined.
    EXPECT_EQ(Counts(), std::vector<int32_t> { 2 });
    EXPECT_TRUE(Drawn.empty());
    EXPECT_TRUE(Group->ShapesDraw().empty());
    // The next pass asks again.
    Manager().OnAddShapeToCluster = nullptr;
    Paint();
    EXPECT_EQ(Counts(), std::vector<int32_t> { 3 });
    (void)first;
    (void)third;
}

TEST_F(ClustersTest, ACancelledNewClusterLeavesItsShapeDrawn)
{
    TQVShape* alone = MarkerIn(Group, 200, 200);
    MarkerIn(Group, 210, 200);
    MarkerIn(Group, 220, 200);
    Manager().OnAddShapeToCluster
        = [&](TQVCluster* cluster, TQVShape* shape, bool& cancel) { cancel = shape == alone && cluster->Count() == 1; };
    Paint();
    EXPECT_EQ(Counts(), std::vector<int32_t> { 2 });
    EXPECT_EQ(Drawn, std::vector<TQVShape*> { alone });
}

TEST_F(ClustersTest, TheCentreIsTheMeanAndTheBoxHoldsTheMembers)
{
    std::vector<TQVShape*> markers { MarkerIn(Group, 200, 200), MarkerIn(Group, 240, 190), MarkerIn(Group, 215, 235),
        PoiIn(Group, 205, 205) };
    Paint();
    ASSERT_EQ(Counts(), std::vector<int32_t> { 4 });
    const TQVCluster* c = Group->Clusters()->Head();
    double lat = 0, lng = 0;
    double north = -90, south = 90, east = -180, west = 180;
    for (const TQVShape* s : markers) {
        lat += s->Latitude() / double(markers.size());
        lng += s->Longitude() / double(markers.size());
        north = std::max(north, s->Latitude());
        south = std::min(south, s->Latitude());
        east = std::max(east, s->Longitude());
        west = std::min(west, s->Longitude());
    }
    EXPECT_NEAR(c->Latitude(), lat, 1e-12);
    EXPECT_NEAR(c->Longitude(), lng, 1e-12);
    EXPECT_EQ(c->LatNE(), north);
    EXPECT_EQ(c->LatSW(), south);
    EXPECT_EQ(c->LngNE(), east);
    EXPECT_EQ(c->LngSW(), west);
    int32_t x = 0, y = 0;
    World.LatLngToXY(c->Latitude(), c->Longitude(), x, y);
    EXPECT_EQ(c->X(), x);
    EXPECT_EQ(c->Y(), y);
    // The disc of 32 pixels is centred on that point.
    EXPECT_EQ(c->Left(), x - 16);
    EXPECT_EQ(c->Top(), y - 16);
    EXPECT_EQ(c->Width(), 32);
    EXPECT_EQ(c->Height(), 32);
}

// A join handler frees a marker while it is asked about the third: the
// asked shape itself, or the first member of another cluster (whose entry
// in the draw list goes, moving the entries after it). The pass goes on
// without touching the freed marker.
struct TClusterFreeCase {
    const char* Name;
    int32_t FreedIndex;
};

class ClusterFreeTest : public ClustersTest, public ::testing::WithParamInterface<TClusterFreeCase> { };

TEST_P(ClusterFreeTest, AHandlerFreeingAMarker)
{
    const TClusterFreeCase& c = GetParam();
    MarkerIn(Group, 200, 200);
    MarkerIn(Group, c.FreedIndex == 2 ? 210 : 300, 200);
    TQVShape* third = MarkerIn(Group, c.FreedIndex == 2 ? 220 : 305, 200);
    Manager().OnAddShapeToCluster = [&](TQVCluster*, TQVShape* shape, bool&) {
        if (shape == third)
            Group->Markers()->Delete(c.FreedIndex);
    };
    Paint();
    EXPECT_EQ(Group->Markers()->Count(), 2) << c.Name;
    EXPECT_EQ(Counts(), std::vector<int32_t> { 2 }) << c.Name;
    EXPECT_TRUE(Group->ShapesDraw().empty()) << c.Name;
    EXPECT_TRUE(Drawn.empty()) << c.Name;
}

INSTANTIATE_TEST_SUITE_P(Table, ClusterFreeTest,
    ::testing::Values(
        TClusterFreeCase { "the asked shape", 2 }, TClusterFreeCase { "another cluster's first member", 0 }));

// A join handler that throws ends the shapes' pass (the paint goes on); the
// draw list keeps no emptied entry of a joined first member.
TEST_F(ClustersTest, AJoinHandlerThatThrowsLeavesNoHole)
{
    MarkerIn(Group, 200, 200);
    MarkerIn(Group, 210, 200);
    TQVShape* third = MarkerIn(Group, 300, 200);
    Manager().OnAddShapeToCluster = [&](TQVCluster*, TQVShape* shape, bool&) {
        if (shape == third)
            throw std::runtime_error("a handler's failure");
    };
    Paint();
    EXPECT_EQ(Counts(), std::vector<int32_t> { 2 });
    const std::vector<TQVShape*>& drawList = Group->ShapesDraw();
    EXPECT_EQ(std::count(drawList.begin(), drawList.end(), nullptr), 0);
    EXPECT_EQ(Set->ShapeByHover(300, 195), nullptr);
}
