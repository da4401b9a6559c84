// Handlers of a stepping pass that free shapes, replace animations or remove
// groups mid-step: the pass goes on with what is left (run under ASan).
#include "AnimFixture.h"

#include <gtest/gtest.h>

namespace animtest {

// Each deed is combined with each of the three handler kinds, so the test runs fifteen cases, and
// each case gets its own group.
enum class AnimFreeDeed { FreeOwnShape, FreeNextShape, ReplaceOwnAnimation, RemoveGroup, ClearSet };
enum class AnimFreeWhen { Step, End, Move };

TEST_F(AnimTest, HandlersMayFreeShapesAndGroupsMidPass)
{
    struct {
        AnimFreeDeed deed;
        const char* what;
        // Alive afterwards: A (stepped after B in each pass), B (whose
        // handler acts), C (stepped before B).
        bool a, b, c;
    } const deeds[] = {
        { AnimFreeDeed::FreeOwnShape, "frees its own shape", true, false, true },
        { AnimFreeDeed::FreeNextShape, "frees the shape stepped next", false, true, true },
        { AnimFreeDeed::ReplaceOwnAnimation, "replaces its animation", true, true, true },
        { AnimFreeDeed::RemoveGroup, "removes the group", false, false, false },
        { AnimFreeDeed::ClearSet, "clears the set", false, false, false },
    };
    const struct {
        AnimFreeWhen when;
        const char* what;
    } whens[] = {
        { AnimFreeWhen::Step, "OnAnimation" },
        { AnimFreeWhen::End, "OnEndAnimation" },
        { AnimFreeWhen::Move, "the move handler" },
    };
    // Numbers the group names freed1 to freed15, so no case reuses an earlier case's group name.
    int n = 0;
    for (const auto& d : deeds) {
        for (const auto& w : whens) {
            const std::string what = std::string(w.what) + " " + d.what;
            TQVShapes* group = GroupNamed(QStringLiteral("freed") + QString::number(++n), 5);
            // Counted after the case's group is added, so removing that group must bring the count
            // back down by exactly one.
            const int32_t groups = Set->GroupCount();
            TQVShapeMarker* a = MarkerIn(group, 60, 60);
            TQVShapeMarker* b = MarkerIn(group, 100, 100);
            TQVShapeMarker* c = MarkerIn(group, 140, 140);
            // The alive tokens expire when a shape is freed, so the test can check which shapes
            // survived without touching freed memory.
            const std::weak_ptr<bool> aliveA = a->AliveToken();
            const std::weak_ptr<bool> aliveB = b->AliveToken();
            const std::weak_ptr<bool> aliveC = c->AliveToken();
            // ends is shared by A's, C's and the replacement animation's counters; only the step
            // counters are checked.
            int stepsA = 0, stepsC = 0, stepsNew = 0, ends = 0;
            a->setAnimation(Counting(0, stepsA, ends));
            bool done = false;
            auto deed = [&, group, a, b] {
                // The handlers keep firing on later passes, so the deed must act only once:
                // repeating it would, for example, remove B a second time after it was freed.
                if (done)
                    return;
                done = true;
                switch (d.deed) {
                case AnimFreeDeed::FreeOwnShape:
                    b->Remove();
                    break;
                case AnimFreeDeed::FreeNextShape:
                    a->Remove();
                    break;
                case AnimFreeDeed::ReplaceOwnAnimation:
                    b->setAnimation(Counting(0, stepsNew, ends));
                    break;
                case AnimFreeDeed::RemoveGroup:
                    Set->RemoveShapes(group);
                    break;
                case AnimFreeDeed::ClearSet:
                    Set->Clear();
                    break;
                }
            };
            if (w.when == AnimFreeWhen::Move) {
                // A car at 50 km/h on a bearing of 90; it moves only after Start, and each move
                // calls B's move handler.
                auto car = std::make_unique<TQVAnimationMoveToDirection>(50, 90);
                car->setHeading(true);
                car->Start();
                b->OnShapeMove = [&deed](TObject*, TQVShape*, bool&) { deed(); };
                b->setAnimation(std::move(car));
            } else {
                // A limit of 2 lets the animation reach its end within the second, so
                // OnEndAnimation fires; Step cases use 0 and act on the first OnAnimation.
                auto anim = std::make_unique<TQVAnimationShape>(w.when == AnimFreeWhen::End ? 2 : 0);
                if (w.when == AnimFreeWhen::End)
                    anim->OnEndAnimation = [&deed](TObject*) { deed(); };
                else
                    anim->OnAnimation = [&deed](TObject*) { deed(); };
                b->setAnimation(std::move(anim));
            }
            c->setAnimation(Counting(0, stepsC, ends));
            // The stepping pass only walks groups that were listed, so without this call the new
            // group's shapes would not be stepped.
            ListGroups();
            TickFor(1000, 50);

            EXPECT_TRUE(done) << what;
            EXPECT_EQ(!aliveA.expired(), d.a) << what;
            EXPECT_EQ(!aliveB.expired(), d.b) << what;
            EXPECT_EQ(!aliveC.expired(), d.c) << what;
            // Shapes the deed left alone stepped at every step of the second.
            if (d.a) {
                EXPECT_EQ(stepsA, 7) << what;
            }
            if (d.c) {
                EXPECT_EQ(stepsC, 7) << what;
            }
            if (d.deed == AnimFreeDeed::ReplaceOwnAnimation) {
                EXPECT_GT(stepsNew, 0) << what;
            }
            // The animation lists hold the animated shapes that are left, and
            // nothing else.
            int32_t animated = 0;
            // Each shape is paired with its token, so a shape's Animation() is read only while its
            // token shows it is still alive.
            const std::pair<std::weak_ptr<bool>, TQVShape*> shapes[] = { { aliveA, a }, { aliveB, b }, { aliveC, c } };
            for (const auto& [alive, shape] : shapes)
                if (!alive.expired() && shape->Animation())
                    ++animated;
            // After a removal or a replacement, no freed shape or dropped animation may stay in
            // the set's animation lists.
            EXPECT_EQ(Set->AnimationShapesCount(), animated) << what;
            if (d.deed == AnimFreeDeed::RemoveGroup) {
                EXPECT_EQ(Set->GroupCount(), groups - 1) << what;
            } else {
                // Clears the case's surviving shapes, so later cases step only their own group.
                Set->RemoveShapes(group);
            }
        }
    }
}

} // namespace animtest
