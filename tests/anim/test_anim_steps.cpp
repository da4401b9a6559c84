// The stepping pass: step intervals, MaxAnimation and the end event, the
// pause, auto-hide, and the groups that never step (loading, vector tiles).
#include "AnimFixture.h"

#include <gtest/gtest.h>
#include <thread>

namespace animtest {

// The passes come every 50 ms, so a step waits for the first pass more than Timing after the one
// before: with Timing 100, steps land at 50, 200 and 350 rather than every 100 ms. A Timing of 0
// steps at every pass, and a MaxAnimation of 0 never ends.
TEST_F(AnimTest, StepsComeEveryTimingAndEndAfterMaxAnimationDetached)
{
    struct {
        const char* what;
        uint32_t max;
        uint32_t timing;
        bool stopped;
        std::vector<uint32_t> steps; // ms after the first pass's start
        int ends;
    } const cases[] = {
        { "three steps", 3, 100, false, { 50, 200, 350 }, 1 },
        { "one step", 1, 100, false, { 50 }, 1 },
        { "unlimited", 0, 100, false, { 50, 200, 350, 500, 650, 800, 950 }, 0 },
        { "every pass", 4, 0, false, { 50, 100, 150, 200 }, 1 },
        { "paused", 3, 100, true, {}, 0 },
    };
    for (const auto& c : cases) {
        TQVShapeMarker* m = AddMarkerAt(100, 100);
        auto anim = std::make_unique<TQVAnimationShape>(c.max);
        anim->setTiming(c.timing);
        anim->Stop = c.stopped;
        const uint32_t t0 = Clock.Now();
        std::vector<uint32_t> steps;
        int ends = 0;
        // Starts as the animation itself and -1, so the checks after the loop fail unless the end
        // event ran and saw the shape already detached.
        TQVAnimationShape* attachedAtEnd = anim.get();
        int32_t countAtEnd = -1;
        anim->OnAnimation = [&](TObject* sender) {
            EXPECT_EQ(sender, m) << c.what;
            steps.push_back(Clock.Now() - t0);
        };
        anim->OnEndAnimation = [&](TObject* sender) {
            EXPECT_EQ(sender, m) << c.what;
            ++ends;
            attachedAtEnd = m->Animation();
            countAtEnd = Set->AnimationShapesCount();
        };
        m->setAnimation(std::move(anim));
        ListGroups();
        EXPECT_EQ(Set->AnimationShapesCount(), 1) << c.what;
        // Twenty passes, 50 ms apart. A stopped animation records no steps and no end.
        TickFor(1000, 50);
        EXPECT_EQ(steps, c.steps) << c.what;
        EXPECT_EQ(ends, c.ends) << c.what;
        if (c.ends > 0) {
            // Detached before its end event, and gone after it.
            EXPECT_EQ(attachedAtEnd, nullptr) << c.what;
            EXPECT_EQ(countAtEnd, 0) << c.what;
            EXPECT_EQ(m->Animation(), nullptr) << c.what;
            // The pass after the end returns false.
            EXPECT_FALSE(Tick(50)) << c.what;
        }
        m->Remove();
    }
}

// Steps fall at 50 + 150 k ms. The shape hides at the first step strictly past MaxTiming: a
// MaxTiming of 500 skips the step at 500 and hides at 650. That is step 650 / 150 + 1 = 5,
// counting the one at 50.
TEST_F(AnimTest, AutoHideHidesAtTheFirstStepPastItsTimeAndEnds)
{
    struct {
        uint32_t maxTiming;
        uint32_t hiddenAfter; // the first pass (every 50 ms, steps 150 ms apart) past it
    } const cases[] = { { 0, 50 }, { 500, 650 }, { 2000, 2150 } };
    for (const auto& c : cases) {
        TQVShapeMarker* m = AddMarkerAt(100, 100);
        int steps = 0;
        int ends = 0;
        // The defaults are checked before MaxTiming is set.
        auto hide = std::make_unique<TQVAnimationAutoHide>(7); // the value is not used
        EXPECT_EQ(hide->MaxAnimation(), 0u);
        EXPECT_EQ(hide->Timing(), 100u);
        EXPECT_EQ(hide->MaxTiming(), 0u);
        hide->setMaxTiming(c.maxTiming);
        hide->OnAnimation = [&steps](TObject*) { ++steps; };
        hide->OnEndAnimation = [&ends](TObject*) { ++ends; };
        m->setAnimation(std::move(hide));
        ListGroups();
        const uint32_t t0 = Clock.Now();
        uint32_t hiddenAt = 0;
        // Runs 500 ms past the hiding, so an extra step or a second end event would show.
        while (Clock.Now() - t0 < c.hiddenAfter + 500) {
            Tick(50);
            // Only the first pass that finds the shape hidden is recorded. A value of 0 cannot be
            // a hit, since the first Tick already adds 50 ms.
            if (!m->Visible() && hiddenAt == 0)
                hiddenAt = Clock.Now() - t0;
        }
        EXPECT_EQ(hiddenAt, c.hiddenAfter) << c.maxTiming;
        EXPECT_EQ(ends, 1) << c.maxTiming;
        EXPECT_EQ(steps, int(c.hiddenAfter / 150) + 1) << c.maxTiming;
        EXPECT_EQ(m->Animation(), nullptr) << c.maxTiming;
        m->Remove();
    }
}

TEST_F(AnimTest, VectorTileAndLoadingGroupsNeverStep)
{
    struct {
        const char* what;
        bool vectorTile;
        bool loading;
        bool steps;
    } const cases[] = {
        { "plain group", false, false, true },
        { "vector-tile group", true, false, false },
        { "loading group", false, true, false },
    };
    int n = 0;
    for (const auto& c : cases) {
        // A fresh key for each case, so every case gets its own group.
        const QString key = QString::number(++n);
        TQVShapes* group = c.vectorTile ? VectorTileGroup(key) : GroupNamed(QStringLiteral("g") + key, 5);
        TQVShapeMarker* m = MarkerIn(group, 100, 100);
        int steps = 0;
        int ends = 0;
        m->setAnimation(Counting(0, steps, ends));
        // A marker whose picture is missing carries the waiting bar too.
        TQVShapeMarker* waiting = MarkerIn(group, 60, 60);
        waiting->setfilename(QStringLiteral("/no/such/icon.png"));
        auto* bar = dynamic_cast<TQVAnimationGraphicWait*>(waiting->Animation());
        ASSERT_NE(bar, nullptr) << c.what;
        Paint();
        group->setLoading(c.loading);
        TickFor(2000, 50);
        EXPECT_EQ(steps > 0, c.steps) << c.what;
        // A bar that never stepped keeps Step at 0.
        EXPECT_EQ(bar->Step() != 0, c.steps) << c.what;
        if (c.loading) {
            // Skipped without leaving the set's lock taken.
            bool lockable = false;
            // Tries the lock from another thread, so a lock this thread still held would make
            // try_lock fail.
            std::thread other([&] {
                lockable = Set->CritSect().try_lock();
                if (lockable)
                    Set->CritSect().unlock();
            });
            other.join();
            EXPECT_TRUE(lockable);
        }
        if (c.vectorTile) {
            // The animated markers of a vector-tile group are not counted among the set's
            // animation shapes.
            EXPECT_EQ(Set->AnimationShapesCount(), 0) << c.what;
        }
        group->setLoading(false);
        Set->RemoveShapes(group);
    }
}

} // namespace animtest
