// Clusters, their list and the clusters' shared look (the grid that finds
// the cluster a shape joins: uqvNativeShape_cluster_grid.cpp).
#include "uqvNativeShape_cluster.h"

#include "uqvMapUtil.h"

#include <algorithm>

// ---------------------------------------------------------------------------
// A cluster

std::unique_ptr<TQVCluster> TQVCluster::Make(
    TQVShape* first, double lat, double lng, int32_t x, int32_t y, int32_t size)
{
    auto cluster = std::make_unique<TQVCluster>();
    cluster->FFirstItem = first;
    cluster->FLat = cluster->FLatNE = cluster->FLatSW = lat;
    cluster->FLng = cluster->FLngNE = cluster->FLngSW = lng;
    cluster->FX = x;
    cluster->FY = y;
    cluster->FCount = 1;
    cluster->FCountPair[0] = cluster->FCountPair[1] = 1;
    cluster->PlaceRect(size);
    return cluster;
}

void TQVCluster::Join(double lat, double lng, const TQVWorldInfo& world) { Join(lat, lng, world, nullptr); }

void TQVCluster::Join(double lat, double lng, const TQVWorldInfo& world, TQVClusterRows* rows)
{
    if (!JoinKeepsPoint(lat, lng, world)) {
        FollowCentre(world, rows);
        PlaceRect(FWidth);
    }
}

void TQVClusterGrid::WeighThenJoin(TQVCluster* cluster, double lat, double lng, const TQVWorldInfo& world)
{
    WeighBlocks();
    if (!cluster->JoinKeepsPoint(lat, lng, world))
        Follow(cluster, world);
}

namespace {

// The latitude of a world pixel row's edge (a whole row number less one
// half) at a resolution: the inverse of the forward projection's rows, which
// grow southward.
double LatitudeOfRow(double wy, double res)
{
    using namespace qvworld;
    const double u = (wy * res - HalfEquator) * (Pi / 180) / MetresPerDegree;
    return 90 - std::atan(std::exp(u)) * 360 / Pi;
}

// A walk through the rows of the table longer than this is left to the
// projection: a centre moves by half the farthest join at most (a second
// member), 127 rows, and mostly by a row or none.
constexpr int32_t MaxRowWalk = 64;

} // namespace

void TQVClusterRows::Reset(int32_t viewHeight)
{
    const size_t size = viewHeight > 0 ? size_t(viewHeight) + 2 * Pad + 1 : 0;
    if (size != FLat.size()) {
        FLat.assign(size, std::nan(""));
        FRevision = 0;
    }
}

bool TQVClusterRows::Serves(const TQVWorldInfo& world)
{
    // Nothing the table depends on changed since it last served.
    if (world.Revision() == FRevision)
        return true;
    if (world.OnProjectionLatLngToXY() || !(world.Res() > 0) || FLat.empty())
        return false;
    // The edges depend on the top and the resolution alone.
    if (FTop != world.top() || FRes != world.Res()) {
        std::fill(FLat.begin(), FLat.end(), std::nan(""));
        FTop = world.top();
        FRes = world.Res();
    }
    FRevision = world.Revision();
    return true;
}

double TQVClusterRows::Find(int32_t y) const { return LatitudeOfRow(double(FTop) + y - 0.5, FRes); }

bool TQVCluster::FollowByRows(const TQVWorldInfo& world, TQVClusterRows& rows, bool keepColumn)
{
    using namespace qvworld;
    if (!(std::fabs(FLat) < MaxLatitude) || !rows.Serves(world))
        return false;
    int32_t y = FY;
    for (int32_t step = 0; step < MaxRowWalk; ++step) {
        const double north = rows.North(y);
        const double south = rows.North(y + 1);
        // Not a number: beyond the table.
        if (!(north > south))
            return false;
        if (FLat > north) {
            --y;
            continue;
        }
        if (FLat < south) {
            ++y;
            continue;
        }
        FScreen.Revision = world.Revision();
        // Within the margin of an edge, the range is forgotten: projected.
        KnowRow(y, north, south);
        if (!FScreen.Revision)
            return false;
        if (keepColumn)
            return true;
        FindColumn(world);
        return FScreen.Revision != 0;
    }
    return false;
}

void TQVCluster::FollowCentreFar(const TQVWorldInfo& world, TQVClusterRows* rows)
{
    TScreenRange& r = FScreen;
    const bool holds = RangeHolds(world);
    if (holds && r.InRow(FLat)) {
        // Still in its row: only the column is found again.
        FindColumn(world);
        if (r.Revision)
            return;
    } else if (rows && FollowByRows(world, *rows, holds && r.InColumn(FLng))) {
        return;
    }
    if (RangeHolds(world)) {
        // A centre gone into the next row north or south: that row's far edge
        // is the one latitude to find; its near edge is this row's.
        if (!(FLat > r.LatLow) && FLat > r.South - (r.North - r.South)) {
            KnowRow(FY + 1, r.South, LatitudeOfRow(double(world.top()) + FY + 1.5, world.Res()));
        } else if (!(FLat < r.LatHigh) && FLat < r.North + (r.North - r.South)) {
            KnowRow(FY - 1, LatitudeOfRow(double(world.top()) + FY - 1.5, world.Res()), r.North);
        }
        // Still in a known row: only the column is found again, and the range
        // of longitudes for it (no latitude needs the costly projection).
        if (FScreen.Revision && r.InRow(FLat)) {
            if (!r.InColumn(FLng))
                FindColumn(world);
            if (FScreen.Revision)
                return;
        }
    }
    world.LatLngToXY(FLat, FLng, FX, FY);
    // A cluster of a few members moves by whole pixels at a join; from 8 on,
    // the next joins are likely to keep the point: the range is worth its
    // two inverse projections.
    if (FCount >= 8)
        KnowScreenRange(world);
    else
        FScreen.Revision = 0;
}

void TQVCluster::KnowScreenRange(const TQVWorldInfo& world)
{
    using namespace qvworld;
    FScreen.Revision = 0;
    if (world.OnProjectionLatLngToXY() || !(std::fabs(FLat) < MaxLatitude) || !(world.Res() > 0))
        return;
    const double res = world.Res();
    const double wy = double(world.top()) + FY;
    FScreen = TScreenRange { world.Revision() };
    KnowRow(FY, LatitudeOfRow(wy - 0.5, res), LatitudeOfRow(wy + 0.5, res));
    if (FScreen.Revision)
        KnowColumnRange(world);
}

void TQVCluster::KnowRow(int32_t y, double north, double south)
{
    TScreenRange& r = FScreen;
    const TSpan lat = RowSpan(north, south);
    r.North = north;
    r.South = south;
    r.LatLow = lat.Low;
    r.LatHigh = lat.High;
    if (!NearView(y) || !(std::isfinite(north) && std::isfinite(south)) || !lat.Holds(FLat)) {
        r.Revision = 0;
        return;
    }
    FY = y;
}

// The column and its range of longitudes: linear in the longitude, no
// projection.
void TQVCluster::FindColumn(const TQVWorldInfo& world)
{
    FX = world.PlainLngToX(FLng);
    KnowColumnRange(world);
}

void TQVCluster::KnowColumnRange(const TQVWorldInfo& world)
{
    const TSpan lng = ColumnSpan(world, FX);
    FScreen.LngLow = lng.Low;
    FScreen.LngHigh = lng.High;
    if (!NearView(FX) || !(lng.Low < lng.High))
        FScreen.Revision = 0;
}

// ---------------------------------------------------------------------------
// The list

TQVCluster* TQVClusterList::Add(std::unique_ptr<TQVCluster> value)
{
    if (!value)
        return nullptr;
    TQVCluster* cluster = value.release();
    cluster->FOrder = FNextOrder++;
    cluster->FPrev = FLast;
    cluster->FNext = nullptr;
    if (FLast)
        FLast->FNext = cluster;
    else
        FHead = cluster;
    FLast = cluster;
    ++FCount;
    return cluster;
}

void TQVClusterList::Delete(TQVCluster* value)
{
    if (!value)
        return;
    if (value->FPrev)
        value->FPrev->FNext = value->FNext;
    else
        FHead = value->FNext;
    if (value->FNext)
        value->FNext->FPrev = value->FPrev;
    else
        FLast = value->FPrev;
    --FCount;
    Free(value);
}

void TQVClusterList::Clear()
{
    TQVCluster* cluster = FHead;
    FHead = FLast = nullptr;
    FCount = 0;
    FNextOrder = 0;
    while (cluster) {
        TQVCluster* next = cluster->FNext;
        Free(cluster);
        cluster = next;
    }
}

bool TQVClusterList::Holds(const TQVCluster* value) const
{
    for (const TQVCluster* cluster = FHead; value && cluster; cluster = cluster->FNext)
        if (cluster == value)
            return true;
    return false;
}

void TQVClusterList::Free(TQVCluster* value)
{
    if (OnFree)
        OnFree(value);
    // The list owns its clusters: this is where each one goes.
    std::unique_ptr<TQVCluster> gone(value);
    if (FOwnsObjects)
        std::unique_ptr<TObject> data(gone->FData);
}

// ---------------------------------------------------------------------------
// The manager

void TQVClusterManager::Defaults()
{
    FCOlor = DefaultShapeColor.load();
    FTextColor = 0xFFFFFFFF;
    FBorderColor = FTextColor;
    FBorderSize = 3;
    FMaxPixelDistance = 60;
    FMaxZoom = 17;
    FMinZoom = 1;
    FFontSize = 11;
    FWidthHeight = 32;
    FOpacity = 80;
    FDrawWhenMoving = true;
}

void TQVClusterManager::setHoverCluster(TQVCluster* value)
{
    TQVCluster* previous = FHoverCluster;
    FHoverCluster = value;
    // Copies: a handler may change the manager's events.
    if (previous && previous != value && OnMouseOutCluster) {
        auto handler = OnMouseOutCluster;
        handler(previous);
    }
    if (value && value != previous && OnMouseOverCluster) {
        auto handler = OnMouseOverCluster;
        handler(value);
    }
}
