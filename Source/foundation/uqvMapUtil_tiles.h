// The tile-state grid of the map's visible tile window, the keyed text cache
// with expiry, and CRC-32 of texts.
#pragma once

#include "qvStringList.h"
#include "qvTypes.h"

#include <QString>
#include <array>
#include <cstdint>
#include <mutex>
#include <vector>

using TArrayOfArrayOfByte = std::vector<std::vector<uint8_t>>;

// States of one slot of the tile grid.
constexpr uint8_t TILE_NEVER_SET = 0; // a new grid, or outside the grid
constexpr uint8_t TILE_CLEARED = 1;
constexpr uint8_t TILE_REQUESTED = 3;
constexpr uint8_t TILE_ARRIVED = 4;
constexpr uint8_t TILE_SHOWN = 255;

// One state byte per slot of the map's tile window, indexed [column][row];
// slot [0][0] is absolute tile (x, y). The map control writes TILE_REQUESTED
// when it asks for a tile and TILE_ARRIVED when the tile arrives. The lock
// serialises reads and writes of the slots; setSize must not overlap with
// other calls.
class TDisplayMapTiles : public TObject {
public:
    TDisplayMapTiles();

    void Lock();
    void unlock();

    // w x h slots (negative sizes count as 0), all TILE_CLEARED.
    void setSize(int32_t w, int32_t h);
    // State of absolute tile (_x, _y); TILE_NEVER_SET outside the grid.
    uint8_t getTile(int32_t _x, int32_t _y);
    // Ignored outside the grid.
    void setTile(int32_t _x, int32_t _y, uint8_t tile);
    // The tile, its four side neighbours and the diagonal ones at (-1, -1)
    // and (+1, +1), in that order.
    void setGroupTile(int32_t _x, int32_t _y, uint8_t tile);
    // Every slot := TILE_CLEARED.
    void Clear();
    void Init();
    // Every slot := TILE_SHOWN.
    void Show();
    // Slot (tx, ty) lies in the visible window, both ends included.
    bool isTileXYVisible(int32_t tx, int32_t ty) const;
    // Every visible slot is TILE_ARRIVED; false when none is visible.
    bool isTileSet();
    // Every visible slot has arrived or was shown (above TILE_REQUESTED); false
    // when none is visible.
    bool isTileShow();
    // Moves the contents by whole tiles: the pixel offset divided by TileSize,
    // rounded down, per axis; slots left without content become TILE_CLEARED.
    // Nothing when not Enabled or TileSize is not positive.
    void ScrollTo(int32_t x, int32_t y);

    // The slots themselves; hold Lock while reading them.
    const TArrayOfArrayOfByte& Display() const { return FDisplay; }
    int32_t TileSize() const { return FTileSize; }
    void setTileSize(int32_t v) { FTileSize = v; }
    int32_t x() const { return FX; }
    void setx(int32_t v) { FX = v; }
    int32_t y() const { return FY; }
    void sety(int32_t v) { FY = v; }
    int32_t Width() const { return FWidth; }
    int32_t Height() const { return FHeight; }
    int32_t x0() const { return FX0; }
    void setx0(int32_t v) { FX0 = v; }
    int32_t y0() const { return FY0; }
    void sety0(int32_t v) { FY0 = v; }
    int32_t w0() const { return FW0; }
    void setw0(int32_t v) { FW0 = v; }
    int32_t h0() const { return FH0; }
    void seth0(int32_t v) { FH0 = v; }
    bool Enabled() const { return FEnabled; }
    void setEnabled(bool v) { FEnabled = v; }

private:
    // Slot [i][j] of absolute tile (_x, _y); false outside the grid. Under the lock.
    bool SlotOf(int32_t _x, int32_t _y, size_t& i, size_t& j) const;
    void Fill(uint8_t state);
    bool AllVisible(uint8_t minState, uint8_t maxState);

    TArrayOfArrayOfByte FDisplay;
    int32_t FTileSize = 256;
    int32_t FX = 0;
    int32_t FY = 0;
    int32_t FWidth = 10;
    int32_t FHeight = 10;
    int32_t FX0 = 0;
    int32_t FY0 = 0;
    int32_t FW0 = 0;
    int32_t FH0 = 0;
    bool FEnabled = true;
    std::recursive_mutex FLock;
};

// One cached text and the tick (GetTickCountMs) it was stored at.
class TStringDataCache : public TObject {
public:
    QString FData;
    uint32_t FTime = 0;
};

// Texts by key (case ignored) that expire a number of minutes after they were
// stored. Expired entries stay until overwritten; they are only not returned.
// No lock: one thread uses an instance at a time.
class TStringDataCacheList : public TObject {
public:
    explicit TStringDataCacheList(uint32_t FMinutValid);

    // The text stored under index less than the validity ago, else empty.
    QString getData(const QString& index) const;
    void setData(const QString& index, const QString& value);

private:
    // FTimeMinutValid: the validity in milliseconds.
    uint32_t FTimeMinutValid;
    TStringList FList { true };
};

// The reflected CRC-32 table of polynomial $EDB88320: entry n is n shifted
// right eight times, XOR-ed with the polynomial whenever a 1 bit drops out.
constexpr std::array<uint32_t, 256> InitCRC32Table()
{
    std::array<uint32_t, 256> table {};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        table[n] = c;
    }
    return table;
}
// CRC-32 of the low bytes of text's characters, continuing from seed; an empty
// text gives the seed itself.
uint32_t CRC32(uint32_t seed, const QString& text);
// CRC32(0, text) as eight upper-case hexadecimal digits.
QString CRC32Str(const QString& text);
