// The world points of a line follow every path change whether or not a
// draw comes between: the kept count, the hiding of long lines while the
// map moves and the screen points of the next draw.
#include "LinesFixture.h"

using namespace linestest;

namespace {

// A straight run of n vertices one view pixel apart, the reduction's case.
std::vector<TPx> WorldPointsRun(int n, int y)
{
    std::vector<TPx> pixels;
    for (int i = 0; i < n; ++i)
        pixels.push_back({ 10 + i, y });
    return pixels;
}

} // namespace

TEST_F(LinesTest, KeptWorldPointsFollowAPathChangeWithoutADraw)
{
    TQVShapeLine* line = AddLineAt(WorldPointsRun(101, 100));
    line->Update();
    // Never drawn: asked first, the count is built for the current path.
    EXPECT_GT(line->MaxWorldPointsCount(), 1);
    EXPECT_LT(line->MaxWorldPointsCount(), 101);
    line->Delete(100);
    // Exactly 100: not reduced, and no draw in between.
    EXPECT_EQ(line->MaxWorldPointsCount(), 100);
    line->Delete(99);
    EXPECT_EQ(line->MaxWorldPointsCount(), 99);
    // The draw after the changes sees the same points.
    Prepare(line);
    EXPECT_EQ(line->MaxWorldPointsCount(), 99);
    for (bool polygon : { false, true }) {
        SCOPED_TRACE(polygon ? "polygon" : "line");
        TQVShapeLine* shape = polygon
            ? static_cast<TQVShapeLine*>(AddPolygonAt({ { 20, 20 }, { 180, 20 }, { 100, 180 } }))
            : AddLineAt({ { 20, 20 }, { 180, 20 }, { 100, 180 } });
        shape->Update();
        EXPECT_EQ(shape->MaxWorldPointsCount(), 3);
        shape->Add(PairsAt({ { 20, 180 } }));
        shape->Update();
        EXPECT_EQ(shape->MaxWorldPointsCount(), 4);
    }
}

TEST_F(LinesTest, LongLinesHideWhileMovingRightAfterAPathChange)
{
    Group->Lines()->setMaxPointsShowOnMove(50);
    // Zig-zags: the reduction keeps every vertex.
    std::vector<TPx> pixels;
    for (int i = 0; i < 60; ++i)
        pixels.push_back({ 10 + 3 * i, i % 2 == 0 ? 60 : 140 });
    TQVShapeLine* line = AddLineAt({ pixels.begin(), pixels.begin() + 40 });
    EXPECT_TRUE(line->ShowOnMap(true));
    // Grown past the limit and asked before any draw.
    std::vector<double> more = PairsAt({ pixels.begin() + 40, pixels.end() });
    line->Add(more);
    EXPECT_FALSE(line->ShowOnMap(true));
    EXPECT_TRUE(line->ShowOnMap(false));
    EXPECT_EQ(line->MaxWorldPointsCount(), 60);
}
