// The shapes' small map with a fake clock for the animation tests: the test
// moves the clock and makes each stepping pass of the map's 50 ms timer.
#pragma once

#include "../groups/GroupsFixture.h"
#include "TestSupport.h"

#include <memory>

namespace animtest {

class AnimTest : public groupstest::GroupsTest {
protected:
    // The stepping pass walks the groups of the last draw-list pass: this
    // lists them as that pass would.
    void ListGroups() { Set->UpdateZIndexShapes(); }
    // One pass of the map's timer, ms after the previous one.
    bool Tick(uint32_t ms)
    {
        Clock.Step(ms);
        return Set->AnimationShapes();
    }
    // Passes every ms until total ms have gone by.
    void TickFor(uint32_t total, uint32_t ms)
    {
        for (uint32_t spent = 0; spent + ms <= total; spent += ms)
            Tick(ms);
    }
    // An animation of the base kind that counts its steps and its end into
    // the given counters.
    static std::unique_ptr<TQVAnimationShape> Counting(uint32_t maxAnimation, int& steps, int& ends)
    {
        auto anim = std::make_unique<TQVAnimationShape>(maxAnimation);
        anim->OnAnimation = [&steps](TObject*) { ++steps; };
        anim->OnEndAnimation = [&ends](TObject*) { ++ends; };
        return anim;
    }

    FakeClock Clock;
};

} // namespace animtest
