// Clusters of a group's shapes: a cluster (TQVCluster), the group's list of
// them (TQVClusterList), the look and events a group's clusters share
// (TQVClusterManager) and the grid that finds the cluster a shape joins
// (TQVClusterGrid, in uqvNativeShape_cluster_grid.cpp). The group's own
// clustering steps (joining, pruning, drawing, hovering) are in
// uqvNativeShape_cluster_group.cpp.
#pragma once

#include "qvTypes.h"
#include "uqvMapUtil_world.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

class TQVCanvas;
class TQVShape;

// The latitudes of the row edges of one view, each found once: a cluster's
// centre followed from row to row needs no projection. Kept by the grid
// from pass to pass while the world's origin and resolution stay.
class TQVClusterRows {
public:
    // Rows found beyond the view, above and below it.
    static constexpr int32_t Pad = 256;
    // Empties the table for a view of that height.
    void Reset(int32_t viewHeight);
    // The table stands for that world (no projection hook), emptied when its
    // origin or resolution changed.
    bool Serves(const TQVWorldInfo& world);
    // The table served this world as it is at its last look (Serves).
    bool ServedAt(const TQVWorldInfo& world) const { return FRevision != 0 && FRevision == world.Revision(); }
    // The latitude of view row y's north edge (row y - 1's south edge); not
    // a number outside the table.
    double North(int32_t y)
    {
        const int64_t i = int64_t(y) + Pad;
        if (i < 0 || i >= int64_t(FLat.size()))
            return std::nan("");
        double& lat = FLat[size_t(i)];
        if (std::isnan(lat))
            lat = Find(y);
        return lat;
    }

private:
    double Find(int32_t y) const;

    // The world's revision it last served at (0: none since emptied).
    uint64_t FRevision = 0;
    int64_t FTop = 0;
    double FRes = 0;
    // Edge y of the view at FLat[y + Pad]; not a number until found.
    std::vector<double> FLat;
};

/* A cluster lives from one draw-list pass of its group to the next: the pass
   clears the list (every reference to a cluster with it) before it builds
   the clusters anew, so a cluster and its Data last until then. During the
   pass it is made for a shape (count 1, that shape its first member), grows
   by joins (the first member then leaves the draw list) and, after the
   pass, only clusters of two or more members remain. */
class TQVCluster : public TObject {
public:
    // The centre: the running mean of the members' positions.
    double Latitude() const { return FLat; }
    double Longitude() const { return FLng; }
    // The members' bounds.
    double LatNE() const { return FLatNE; }
    double LngNE() const { return FLngNE; }
    double LatSW() const { return FLatSW; }
    double LngSW() const { return FLngSW; }
    bool Hover() const { return FHover; }
    int32_t Count() const { return FCount; }
    // The screen point of the centre.
    int32_t X() const { return FX; }
    int32_t Y() const { return FY; }
    // The screen rectangle drawn and hit-tested.
    int32_t Left() const { return FLeft; }
    int32_t Top() const { return FTop; }
    int32_t Width() const { return FWidth; }
    int32_t Height() const { return FHeight; }
    // The rectangle holds the point, edges included.
    bool Contains(int32_t x, int32_t y) const
    {
        return x >= FLeft && int64_t(x) <= int64_t(FLeft) + FWidth && y >= FTop
            && int64_t(y) <= int64_t(FTop) + FHeight;
    }
    // Free for the caller (freed with the cluster when its list owns objects).
    TObject* Data() const { return FData; }
    void setData(TObject* value) { FData = value; }
    TQVCluster* Prev() const { return FPrev; }
    TQVCluster* Next() const { return FNext; }

    // A new cluster of one shape: its position is the centre and both
    // corners, (x, y) its screen point, size the side of its disc.
    static std::unique_ptr<TQVCluster> Make(
        TQVShape* first, double lat, double lng, int32_t x, int32_t y, int32_t size);
    // One more member: the centre becomes the running mean, the screen point
    // follows it, the bounds widen to the position.
    void Join(double lat, double lng, const TQVWorldInfo& world);

private:
    friend class TQVClusterList;
    friend class TQVClusterGrid;
    friend class TQVShapes;
    // The join with the rows of the grid's view at hand.
    void Join(double lat, double lng, const TQVWorldInfo& world, TQVClusterRows* rows);
    // The join's count, centre and bounds; true when the centre stayed among
    // the positions known to round to its screen point (nothing else to do).
    bool JoinKeepsPoint(double lat, double lng, const TQVWorldInfo& world);
    // Keeps the rectangle centred on the screen point at its size (the
    // drawing sets it again from the size of the moment; until then a hit
    // test finds the disc where it will be drawn, not at the corner).
    void PlaceRect(int32_t size)
    {
        FWidth = FHeight = size;
        FLeft = FX - size / 2;
        FTop = FY - size / 2;
    }
    // The screen point of the centre, projected only when the centre left
    // the positions known to round to the current point (see FScreen) and
    // no row of the table holds it. The common step into a neighbouring
    // pixel (StepPixel) is inline; every other move is FollowCentreFar's.
    void FollowCentre(const TQVWorldInfo& world, TQVClusterRows* rows)
    {
        if (!rows || !StepPixel(world, *rows))
            FollowCentreFar(world, rows);
    }
    void FollowCentreFar(const TQVWorldInfo& world, TQVClusterRows* rows);
    // The row of the table and the column holding the centre (the column
    // kept when keepColumn: the range's longitudes still hold it), its range
    // known; false (nothing changed but the range) when it lies near an
    // edge, beyond the table or the walk.
    bool FollowByRows(const TQVWorldInfo& world, TQVClusterRows& rows, bool keepColumn);
    // FScreen was found in this world as it is.
    bool RangeHolds(const TQVWorldInfo& world) const;
    // The common move of a big cluster's centre: into a neighbouring row,
    // column or both, each still clear of its edges by the range's margin.
    // The point and the range follow, found from the known range, the table
    // of rows and the linear columns (no call); false, with nothing
    // changed, for any other move (FollowCentreFar finds it).
    bool StepPixel(const TQVWorldInfo& world, TQVClusterRows& rows);
    // Far from the view (a saturated point) or near the poles the range is
    // not worth the care: such centres are projected every time.
    static constexpr int64_t FarPixels = int64_t(1) << 30;
    // Strictly between -FarPixels and FarPixels.
    static bool NearView(int32_t v) { return uint64_t(int64_t(v) + FarPixels - 1) < uint64_t(2 * FarPixels - 1); }
    // The part of a pixel's height or width kept clear of its edges: small,
    // so that a centre wandering near an edge is rarely projected again, and
    // still a hundred times the projection's rounding error.
    static constexpr double ScreenMargin = 1.0 / 1024;
    // The latitudes or longitudes of a row or column clear of its edges by
    // the margin.
    struct TSpan {
        double Low;
        double High;
        bool Holds(double v) const { return (v > Low) & (v < High); }
    };
    // The row between those edge latitudes. The margin is a part of the
    // row's height in latitude: at a row's edges the latitude changes per
    // pixel within a few per cent of its mean over the row (a row of zoom 0
    // near the cut at 85 degrees; far less at higher zooms), so the margin
    // stays near ScreenMargin pixel everywhere.
    static TSpan RowSpan(double north, double south)
    {
        const double margin = (north - south) * ScreenMargin;
        return { south + margin, north - margin };
    }
    // View column x: the inverse of the forward projection's columns, by the
    // reciprocal (a unit in the last place off, far inside the margin).
    static TSpan ColumnSpan(const TQVWorldInfo& world, int32_t x)
    {
        constexpr double DegreesPerMetre = 1 / qvworld::MetresPerDegree;
        const double res = world.Res();
        const double wx = double(world.left()) + x;
        const auto edge = [res](double w) { return (w * res - qvworld::HalfEquator) * DegreesPerMetre; };
        return { edge(wx - 0.5 + ScreenMargin), edge(wx + 0.5 - ScreenMargin) };
    }
    void KnowScreenRange(const TQVWorldInfo& world);
    // Row y (a view row) between those edge latitudes becomes the range's
    // row, and FY, when the centre lies in it; otherwise the range is
    // forgotten.
    void KnowRow(int32_t y, double north, double south);
    // The longitudes of the range for a new column in the same row.
    void KnowColumnRange(const TQVWorldInfo& world);
    // FX from the longitude, then KnowColumnRange.
    void FindColumn(const TQVWorldInfo& world);

    /* The centres that project to (FX, FY) in the world they were projected
       in: latitudes and longitudes strictly between the bounds lie about
       1/1024 pixel or more inside the rounding edges of that point, a margin
       a hundred times the rounding error of the projection and its inverse
       (about 1e-5 pixel at most, in a world of 2^34 pixels). A big cluster's
       centre moves by a fraction of a pixel per join, so most joins keep the
       point without projecting; a centre that leaves by its longitude alone
       keeps its row (the column is linear in the longitude), and one that
       goes into the next row north or south needs only that row's far edge
       (North, South: the edges of the row, without margin). Empty (low above
       high) until known; found only in a world without a projection hook, and
       used only while that world's revision stays. */
    struct TScreenRange {
        // The world's revision it was found at; 0 while unknown.
        uint64_t Revision = 0;
        // Low and high bounds as pairs (latitude, longitude), compared with
        // the centre at once.
        double LatLow = 1;
        double LngLow = 1;
        double LatHigh = 0;
        double LngHigh = 0;
        double North = 0;
        double South = 0;
        // A latitude in the range's row, a longitude in its column.
        bool InRow(double lat) const { return TSpan { LatLow, LatHigh }.Holds(lat); }
        bool InColumn(double lng) const { return TSpan { LngLow, LngHigh }.Holds(lng); }
    };

    double FLat = 0;
    double FLng = 0;
    double FLatNE = 0;
    double FLngNE = 0;
    double FLatSW = 0;
    double FLngSW = 0;
    bool FHover = false;
    int32_t FCount = 0;
    // The count as a double twice: the running mean's divisors of latitude
    // and longitude, read at once.
    double FCountPair[2] = { 0, 0 };
    int32_t FX = 0;
    int32_t FY = 0;
    int32_t FLeft = 0;
    int32_t FTop = 0;
    int32_t FWidth = 0;
    int32_t FHeight = 0;
    // FFirstItem: the first member while it is the only one (it stands in
    // the group's draw list at FFirstIndex, or was moved by a removal).
    TQVShape* FFirstItem = nullptr;
    size_t FFirstIndex = 0;
    TObject* FData = nullptr;
    TQVCluster* FPrev = nullptr;
    TQVCluster* FNext = nullptr;
    // FOrder: position in the list, in order of appending (the first of
    // equally near clusters wins). FCellX, FCellY: the grid cell it is kept
    // in, found for the screen point (FGridX, FGridY); FGridSlot: its place
    // in that cell (the grid's to read).
    uint64_t FOrder = 0;
    int32_t FCellX = 0;
    int32_t FCellY = 0;
    int32_t FGridX = 0;
    int32_t FGridY = 0;
    uint32_t FGridSlot = UINT32_MAX;
    // FLane[k]: its place in the search block of the cell at offset
    // (k % 3 - 1, k / 3 - 1) from its own; 0xFF (the grid's NoLane) where
    // none holds it, as for every cluster the grid placed while it kept no
    // blocks (the grid's to read).
    uint8_t FLane[9] = { 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF };
    TScreenRange FScreen;
};

// A doubly linked list of clusters, owning them.
class TQVClusterList {
public:
    TQVClusterList() = default;
    ~TQVClusterList() { Clear(); }
    TQVClusterList(const TQVClusterList&) = delete;
    TQVClusterList& operator=(const TQVClusterList&) = delete;

    // Deleting a cluster also frees its Data.
    bool OwnsObjects() const { return FOwnsObjects; }
    void setOwnsObjects(bool value) { FOwnsObjects = value; }
    TQVCluster* Head() const { return FHead; }
    TQVCluster* Last() const { return FLast; }
    int32_t Count() const { return FCount; }
    // Appends at the end.
    TQVCluster* Add(std::unique_ptr<TQVCluster> value);
    // Unlinks and frees the cluster (nil does nothing).
    void Delete(TQVCluster* value);
    void Clear();
    // The cluster is one of this list's (compares addresses only).
    bool Holds(const TQVCluster* value) const;
    // Told of each cluster just before it is freed (Delete, Clear), so its
    // owner drops every reference to it.
    std::function<void(TQVCluster*)> OnFree;

private:
    void Free(TQVCluster* value);

    bool FOwnsObjects = false;
    TQVCluster* FHead = nullptr;
    TQVCluster* FLast = nullptr;
    int32_t FCount = 0;
    // FNextOrder: the order the next appended cluster gets.
    uint64_t FNextOrder = 0;
};

// The cluster a shape at a screen point joins: of the clusters at a squared
// distance below 65000 pixels, the nearest (the first appended of equally
// near ones), unless the rounded distance to it exceeds the join distance.
// A grid of cells as wide as the farthest distance a join can reach finds
// the candidates in the nine cells around the point, giving the answer the
// scan of every cluster gives (the order of appending breaks ties) in time
// independent of the number of clusters. The cells over the view are an
// array; cells beyond it (shapes standing out of the view) are hashed. A
// cell holds its first two clusters inline with their screen points, so the
// search over the view reads three runs of cells and no cluster, without a
// branch on the distances; a third cluster and more go to a list of the
// cell's own.
class TQVClusterGrid {
public:
    // The instructions the search of a block uses: the widest this machine
    // runs, chosen once (a narrower one on request, so that each can be
    // checked against the others).
    enum class TSearch : uint8_t {
        Sse2, // the build's baseline
        Avx2, // one instruction for the least of eight keys, a block in two reads
    };
    // The widest search this machine runs.
    static TSearch WidestSearch();
    TSearch Search() const { return FSearch; }
    // At most the widest this machine runs.
    void setSearch(TSearch value) { FSearch = std::min(value, WidestSearch()); }

    // Squared screen distances from here on never join.
    static constexpr int64_t FarSquared = 65000;
    // Most cells of the array: 2^20 (a view of 60,000 pixels a side at the
    // default distance); a larger view hashes the rest.
    static constexpr int64_t MaxArrayCells = int64_t(1) << 20;

    // Empties the grid for a pass with this join distance over a view of
    // that size (its top left at the screen's origin).
    void Reset(int32_t joinDistance, int32_t viewWidth = 0, int32_t viewHeight = 0);
    void Clear();
    TQVCluster* Nearest(int32_t x, int32_t y) const
    {
        return FSearch == TSearch::Avx2 ? NearestAvx2(x, y) : NearestBaseline(x, y);
    }
    // A cluster appended to the list.
    void Insert(TQVCluster* cluster);
    // The cluster's screen point changed: it moves to its new cell.
    void Moved(TQVCluster* cluster);
    // The cluster leaves the grid.
    void Remove(TQVCluster* cluster);
    // One more member of a cluster in the grid (TQVCluster::Join, its point
    // followed through the table of rows): the grid follows it (Moved).
    void Join(TQVCluster* cluster, double lat, double lng, const TQVWorldInfo& world);
    int64_t CellSide() const { return FCell; }

private:
    // A cluster kept in a cell, at its screen point.
    struct TEntry {
        int32_t X;
        int32_t Y;
        TQVCluster* Cluster;
    };
    static constexpr uint32_t Inline = 2;
    static constexpr uint32_t NoMore = UINT32_MAX;
    // The screen point of an empty inline place: far enough from every
    // point of the array that its squared distance is huge and exact.
    static constexpr int32_t Nowhere = -(1 << 29);
    // Count clusters: the first Inline with their points in XY (x, y, x, y:
    // the search loads the block at once), the rest in FMore[More].
    struct TCell {
        int32_t XY[2 * Inline] = { Nowhere, Nowhere, Nowhere, Nowhere };
        TQVCluster* Cluster[Inline] = { nullptr, nullptr };
        uint32_t Count = 0;
        uint32_t More = NoMore;
    };
    // Floor division: cells do not fold around 0. By the reciprocal (a
    // division costs more than the rest of a search) and a truncation, set
    // right where either missed.
    int64_t CellOf(int32_t v) const
    {
        int64_t q = int64_t(double(v) * FCellInverse);
        if (q * FCell > v)
            --q;
        else if ((q + 1) * FCell <= v)
            ++q;
        return q;
    }
    // CellOf for the inner cells' points, by a multiplication: exact there,
    // as v * FCell < 2^36 (FMagic: 2^38 / FCell rounded up).
    int64_t InnerCellOf(int32_t v) const { return int64_t((uint64_t(uint32_t(v)) * FMagic) >> 38); }
    // The cell's clusters; nil for an empty hashed cell unless make.
    TCell* Cell(int64_t cx, int64_t cy, bool make);
    const TCell* Cell(int64_t cx, int64_t cy) const { return const_cast<TQVClusterGrid*>(this)->Cell(cx, cy, false); }
    // The search of the nine cells inside the array (where vectors of four
    // numbers are known; elsewhere the cell by cell search serves).
    TQVCluster* NearestInArray(int32_t x, int32_t y, int64_t cx, int64_t cy) const;
    // The search cell by cell, anywhere (a join distance of 0 or more).
    TQVCluster* NearestByCells(int32_t x, int32_t y) const;
    // The search with the baseline's instructions, and with AVX2's.
    TQVCluster* NearestBaseline(int32_t x, int32_t y) const;
    TQVCluster* NearestAvx2(int32_t x, int32_t y) const;
    // Where the search of a point goes: block b (that of cell (cx, cy), an
    // inner cell of the array, while the blocks are kept), nowhere (no
    // cluster in reach), the nine cells of the array, the cells anywhere.
    enum class TRoute { Block, Nowhere, Array, Cells };
    TRoute RouteOf(int32_t x, int32_t y, int64_t& cx, int64_t& cy, size_t& b) const;
    TQVCluster* NearestOffBlocks(TRoute route, int32_t x, int32_t y, int64_t cx, int64_t cy) const;
    // True with b the block to search; otherwise false with the answer
    // found off the blocks.
    bool BlockToSearch(int32_t x, int32_t y, size_t& b, TQVCluster*& answer) const;
    // The cluster of block b with the least key, if in reach.
    TQVCluster* BlockWinner(uint32_t key, size_t b) const;
    // While the blocks are kept (FBlocked): the cluster, just placed in its
    // cell, joins the blocks of the cells around it; leaves them; its point
    // in them follows it in its cell.
    void BlocksAdd(TQVCluster* cluster);
    void BlocksRemove(TQVCluster* cluster);
    void BlocksFollow(TQVCluster* cluster);
    // The cluster's entry in its cell; nil when it is not in the grid.
    TEntry EntryOf(const TCell& cell, uint32_t slot) const;
    void Place(TCell& cell, TQVCluster* cluster);
    void SetEntry(TCell& cell, uint32_t slot, const TEntry& entry);

    int32_t FJoinDistance = 0;
    // FCell: the side of a cell, larger than any distance a join reaches;
    // FCellInverse: 1 / FCell.
    int64_t FCell = 1;
    double FCellInverse = 1;
    uint64_t FMagic = uint64_t(1) << 38;
    // The points from FCell to below FCell + FInnerSpan on both axes (the
    // inner cells' points) have their nine cells inside the array (none when
    // the array is under three cells).
    uint32_t FInnerSpanX = 0;
    uint32_t FInnerSpanY = 0;
    // FArray: FArrayW x FArrayH cells from cell (0, 0); FUsed: the array's
    // cells filled in this pass, emptied by Clear.
    std::vector<TCell> FArray;
    std::vector<uint32_t> FUsed;
    int64_t FArrayW = 0;
    int64_t FArrayH = 0;
    // Cell i of the nine around a point, from the top left one: row i / 3,
    // column i % 3 of the array.
    int64_t FNine[9] = {};
    std::unordered_map<uint64_t, TCell> FHashed;
    // The lists of crowded cells; the first FMoreUsed are given out in this
    // pass, each keeping its memory for the next.
    std::vector<std::vector<TEntry>> FMore;
    uint32_t FMoreUsed = 0;
    // FCrowded: cells holding more than Inline clusters.
    uint32_t FCrowded = 0;
    TQVClusterRows FRows;

    /* The search blocks, kept while the join distance is below 64: for each
       inner cell of the array (one or more from its edges) every cluster of
       its nine cells, with four times its point as 16-bit numbers wrapping
       around (x, y, x, y: 64 bytes for BlockLanes places; the factor makes
       each square sixteen times the pixels' one, and a difference of two
       such numbers is exact for points less than 8,192 pixels apart) and its
       address at the same place in FBlockClusters. The search of a point is
       then one block: one cell number, four vectors, the least of sixteen
       keys (the squared distance times 16 plus the place) and the winner's
       address beside it. Places keep the list's order (a cluster entering a
       block takes its place among them by FOrder, one leaving closes the
       gap), so the least key is the first appended of equally near
       clusters. A block that would hold more than BlockLanes clusters is
       given up for the pass (BlockFull: the nine cells' search serves its
       points), and a cluster knows its place in each of its nine blocks
       (TQVCluster::FLane), so a move within its cell rewrites nine places
       without a search. */
    static constexpr uint32_t BlockLanes = 16;
    static constexpr uint8_t NoLane = 0xFF;
    // A place's two numbers as one (x in the low half).
    static uint32_t BlockPlace(int32_t x, int32_t y) { return (uint32_t(x) << 2 & 0xFFFF) | uint32_t(y) << 18; }
    // The empty place of the block of cell (bx, by): 4,096 pixels right of
    // and below the cell's top left, so every point of the cell sees it at
    // a distance above 4,000 on each axis (a square still exact in 32 bits).
    uint32_t BlockEmpty(int64_t bx, int64_t by) const
    {
        return BlockPlace(int32_t(bx * FCell + 4096), int32_t(by * FCell + 4096));
    }
    void SetPlace(size_t b, uint32_t lane, uint32_t place)
    {
        std::memcpy(&FBlocks[b].XY[2 * lane], &place, sizeof place);
    }
    static constexpr uint8_t BlockCount = 0x3F;
    static constexpr uint8_t BlockListed = 0x40;
    static constexpr uint8_t BlockFull = 0x80;
    struct alignas(64) TBlock {
        int16_t XY[2 * BlockLanes];
    };
    // The joins between two weighings of the blocks' worth (WeighBlocks:
    // made, or given up, for what the moves among them cost).
    static constexpr uint32_t BlockWeighing = 512;
    void WeighBlocks();
    // The join at a weighing; the point's following after a join that left
    // the positions known to round to it.
    void WeighThenJoin(TQVCluster* cluster, double lat, double lng, const TQVWorldInfo& world);
    // The cluster's point after a join that left the positions known to
    // round to it: the cluster follows its centre, the grid the point.
    void Follow(TQVCluster* cluster, const TQVWorldInfo& world);
    // Every block emptied (and none listed).
    void ForgetBlocks();
    // The block of the cell (bx, by), or -1 for a cell that has none.
    int64_t BlockOf(int64_t bx, int64_t by) const
    {
        return FBlocked && bx >= 1 && by >= 1 && bx < FArrayW - 1 && by < FArrayH - 1 ? by * FArrayW + bx : -1;
    }
    // Most cells with blocks: 2^16 (12 MB; a view of 15,000 pixels a side at
    // the default distance).
    static constexpr int64_t MaxBlockCells = int64_t(1) << 16;
    // FBlockable: the join distance and the array allow blocks; FBlocked:
    // they are kept (and searched) now.
    bool FBlockable = false;
    bool FBlocked = false;
    // 16 * (D * D + D + 1) for join distance D: the least key of a squared
    // distance beyond the reach (at most 64,528 for a cell of 64).
    uint32_t FBlockReachKey = 0;
    // The cluster at place from of block b, that of cell (bx, by), moves to
    // place to (and knows it).
    void BlockMove(size_t b, int64_t bx, int64_t by, uint32_t from, uint32_t to);
    // The clusters of the array while the blocks are made (memory kept).
    std::vector<TQVCluster*> FBlockMaking;
    TSearch FSearch = WidestSearch();
    // FBlocks and FBlockState (count of places, BlockListed: in FBlocksUsed,
    // BlockFull) for each cell of the array.
    std::unique_ptr<TBlock[]> FBlocks;
    std::vector<uint8_t> FBlockState;
    // Joins (TQVClusterGrid::Join) until the next weighing, and moves of a
    // screen point since the last.
    uint32_t FBlockJoinsLeft = BlockWeighing;
    uint32_t FBlockMoves = 0;
    std::unique_ptr<TQVCluster*[]> FBlockClusters;
    std::vector<uint32_t> FBlocksUsed;
};

// The join rule's last step, shared with references: a best squared
// distance best2 (below FarSquared) joins when its rounded root is within
// the join distance.
inline bool ClusterJoinReaches(int64_t best2, int32_t joinDistance);

using TOnAddShapeToCluster = std::function<void(TQVCluster* Cluster, TQVShape* Shape, bool& Cancel)>;
using TOnDrawCluster = std::function<void(TQVCanvas* Canvas, TRect& Rect, TQVCluster* Cluster)>;
using TOnNotifyEventCluster = std::function<void(TQVCluster* Cluster)>;
using TOnColorSizeCluster = std::function<void(TQVCluster* Cluster, TAlphaColor& Color, TAlphaColor& BorderColor,
    TAlphaColor& TextColor, int32_t& WidthHeight, int32_t& FontSize)>;

// The look, the zoom range and the events shared by the clusters of one
// group. Each setter but DrawWhenMoving stores a changed value and raises
// OnUpdate (the group's update, a repaint).
class TQVClusterManager {
public:
    explicit TQVClusterManager(TNotifyEvent onUpdate)
        : FOnUpdate(std::move(onUpdate))
    {
    }
    // The defaults of a new or reused group; no update is raised.
    void Defaults();

    // Color: fill of the disc, the default shape colour.
    TAlphaColor Color() const { return FCOlor; }
    void setColor(TAlphaColor value) { Store(FCOlor, value); }
    // TextColor: the count's colour, white on the disc.
    TAlphaColor TextColor() const { return FTextColor; }
    void setTextColor(TAlphaColor value) { Store(FTextColor, value); }
    // BorderColor: the disc's outline, as the text by default.
    TAlphaColor BorderColor() const { return FBorderColor; }
    void setBorderColor(TAlphaColor value) { Store(FBorderColor, value); }
    // BorderSize: 3: outline width in pixels.
    int32_t BorderSize() const { return FBorderSize; }
    void setBorderSize(int32_t value) { Store(FBorderSize, value); }
    // MaxPixelDistance: 60: join distance in screen pixels at scale 1.
    int32_t MaxPixelDistance() const { return FMaxPixelDistance; }
    void setMaxPixelDistance(int32_t value) { Store(FMaxPixelDistance, value); }
    // WidthHeight: 32: disc diameter in pixels at scale 1.
    int32_t WidthHeight() const { return FWidthHeight; }
    void setWidthHeight(int32_t value) { Store(FWidthHeight, value); }
    // FontSize: 11: the count's font size at scale 1.
    int32_t FontSize() const { return FFontSize; }
    void setFontSize(int32_t value) { Store(FFontSize, value); }
    // Opacity: 80: fill opacity in percent, so the map shows through.
    uint8_t Opacity() const { return FOpacity; }
    void setOpacity(uint8_t value) { Store(FOpacity, value); }
    // MinZoom, MaxZoom: 1, 17: zooms at which shapes cluster; at the
    // highest zooms every shape stands alone.
    uint8_t MinZoom() const { return FMinZoom; }
    void setMinZoom(uint8_t value) { Store(FMinZoom, value); }
    uint8_t MaxZoom() const { return FMaxZoom; }
    void setMaxZoom(uint8_t value) { Store(FMaxZoom, value); }
    // DrawWhenMoving: true: clusters are drawn while the map moves.
    bool DrawWhenMoving() const { return FDrawWhenMoving; }
    void setDrawWhenMoving(bool value) { FDrawWhenMoving = value; }

    // The cluster under the pointer: a change raises OnMouseOutCluster with
    // the previous one, then OnMouseOverCluster with the new one.
    TQVCluster* HoverCluster() const { return FHoverCluster; }
    void setHoverCluster(TQVCluster* value);
    // Forgets the hovered cluster without an event (its clusters are going
    // or a hover test starts afresh).
    void ForgetHover() { FHoverCluster = nullptr; }

    TOnAddShapeToCluster OnAddShapeToCluster;
    TOnDrawCluster OnDrawCluster;
    TOnNotifyEventCluster OnMouseOverCluster;
    TOnNotifyEventCluster OnMouseOutCluster;
    TOnColorSizeCluster OnColorSizeCluster;

private:
    template <typename T> void Store(T& field, T value)
    {
        if (field == value)
            return;
        field = value;
        if (FOnUpdate)
            FOnUpdate(nullptr);
    }

    TAlphaColor FTextColor = 0xFFFFFFFF;
    TAlphaColor FBorderColor = 0xFFFFFFFF;
    // The default shape colour at the time the group was made or reused.
    TAlphaColor FCOlor = 0xFFCD5C5C;
    int32_t FMaxPixelDistance = 60;
    int32_t FWidthHeight = 32;
    int32_t FFontSize = 11;
    int32_t FBorderSize = 3;
    uint8_t FMinZoom = 1;
    uint8_t FMaxZoom = 17;
    uint8_t FOpacity = 80;
    bool FDrawWhenMoving = true;
    TQVCluster* FHoverCluster = nullptr;
    TNotifyEvent FOnUpdate;
};

inline bool ClusterJoinReaches(int64_t best2, int32_t joinDistance)
{
    // Round(sqrt(best2)) <= D, in integers: the root of a whole square
    // never lies on D + 0.5, so it rounds to D or below exactly when
    // best2 < (D + 0.5)^2, that is best2 <= D * D + D.
    if (joinDistance < 0)
        return false;
    return best2 <= int64_t(joinDistance) * joinDistance + joinDistance;
}

inline bool TQVCluster::RangeHolds(const TQVWorldInfo& world) const { return FScreen.Revision == world.Revision(); }

inline bool TQVCluster::JoinKeepsPoint(double lat, double lng, const TQVWorldInfo& world)
{
    ++FCount;
    const TScreenRange& r = FScreen;
#if defined(__SSE2__)
    // Latitude and longitude side by side: the same operations, in the same
    // order, as the scalar lines below.
    const __m128d before = _mm_loadu_pd(FCountPair);
    const __m128d n = _mm_add_pd(before, _mm_set1_pd(1));
    _mm_storeu_pd(FCountPair, n);
    const __m128d p = _mm_set_pd(lng, lat);
    const __m128d sum = _mm_add_pd(_mm_mul_pd(before, _mm_loadu_pd(&FLat)), p);
    _mm_storeu_pd(&FLat, _mm_div_pd(sum, n));
    // maxpd(a, b) is a > b ? a : b, minpd(a, b) a < b ? a : b.
    _mm_storeu_pd(&FLatNE, _mm_max_pd(p, _mm_loadu_pd(&FLatNE)));
    _mm_storeu_pd(&FLatSW, _mm_min_pd(p, _mm_loadu_pd(&FLatSW)));
    // The centre (sum / n) inside the range, asked of the sum against the
    // bounds times n: the branch need not wait for the division. Either side
    // rounds by a few units in the last place (about 1e-6 pixel in a world
    // of 2^34 pixels), far inside the range's margin, so a centre found
    // inside this way still rounds to the point.
    const bool inside = _mm_movemask_pd(_mm_and_pd(_mm_cmpgt_pd(sum, _mm_mul_pd(_mm_loadu_pd(&r.LatLow), n)),
                            _mm_cmplt_pd(sum, _mm_mul_pd(_mm_loadu_pd(&r.LatHigh), n))))
        == 3;
#else
    // The running mean, in this order of operations: a plain scan written
    // from the same rule must find the same centres to the last bit.
    FLat = ((FCount - 1) * FLat + lat) / FCount;
    FLng = ((FCount - 1) * FLng + lng) / FCount;
    FCountPair[0] = FCountPair[1] = FCount;
    // Written as "beyond" so that a NaN position leaves the box as it is
    // (and without a branch).
    FLatNE = lat > FLatNE ? lat : FLatNE;
    FLatSW = lat < FLatSW ? lat : FLatSW;
    FLngNE = lng > FLngNE ? lng : FLngNE;
    FLngSW = lng < FLngSW ? lng : FLngSW;
    const bool inside = r.InRow(FLat) && r.InColumn(FLng);
#endif
    // Written as "inside" so that a centre that is no number projects.
    return inside && RangeHolds(world);
}

inline bool TQVCluster::StepPixel(const TQVWorldInfo& world, TQVClusterRows& rows)
{
    const TScreenRange& r = FScreen;
    if (!RangeHolds(world) || !rows.ServedAt(world))
        return false;
    // The row and the column one step across each edge of the range the
    // centre reached, found without a branch: which way a centre leaves is
    // as likely as any other. A centre that is no number stays where it was
    // and is found outside the range below.
    const int32_t y = FY + int32_t(!(FLat > r.LatLow)) - int32_t(!(FLat < r.LatHigh));
    const int32_t x = FX + int32_t(!(FLng < r.LngHigh)) - int32_t(!(FLng > r.LngLow));
    // Their range, as KnowRow and KnowColumnRange find it.
    const double north = rows.North(y);
    const double south = rows.North(y + 1);
    const TSpan lat = RowSpan(north, south);
    const TSpan lng = ColumnSpan(world, x);
    // Farther, near an edge, beyond the table: FollowCentreFar's to find.
    const bool inside = lat.Holds(FLat) & lng.Holds(FLng) & NearView(x) & NearView(y);
    if (!inside)
        return false;
    FX = x;
    FY = y;
    FScreen = TScreenRange { .Revision = r.Revision,
        .LatLow = lat.Low,
        .LngLow = lng.Low,
        .LatHigh = lat.High,
        .LngHigh = lng.High,
        .North = north,
        .South = south };
    return true;
}

// The grid's cells and its following of a moved point, inline: a join that
// moves a centre into a neighbouring pixel of its cell calls out only to
// rewrite its places in the blocks.
inline TQVClusterGrid::TCell* TQVClusterGrid::Cell(int64_t cx, int64_t cy, bool make)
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

inline TQVClusterGrid::TEntry TQVClusterGrid::EntryOf(const TCell& cell, uint32_t slot) const
{
    if (slot < Inline)
        return slot < cell.Count ? TEntry { cell.XY[2 * slot], cell.XY[2 * slot + 1], cell.Cluster[slot] }
                                 : TEntry { Nowhere, Nowhere, nullptr };
    if (cell.More == NoMore || slot - Inline >= FMore[cell.More].size())
        return TEntry { Nowhere, Nowhere, nullptr };
    return FMore[cell.More][slot - Inline];
}

inline void TQVClusterGrid::SetEntry(TCell& cell, uint32_t slot, const TEntry& entry)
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

inline void TQVClusterGrid::Moved(TQVCluster* cluster)
{
    // Most joins leave the point where it was: nothing to do then.
    if (cluster->FX == cluster->FGridX && cluster->FY == cluster->FGridY)
        return;
    ++FBlockMoves;
    if (uint64_t(int64_t(cluster->FX) - int64_t(cluster->FCellX) * FCell) < uint64_t(FCell)
        && uint64_t(int64_t(cluster->FY) - int64_t(cluster->FCellY) * FCell) < uint64_t(FCell)) {
        // The same cell: the entry's point follows.
        TCell* cell = Cell(cluster->FCellX, cluster->FCellY, false);
        if (!cell || EntryOf(*cell, cluster->FGridSlot).Cluster != cluster)
            return;
        cluster->FGridX = cluster->FX;
        cluster->FGridY = cluster->FY;
        SetEntry(*cell, cluster->FGridSlot, TEntry { cluster->FX, cluster->FY, cluster });
        if (FBlocked)
            BlocksFollow(cluster);
        return;
    }
    Remove(cluster);
    Insert(cluster);
}

inline void TQVClusterGrid::Follow(TQVCluster* cluster, const TQVWorldInfo& world)
{
    cluster->FollowCentre(world, &FRows);
    cluster->PlaceRect(cluster->FWidth);
    Moved(cluster);
}

// The grid's join: the cluster's, and the grid's move when its point moved.
// Inline, so that the common join (the point kept) costs its caller no call;
// the rest goes out of line.
inline void TQVClusterGrid::Join(TQVCluster* cluster, double lat, double lng, const TQVWorldInfo& world)
{
    if (--FBlockJoinsLeft == 0)
        return WeighThenJoin(cluster, lat, lng, world);
    if (!cluster->JoinKeepsPoint(lat, lng, world))
        return Follow(cluster, world);
}
