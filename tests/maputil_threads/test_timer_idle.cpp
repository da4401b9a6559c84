// A threaded timer whose handler finds nothing to do sleeps: it hands nothing
// over and reads no clock until something wakes it or its due time comes;
// awake again, it keeps its interval.
#include "TestSupport.h"
#include "TimerSupport.h"
#include "uqvMapUtil.h"

#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <thread>
#include <vector>

namespace timeridle {

// A timer of 50 ms whose handler logs its times and asks to sleep while
// Idle holds (until Due when set).
struct IdleTimerProbe {
    FakeClock Clock;
    std::vector<uint32_t> Times;
    bool Idle = true;
    std::optional<uint32_t> DueIn;
    TThreadedTimer Timer { true, 50 };

    IdleTimerProbe()
    {
        Timer.setOnTimer([this](TObject*) {
            Times.push_back(GetTickCountMs());
            if (Idle)
                Timer.SleepWhenIdle(DueIn ? std::optional<uint32_t>(GetTickCountMs() + *DueIn) : std::nullopt);
        });
        Timer.Start();
    }
    // The first round ran and the timer sleeps after it.
    bool Asleep()
    {
        return DriveClockUntil(Clock, [this] { return !Times.empty() && Timer.Sleeping(); });
    }
    std::thread::id TimerThread() const { return Clock.OtherReaders().front(); }
};

struct IdleTimerWakeCase {
    const char* Name;
    std::function<void(TThreadedTimer&)> Wake;
};

TEST(ThreadedTimerIdle, SleepsWithoutReadingTheClockUntilWokenThenKeepsItsInterval)
{
    const IdleTimerWakeCase cases[] = {
        { "wake on the main thread", [](TThreadedTimer& t) { t.Wake(); } },
        { "wake from a worker",
            [](TThreadedTimer& t) {
                std::thread worker([&t] { t.Wake(); });
                worker.join();
            } },
        { "every sleeping timer woken from a worker",
            [](TThreadedTimer&) {
                std::thread worker([] { WakeSleepingTimers(); });
                worker.join();
            } },
        { "resumed after a pause",
            [](TThreadedTimer& t) {
                t.setPause(true);
                t.setPause(false);
            } },
    };
    for (const IdleTimerWakeCase& c : cases) {
        SCOPED_TRACE(c.Name);
        IdleTimerProbe probe;
        ASSERT_TRUE(probe.Asleep());
        EXPECT_EQ(probe.Times.size(), 1u);
        EXPECT_EQ(probe.Timer.Rounds(), 1u);
        const uint64_t reads = probe.Clock.ReadsBy(probe.TimerThread());
        // Ten seconds of the clock, one step a round of another timer: no
        // round, not even a look at the clock.
        ASSERT_TRUE(AnotherTimerRuns(20, [&] { probe.Clock.Step(500); }));
        EXPECT_EQ(probe.Times.size(), 1u);
        EXPECT_EQ(probe.Clock.ReadsBy(probe.TimerThread()), reads);
        EXPECT_TRUE(probe.Timer.Sleeping());
        // Woken long after its interval: the round runs without a step.
        probe.Idle = false;
        const uint32_t wokenAt = probe.Clock.Now();
        c.Wake(probe.Timer);
        ASSERT_TRUE(PumpUntil([&] { return probe.Times.size() >= 2; }));
        EXPECT_EQ(probe.Times[1], wokenAt);
        // Awake, the rounds come an interval apart again.
        ASSERT_TRUE(DriveClockUntil(probe.Clock, [&] { return probe.Times.size() >= 4; }));
        for (size_t i = 2; i < probe.Times.size(); ++i)
            EXPECT_GE(probe.Times[i] - probe.Times[i - 1], 50u) << i;
        EXPECT_FALSE(probe.Timer.Sleeping());
    }
}

TEST(ThreadedTimerIdle, ADueTimeEndsTheSleepOnTime)
{
    IdleTimerProbe probe;
    probe.DueIn = 1000;
    ASSERT_TRUE(probe.Asleep());
    const uint32_t first = probe.Times.front();
    probe.Idle = false;
    // One short of the due time: no round.
    probe.Clock.Set(first + 999);
    ASSERT_TRUE(AnotherTimerRuns(20));
    EXPECT_EQ(probe.Times.size(), 1u);
    probe.Clock.Step(1);
    ASSERT_TRUE(PumpUntil([&] { return probe.Times.size() >= 2; }));
    EXPECT_EQ(probe.Times[1], first + 1000);
}

TEST(ThreadedTimerIdle, AWakeWhileTheHandlerRunsCancelsItsSleep)
{
    // Work made while the handler looked (here by a worker, before the
    // handler asks to sleep) is not slept through: the next round runs.
    FakeClock clock;
    std::vector<uint32_t> times;
    TThreadedTimer timer(true, 50);
    timer.setOnTimer([&](TObject*) {
        times.push_back(GetTickCountMs());
        if (times.size() == 1) {
            std::thread worker([&timer] { timer.Wake(); });
            worker.join();
        }
        timer.SleepWhenIdle();
    });
    timer.Start();
    ASSERT_TRUE(DriveClockUntil(clock, [&] { return times.size() >= 2 && timer.Sleeping(); }));
    EXPECT_EQ(times.size(), 2u);
    EXPECT_GE(times[1] - times[0], 50u);
}

TEST(ThreadedTimerIdle, AnAskOutsideTheHandlerIsIgnored)
{
    FakeClock clock;
    int calls = 0;
    TThreadedTimer timer(true, 50);
    timer.setOnTimer([&](TObject*) { ++calls; });
    timer.Start();
    timer.SleepWhenIdle();
    ASSERT_TRUE(DriveClockUntil(clock, [&] { return calls >= 3; }));
    EXPECT_FALSE(timer.Sleeping());
}

TEST(ThreadedTimerIdle, ASleepingTimerStopsAtOnce)
{
    IdleTimerProbe probe;
    ASSERT_TRUE(probe.Asleep());
    probe.Timer.doTermine();
    EXPECT_TRUE(PumpUntil([&] { return probe.Timer.Finished(); }));
    EXPECT_FALSE(probe.Timer.Sleeping());
}

} // namespace timeridle
