// The grid that finds the cluster a shape joins gives the result of the
// plain scan of every cluster: the same members, in the same order, the same
// centres, on random points at several zooms. Degenerate inputs stay fast.
#include "ClustersFixture.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <string>
#include <tuple>

using namespace clusterstest;

namespace {

// What a pass did: every clustered shape in order with its screen point and
// the cluster it was offered to.
struct TClusterGridTrace {
    std::vector<TRefClusterPoint> Points;
    std::vector<TQVShape*> Shapes;
    std::map<TQVCluster*, std::vector<int32_t>> Members;
};

// A world of tiles of 256 pixels at the zoom, the view placed so that
// (48, 2) stands at (offset, offset).
void StandAt(TQVWorldInfo& world, uint8_t zoom, int32_t offset)
{
    world.setTileSize(256);
    world.setZoom(zoom);
    int64_t wx = 0, wy = 0;
    world.LatLngToWorldXY(48.0, 2.0, wx, wy);
    world.setleft(wx - offset);
    world.settop(wy - offset);
}

} // namespace

class ClusterGridTest : public ClustersTest {
protected:
    // The pass of the group, traced through the join event.
    TClusterGridTrace TracedPass()
    {
        TClusterGridTrace trace;
        Manager().OnAddShapeToCluster = [&trace](TQVCluster* cluster, TQVShape* shape, bool&) {
            trace.Members[cluster].push_back(int32_t(trace.Points.size()));
            trace.Points.push_back({ shape->X(), shape->Y(), shape->Latitude(), shape->Longitude() });
            trace.Shapes.push_back(shape);
        };
        BuildLists();
        Manager().OnAddShapeToCluster = nullptr;
        return trace;
    }
    std::vector<TRefCluster> Reference(const TClusterGridTrace& trace)
    {
        const int32_t join = Round(Manager().MaxPixelDistance() * double(World.Scale()));
        return ReferenceClusters(trace.Points, join,
            [this](double lat, double lng, int32_t& x, int32_t& y) { World.LatLngToXY(lat, lng, x, y); });
    }
};

TEST_F(ClusterGridTest, TheSameClustersAsThePlainScanOnRandomPoints)
{
    std::mt19937 random(20261214);
    std::uniform_real_distribution<double> lat(shapetest::CentreLat - 0.1, shapetest::CentreLat + 0.1);
    std::uniform_real_distribution<double> lng(shapetest::CentreLng - 0.15, shapetest::CentreLng + 0.15);
    for (int i = 0; i < 10000; ++i)
        Group->Markers()->Add(lat(random), lng(random));
    int32_t manyClusters = 0;
    for (uint8_t zoom : { 9, 10, 11, 12, 13 }) {
        ViewAt(zoom, 4000, false); // lists only: no 64 MB surface
        const TClusterGridTrace trace = TracedPass();
        ASSERT_GT(trace.Points.size(), 1000u) << int(zoom);
        const std::vector<TRefCluster> expected = Reference(trace);
        std::vector<const TRefCluster*> kept;
        std::vector<TQVShape*> alone;
        for (const TRefCluster& c : expected) {
            if (c.Count >= 2)
                kept.push_back(&c);
            else
                alone.push_back(trace.Shapes[size_t(c.Members[0])]);
        }
        ASSERT_EQ(Group->Clusters()->Count(), int32_t(kept.size())) << int(zoom);
        size_t i = 0;
        for (TQVCluster* c = Group->Clusters()->Head(); c; c = c->Next(), ++i) {
            const TRefCluster& r = *kept[i];
            ASSERT_EQ(trace.Members.at(c), r.Members) << int(zoom) << " cluster " << i;
            ASSERT_EQ(c->Count(), r.Count);
            ASSERT_EQ(c->Latitude(), r.Lat);
            ASSERT_EQ(c->Longitude(), r.Lng);
            ASSERT_EQ(c->X(), r.X);
            ASSERT_EQ(c->Y(), r.Y);
            ASSERT_EQ(c->LatNE(), r.LatNE);
            ASSERT_EQ(c->LatSW(), r.LatSW);
            ASSERT_EQ(c->LngNE(), r.LngNE);
            ASSERT_EQ(c->LngSW(), r.LngSW);
        }
        // The members stand in the draw list no more; lone shapes do, in order.
        EXPECT_EQ(Group->ShapesDraw(), alone) << int(zoom);
        manyClusters = std::max(manyClusters, Group->Clusters()->Count());
    }
    // The zooms span dense and sparse scenes.
    EXPECT_GT(manyClusters, 300);
}

// The grid alone, on points with no map: 1,000,000 at one position make one
// cluster, in time linear in the points.
TEST(ClusterGridAlone, AMillionPointsAtOnePosition)
{
    TQVWorldInfo world;
    // The position stands at (100, 100) of the view.
    StandAt(world, 10, 100);
    TQVClusterList list;
    TQVClusterGrid grid;
    grid.Reset(60);
    for (int i = 0; i < 1000000; ++i) {
        if (TQVCluster* c = grid.Nearest(100, 100)) {
            c->Join(48.0, 2.0, world);
            grid.Moved(c);
        } else {
            grid.Insert(list.Add(TQVCluster::Make(nullptr, 48.0, 2.0, 100, 100, 32)));
        }
    }
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Head()->Count(), 1000000);
    EXPECT_EQ(list.Head()->Latitude(), 48.0);
}

struct TGridReachCase {
    const char* Name;
    int32_t JoinDistance;
    TPoint At; // the only cluster
    TPoint From; // the point asking
    bool Joins;
};

class ClusterGridReachTest : public ::testing::TestWithParam<TGridReachCase> { };

TEST_P(ClusterGridReachTest, FindsWhatTheRuleReaches)
{
    const TGridReachCase& c = GetParam();
    TQVClusterList list;
    TQVClusterGrid grid;
    grid.Reset(c.JoinDistance);
    TQVCluster* cluster = list.Add(TQVCluster::Make(nullptr, 0, 0, c.At.X, c.At.Y, 32));
    grid.Insert(cluster);
    EXPECT_EQ(grid.Nearest(c.From.X, c.From.Y), c.Joins ? cluster : nullptr) << c.Name;
}

INSTANTIATE_TEST_SUITE_P(Table, ClusterGridReachTest,
    ::testing::Values(TGridReachCase { "same point", 60, { 5, 5 }, { 5, 5 }, true },
        TGridReachCase { "rounded 60 across a cell edge", 60, { 60, 0 }, { 0, 7 }, true },
        TGridReachCase { "rounded 61", 60, { 60, 0 }, { 0, 8 }, false },
        TGridReachCase { "negative cells", 60, { -30, -30 }, { 10, 0 }, true },
        TGridReachCase { "a distance of 0 joins only the same point", 0, { 3, 3 }, { 3, 4 }, false },
        TGridReachCase { "a negative distance joins nothing", -5, { 3, 3 }, { 3, 3 }, false },
        TGridReachCase { "a huge distance stops below 65000 squared", 1000000, { 0, 0 }, { 180, 180 }, true },
        TGridReachCase { "a huge distance never reaches 66625 squared", 1000000, { 0, 0 }, { 185, 180 }, false },
        TGridReachCase {
            "the ends of the integers", 1000000, { INT32_MAX, INT32_MAX }, { INT32_MIN, INT32_MIN }, false },
        TGridReachCase { "near the last integer", 60, { INT32_MAX, INT32_MAX }, { INT32_MAX - 40, INT32_MAX }, true }));

TEST_F(ClustersTest, ManyMarkersAtOnePositionMakeOneCluster)
{
    double lat, lng;
    At(200, 200, lat, lng);
    for (int i = 0; i < 20000; ++i)
        Group->Markers()->Add(lat, lng);
    Paint();
    EXPECT_EQ(Counts(), std::vector<int32_t> { 20000 });
    EXPECT_TRUE(Group->ShapesDraw().empty());
}

// Shapes whose position is no number take no part: each is drawn as itself
// (where the view puts an unknown position), and no cluster is made.
TEST_F(ClustersTest, PositionsThatAreNoNumberStandAlone)
{
    // The world's corner, where such a position lands, is in view.
    World.setleft(-200);
    World.settop(-200);
    World.setNorthEastLatitude(90);
    World.setSouthWestLatitude(-90);
    World.setNorthEastLongitude(180);
    World.setSouthWestLongitude(-180);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (int i = 0; i < 2000; ++i) {
        TQVShapeMarker* m = Group->Markers()->getMarker(Group->Markers()->Add(0, 0));
        m->SetPosition(i % 2 ? nan : 0.0, i % 3 ? nan : std::numeric_limits<double>::infinity());
    }
    Paint();
    EXPECT_EQ(Group->Clusters()->Count(), 0);
    EXPECT_EQ(Set->HoverCluster(200, 200), nullptr);
}

// How the grid is driven against every cluster measured.
struct TGridMeasureCase {
    const char* Name;
    // A new cluster at six points in ten wherever it stands (crowded cells,
    // several clusters each); otherwise only where none is in reach.
    bool MakeAnywhere;
    // The lattice of the points, in pixels.
    int32_t Step;
    // Joins that keep their cluster's point, before the steps: the grid
    // weighs its joins and searches blocks of nine cells until the moves
    // among them make it give the blocks up.
    int32_t StillJoins;
    size_t MinAlive;
    int32_t MinTies;
};

// Every search of the blocks this machine runs.
std::vector<TQVClusterGrid::TSearch> SearchesHere()
{
    std::vector<TQVClusterGrid::TSearch> searches { TQVClusterGrid::TSearch::Sse2 };
    if (TQVClusterGrid::WidestSearch() >= TQVClusterGrid::TSearch::Avx2)
        searches.push_back(TQVClusterGrid::TSearch::Avx2);
    return searches;
}

std::string SearchName(TQVClusterGrid::TSearch search)
{
    return search == TQVClusterGrid::TSearch::Avx2 ? "avx2" : "sse2";
}

class ClusterGridMeasureTest : public ::testing::TestWithParam<std::tuple<TGridMeasureCase, TQVClusterGrid::TSearch>> {
};

// The grid against every cluster measured, some clusters at equal distances
// from a point, with clusters moving within and across cells and leaving:
// the nearest reachable one, the first appended of equally near ones,
// inside the view's array and beyond it.
TEST_P(ClusterGridMeasureTest, FindsWhatMeasuringEveryClusterFinds)
{
    const TGridMeasureCase& k = std::get<0>(GetParam());
    const TQVClusterGrid::TSearch search = std::get<1>(GetParam());
    TQVWorldInfo world;
    StandAt(world, 16, 300);
    std::mt19937 random(15122026);
    // Points on a lattice over the view and past its edges, so that
    // distances repeat.
    std::uniform_int_distribution<int32_t> at(-140 / k.Step, 770 / k.Step);
    const auto point = [&] { return TPoint { at(random) * k.Step - 50, at(random) * k.Step - 50 }; };
    TQVClusterList list;
    TQVClusterGrid grid;
    grid.setSearch(search);
    ASSERT_EQ(grid.Search(), search);
    grid.Reset(60, 600, 600);
    std::vector<TQVCluster*> alive;
    std::set<const TQVCluster*> gone;
    if (k.StillJoins > 0) {
        // Far beyond the view: never in reach of a point asking.
        double lat = 0, lng = 0;
        world.XYToLatLng(5000, 5000, lat, lng);
        TQVCluster* still = list.Add(TQVCluster::Make(nullptr, lat, lng, 5000, 5000, 32));
        grid.Insert(still);
        for (int32_t i = 0; i < k.StillJoins; ++i)
            grid.Join(still, lat, lng, world);
    }
    const auto measured = [&](int32_t x, int32_t y) {
        TQVCluster* best = nullptr;
        int64_t best2 = TQVClusterGrid::FarSquared;
        // In list order: the first of equal distances stays.
        for (TQVCluster* c = list.Head(); c; c = c->Next()) {
            if (gone.count(c))
                continue;
            const int64_t dx = int64_t(x) - c->X();
            const int64_t dy = int64_t(y) - c->Y();
            if (dx * dx + dy * dy < best2) {
                best = c;
                best2 = dx * dx + dy * dy;
            }
        }
        return best && ClusterJoinReaches(best2, 60) ? best : nullptr;
    };
    int32_t joined = 0, ties = 0;
    // A point halfway between two clusters in reach of it, when there are
    // such clusters: equally near to both.
    const auto halfway = [&](TPoint& p) {
        const size_t n = alive.size();
        for (size_t i = n ? size_t(random()) % n : 0, tried = 0; tried < n; ++tried, i = (i + 1) % n)
            for (const TQVCluster* b : alive) {
                const TQVCluster* a = alive[i];
                const int64_t dx = int64_t(b->X()) - a->X();
                const int64_t dy = int64_t(b->Y()) - a->Y();
                if (a != b && dx % 2 == 0 && dy % 2 == 0 && dx * dx + dy * dy <= 4 * 3660) {
                    p = TPoint { int32_t(a->X() + dx / 2), int32_t(a->Y() + dy / 2) };
                    return;
                }
            }
    };
    for (int step = 0; step < 6000; ++step) {
        TPoint p = point();
        if (step % 4 == 1)
            halfway(p);
        TQVCluster* found = grid.Nearest(p.X, p.Y);
        ASSERT_EQ(found, measured(p.X, p.Y)) << k.Name << " step " << step;
        const int kind = step % 10;
        if (!found || (k.MakeAnywhere && kind < 6)) {
            double lat = 0, lng = 0;
            world.XYToLatLng(p.X, p.Y, lat, lng);
            TQVCluster* c = list.Add(TQVCluster::Make(nullptr, lat, lng, p.X, p.Y, 32));
            grid.Insert(c);
            alive.push_back(c);
        } else if (kind < 9) {
            // A join moves the centre, a few pixels or across cells.
            double lat = 0, lng = 0;
            world.XYToLatLng(p.X + 3 * (step % 7) - 9, p.Y - 2 * (step % 5), lat, lng);
            if (step % 2)
                grid.Join(found, lat, lng, world);
            else {
                found->Join(lat, lng, world);
                grid.Moved(found);
            }
            ++joined;
        } else {
            grid.Remove(found);
            gone.insert(found);
            alive.erase(std::find(alive.begin(), alive.end(), found));
        }
        // Equal distances to two clusters or more.
        int32_t equal = 0;
        if (const TQVCluster* m = measured(p.X, p.Y))
            for (const TQVCluster* c : alive)
                equal += int64_t(p.X - c->X()) * (p.X - c->X()) + int64_t(p.Y - c->Y()) * (p.Y - c->Y())
                    == int64_t(p.X - m->X()) * (p.X - m->X()) + int64_t(p.Y - m->Y()) * (p.Y - m->Y());
        ties += equal > 1;
    }
    EXPECT_GT(joined, 500) << k.Name;
    EXPECT_GT(ties, k.MinTies) << k.Name;
    EXPECT_GT(alive.size(), k.MinAlive) << k.Name;
}

INSTANTIATE_TEST_SUITE_P(Table, ClusterGridMeasureTest,
    ::testing::Combine(::testing::Values(TGridMeasureCase { "crowded cells", true, 7, 0, 500, 50 },
                           TGridMeasureCase { "crowded cells after joins in place", true, 7, 3 * 4096, 500, 50 },
                           TGridMeasureCase { "clusters apart after joins in place", false, 35, 3 * 4096, 60, 20 }),
        ::testing::ValuesIn(SearchesHere())),
    [](const ::testing::TestParamInfo<ClusterGridMeasureTest::ParamType>& info) {
        std::string name = std::get<0>(info.param).Name;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name + "_" + SearchName(std::get<1>(info.param));
    });

class ClusterGridBeyondTest : public ::testing::TestWithParam<TQVClusterGrid::TSearch> { };

// A cluster beyond the view's array, made before the grid made its search
// blocks, moves within its cell and goes while the blocks are kept: the
// blocks of the view are left as they were.
TEST_P(ClusterGridBeyondTest, AClusterBeyondTheViewLeavesTheBlocksAlone)
{
    TQVWorldInfo world;
    StandAt(world, 16, 300);
    TQVClusterList list;
    TQVClusterGrid grid;
    grid.setSearch(GetParam());
    grid.Reset(60, 600, 600);
    const auto make = [&](int32_t x, int32_t y) {
        double lat = 0, lng = 0;
        world.XYToLatLng(x, y, lat, lng);
        TQVCluster* c = list.Add(TQVCluster::Make(nullptr, lat, lng, x, y, 32));
        grid.Insert(c);
        return c;
    };
    // Left of the array, and one in the array's column 8 (cells of 61
    // pixels, ten a row), where a cell's blocks lie next in memory to those
    // left of the array a row below.
    TQVCluster* beyond = make(-30, 150);
    TQVCluster* inside = make(500, 100);
    // Joins that keep the inside cluster's point: the blocks are made.
    for (int i = 0; i < 3 * 4096; ++i)
        grid.Join(inside, inside->Latitude(), inside->Longitude(), world);
    ASSERT_EQ(grid.Nearest(500, 100), inside);
    // A join moving the cluster beyond by a few pixels within its cell.
    double lat = 0, lng = 0;
    world.XYToLatLng(-10, 150, lat, lng);
    grid.Join(beyond, lat, lng, world);
    ASSERT_NE(beyond->X(), -30);
    ASSERT_EQ(grid.Nearest(beyond->X(), beyond->Y()), beyond);
    EXPECT_EQ(grid.Nearest(500, 100), inside);
    EXPECT_EQ(grid.Nearest(530, 100), inside);
    grid.Remove(beyond);
    EXPECT_EQ(grid.Nearest(500, 100), inside);
    EXPECT_EQ(grid.Nearest(520, 120), inside);
    EXPECT_EQ(grid.Nearest(-10, 150), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Searches, ClusterGridBeyondTest, ::testing::ValuesIn(SearchesHere()),
    [](const ::testing::TestParamInfo<TQVClusterGrid::TSearch>& info) { return SearchName(info.param); });

namespace {

// Narrows [held, missed] by halving to two neighbouring numbers: held, where
// holds is true, and missed, where it is false.
template <class F> void Halve(double& held, double& missed, F holds)
{
    while (std::nextafter(held, missed) != missed) {
        const double mid = held + (missed - held) / 2;
        if (mid == held || mid == missed)
            break;
        (holds(mid) ? held : missed) = mid;
    }
}

// The first latitude south of the edge between view rows y - 1 and y: the
// greatest latitude the projection puts in row y.
double RowEdgeLatitude(const TQVWorldInfo& world, int32_t y)
{
    double south = -85, north = 85;
    Halve(south, north, [&world, y](double lat) {
        int32_t x = 0, r = 0;
        world.LatLngToXY(lat, 2.0, x, r);
        return r >= y;
    });
    return south;
}

} // namespace

// The grid follows a joined centre through its table of rows: the screen
// point is always the projection's, for centres moving a few rows or many,
// lying on a row's edge or a step from it, beyond the view and the table,
// after the view moved in the middle of a pass, and with a projection hook
// (no table then).
TEST(ClusterGridAlone, FollowsTheCentreAsTheProjectionDoes)
{
    // What changes in the middle of the pass.
    enum class TChange { Corner, Zoom, Hook };
    struct TCase {
        uint8_t Zoom;
        bool Hook;
        TChange Change;
    };
    for (const TCase& k : { TCase { 3, false, TChange::Corner }, TCase { 11, false, TChange::Corner },
             TCase { 15, false, TChange::Corner }, TCase { 18, false, TChange::Corner },
             TCase { 12, true, TChange::Corner }, TCase { 11, false, TChange::Zoom },
             TCase { 11, false, TChange::Hook } }) {
        TQVWorldInfo world;
        StandAt(world, k.Zoom, 300);
        if (k.Hook)
            world.setOnProjectionLatLngToXY([](double lat, double lng, double& x, double& y) {
                x = lng * 1000;
                y = -lat * 1000;
            });
        std::mt19937 random(k.Zoom);
        std::uniform_int_distribution<int32_t> at(-700, 1300);
        std::uniform_int_distribution<int32_t> near(-90, 90);
        TQVClusterList list;
        TQVClusterGrid grid;
        grid.Reset(60, 600, 600);
        std::vector<TQVCluster*> clusters;
        int32_t onEdges = 0;
        for (int step = 0; step < 4000; ++step) {
            double lat = 0, lng = 0;
            if (clusters.empty() || step % 9 == 0) {
                world.XYToLatLng(at(random), at(random), lat, lng);
                int32_t x = 0, y = 0;
                world.LatLngToXY(lat, lng, x, y);
                TQVCluster* c = list.Add(TQVCluster::Make(nullptr, lat, lng, x, y, 32));
                grid.Insert(c);
                clusters.push_back(c);
                continue;
            }
            TQVCluster* c = clusters[size_t(step) % clusters.size()];
            if (step % 50 == 7 && !world.OnProjectionLatLngToXY()) {
                // A centre put on a row's edge, or a step from it: a cluster
                // of one joined by its own position keeps it.
                const double edge = RowEdgeLatitude(world, c->Y());
                const double ways[] = { edge, std::nextafter(edge, 90.0), std::nextafter(edge, -90.0) };
                lat = ways[step % 3];
                lng = c->Longitude();
                int32_t x = 0, y = 0;
                world.LatLngToXY(lat, lng, x, y);
                c = list.Add(TQVCluster::Make(nullptr, lat, lng, x, y, 32));
                grid.Insert(c);
                ++onEdges;
            } else {
                world.XYToLatLng(c->X() + near(random), c->Y() + near(random) * (step % 4 ? 1 : 5), lat, lng);
            }
            if (step == 2000 && k.Change == TChange::Corner) {
                // The view moves by a row and a column in the middle of a
                // pass: each centre is found again at its next join.
                world.settop(world.top() + 1);
                world.setleft(world.left() + 1);
            } else if (step == 2000 && k.Change == TChange::Zoom) {
                world.setZoom(uint8_t(k.Zoom + 1));
            } else if (step == 2000 && k.Change == TChange::Hook) {
                world.setOnProjectionLatLngToXY([](double lat, double lng, double& x, double& y) {
                    x = lng * 1000;
                    y = -lat * 1000;
                });
            }
            grid.Join(c, lat, lng, world);
            int32_t x = 0, y = 0;
            world.LatLngToXY(c->Latitude(), c->Longitude(), x, y);
            ASSERT_EQ(c->X(), x) << int(k.Zoom) << " step " << step;
            ASSERT_EQ(c->Y(), y) << int(k.Zoom) << " step " << step;
        }
        EXPECT_GT(list.Count(), 400) << int(k.Zoom);
        EXPECT_EQ(onEdges > 0, !k.Hook);
    }
}

namespace {

// The least longitude the projection puts in column x (at that latitude).
double ColumnEdgeLongitude(const TQVWorldInfo& world, int32_t x, double lat)
{
    double east = 180, west = -180;
    Halve(east, west, [&world, x, lat](double lng) {
        int32_t c = 0, y = 0;
        world.LatLngToXY(lat, lng, c, y);
        return c >= x;
    });
    return east;
}

} // namespace

// A big cluster's centre creeping a part of a pixel a join, into the next
// row, column or both in each of the eight ways, and now and then driven
// onto the edge it is about to cross: its point is the projection's after
// every join.
TEST(ClusterGridAlone, ACreepingCentreKeepsTheProjectionsPoint)
{
    for (const uint8_t zoom : { uint8_t(5), uint8_t(11), uint8_t(15), uint8_t(18) }) {
        TQVWorldInfo world;
        StandAt(world, zoom, 300);
        TQVClusterList list;
        TQVClusterGrid grid;
        grid.Reset(60, 600, 600);
        int32_t crossings = 0;
        int32_t onEdges = 0;
        for (int32_t way = 0; way < 9; ++way) {
            const int32_t dx = way % 3 - 1;
            const int32_t dy = way / 3 - 1;
            if (dx == 0 && dy == 0)
                continue;
            // A cluster of ten members at one position: its range is known.
            double lat = 0, lng = 0;
            world.XYToLatLng(100 + 50 * way, 300, lat, lng);
            int32_t x = 0, y = 0;
            world.LatLngToXY(lat, lng, x, y);
            TQVCluster* c = list.Add(TQVCluster::Make(nullptr, lat, lng, x, y, 32));
            grid.Insert(c);
            for (int32_t i = 0; i < 9; ++i)
                grid.Join(c, lat, lng, world);
            for (int32_t join = 1; join <= 80; ++join) {
                const int32_t beforeX = c->X();
                const int32_t beforeY = c->Y();
                if (join % 16 == 0) {
                    // The member that puts the mean (to a rounding) on the
                    // edge ahead.
                    const int32_t n = c->Count() + 1;
                    const double edgeLat = dy > 0 ? RowEdgeLatitude(world, c->Y() + 1) : RowEdgeLatitude(world, c->Y());
                    const double edgeLng = ColumnEdgeLongitude(world, c->X() + (dx > 0 ? 1 : 0), c->Latitude());
                    lat = dy ? n * edgeLat - (n - 1) * c->Latitude() : c->Latitude();
                    lng = dx ? n * edgeLng - (n - 1) * c->Longitude() : c->Longitude();
                    ++onEdges;
                } else {
                    world.XYToLatLng(c->X() + 3 * dx, c->Y() + 3 * dy, lat, lng);
                }
                grid.Join(c, lat, lng, world);
                world.LatLngToXY(c->Latitude(), c->Longitude(), x, y);
                ASSERT_EQ(c->X(), x) << int(zoom) << " way " << way << " join " << join;
                ASSERT_EQ(c->Y(), y) << int(zoom) << " way " << way << " join " << join;
                crossings += c->X() != beforeX || c->Y() != beforeY;
            }
            // The grid finds the cluster at its point.
            EXPECT_EQ(grid.Nearest(c->X(), c->Y()), c) << int(zoom) << " way " << way;
        }
        // Each way crossed a few edges.
        EXPECT_GT(crossings, 8 * 3) << int(zoom);
        EXPECT_EQ(onEdges, 8 * 5);
    }
}
