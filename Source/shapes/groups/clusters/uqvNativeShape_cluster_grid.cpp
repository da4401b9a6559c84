// The grid that finds the cluster a shape joins: its cells, the search of
// nine cells, and the blocks that make the search one read where clusters
// seldom move.
#include "uqvNativeShape_cluster.h"

#include <algorithm>
#if defined(__SSE2__)
#include <immintrin.h>
#endif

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
        FArray.assign(size_t(w * h), TCell {});
        FArrayW = w;
        FArrayH = h;
    }
    FMagic = ((uint64_t(1) << 38) + uint64_t(FCell) - 1) / uint64_t(FCell);
    FInnerSpanX = uint32_t((std::max<int64_t>(FArrayW - 1, 1) - 1) * FCell);
    FInnerSpanY = uint32_t((std::max<int64_t>(FArrayH - 1, 1) - 1) * FCell);
    for (int64_t i = 0; i < 9; ++i)
        FNine[i] = (i / 3) * FArrayW + i % 3;
    FRows.Reset(viewHeight);
    // Sixteen-bit places and squares need a cell of 64 pixels or less. The
    // blocks are made once the joins show they pay (WeighBlocks).
    FBlocked = false;
    FBlockable = joinDistance >= 0 && FCell <= 64 && FArrayW >= 3 && FArrayH >= 3 && FArrayW * FArrayH <= MaxBlockCells;
    FBlockReachKey = FBlockable ? uint32_t(16 * (joinDistance * joinDistance + joinDistance + 1)) : 0;
    FBlockJoinsLeft = BlockWeighing;
    FBlockMoves = 0;
    if (FBlockable && FBlockState.size() != FArray.size()) {
        // Left as they come: a block is filled when a cluster first enters it.
        FBlocks.reset(new TBlock[FArray.size()]);
        FBlockClusters.reset(new TQVCluster*[FArray.size() * BlockLanes]);
        FBlockState.assign(FArray.size(), 0);
    }
}

void TQVClusterGrid::ForgetBlocks()
{
    for (uint32_t b : FBlocksUsed)
        FBlockState[b] = 0;
    FBlocksUsed.clear();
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
    ForgetBlocks();
    FBlocked = false;
    FBlockJoinsLeft = BlockWeighing;
    FBlockMoves = 0;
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
TQVCluster* TQVClusterGrid::NearestInArray(int32_t x, int32_t y, int64_t cx, int64_t cy) const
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

#if defined(__SSE2__)
[[gnu::always_inline]] inline TQVClusterGrid::TRoute TQVClusterGrid::RouteOf(
    int32_t x, int32_t y, int64_t& cx, int64_t& cy, size_t& b) const
{
    // Nearly every point of the view: its cells one or more from the
    // array's edges (FCell <= v < FCell + FInnerSpan, as one unsigned
    // comparison).
    if (uint32_t(x) - uint32_t(FCell) >= FInnerSpanX || uint32_t(y) - uint32_t(FCell) >= FInnerSpanY)
        return FJoinDistance < 0 ? TRoute::Nowhere : TRoute::Cells;
    cx = InnerCellOf(x);
    cy = InnerCellOf(y);
    if (FBlocked) {
        b = size_t(cy * FArrayW + cx);
        const uint32_t state = FBlockState[b];
        // Listed and not given up: its places are filled.
        if (state - BlockListed <= BlockLanes)
            return TRoute::Block;
        // Never listed in this pass: no cluster in its nine cells.
        if (!(state & BlockFull))
            return TRoute::Nowhere;
    }
    return FJoinDistance < 0 ? TRoute::Nowhere : TRoute::Array;
}

TQVCluster* TQVClusterGrid::NearestOffBlocks(TRoute route, int32_t x, int32_t y, int64_t cx, int64_t cy) const
{
    if (route == TRoute::Array)
        return NearestInArray(x, y, cx, cy);
    return route == TRoute::Cells ? NearestByCells(x, y) : nullptr;
}

[[gnu::always_inline]] inline bool TQVClusterGrid::BlockToSearch(
    int32_t x, int32_t y, size_t& b, TQVCluster*& answer) const
{
    int64_t cx = 0, cy = 0;
    const TRoute route = RouteOf(x, y, cx, cy, b);
    if (route == TRoute::Block)
        return true;
    answer = NearestOffBlocks(route, x, y, cx, cy);
    return false;
}

[[gnu::always_inline]] inline TQVCluster* TQVClusterGrid::BlockWinner(uint32_t key, size_t b) const
{
    return key < FBlockReachKey ? FBlockClusters[b * BlockLanes + (key & 15)] : nullptr;
}

TQVCluster* TQVClusterGrid::NearestBaseline(int32_t x, int32_t y) const
{
    size_t b = 0;
    TQVCluster* answer = nullptr;
    if (!BlockToSearch(x, y, b, answer))
        return answer;
    const __m128i* xy = reinterpret_cast<const __m128i*>(FBlocks[b].XY);
    const __m128i q = _mm_set1_epi32(int32_t(BlockPlace(x, y)));
    // Sixteen times the squared distances of four places, less 32768: the
    // differences (16-bit, wrapping as the places do) are below 512 on each
    // axis for a cluster of the nine cells, above 16,000 for an empty place,
    // so no square or sum leaves 32 bits, and 0 to 65,535 fit a signed 16-bit
    // number after the bias.
    const __m128i bias = _mm_set1_epi32(32768);
    const auto squares = [&](int i) {
        const __m128i d = _mm_sub_epi16(_mm_load_si128(xy + i), q);
        return _mm_sub_epi32(_mm_madd_epi16(d, d), bias);
    };
    // The keys: sixteen times the squared distance (every one from 4,096 up
    // saturated, beyond any reach) with the place in the low four bits. The
    // least is the nearest place, the first appended of equally near ones.
    const __m128i w0 = _mm_or_si128(_mm_packs_epi32(squares(0), squares(1)), _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7));
    const __m128i w1
        = _mm_or_si128(_mm_packs_epi32(squares(2), squares(3)), _mm_setr_epi16(8, 9, 10, 11, 12, 13, 14, 15));
    __m128i m = _mm_min_epi16(w0, w1);
    m = _mm_min_epi16(m, _mm_shuffle_epi32(m, 0x4E));
    m = _mm_min_epi16(m, _mm_shuffle_epi32(m, 0xB1));
    m = _mm_min_epi16(m, _mm_shufflelo_epi16(_mm_shufflehi_epi16(m, 0xB1), 0xB1));
    return BlockWinner((uint32_t(_mm_cvtsi128_si32(m)) & 0xFFFF) ^ 0x8000, b);
}

[[gnu::target("avx2")]] TQVCluster* TQVClusterGrid::NearestAvx2(int32_t x, int32_t y) const
{
    size_t b = 0;
    TQVCluster* answer = nullptr;
    if (!BlockToSearch(x, y, b, answer))
        return answer;
    const __m256i* xy = reinterpret_cast<const __m256i*>(FBlocks[b].XY);
    const __m256i q = _mm256_set1_epi32(int32_t(BlockPlace(x, y)));
    // As the baseline's, with the keys unsigned: the squares saturated to
    // 65,535 by the pack, which takes the places in the order of its
    // halves (0 to 3, 8 to 11, 4 to 7, 12 to 15).
    const __m256i d0 = _mm256_sub_epi16(_mm256_load_si256(xy), q);
    const __m256i d1 = _mm256_sub_epi16(_mm256_load_si256(xy + 1), q);
    const __m256i keys = _mm256_or_si256(_mm256_packus_epi32(_mm256_madd_epi16(d0, d0), _mm256_madd_epi16(d1, d1)),
        _mm256_setr_epi16(0, 1, 2, 3, 8, 9, 10, 11, 4, 5, 6, 7, 12, 13, 14, 15));
    // The least of sixteen: of the halves' least eight, the least one.
    const __m128i m = _mm_minpos_epu16(_mm_min_epu16(_mm256_castsi256_si128(keys), _mm256_extracti128_si256(keys, 1)));
    return BlockWinner(uint32_t(_mm_cvtsi128_si32(m)) & 0xFFFF, b);
}
#else
TQVCluster* TQVClusterGrid::NearestBaseline(int32_t x, int32_t y) const
{
    return FJoinDistance < 0 ? nullptr : NearestByCells(x, y);
}

TQVCluster* TQVClusterGrid::NearestAvx2(int32_t x, int32_t y) const { return NearestBaseline(x, y); }
#endif

TQVClusterGrid::TSearch TQVClusterGrid::WidestSearch()
{
#if defined(__SSE2__) && defined(__GNUC__)
    static const TSearch widest = __builtin_cpu_supports("avx2") ? TSearch::Avx2 : TSearch::Sse2;
    return widest;
#else
    return TSearch::Sse2;
#endif
}

TQVCluster* TQVClusterGrid::NearestByCells(int32_t x, int32_t y) const
{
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

void TQVClusterGrid::WeighBlocks()
{
    // Each move rewrites a place in nine blocks (leaving and entering them
    // when it crosses cells), and each search through them costs about a
    // third of the search through the cells: with few moves (large clusters,
    // low zooms, late in a pass) they pay; with one join in two moving its
    // point or more (small clusters, high zooms, early in a pass) they cost
    // more than they save.
    const bool pays = FBlockMoves * 3 < BlockWeighing;
    const bool costs = FBlockMoves * 2 > BlockWeighing;
    FBlockJoinsLeft = BlockWeighing;
    FBlockMoves = 0;
    if (FBlocked && costs) {
        FBlocked = false;
    } else if (!FBlocked && pays && FBlockable) {
        // Every cluster of the array's cells into the blocks, each cell once,
        // in the list's order (each takes the next place of its blocks).
        ForgetBlocks();
        FBlocked = true;
        std::sort(FUsed.begin(), FUsed.end());
        FUsed.erase(std::unique(FUsed.begin(), FUsed.end()), FUsed.end());
        FBlockMaking.clear();
        for (uint32_t i : FUsed)
            for (uint32_t slot = 0; slot < FArray[i].Count; ++slot)
                FBlockMaking.push_back(EntryOf(FArray[i], slot).Cluster);
        std::sort(FBlockMaking.begin(), FBlockMaking.end(),
            [](const TQVCluster* a, const TQVCluster* b) { return a->FOrder < b->FOrder; });
        for (TQVCluster* cluster : FBlockMaking)
            BlocksAdd(cluster);
    }
}

void TQVClusterGrid::Insert(TQVCluster* cluster)
{
    cluster->FGridX = cluster->FX;
    cluster->FGridY = cluster->FY;
    cluster->FCellX = int32_t(CellOf(cluster->FX));
    cluster->FCellY = int32_t(CellOf(cluster->FY));
    Place(*Cell(cluster->FCellX, cluster->FCellY, true), cluster);
    // Its places in blocks given up are forgotten: the blocks, when made
    // again, place only the clusters of the array's cells.
    static_assert(NoLane == 0xFF, "a new cluster is in no block");
    if (FBlocked)
        BlocksAdd(cluster);
    else
        std::fill(std::begin(cluster->FLane), std::end(cluster->FLane), NoLane);
}

void TQVClusterGrid::BlocksAdd(TQVCluster* cluster)
{
    for (uint32_t k = 0; k < 9; ++k) {
        cluster->FLane[k] = NoLane;
        const int64_t bx = cluster->FCellX + int64_t(k % 3) - 1;
        const int64_t by = cluster->FCellY + int64_t(k / 3) - 1;
        const int64_t b = BlockOf(bx, by);
        if (b < 0 || (FBlockState[size_t(b)] & BlockFull))
            continue;
        uint8_t& state = FBlockState[size_t(b)];
        if (!(state & BlockListed)) {
            state = BlockListed;
            FBlocksUsed.push_back(uint32_t(b));
            const uint32_t empty = BlockEmpty(bx, by);
            for (uint32_t lane = 0; lane < BlockLanes; ++lane)
                SetPlace(size_t(b), lane, empty);
        }
        uint32_t lane = state & BlockCount;
        if (lane == BlockLanes) {
            state |= BlockFull;
            continue;
        }
        ++state;
        // Later clusters move up a place (none for a new cluster: it is the
        // last appended).
        TQVCluster* const* clusters = &FBlockClusters[size_t(b) * BlockLanes];
        for (; lane > 0 && clusters[lane - 1]->FOrder > cluster->FOrder; --lane)
            BlockMove(size_t(b), bx, by, lane - 1, lane);
        SetPlace(size_t(b), lane, BlockPlace(cluster->FGridX, cluster->FGridY));
        FBlockClusters[size_t(b) * BlockLanes + lane] = cluster;
        cluster->FLane[k] = uint8_t(lane);
    }
}

void TQVClusterGrid::BlockMove(size_t b, int64_t bx, int64_t by, uint32_t from, uint32_t to)
{
    TBlock& block = FBlocks[b];
    block.XY[2 * to] = block.XY[2 * from];
    block.XY[2 * to + 1] = block.XY[2 * from + 1];
    TQVCluster** clusters = &FBlockClusters[b * BlockLanes];
    TQVCluster* other = clusters[from];
    clusters[to] = other;
    other->FLane[(by - other->FCellY + 1) * 3 + (bx - other->FCellX + 1)] = uint8_t(to);
}

void TQVClusterGrid::BlocksFollow(TQVCluster* cluster)
{
    // The same place in each of the nine blocks, three rows of three
    // neighbours. A block given up is written as well: it is not searched
    // until the blocks are made anew.
    const uint32_t place = BlockPlace(cluster->FGridX, cluster->FGridY);
    size_t row = size_t((cluster->FCellY - 1) * FArrayW + cluster->FCellX - 1);
    const uint8_t* lane = cluster->FLane;
#pragma GCC unroll 3
    for (uint32_t r = 0; r < 3; ++r, row += size_t(FArrayW), lane += 3)
#pragma GCC unroll 3
        for (uint32_t c = 0; c < 3; ++c)
            if (lane[c] != NoLane)
                SetPlace(row + c, lane[c], place);
}

void TQVClusterGrid::BlocksRemove(TQVCluster* cluster)
{
    for (uint32_t k = 0; k < 9; ++k) {
        const uint32_t lane = cluster->FLane[k];
        if (lane == NoLane)
            continue;
        cluster->FLane[k] = NoLane;
        const int64_t bx = cluster->FCellX + int64_t(k % 3) - 1;
        const int64_t by = cluster->FCellY + int64_t(k / 3) - 1;
        const size_t b = size_t(by * FArrayW + bx);
        uint8_t& state = FBlockState[b];
        if (state & BlockFull)
            continue;
        // Later clusters move down a place, keeping the list's order.
        const uint32_t last = (state & BlockCount) - 1;
        --state;
        for (uint32_t p = lane; p < last; ++p)
            BlockMove(b, bx, by, p + 1, p);
        SetPlace(b, last, BlockEmpty(bx, by));
    }
}

void TQVClusterGrid::Remove(TQVCluster* cluster)
{
    TCell* cell = Cell(cluster->FCellX, cluster->FCellY, false);
    const uint32_t slot = cluster->FGridSlot;
    if (!cell || EntryOf(*cell, slot).Cluster != cluster)
        return;
    cluster->FGridSlot = UINT32_MAX;
    if (FBlocked)
        BlocksRemove(cluster);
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
