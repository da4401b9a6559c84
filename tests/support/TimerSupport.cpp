/*
 * Drives threaded timers in tests, either by stepping the fake clock or by running a second timer,
 * until a condition holds.
 */
#include "TimerSupport.h"

#include "uqvMapUtil.h"

bool DriveClockUntil(FakeClock& clock, const std::function<bool()>& condition, uint32_t limitMs)
{
    return PumpUntil(
        [&] {
            if (condition())
                return true;
            // The clock moves only after the condition has failed, by 1 ms per pump.
            clock.Step(1);
            return false;
        },
        limitMs);
}

bool AnotherTimerRuns(int rounds, const std::function<void()>& eachRound)
{
    int calls = 0;
    TThreadedTimer other(true, 0);
    other.setOnTimer([&](TObject*) {
        ++calls;
        if (eachRound)
            eachRound();
    });
    other.Start();
    return PumpUntil([&] { return calls >= rounds; });
}
