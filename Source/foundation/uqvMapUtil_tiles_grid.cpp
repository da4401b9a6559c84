/*
 * Keeps a grid of display states, one vector per tile column, whose slot (0, 0) stands for the
 * absolute tile (FX, FY). Reads and writes turn absolute tile numbers into slots and ignore
 * anything outside the grid. Fill and its wrappers overwrite every slot, and ScrollTo shifts the
 * contents by whole tiles. AllVisible checks the slots inside the window FX0..FX0+FW0,
 * FY0..FY0+FH0. Methods that touch FDisplay hold FLock; SlotOf relies on its callers holding it.
 */
#include "uqvMapUtil_tiles.h"

#include <algorithm>

// Starts as 10 x 10 slots of TILE_NEVER_SET until setSize gives the real size.
TDisplayMapTiles::TDisplayMapTiles()
    : FDisplay(size_t(10), std::vector<uint8_t>(size_t(10), TILE_NEVER_SET))
{
}

void TDisplayMapTiles::Lock() { FLock.lock(); }

void TDisplayMapTiles::unlock() { FLock.unlock(); }

void TDisplayMapTiles::setSize(int32_t w, int32_t h)
{
    // A negative side becomes 0 and leaves an empty grid. Every old state is replaced by
    // TILE_CLEARED.
    FWidth = std::max(w, 0);
    FHeight = std::max(h, 0);
    // Taken although callers never overlap: it costs nothing here.
    std::scoped_lock guard(FLock);
    FDisplay.assign(size_t(FWidth), std::vector<uint8_t>(size_t(FHeight), TILE_CLEARED));
}

bool TDisplayMapTiles::SlotOf(int32_t _x, int32_t _y, size_t& i, size_t& j) const
{
    // 64-bit: absolute tile numbers near the ends of int32 must not wrap into the grid.
    const int64_t si = int64_t(_x) - FX;
    const int64_t sj = int64_t(_y) - FY;
    // The row bound is read from the chosen column, so it is checked only once si is known to be
    // in range. Example: with FX = 100, _x = 103 gives slot 3, and _x = 99 gives -1, which is
    // outside.
    if (si < 0 || sj < 0 || si >= int64_t(FDisplay.size()) || sj >= int64_t(FDisplay[size_t(si)].size()))
        return false;
    i = size_t(si);
    j = size_t(sj);
    return true;
}

uint8_t TDisplayMapTiles::getTile(int32_t _x, int32_t _y)
{
    std::scoped_lock guard(FLock);
    size_t i = 0;
    size_t j = 0;
    // Outside the grid the answer equals that of a slot never written.
    return SlotOf(_x, _y, i, j) ? FDisplay[i][j] : TILE_NEVER_SET;
}

void TDisplayMapTiles::setTile(int32_t _x, int32_t _y, uint8_t tile)
{
    std::scoped_lock guard(FLock);
    size_t i = 0;
    size_t j = 0;
    if (SlotOf(_x, _y, i, j))
        FDisplay[i][j] = tile;
}

void TDisplayMapTiles::setGroupTile(int32_t _x, int32_t _y, uint8_t tile)
{
    // Neighbours of a tile at INT32_MIN/MAX would wrap: computed in 64 bits and
    // left out when they do not exist.
    const int64_t offsets[][2] = { { 0, 0 }, { -1, 0 }, { 1, 0 }, { 0, -1 }, { 0, 1 }, { -1, -1 }, { 1, 1 } };
    // Covers the tile, its four side neighbours and the two on the top-left to bottom-right
    // diagonal. Each setTile takes the lock on its own, so the group is not written as one step.
    for (const auto& o : offsets) {
        const int64_t tx = int64_t(_x) + o[0];
        const int64_t ty = int64_t(_y) + o[1];
        if (tx >= INT32_MIN && tx <= INT32_MAX && ty >= INT32_MIN && ty <= INT32_MAX)
            setTile(int32_t(tx), int32_t(ty), tile);
    }
}

void TDisplayMapTiles::Fill(uint8_t state)
{
    std::scoped_lock guard(FLock);
    for (auto& column : FDisplay)
        std::fill(column.begin(), column.end(), state);
}

void TDisplayMapTiles::Clear() { Fill(TILE_CLEARED); }

void TDisplayMapTiles::Init() { Fill(TILE_CLEARED); }

void TDisplayMapTiles::Show() { Fill(TILE_SHOWN); }

bool TDisplayMapTiles::isTileXYVisible(int32_t tx, int32_t ty) const
{
    // Both ends are inclusive, so a window of width FW0 covers FW0 + 1 columns.
    return FX0 <= tx && int64_t(tx) <= int64_t(FX0) + FW0 && FY0 <= ty && int64_t(ty) <= int64_t(FY0) + FH0;
}

bool TDisplayMapTiles::AllVisible(uint8_t minState, uint8_t maxState)
{
    std::scoped_lock guard(FLock);
    bool any = false;
    for (size_t i = 0; i < FDisplay.size(); ++i) {
        for (size_t j = 0; j < FDisplay[i].size(); ++j) {
            if (!isTileXYVisible(int32_t(i), int32_t(j)))
                continue;
            const uint8_t state = FDisplay[i][j];
            if (state < minState || state > maxState)
                return false;
            any = true;
        }
    }
    // False when no slot lies in the window, so an empty grid never counts as set.
    return any;
}

bool TDisplayMapTiles::isTileSet() { return AllVisible(TILE_ARRIVED, TILE_ARRIVED); }

// Accepts any state between TILE_ARRIVED and TILE_SHOWN in numeric order.
bool TDisplayMapTiles::isTileShow() { return AllVisible(TILE_ARRIVED, TILE_SHOWN); }

void TDisplayMapTiles::ScrollTo(int32_t x, int32_t y)
{
    // A tile size of 0 or less would divide by zero below.
    if (!FEnabled || FTileSize <= 0)
        return;
    auto whole = [this](int32_t pixels) {
        // Rounded down, so an offset of less than a tile either way moves nothing
        // to the right and one slot to the left.
        const int64_t q = int64_t(pixels) / FTileSize;
        return (int64_t(pixels) % FTileSize != 0 && pixels < 0) ? q - 1 : q;
    };
    // With FTileSize 256: 300 gives 1, -300 gives -2, and -256 gives -1.
    const int64_t dx = whole(x);
    const int64_t dy = whole(y);
    std::scoped_lock guard(FLock);
    // Built apart and then swapped in, so source slots are never overwritten while they are still
    // being read. Slots with no source stay TILE_CLEARED.
    TArrayOfArrayOfByte moved(FDisplay.size());
    for (size_t i = 0; i < FDisplay.size(); ++i) {
        moved[i].assign(FDisplay[i].size(), TILE_CLEARED);
        // Slot i takes old slot i - dx, so dx = 1 moves states one index up and clears column 0.
        const int64_t si = int64_t(i) - dx;
        if (si < 0 || si >= int64_t(FDisplay.size()))
            continue;
        const auto& source = FDisplay[size_t(si)];
        for (size_t j = 0; j < moved[i].size(); ++j) {
            const int64_t sj = int64_t(j) - dy;
            if (sj >= 0 && sj < int64_t(source.size()))
                moved[i][j] = source[size_t(sj)];
        }
    }
    FDisplay.swap(moved);
}
