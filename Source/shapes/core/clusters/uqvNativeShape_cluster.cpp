// Clusters, their list, the grid that finds the cluster a shape joins and
// the clusters' shared look.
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
    cluster->PlaceRect(size);
    return cluster;
}

void TQVCluster::Join(double lat, double lng, const TQVWorldInfo& world)
{
    ++FCount;
    // The running mean, in this order of operations: a plain scan written
    // from the same rule must find the same centres to the last bit.
    FLat = ((FCount - 1) * FLat + lat) / FCount;
    FLng = ((FCount - 1) * FLng + lng) / FCount;
    FollowCentre(world);
    PlaceRect(FWidth);
    // Written as "not inside" so that a NaN position leaves the box as it is.
    if (lat > FLatNE)
        FLatNE = lat;
    if (lat < FLatSW)
        FLatSW = lat;
    if (lng > FLngNE)
        FLngNE = lng;
    if (lng < FLngSW)
        FLngSW = lng;
}

void TQVCluster::FollowCentre(const TQVWorldInfo& world)
{
    const TScreenRange& r = FScreen;
    // Written as "inside" so that a centre that is no number projects.
    if (r.World == &world && FLat > r.LatLow && FLat < r.LatHigh && FLng > r.LngLow && FLng < r.LngHigh
        && r.Left == world.left() && r.Top == world.top() && r.Res == world.Res() && !world.OnProjectionLatLngToXY())
        return;
    const int32_t x = FX;
    const int32_t y = FY;
    world.LatLngToXY(FLat, FLng, FX, FY);
    // Once the point stays put through a join, the next joins are likely
    // to keep it too: the range is worth its two inverse projections.
    if (FX == x && FY == y && FCount >= 8)
        KnowScreenRange(world);
    else
        FScreen.World = nullptr;
}

void TQVCluster::KnowScreenRange(const TQVWorldInfo& world)
{
    using namespace qvworld;
    FScreen.World = nullptr;
    // Far from the view (a saturated point) or near the poles the range is
    // not worth the care: such centres are projected every time.
    constexpr int32_t FarPixels = 1 << 30;
    if (world.OnProjectionLatLngToXY() || !(std::fabs(FLat) < MaxLatitude) || !(world.Res() > 0) || FX <= -FarPixels
        || FX >= FarPixels || FY <= -FarPixels || FY >= FarPixels)
        return;
    constexpr double Margin = 1.0 / 64;
    const double res = world.Res();
    // The inverses of the forward projection's two axes (a world pixel
    // column to a longitude, a row to a latitude: rows grow southward).
    const auto lngOf = [res](double wx) { return (wx * res - HalfEquator) / MetresPerDegree; };
    const auto latOf = [res](double wy) {
        const double u = (wy * res - HalfEquator) * (Pi / 180) / MetresPerDegree;
        return 90 - std::atan(std::exp(u)) * 360 / Pi;
    };
    const double wx = double(world.left()) + FX;
    const double wy = double(world.top()) + FY;
    TScreenRange range;
    range.LngLow = lngOf(wx - 0.5 + Margin);
    range.LngHigh = lngOf(wx + 0.5 - Margin);
    range.LatLow = latOf(wy + 0.5 - Margin);
    range.LatHigh = latOf(wy - 0.5 + Margin);
    if (!(range.LngLow < range.LngHigh && range.LatLow < range.LatHigh && std::isfinite(range.LatLow)
            && std::isfinite(range.LatHigh)))
        return;
    range.World = &world;
    range.Left = world.left();
    range.Top = world.top();
    range.Res = res;
    FScreen = range;
}

// The drawing sets the rectangle again from the size of the moment; until
// then a hit test finds the disc where it will be drawn, not at the corner.
void TQVCluster::PlaceRect(int32_t size)
{
    FWidth = FHeight = size;
    FLeft = FX - size / 2;
    FTop = FY - size / 2;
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
// The grid

void TQVClusterGrid::Reset(int32_t joinDistance, int32_t viewWidth, int32_t viewHeight)
{
    Clear();
    FJoinDistance = joinDistance;
    // A join needs a squared distance d2 below 65000 whose rounded root is
    // at most D, so d2 <= D * D + D < (D + 1)^2 and d2 < 255^2: a cell of
    // side min(D + 1, 255) holds every reachable cluster within one cell of
    // the point on each axis.
    FCell = std::clamp<int64_t>(int64_t(joinDistance) + 1, 1, 255);
    FCellInverse = 1.0 / double(FCell);
    int64_t w = viewWidth > 0 ? CellOf(viewWidth) + 1 : 0;
    int64_t h = viewHeight > 0 ? CellOf(viewHeight) + 1 : 0;
    if (w * h > MaxArrayCells)
        w = h = 0;
    if (w != FArrayW || h != FArrayH) {
        FArray.clear();
        FArray.resize(size_t(w * h));
        FArrayW = w;
        FArrayH = h;
    }
}

void TQVClusterGrid::Clear()
{
    // Only the cells filled are emptied; each keeps its memory for the
    // next pass.
    for (uint32_t i : FUsed)
        FArray[i].clear();
    FUsed.clear();
    FHashed.clear();
}

TQVClusterGrid::TCell* TQVClusterGrid::Cell(int64_t cx, int64_t cy, bool make)
{
    if (cx >= 0 && cy >= 0 && cx < FArrayW && cy < FArrayH) {
        const uint32_t i = uint32_t(cy * FArrayW + cx);
        if (make && FArray[i].empty())
            FUsed.push_back(i);
        return &FArray[i];
    }
    const uint64_t key = uint64_t(uint32_t(int32_t(cx))) << 32 | uint32_t(int32_t(cy));
    if (make)
        return &FHashed[key];
    const auto it = FHashed.find(key);
    return it == FHashed.end() ? nullptr : &it->second;
}

TQVCluster* TQVClusterGrid::Nearest(int32_t x, int32_t y) const
{
    if (FJoinDistance < 0)
        return nullptr;
    const int64_t cx = CellOf(x);
    const int64_t cy = CellOf(y);
    TQVCluster* best = nullptr;
    int64_t best2 = FarSquared;
    const auto consider = [&](const TCell& cell) {
        for (TQVCluster* cluster : cell) {
            const int64_t ddx = int64_t(x) - cluster->FX;
            const int64_t ddy = int64_t(y) - cluster->FY;
            // 255 pixels on one axis is a square of 65025, never a join
            // (and no square of a 33-bit difference overflows; a hashed
            // cell number folded onto a near one lands here too).
            if (ddx <= -255 || ddx >= 255 || ddy <= -255 || ddy >= 255)
                continue;
            const int64_t d2 = ddx * ddx + ddy * ddy;
            if (d2 < best2 || (d2 == best2 && best && cluster->FOrder < best->FOrder)) {
                best = cluster;
                best2 = d2;
            }
        }
    };
    if (cx >= 1 && cy >= 1 && cx + 1 < FArrayW && cy + 1 < FArrayH) {
        // The nine cells inside the array (nearly every point of the view):
        // three runs of three cells.
        const TCell* row = &FArray[size_t((cy - 1) * FArrayW + cx - 1)];
        for (int r = 0; r < 3; ++r, row += FArrayW) {
            consider(row[0]);
            consider(row[1]);
            consider(row[2]);
        }
    } else {
        for (int64_t ny = cy - 1; ny <= cy + 1; ++ny)
            for (int64_t nx = cx - 1; nx <= cx + 1; ++nx)
                if (const TCell* cell = Cell(nx, ny))
                    consider(*cell);
    }
    return best && ClusterJoinReaches(best2, FJoinDistance) ? best : nullptr;
}

void TQVClusterGrid::Insert(TQVCluster* cluster)
{
    cluster->FGridX = cluster->FX;
    cluster->FGridY = cluster->FY;
    cluster->FCellX = CellOf(cluster->FX);
    cluster->FCellY = CellOf(cluster->FY);
    Cell(cluster->FCellX, cluster->FCellY, true)->push_back(cluster);
}

void TQVClusterGrid::Moved(TQVCluster* cluster)
{
    // Most joins leave the point where it was: no division then.
    if (cluster->FX == cluster->FGridX && cluster->FY == cluster->FGridY)
        return;
    cluster->FGridX = cluster->FX;
    cluster->FGridY = cluster->FY;
    if (CellOf(cluster->FX) == cluster->FCellX && CellOf(cluster->FY) == cluster->FCellY)
        return;
    Remove(cluster);
    Insert(cluster);
}

void TQVClusterGrid::Remove(TQVCluster* cluster)
{
    TCell* cell = Cell(cluster->FCellX, cluster->FCellY, false);
    if (!cell)
        return;
    // Order inside a cell does not matter: ties go by the list's order.
    const auto at = std::find(cell->begin(), cell->end(), cluster);
    if (at != cell->end()) {
        *at = cell->back();
        cell->pop_back();
    }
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
