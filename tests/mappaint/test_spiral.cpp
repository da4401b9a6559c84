// The spiral order of the tile window.
#include "uqvNativeMapControl.h"

#include <gtest/gtest.h>
#include <set>

namespace {

TEST(TileSpiral, FourByFourStartsAtTheCentreSlotAndTurnsRightUpLeftDown)
{
    // The arguments are the largest indexes, inclusive, so (3, 3) gives a 4 by 4 window that
    // starts at (1, 1), which is (3 - 1) / 2.
    const std::vector<TPoint> order = TileSpiral(3, 3);
    const std::vector<TPoint> want = { { 1, 1 }, { 2, 1 }, { 2, 0 }, { 1, 0 }, { 0, 0 }, { 0, 1 }, { 0, 2 }, { 1, 2 },
        { 2, 2 }, { 3, 2 }, { 3, 1 }, { 3, 0 }, { 0, 3 }, { 1, 3 }, { 2, 3 }, { 3, 3 } };
    // Sizes are checked first so the loop cannot index past the end of order.
    ASSERT_EQ(order.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        // Streaming i names the position that differs.
        EXPECT_EQ(order[i].X, want[i].X) << i;
        EXPECT_EQ(order[i].Y, want[i].Y) << i;
    }
}

TEST(TileSpiral, EveryWindowListsEachSlotOnceWithTheCentreFirst)
{
    const std::pair<int32_t, int32_t> sizes[]
        = { { 1, 1 }, { 3, 3 }, { 5, 3 }, { 3, 5 }, { 9, 5 }, { 1, 9 }, { 15, 9 }, { 33, 33 } };
    for (auto [maxX, maxY] : sizes) {
        const std::vector<TPoint> order = TileSpiral(maxX, maxY);
        ASSERT_EQ(order.size(), size_t((maxX + 1) * (maxY + 1))) << maxX << "x" << maxY;
        // The first slot is (max - 1) / 2 on each axis: for 15 by 9 that is (7, 4).
        EXPECT_EQ(order[0].X, (maxX - 1) / 2);
        EXPECT_EQ(order[0].Y, (maxY - 1) / 2);
        std::set<std::pair<int32_t, int32_t>> seen;
        for (const TPoint& p : order) {
            EXPECT_TRUE(p.X >= 0 && p.X <= maxX && p.Y >= 0 && p.Y <= maxY);
            // insert returns false for a pair already seen, so a repeated slot fails here.
            EXPECT_TRUE(seen.insert({ p.X, p.Y }).second) << "slot listed twice";
        }
    }
}

TEST(TileSpiral, EmptyForANegativeWindow)
{
    // A negative bound on either axis gives an empty list.
    EXPECT_TRUE(TileSpiral(-1, 3).empty());
    EXPECT_TRUE(TileSpiral(3, -1).empty());
}

} // namespace
