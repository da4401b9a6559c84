/*
 * Groups screen points greedily in one pass. Each point is compared with every cluster made so far
 * and either joins the nearest one or opens a new cluster, so the result depends on the order of
 * the points.
 */
#include "ReferenceClusters.h"

#include <cmath>

namespace {

// Halves to the even neighbour, as the map rounds.
int64_t RefClusterRound(double v) { return int64_t(std::nearbyint(v)); }

} // namespace

std::vector<TRefCluster> ReferenceClusters(
    const std::vector<TRefClusterPoint>& points, int32_t joinDistance, const TRefProject& project)
{
    std::vector<TRefCluster> clusters;
    for (int32_t i = 0; i < int32_t(points.size()); ++i) {
        const TRefClusterPoint& p = points[size_t(i)];
        // The nearest cluster: all of them, from the first.
        int64_t best2 = 0;
        TRefCluster* best = nullptr;
        for (TRefCluster& c : clusters) {
            const int64_t dx = int64_t(p.X) - c.X;
            const int64_t dy = int64_t(p.Y) - c.Y;
            const int64_t d2 = dx * dx + dy * dy;
            if (d2 < 65000 && (!best || d2 < best2)) {
                best = &c;
                best2 = d2;
            }
        }
        // The join test rounds the true distance. With joinDistance 5, a squared distance of 30
        // gives 5.48, which rounds to 5 and joins; 31 gives 5.57, which rounds to 6 and does not.
        if (best && RefClusterRound(std::sqrt(double(best2))) > joinDistance)
            best = nullptr;
        if (best) {
            TRefCluster& c = *best;
            ++c.Count;
            // Running mean over the members: a one-point cluster at Lat 10 taking a point at 12
            // becomes Count 2, with Lat (1*10+12)/2 = 11.
            c.Lat = ((c.Count - 1) * c.Lat + p.Lat) / c.Count;
            c.Lng = ((c.Count - 1) * c.Lng + p.Lng) / c.Count;
            project(c.Lat, c.Lng, c.X, c.Y);
            if (p.Lat > c.LatNE)
                c.LatNE = p.Lat;
            if (p.Lat < c.LatSW)
                c.LatSW = p.Lat;
            if (p.Lng > c.LngNE)
                c.LngNE = p.Lng;
            if (p.Lng < c.LngSW)
                c.LngSW = p.Lng;
            c.Members.push_back(i);
            continue;
        }
        TRefCluster c;
        c.Lat = c.LatNE = c.LatSW = p.Lat;
        c.Lng = c.LngNE = c.LngSW = p.Lng;
        c.X = p.X;
        c.Y = p.Y;
        c.Count = 1;
        c.Members.push_back(i);
        clusters.push_back(std::move(c));
    }
    return clusters;
}
