// The discs of clusters as pixels: fill, outline, count, size, the hooks
// that change or replace the drawing, and the moving map.
#include "ClustersFixture.h"

using namespace clusterstest;

namespace {

constexpr TAlphaColor ClusterDrawWhite = 0xFFFFFFFF;
constexpr TAlphaColor ClusterDrawBlue = 0xFF0000FF;
constexpr TAlphaColor ClusterDrawRed = 0xFFFF0000;
constexpr TAlphaColor ClusterDrawYellow = 0xFFFFFF00;

} // namespace

class ClusterDrawTest : public ClustersTest {
protected:
    // Three markers around (200, 200): one cluster whose centre is there.
    void ThreeMarkers()
    {
        MarkerIn(Group, 200, 200);
        MarkerIn(Group, 190, 200);
        MarkerIn(Group, 210, 200);
        Manager().setColor(ClusterDrawBlue);
        Manager().setBorderColor(ClusterDrawRed);
        Manager().setTextColor(ClusterDrawYellow);
        Manager().setOpacity(100);
    }
    const TQVCluster* Only()
    {
        EXPECT_EQ(Counts(), std::vector<int32_t> { 3 });
        return Group->Clusters()->Head();
    }
};

TEST_F(ClusterDrawTest, DiscOutlineAndCount)
{
    ThreeMarkers();
    Paint();
    const TQVCluster* c = Only();
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->X(), 200);
    ASSERT_EQ(c->Y(), 200);
    EXPECT_TRUE(Drawn.empty()); // the members are not drawn
    const QImage& img = Picture();
    // Fill between the count and the outline, in the full colour (fill
    // opacity 100 percent).
    EXPECT_TRUE(PixelIs(img, 190, 200, ClusterDrawBlue, 4));
    // The outline, 3 pixels on the circle of radius 16, at 90 percent.
    const TAlphaColor top = PixelAt(img, 200, 184);
    EXPECT_GT(qRed(top), 200) << std::hex << top;
    EXPECT_LT(qGreen(top), 60) << std::hex << top;
    // The count "3" in the text colour at the centre.
    EXPECT_GT(CountNear(img, ClusterDrawYellow, 80, QRect(194, 193, 13, 15)), 3);
    EXPECT_EQ(CountNear(img, ClusterDrawYellow, 80, QRect(150, 150, 100, 30)), 0);
    // Nothing outside the disc and its outline.
    const QRect ink = InkBounds(img, ClusterDrawWhite);
    EXPECT_GE(ink.left(), 182);
    EXPECT_LE(ink.right(), 218);
    EXPECT_GE(ink.top(), 182);
    EXPECT_LE(ink.bottom(), 218);
    EXPECT_LE(ink.left(), 184);
    EXPECT_GE(ink.right(), 216);
}

struct TClusterLookCase {
    const char* Name;
    uint8_t Opacity;
    float Scale;
    int32_t HookSize; // 0: no OnColorSizeCluster
    TAlphaColor Fill; // expected at 10 pixels left of the centre
    int32_t Side; // expected disc side
};

class ClusterLookTest : public ClusterDrawTest, public ::testing::WithParamInterface<TClusterLookCase> { };

TEST_P(ClusterLookTest, FillAndSize)
{
    const TClusterLookCase& c = GetParam();
    World.setScale(c.Scale);
    ThreeMarkers();
    Manager().setOpacity(c.Opacity);
    if (c.HookSize > 0)
        Manager().OnColorSizeCluster
            = [&](TQVCluster*, TAlphaColor& color, TAlphaColor&, TAlphaColor&, int32_t& size, int32_t&) {
                  color = 0xFF00FF00;
                  size = c.HookSize;
              };
    Paint();
    const TQVCluster* cluster = Only();
    ASSERT_NE(cluster, nullptr);
    EXPECT_EQ(cluster->Width(), c.Side) << c.Name;
    EXPECT_EQ(cluster->Left(), 200 - c.Side / 2) << c.Name;
    EXPECT_TRUE(PixelIs(Picture(), 190, 200, c.Fill, 6)) << c.Name << std::hex << PixelAt(Picture(), 190, 200);
    const QRect ink = InkBounds(Picture(), ClusterDrawWhite);
    EXPECT_NEAR(ink.width(), c.Side + 3, 2) << c.Name;
}

INSTANTIATE_TEST_SUITE_P(Table, ClusterLookTest,
    ::testing::Values(TClusterLookCase { "full fill", 100, 1, 0, ClusterDrawBlue, 32 },
        TClusterLookCase { "default 80 percent fill over white", 80, 1, 0, 0xFF3333FF, 32 },
        TClusterLookCase { "scale 2 doubles the disc", 100, 2, 0, ClusterDrawBlue, 64 },
        TClusterLookCase { "the hook's colour and size", 100, 1, 48, 0xFF00FF00, 48 }));

TEST_F(ClusterDrawTest, AnOwnerDrawHookReplacesTheDisc)
{
    ThreeMarkers();
    std::vector<TRect> rects;
    Manager().OnDrawCluster = [&](TQVCanvas* canvas, TRect& rect, TQVCluster* cluster) {
        EXPECT_EQ(canvas, &Canvas);
        EXPECT_EQ(cluster->Count(), 3);
        rects.push_back(rect);
    };
    Paint();
    EXPECT_EQ(rects, (std::vector<TRect> { TRect { 184, 184, 216, 216 } }));
    EXPECT_TRUE(InkBounds(Picture(), ClusterDrawWhite).isEmpty());
    // The surface's look is back after the clusters: opacities at 1.
    EXPECT_EQ(Canvas.Opacity(), 1.0f);
    EXPECT_EQ(Canvas.FillOpacity(), 1.0f);
}

TEST_F(ClusterDrawTest, WhileMovingOnlyWhenDrawWhenMoving)
{
    ThreeMarkers();
    Set->setIsMoving(true);
    Manager().setDrawWhenMoving(false);
    Paint();
    EXPECT_EQ(Counts(), std::vector<int32_t> { 3 });
    EXPECT_TRUE(InkBounds(Picture(), ClusterDrawWhite).isEmpty());
    Manager().setDrawWhenMoving(true);
    Paint();
    EXPECT_TRUE(PixelIs(Picture(), 190, 200, ClusterDrawBlue, 4));
    Set->setIsMoving(false);
}

// A drawing hook that clears the group frees every cluster: the drawing of
// the discs ends there and nothing refers to them afterwards.
TEST_F(ClusterDrawTest, ADrawHookClearingTheGroupEndsTheDiscs)
{
    ThreeMarkers();
    for (int i = 0; i < 3; ++i)
        MarkerIn(Group, 320 + 5 * i, 320);
    int calls = 0;
    Manager().OnDrawCluster = [&](TQVCanvas*, TRect&, TQVCluster*) {
        ++calls;
        Group->Clear();
    };
    Paint();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(Group->Clusters()->Count(), 0);
    EXPECT_EQ(Set->HoverCluster(200, 200), nullptr);
}
