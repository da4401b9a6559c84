/*
 * Exercises the tile display grid, a column-major table of slot states read as
 * Display()[column][row]. setx and sety give the absolute tile at slot 0,0, so setTile and getTile
 * subtract them; anything off the grid is ignored on write and reads as 0. setSize leaves every
 * slot at 1. The visible window spans x0..x0+w0 and y0..y0+h0 inclusive and drives isTileSet and
 * isTileShow. ScrollTo moves contents by whole tiles and fills the slots it empties with 1.
 */
#include "uqvMapUtil_tiles.h"

#include <gtest/gtest.h>

namespace {

// The grid as rows of digits per column, for readable expectations:
// column i is the i-th string, its characters the rows.
std::vector<std::string> Columns(const TDisplayMapTiles& g)
{
    std::vector<std::string> out;
    for (const auto& column : g.Display()) {
        std::string s;
        for (uint8_t v : column)
            s += v == 255 ? 'S' : char('0' + v);
        out.push_back(s);
    }
    return out;
}

} // namespace

TEST(DisplayMapTiles, ConstructionDefaults)
{
    TDisplayMapTiles g;
    EXPECT_EQ(g.TileSize(), 256);
    EXPECT_EQ(g.Width(), 10);
    EXPECT_EQ(g.Height(), 10);
    EXPECT_TRUE(g.Enabled());
    ASSERT_EQ(g.Display().size(), 10u);
    for (const auto& column : g.Display())
        EXPECT_EQ(column, std::vector<uint8_t>(10, 0));
    g.Init();
    EXPECT_EQ(g.Display()[9][9], 1);
}

TEST(DisplayMapTiles, AbsoluteTilesMapToSlots)
{
    TDisplayMapTiles g;
    g.setSize(8, 6);
    g.setx(100);
    g.sety(200);
    // With x at 100 and y at 200, tile 105,203 is column 5, row 3.
    g.setTile(105, 203, 4);
    EXPECT_EQ(g.Display()[5][3], 4);
    EXPECT_EQ(g.getTile(105, 203), 4);
    const struct {
        int32_t X, Y;
        uint8_t State;
    } reads[] = { { 100, 200, 1 }, { 107, 205, 1 }, { 99, 200, 0 }, { 100, 199, 0 }, { 108, 200, 0 }, { 100, 206, 0 },
        { INT32_MIN, INT32_MIN, 0 }, { INT32_MAX, 200, 0 } };
    for (const auto& r : reads)
        EXPECT_EQ(g.getTile(r.X, r.Y), r.State) << r.X << "," << r.Y;
    g.setTile(108, 200, 4); // outside: ignored
    g.setTile(INT32_MAX, INT32_MAX, 4);
    for (const auto& column : g.Display())
        for (uint8_t v : column)
            EXPECT_TRUE(v == 1 || v == 4);
}

TEST(DisplayMapTiles, GroupAtTheCornerSetsOnlyNeighboursInside)
{
    TDisplayMapTiles g;
    g.setSize(3, 3);
    g.setGroupTile(0, 0, 3);
    EXPECT_EQ(Columns(g), (std::vector<std::string> { "331", "331", "111" }));
    g.Clear();
    // The group is the slot and six neighbours: x-1,y+1 and x+1,y-1 are left out, so column 0 row
    // 2 and column 2 row 0 keep their 1.
    g.setGroupTile(1, 1, 4);
    EXPECT_EQ(Columns(g), (std::vector<std::string> { "441", "444", "144" }));
    g.setGroupTile(INT32_MAX, INT32_MIN, 4); // neighbours past the int range are skipped
}

TEST(DisplayMapTiles, SetAndShowOverTheVisibleWindow)
{
    TDisplayMapTiles g;
    g.setSize(4, 4);
    g.setx0(1);
    g.sety0(1);
    g.setw0(1);
    g.seth0(1); // slots 1..2 x 1..2, both ends included
    EXPECT_TRUE(g.isTileXYVisible(2, 2));
    EXPECT_FALSE(g.isTileXYVisible(3, 1));
    EXPECT_FALSE(g.isTileSet());
    for (int i = 1; i <= 2; ++i)
        for (int j = 1; j <= 2; ++j)
            g.setTile(i, j, 4);
    EXPECT_TRUE(g.isTileSet()); // slots outside the window do not matter
    EXPECT_TRUE(g.isTileShow());
    g.setTile(2, 1, 255);
    EXPECT_FALSE(g.isTileSet());
    EXPECT_TRUE(g.isTileShow());
    g.setTile(2, 2, 3);
    EXPECT_FALSE(g.isTileShow());
    g.Show();
    EXPECT_TRUE(g.isTileShow());
    EXPECT_FALSE(g.isTileSet());

    // No visible slot, or no grid at all: false.
    g.setx0(10);
    EXPECT_FALSE(g.isTileShow());
    g.setx0(0);
    g.setSize(0, 0);
    EXPECT_FALSE(g.isTileShow());
    EXPECT_FALSE(g.isTileSet());
    EXPECT_EQ(g.getTile(0, 0), 0);
    g.setSize(-3, 2); // a negative size is an empty grid
    EXPECT_TRUE(g.Display().empty());
}

TEST(DisplayMapTiles, ScrollMovesContentsByWholeTiles)
{
    TDisplayMapTiles g;
    g.setSize(3, 2);
    g.setTile(0, 0, 3);
    g.setTile(1, 1, 4);
    const struct {
        int32_t X, Y;
        std::vector<std::string> After;
    } cases[] = {
        { 0, 0, { "31", "14", "11" } },
        { 255, 255, { "31", "14", "11" } },
        { 256, 0, { "11", "31", "14" } },
        { -1, 0, { "14", "11", "11" } },
        { 0, 256, { "13", "11", "11" } },
        { 600, -600, { "11", "11", "11" } },
        { INT32_MIN, INT32_MAX, { "11", "11", "11" } },
    };
    // Offsets are divided by the tile size rounding down: 255 moves nothing, -1 moves one column
    // left and 256 one column right, and a positive Y moves rows down. A shift of the grid's size
    // or more leaves only 1s.
    for (const auto& c : cases) {
        g.setSize(3, 2);
        g.setTile(0, 0, 3);
        g.setTile(1, 1, 4);
        g.ScrollTo(c.X, c.Y);
        EXPECT_EQ(Columns(g), c.After) << c.X << "," << c.Y;
    }
    g.setTile(0, 0, 3);
    // A disabled grid ignores ScrollTo, so column 0 keeps its 3.
    g.setEnabled(false);
    g.ScrollTo(256, 0);
    EXPECT_EQ(Columns(g)[0], "31");
    g.setEnabled(true);
    g.setTileSize(0); // no division by zero
    g.ScrollTo(256, 0);
}
