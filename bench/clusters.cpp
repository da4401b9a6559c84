// Clustering 100,000 markers at one zoom: the grid the groups use to find the
// cluster a shape joins (TQVClusterGrid with the clusters' own join step),
// beside the plain scan of every cluster for every point (the rule as
// written, the tests' reference) and, as the limit, a KD-tree clustering of
// the same points in a plain loop (each point not yet taken starts a cluster
// and takes every free point within the join reach: no moving centres). The
// grid and the plain scan must give the same clusters before anything is
// timed.
#include "BenchMain.h"
#include "ReferenceClusters.h"
#include "uqvMapUtil.h"
#include "uqvNativeShape_cluster.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <map>
#include <random>

namespace {

constexpr int PointCount = 100000;
constexpr int ViewSide = 8192;
constexpr int32_t JoinDistance = 60;
constexpr double CentreLat = 48.0;
constexpr double CentreLng = 2.0;

// 100,000 positions in a box of 0.3 x 0.2 degrees, as screen points of a
// view centred on the box at a zoom.
struct TClusterScene {
    TQVWorldInfo World;
    std::vector<TRefClusterPoint> Points;

    explicit TClusterScene(uint8_t zoom)
    {
        World.setTileSize(256);
        World.setZoom(zoom);
        World.setScale(1);
        int64_t wx = 0, wy = 0;
        World.LatLngToWorldXY(CentreLat, CentreLng, wx, wy);
        World.setleft(wx - ViewSide / 2);
        World.settop(wy - ViewSide / 2);
        std::mt19937 rng(24);
        std::uniform_real_distribution<double> lat(CentreLat - 0.1, CentreLat + 0.1);
        std::uniform_real_distribution<double> lng(CentreLng - 0.15, CentreLng + 0.15);
        for (int i = 0; i < PointCount; ++i) {
            TRefClusterPoint p;
            p.Lat = lat(rng);
            p.Lng = lng(rng);
            World.LatLngToXY(p.Lat, p.Lng, p.X, p.Y);
            Points.push_back(p);
        }
    }
};

TClusterScene& SceneAt(int zoom)
{
    static std::map<int, std::unique_ptr<TClusterScene>> scenes;
    auto& scene = scenes[zoom];
    if (!scene)
        scene = std::make_unique<TClusterScene>(uint8_t(zoom));
    return *scene;
}

// The groups' clustering of the points: the grid finds the cluster, the
// cluster joins as in a draw-list pass. Clusters of one member stay. The
// grid searches with the widest instructions this machine runs unless told.
void GridClusters(
    const TClusterScene& s, TQVClusterList& list, TQVClusterGrid::TSearch search = TQVClusterGrid::WidestSearch())
{
    list.Clear();
    TQVClusterGrid grid;
    grid.setSearch(search);
    grid.Reset(JoinDistance, ViewSide, ViewSide);
    for (const TRefClusterPoint& p : s.Points) {
        if (TQVCluster* c = grid.Nearest(p.X, p.Y))
            grid.Join(c, p.Lat, p.Lng, s.World);
        else
            grid.Insert(list.Add(TQVCluster::Make(nullptr, p.Lat, p.Lng, p.X, p.Y, 32)));
    }
}

std::vector<TRefCluster> PlainClusters(const TClusterScene& s)
{
    return ReferenceClusters(s.Points, JoinDistance,
        [&s](double lat, double lng, int32_t& x, int32_t& y) { s.World.LatLngToXY(lat, lng, x, y); });
}

// The KD-tree limit: a tree over the points built once per run (nodes are
// the median of their range by x or y in turn), then each free point in order
// starts a cluster and takes every free point whose squared distance is
// within the join's reach, the centre being the members' mean.
struct TKdClusters {
    int32_t Count = 0;
    double LatSum = 0;
};

TKdClusters KdTreeClusters(const TClusterScene& s)
{
    const std::vector<TRefClusterPoint>& pts = s.Points;
    const int64_t reach2 = std::min<int64_t>(64999, int64_t(JoinDistance) * JoinDistance + JoinDistance);
    const int32_t n = int32_t(pts.size());
    std::vector<int32_t> order(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i)
        order[size_t(i)] = i;
    struct TRange {
        int32_t Lo, Hi, Depth;
    };
    std::vector<TRange> stack { { 0, n, 0 } };
    while (!stack.empty()) {
        const TRange r = stack.back();
        stack.pop_back();
        if (r.Hi - r.Lo <= 1)
            continue;
        const int32_t mid = (r.Lo + r.Hi) / 2;
        const bool byX = r.Depth % 2 == 0;
        std::nth_element(order.begin() + r.Lo, order.begin() + mid, order.begin() + r.Hi, [&](int32_t a, int32_t b) {
            return byX ? pts[size_t(a)].X < pts[size_t(b)].X : pts[size_t(a)].Y < pts[size_t(b)].Y;
        });
        stack.push_back({ r.Lo, mid, r.Depth + 1 });
        stack.push_back({ mid + 1, r.Hi, r.Depth + 1 });
    }
    std::vector<char> taken(size_t(n), 0);
    TKdClusters result;
    for (int32_t i = 0; i < n; ++i) {
        if (taken[size_t(i)])
            continue;
        const TRefClusterPoint& q = pts[size_t(i)];
        double lat = 0;
        int32_t members = 0;
        stack.push_back({ 0, n, 0 });
        while (!stack.empty()) {
            const TRange r = stack.back();
            stack.pop_back();
            if (r.Hi <= r.Lo)
                continue;
            const int32_t mid = (r.Lo + r.Hi) / 2;
            const int32_t k = order[size_t(mid)];
            const TRefClusterPoint& p = pts[size_t(k)];
            const int64_t dx = int64_t(p.X) - q.X;
            const int64_t dy = int64_t(p.Y) - q.Y;
            if (!taken[size_t(k)] && dx * dx + dy * dy <= reach2) {
                taken[size_t(k)] = 1;
                lat += p.Lat;
                ++members;
            }
            const int64_t split = r.Depth % 2 == 0 ? dx : dy; // point minus query on the split axis
            if (split * split <= reach2 || split > 0)
                stack.push_back({ r.Lo, mid, r.Depth + 1 });
            if (split * split <= reach2 || split < 0)
                stack.push_back({ mid + 1, r.Hi, r.Depth + 1 });
        }
        ++result.Count;
        result.LatSum += lat / members;
    }
    return result;
}

void BM_ClusterGrid(benchmark::State& state)
{
    const TClusterScene& s = SceneAt(int(state.range(0)));
    TQVClusterList list;
    for (auto _ : state) {
        GridClusters(s, list);
        benchmark::DoNotOptimize(list.Count());
    }
    state.counters["clusters"] = list.Count();
    state.SetItemsProcessed(state.iterations() * PointCount);
}

// The same with the baseline's instructions (machines without AVX2).
void BM_ClusterGridBaseline(benchmark::State& state)
{
    const TClusterScene& s = SceneAt(int(state.range(0)));
    TQVClusterList list;
    for (auto _ : state) {
        GridClusters(s, list, TQVClusterGrid::TSearch::Sse2);
        benchmark::DoNotOptimize(list.Count());
    }
    state.counters["clusters"] = list.Count();
    state.SetItemsProcessed(state.iterations() * PointCount);
}

void BM_ClusterPlainScan(benchmark::State& state)
{
    const TClusterScene& s = SceneAt(int(state.range(0)));
    size_t count = 0;
    for (auto _ : state) {
        const std::vector<TRefCluster> clusters = PlainClusters(s);
        count = clusters.size();
        benchmark::DoNotOptimize(count);
    }
    state.counters["clusters"] = double(count);
    state.SetItemsProcessed(state.iterations() * PointCount);
}

void BM_ClusterKdTree(benchmark::State& state)
{
    const TClusterScene& s = SceneAt(int(state.range(0)));
    TKdClusters result;
    for (auto _ : state) {
        result = KdTreeClusters(s);
        benchmark::DoNotOptimize(result.LatSum);
    }
    state.counters["clusters"] = result.Count;
    state.SetItemsProcessed(state.iterations() * PointCount);
}

// Zooms 11, 13 and 15: 39, 519 and 7,502 clusters.
void ClusterZooms(benchmark::internal::Benchmark* b) { b->Arg(11)->Arg(13)->Arg(15)->Unit(benchmark::kMillisecond); }

} // namespace

BENCHMARK(BM_ClusterGrid)->Apply(ClusterZooms);
BENCHMARK(BM_ClusterGridBaseline)->Apply(ClusterZooms);
BENCHMARK(BM_ClusterPlainScan)->Apply(ClusterZooms)->Iterations(1);
BENCHMARK(BM_ClusterKdTree)->Apply(ClusterZooms);

int main(int argc, char** argv)
{
    // The grid's clusters are the plain scan's, member counts, centres and
    // screen points, at every zoom timed, with each search this machine runs.
    auto check = [] {
        std::vector<TQVClusterGrid::TSearch> searches { TQVClusterGrid::TSearch::Sse2 };
        if (TQVClusterGrid::WidestSearch() != TQVClusterGrid::TSearch::Sse2)
            searches.push_back(TQVClusterGrid::WidestSearch());
        for (int zoom : { 11, 13, 15 }) {
            const TClusterScene& s = SceneAt(zoom);
            const std::vector<TRefCluster> plain = PlainClusters(s);
            for (TQVClusterGrid::TSearch search : searches) {
                TQVClusterList list;
                GridClusters(s, list, search);
                if (list.Count() != int32_t(plain.size()))
                    return false;
                size_t i = 0;
                for (const TQVCluster* c = list.Head(); c; c = c->Next(), ++i) {
                    const TRefCluster& r = plain[i];
                    if (c->Count() != r.Count || c->Latitude() != r.Lat || c->Longitude() != r.Lng || c->X() != r.X
                        || c->Y() != r.Y)
                        return false;
                }
            }
        }
        return true;
    };
    return RunBenchmarks(argc, argv, check);
}
