// The waiting bar of a marker whose picture is still loading: its steps to
// and fro and its colours on the drawn map.
#include "AnimFixture.h"

#include <gtest/gtest.h>

namespace animtest {

namespace {
    // One channel of top at opacity over bottom.
    int WaitBarBlendChannel(TAlphaColor top, TAlphaColor bottom, int shift, double opacity)
    {
        const int a = int((top >> shift) & 0xFF);
        const int b = int((bottom >> shift) & 0xFF);
        return int(a * opacity + b * (1 - opacity) + 0.5);
    }
    // Colour top at opacity laid over the opaque colour bottom.
    TAlphaColor WaitBarOver(TAlphaColor top, double opacity, TAlphaColor bottom)
    {
        return 0xFF000000u | uint32_t(WaitBarBlendChannel(top, bottom, 16, opacity)) << 16
            | uint32_t(WaitBarBlendChannel(top, bottom, 8, opacity)) << 8
            | uint32_t(WaitBarBlendChannel(top, bottom, 0, opacity));
    }
} // namespace

TEST_F(AnimTest, WaitingBarStepsToAndFroEveryQuarterSecond)
{
    TQVShapeMarker* m = AddMarkerAt(100, 100);
    m->setfilename(QStringLiteral("/no/such/icon.png"));
    auto* bar = dynamic_cast<TQVAnimationGraphicWait*>(m->Animation());
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->Timing(), 250u);
    EXPECT_EQ(bar->MaxAnimation(), 0u);
    EXPECT_EQ(bar->Color, 0xFF87CEFAu);
    EXPECT_EQ(bar->BackgroundColor, 0xFF808080u);
    EXPECT_EQ(bar->Opacity, 50);
    ListGroups();
    std::vector<int32_t> steps;
    Tick(50);
    steps.push_back(bar->Step()); // the first pass steps at once
    for (int i = 0; i < 12; ++i) {
        Tick(250);
        steps.push_back(bar->Step()); // not yet more than 250 ms
        Tick(1);
        steps.push_back(bar->Step());
    }
    const std::vector<int32_t> expected = { 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 5, 5, 4, 4, 3, 3, 2, 2, 1, 1, 0, 0, 1 };
    EXPECT_EQ(steps, expected);
}

TEST_F(AnimTest, WaitingBarDrawsItsBandAndItsBlockAtEachStep)
{
    struct {
        const char* what;
        TAlphaColor color;
        TAlphaColor background;
        uint8_t opacity;
        double alpha;
    } const cases[] = {
        { "default look", 0xFF87CEFA, 0xFF808080, 50, 0.5 },
        { "opaque red on blue", 0xFFFF0000, 0xFF0000FF, 100, 1.0 },
    };
    for (const auto& c : cases) {
        TQVShapeMarker* m = AddMarkerAt(100, 100);
        m->setfilename(QStringLiteral("/no/such/icon.png"));
        auto* bar = dynamic_cast<TQVAnimationGraphicWait*>(m->Animation());
        ASSERT_NE(bar, nullptr) << c.what;
        bar->Color = c.color;
        bar->BackgroundColor = c.background;
        bar->Opacity = c.opacity;
        // A translucent fill left on the surface by a shape drawn before
        // does not reach the bar.
        Canvas.setFillOpacity(0);
        ListGroups();
        const TAlphaColor band = WaitBarOver(c.background, c.alpha, 0xFFFFFFFF);
        const TAlphaColor block = WaitBarOver(c.color, c.alpha, band);
        for (int i = 0; i < 8; ++i) {
            ClearCanvas();
            Paint();
            const int32_t step = bar->Step();
            const int x0 = m->Left() + 4 * step;
            const int y = m->Top() + 16;
            const int bandX = step < 3 ? m->Left() + 26 : m->Left() + 4;
            EXPECT_TRUE(PixelIs(Picture(), x0 + 4, y, block)) << c.what << " step " << step;
            EXPECT_TRUE(PixelIs(Picture(), bandX, y, band)) << c.what << " step " << step;
            // Above and below the bar the map shows through.
            EXPECT_TRUE(PixelIs(Picture(), x0 + 4, m->Top() + 5, 0xFFFFFFFF)) << c.what << " step " << step;
            EXPECT_TRUE(PixelIs(Picture(), x0 + 4, m->Top() + 27, 0xFFFFFFFF)) << c.what << " step " << step;
            Tick(251);
        }
        // The picture's arrival takes the bar away: nothing drawn over it.
        m->setAnimation(nullptr);
        EXPECT_FALSE(m->OnAfterDraw);
        m->Remove();
    }
}

} // namespace animtest
