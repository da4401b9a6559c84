// Clusters, their list, the grid that finds the cluster a shape joins and
// the clusters' shared look.
#include "uqvNativeShape_cluster.h"

#include "uqvMapUtil.h"

#include <algorithm>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

inline bool TQVCluster::RangeHolds(const TQVWorldInfo& world) const
{
    const TScreenRange& r = FScreen;
    return r.World == &world && r.Left == world.left() && r.Top == world.top() && r.Res == world.Res()
        && !world.OnProjectionLatLngToXY();
}

void TQVCluster::Join(double lat, double lng, const TQVWorldInfo& world) { Join(lat, lng, world, nullptr); }

void TQVCluster::Join(double lat, double lng, const TQVWorldInfo& world, TQVClusterRows* rows)
{
    ++FCount;
    // The running mean, in this order of operations: a plain scan written
    // from the same rule must find the same centres to the last bit.
    FLat = ((FCount - 1) * FLat + lat) / FCount;
    FLng = ((FCount - 1) * FLng + lng) / FCount;
    // Written as "inside" so that a centre that is no number projects.
    const TScreenRange& r = FScreen;
    if (!(RangeHolds(world) && FLat > r.LatLow && FLat < r.LatHigh && FLng > r.LngLow && FLng < r.LngHigh)) {
        FollowCentre(world, rows);
        PlaceRect(FWidth);
    }
    // Written as "beyond" so that a NaN position leaves the box as it is
    // (and without a branch).
    FLatNE = lat > FLatNE ? lat : FLatNE;
    FLatSW = lat < FLatSW ? lat : FLatSW;
    FLngNE = lng > FLngNE ? lng : FLngNE;
    FLngSW = lng < FLngSW ? lng : FLngSW;
}

namespace {

// Far from the view (a saturated point) or near the poles the range is not
// worth the care: such centres are projected every time.
constexpr int32_t FarPixels = 1 << 30;
// The part of a pixel's height or width kept clear of its edges: small, so
// that a centre wandering near an edge is rarely projected again, and still
// a hundred times the projection's rounding error.
constexpr double ScreenMargin = 1.0 / 1024;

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
        FWorld = nullptr;
    }
}

bool TQVClusterRows::Serves(const TQVWorldInfo& world)
{
    if (world.OnProjectionLatLngToXY() || !(world.Res() > 0) || FLat.empty())
        return false;
    if (FWorld != &world || FTop != world.top() || FRes != world.Res()) {
        std::fill(FLat.begin(), FLat.end(), std::nan(""));
        FWorld = &world;
        FTop = world.top();
        FRes = world.Res();
    }
    return true;
}

double TQVClusterRows::Find(int32_t y) const { return LatitudeOfRow(double(FTop) + y - 0.5, FRes); }

bool TQVCluster::FollowByRows(const TQVWorldInfo& world, TQVClusterRows& rows)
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
        FScreen = TScreenRange { &world, world.left(), world.top(), world.Res() };
        // Within the margin of an edge, the range is forgotten: projected.
        KnowRow(y, north, south);
        if (!FScreen.World)
            return false;
        FX = world.PlainLngToX(FLng);
        KnowColumnRange(world);
        return FScreen.World != nullptr;
    }
    return false;
}

void TQVCluster::FollowCentre(const TQVWorldInfo& world, TQVClusterRows* rows)
{
    if (rows && FollowByRows(world, *rows))
        return;
    if (RangeHolds(world)) {
        TScreenRange& r = FScreen;
        // A centre gone into the next row north or south: that row's far edge
        // is the one latitude to find; its near edge is this row's.
        if (!(FLat > r.LatLow) && FLat > r.South - (r.North - r.South)) {
            KnowRow(FY + 1, r.South, LatitudeOfRow(double(world.top()) + FY + 1.5, r.Res));
        } else if (!(FLat < r.LatHigh) && FLat < r.North + (r.North - r.South)) {
            KnowRow(FY - 1, LatitudeOfRow(double(world.top()) + FY - 1.5, r.Res), r.North);
        }
        // Still in a known row: only the column is found again, and the range
        // of longitudes for it (no latitude needs the costly projection).
        if (FScreen.World && FLat > r.LatLow && FLat < r.LatHigh) {
            if (!(FLng > r.LngLow && FLng < r.LngHigh)) {
                FX = world.PlainLngToX(FLng);
                KnowColumnRange(world);
            }
            if (FScreen.World)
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
        FScreen.World = nullptr;
}

void TQVCluster::KnowScreenRange(const TQVWorldInfo& world)
{
    using namespace qvworld;
    FScreen.World = nullptr;
    if (world.OnProjectionLatLngToXY() || !(std::fabs(FLat) < MaxLatitude) || !(world.Res() > 0))
        return;
    const double res = world.Res();
    const double wy = double(world.top()) + FY;
    TScreenRange range;
    range.World = &world;
    range.Left = world.left();
    range.Top = world.top();
    range.Res = res;
    FScreen = range;
    KnowRow(FY, LatitudeOfRow(wy - 0.5, res), LatitudeOfRow(wy + 0.5, res));
    if (FScreen.World)
        KnowColumnRange(world);
}

void TQVCluster::KnowRow(int32_t y, double north, double south)
{
    TScreenRange& r = FScreen;
    // The margin as a part of the row's height in latitude: at a row's
    // edges the latitude changes per pixel within a few per cent of its mean
    // over the row (a row of zoom 0 near the cut at 85 degrees; far less at
    // higher zooms), so the margin stays near ScreenMargin pixel everywhere.
    const double margin = (north - south) * ScreenMargin;
    r.North = north;
    r.South = south;
    r.LatLow = south + margin;
    r.LatHigh = north - margin;
    if (y <= -FarPixels || y >= FarPixels || !(r.LatLow < r.LatHigh && std::isfinite(north) && std::isfinite(south))
        || !(FLat > r.LatLow && FLat < r.LatHigh)) {
        r.World = nullptr;
        return;
    }
    FY = y;
}

void TQVCluster::KnowColumnRange(const TQVWorldInfo& world)
{
    using namespace qvworld;
    const double res = FScreen.Res;
    // The inverse of the forward projection's columns.
    const auto lngOf = [res](double wx) { return (wx * res - HalfEquator) / MetresPerDegree; };
    const double wx = double(world.left()) + FX;
    FScreen.LngLow = lngOf(wx - 0.5 + ScreenMargin);
    FScreen.LngHigh = lngOf(wx + 0.5 - ScreenMargin);
    if (FX <= -FarPixels || FX >= FarPixels || !(FScreen.LngLow < FScreen.LngHigh))
        FScreen.World = nullptr;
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
    FMagic = ((uint64_t(1) << 38) + uint64_t(FCell) - 1) / uint64_t(FCell);
    FInnerEndX = std::max<int64_t>(FArrayW - 1, 1) * FCell;
    FInnerEndY = std::max<int64_t>(FArrayH - 1, 1) * FCell;
    for (int64_t i = 0; i < 9; ++i)
        FNine[i] = (i / 3) * FArrayW + i % 3;
    FRows.Reset(viewHeight);
}

void TQVClusterGrid::Clear()
{
    // Only the cells filled are emptied; the lists keep their memory for
    // the next pass.
    for (uint32_t i : FUsed)
        FArray[i] = TCell {};
    FUsed.clear();
    FHashed.clear();
    for (uint32_t i = 0; i < FMoreUsed; ++i)
        FMore[i].clear();
    FMoreUsed = 0;
    FCrowded = 0;
}

TQVClusterGrid::TCell* TQVClusterGrid::Cell(int64_t cx, int64_t cy, bool make)
{
    if (cx >= 0 && cy >= 0 && cx < FArrayW && cy < FArrayH) {
        const uint32_t i = uint32_t(cy * FArrayW + cx);
        if (make && FArray[i].Count == 0 && FArray[i].More == NoMore)
            FUsed.push_back(i);
        return &FArray[i];
    }
    const uint64_t key = uint64_t(uint32_t(int32_t(cx))) << 32 | uint32_t(int32_t(cy));
    if (make)
        return &FHashed[key];
    const auto it = FHashed.find(key);
    return it == FHashed.end() ? nullptr : &it->second;
}

TQVClusterGrid::TEntry TQVClusterGrid::EntryOf(const TCell& cell, uint32_t slot) const
{
    if (slot < Inline)
        return slot < cell.Count ? TEntry { cell.XY[2 * slot], cell.XY[2 * slot + 1], cell.Cluster[slot] }
                                 : TEntry { Nowhere, Nowhere, nullptr };
    if (cell.More == NoMore || slot - Inline >= FMore[cell.More].size())
        return TEntry { Nowhere, Nowhere, nullptr };
    return FMore[cell.More][slot - Inline];
}

void TQVClusterGrid::SetEntry(TCell& cell, uint32_t slot, const TEntry& entry)
{
    entry.Cluster->FGridSlot = slot;
    if (slot < Inline) {
        cell.XY[2 * slot] = entry.X;
        cell.XY[2 * slot + 1] = entry.Y;
        cell.Cluster[slot] = entry.Cluster;
    } else {
        FMore[cell.More][slot - Inline] = entry;
    }
}

void TQVClusterGrid::Place(TCell& cell, TQVCluster* cluster)
{
    const TEntry entry { cluster->FGridX, cluster->FGridY, cluster };
    if (cell.Count >= Inline) {
        if (cell.Count == Inline)
            ++FCrowded;
        if (cell.More == NoMore) {
            if (FMoreUsed == FMore.size())
                FMore.emplace_back();
            cell.More = FMoreUsed++;
        }
        FMore[cell.More].push_back(entry);
    }
    SetEntry(cell, cell.Count++, entry);
}

#if defined(__SSE2__)
inline TQVCluster* TQVClusterGrid::NearestInArray(int32_t x, int32_t y, int64_t cx, int64_t cy) const
{
    // Cell i of the nine: row i / 3, column i % 3.
    const TCell* top = &FArray[size_t((cy - 1) * FArrayW + cx - 1)];
    const int64_t w = FArrayW;
    const auto cells = [top, w](uint32_t i) { return top + int64_t(i / 3) * w + int64_t(i % 3); };
    // The differences of two cells' inline points to (x, y), saturated to
    // 16 bits, and their squares summed by pairs: the squared distances of
    // the four places, exact below 32767 on each axis (beyond, far above any
    // join). Points of the array are below 2^28 and an empty place is at
    // Nowhere, so no difference wraps, and none is below -32768.
    const __m128i q = _mm_setr_epi32(x, y, x, y);
    // Squared distances less 32768, so that 0 to 65534 fit a signed 16-bit
    // lane and every distance from 65535 up saturates to the top.
    const __m128i bias = _mm_set1_epi32(32768);
    const auto squares = [&](uint32_t a, uint32_t b) {
        const __m128i da = _mm_sub_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(cells(a)->XY)), q);
        const __m128i db = _mm_sub_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(cells(b)->XY)), q);
        const __m128i d = _mm_packs_epi32(da, db);
        return _mm_sub_epi32(_mm_madd_epi16(d, d), bias);
    };
    // Lane p of the three holds place p % 2 of cell p / 2 (cell 8 twice in
    // the last).
    const __m128i w0 = _mm_packs_epi32(squares(0, 1), squares(2, 3));
    const __m128i w1 = _mm_packs_epi32(squares(4, 5), squares(6, 7));
    const __m128i w2 = _mm_packs_epi32(squares(8, 8), squares(8, 8));
    __m128i m = _mm_min_epi16(_mm_min_epi16(w0, w1), w2);
    m = _mm_min_epi16(m, _mm_shuffle_epi32(m, 0x4E));
    m = _mm_min_epi16(m, _mm_shuffle_epi32(m, 0xB1));
    m = _mm_min_epi16(m, _mm_shufflelo_epi16(_mm_shufflehi_epi16(m, 0xB1), 0xB1));
    int64_t best2 = int64_t(int16_t(_mm_cvtsi128_si32(m))) + 32768;
    TQVCluster* best = nullptr;
    if (best2 < FarSquared) {
        // The places at that distance, one bit each.
        const uint64_t bytes = uint64_t(uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi16(w0, m))))
            | uint64_t(uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi16(w1, m)))) << 16
            | uint64_t(uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi16(w2, m))) & 0xF) << 32;
        uint64_t at = bytes & 0x5555555555ULL;
        const auto placeAt = [&](uint64_t bits) {
            const uint32_t p = uint32_t(__builtin_ctzll(bits)) / 2;
            return top[FNine[p / 2]].Cluster[p % 2];
        };
        best = placeAt(at);
        // Equally near places (rare): the first appended.
        for (at &= at - 1; at; at &= at - 1)
            [[unlikely]]
            {
                TQVCluster* other = placeAt(at);
                if (other->FOrder < best->FOrder)
                    best = other;
            }
    }
    // The lists of crowded cells, found without a branch per cell.
    uint32_t crowded = 0;
    for (uint32_t i = 0; FCrowded > 0 && i < 9; ++i)
        crowded |= uint32_t(cells(i)->Count > Inline) << i;
    for (; crowded; crowded &= crowded - 1) {
        {
            const TCell* cell = cells(uint32_t(__builtin_ctz(crowded)));
            for (const TEntry& e : FMore[cell->More]) {
                const int64_t dx = int64_t(x) - e.X;
                const int64_t dy = int64_t(y) - e.Y;
                const int64_t d2 = dx * dx + dy * dy;
                if (d2 < best2 || (d2 == best2 && best && e.Cluster->FOrder < best->FOrder)) {
                    best = e.Cluster;
                    best2 = d2;
                }
            }
        }
    }
    return best && ClusterJoinReaches(best2, FJoinDistance) ? best : nullptr;
}
#endif

TQVCluster* TQVClusterGrid::Nearest(int32_t x, int32_t y) const
{
    if (FJoinDistance < 0)
        return nullptr;
#if defined(__SSE2__)
    // Nearly every point of the view: its cells one or more from the
    // array's edges.
    if (x >= FCell && y >= FCell && x < FInnerEndX && y < FInnerEndY)
        return NearestInArray(x, y, InnerCellOf(x), InnerCellOf(y));
#endif
    const int64_t cx = CellOf(x);
    const int64_t cy = CellOf(y);
    TQVCluster* best = nullptr;
    int64_t best2 = FarSquared;
    for (int64_t ny = cy - 1; ny <= cy + 1; ++ny)
        for (int64_t nx = cx - 1; nx <= cx + 1; ++nx) {
            const TCell* cell = Cell(nx, ny);
            for (uint32_t slot = 0; cell && slot < cell->Count; ++slot) {
                const TEntry e = EntryOf(*cell, slot);
                const int64_t ddx = int64_t(x) - e.X;
                const int64_t ddy = int64_t(y) - e.Y;
                // 255 pixels on one axis is a square of 65025, never a join
                // (and no square of a 33-bit difference overflows; a hashed
                // cell number folded onto a near one lands here too).
                if (ddx <= -255 || ddx >= 255 || ddy <= -255 || ddy >= 255)
                    continue;
                const int64_t d2 = ddx * ddx + ddy * ddy;
                if (d2 < best2 || (d2 == best2 && best && e.Cluster->FOrder < best->FOrder)) {
                    best = e.Cluster;
                    best2 = d2;
                }
            }
        }
    return best && ClusterJoinReaches(best2, FJoinDistance) ? best : nullptr;
}

void TQVClusterGrid::Insert(TQVCluster* cluster)
{
    cluster->FGridX = cluster->FX;
    cluster->FGridY = cluster->FY;
    cluster->FCellX = CellOf(cluster->FX);
    cluster->FCellY = CellOf(cluster->FY);
    Place(*Cell(cluster->FCellX, cluster->FCellY, true), cluster);
}

void TQVClusterGrid::Moved(TQVCluster* cluster)
{
    // Most joins leave the point where it was: nothing to do then.
    if (cluster->FX == cluster->FGridX && cluster->FY == cluster->FGridY)
        return;
    if (CellOf(cluster->FX) == cluster->FCellX && CellOf(cluster->FY) == cluster->FCellY) {
        // The same cell: the entry's point follows.
        TCell* cell = Cell(cluster->FCellX, cluster->FCellY, false);
        if (!cell || EntryOf(*cell, cluster->FGridSlot).Cluster != cluster)
            return;
        cluster->FGridX = cluster->FX;
        cluster->FGridY = cluster->FY;
        SetEntry(*cell, cluster->FGridSlot, TEntry { cluster->FX, cluster->FY, cluster });
        return;
    }
    Remove(cluster);
    Insert(cluster);
}

void TQVClusterGrid::Remove(TQVCluster* cluster)
{
    TCell* cell = Cell(cluster->FCellX, cluster->FCellY, false);
    const uint32_t slot = cluster->FGridSlot;
    if (!cell || EntryOf(*cell, slot).Cluster != cluster)
        return;
    cluster->FGridSlot = UINT32_MAX;
    // Order inside a cell does not matter: ties go by the list's order. The
    // last entry fills the hole.
    const uint32_t last = cell->Count - 1;
    if (last != slot)
        SetEntry(*cell, slot, EntryOf(*cell, last));
    cell->Count = last;
    if (last >= Inline) {
        FMore[cell->More].pop_back();
        if (last == Inline)
            --FCrowded;
    } else {
        cell->XY[2 * last] = cell->XY[2 * last + 1] = Nowhere;
        cell->Cluster[last] = nullptr;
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
