// Greedy clustering of screen points written as plainly as its rule, every
// cluster scanned for every point: the reference the clusters of a group and
// the clustering benchmark are checked against.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

struct TRefClusterPoint {
    int32_t X = 0;
    int32_t Y = 0;
    double Lat = 0;
    double Lng = 0;
};

struct TRefCluster {
    double Lat = 0;
    double Lng = 0;
    double LatNE = 0;
    double LngNE = 0;
    double LatSW = 0;
    double LngSW = 0;
    int32_t X = 0;
    int32_t Y = 0;
    int32_t Count = 0;
    // Indexes of the member points, in order of joining.
    std::vector<int32_t> Members;
};

// The screen point of a centre.
using TRefProject = std::function<void(double lat, double lng, int32_t& x, int32_t& y)>;

// Each point, in order, joins the nearest cluster (smallest squared screen
// distance below 65000, the first of equal ones) when the rounded distance
// is within joinDistance, moving its centre to the running mean of the
// members; otherwise it starts a cluster of its own. Every cluster is
// returned, those of one member too, in order of creation.
std::vector<TRefCluster> ReferenceClusters(
    const std::vector<TRefClusterPoint>& points, int32_t joinDistance, const TRefProject& project);
