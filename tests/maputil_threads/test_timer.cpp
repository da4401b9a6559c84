#include "TestSupport.h"
#include "uqvMapUtil.h"

#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

// Records each handler run: the fake time it ran at and where it ran.
struct TTickLog {
    std::vector<uint32_t> Times;
    bool AllOnMain = true;
    TObject* LastSender = nullptr;
    TNotifyEvent Handler()
    {
        return [this](TObject* sender) {
            Times.push_back(GetTickCountMs());
            AllOnMain = AllOnMain && IsMainThread();
            LastSender = sender;
        };
    }
    size_t Count() const { return Times.size(); }
};

// Steps the fake clock by 1 ms per pump until condition holds (watchdog 10 s).
bool DriveUntil(FakeClock& clock, const std::function<bool()>& condition)
{
    return PumpUntil(
        [&] {
            if (condition())
                return true;
            clock.Step(1);
            return false;
        },
        10000);
}

} // namespace

TEST(ThreadedTimer, RunsOnMainThreadEachIntervalAfterTheHandler)
{
    FakeClock clock;
    TTickLog log;
    TThreadedTimer timer(true, 50);
    // The handler takes 30 ms of the clock: the next interval starts after it.
    timer.setOnTimer([&log, inner = log.Handler(), &clock](TObject* s) {
        inner(s);
        clock.Step(30);
    });
    timer.Start();
    PumpFor(30); // the clock stands still: no tick
    EXPECT_EQ(log.Count(), 0u);
    ASSERT_TRUE(DriveUntil(clock, [&] { return log.Count() >= 3; }));
    EXPECT_TRUE(log.AllOnMain);
    EXPECT_EQ(log.LastSender, &timer);
    for (size_t i = 1; i < log.Times.size(); ++i)
        EXPECT_GE(log.Times[i] - log.Times[i - 1], 50u + 30u) << i;
    EXPECT_EQ(timer.Interval(), 50u);
}

TEST(ThreadedTimer, SuspendedTimerWaitsForStart)
{
    FakeClock clock;
    TTickLog log;
    TThreadedTimer timer(true, 10);
    timer.setOnTimer(log.Handler());
    clock.Step(1000);
    PumpFor(30);
    EXPECT_EQ(log.Count(), 0u);
    timer.Start();
    EXPECT_TRUE(DriveUntil(clock, [&] { return log.Count() >= 1; }));
}

TEST(ThreadedTimer, PausedTimerRunsNoHandlerUntilResumed)
{
    FakeClock clock;
    TTickLog log;
    TThreadedTimer timer(true, 20);
    timer.setOnTimer(log.Handler());
    timer.setPause(true);
    timer.Start();
    EXPECT_TRUE(timer.Pause());
    for (int i = 0; i < 20; ++i) {
        clock.Step(100);
        PumpFor(2);
    }
    EXPECT_EQ(log.Count(), 0u);
    timer.setPause(false);
    EXPECT_FALSE(timer.Pause());
    ASSERT_TRUE(DriveUntil(clock, [&] { return log.Count() >= 2; }));
    // Pausing again stops the ticks after the one that may be under way.
    timer.setPause(true);
    const uint32_t resumedAt = clock.Now();
    ASSERT_TRUE(DriveUntil(clock, [&] { return clock.Now() - resumedAt >= 200; }));
    const size_t paused = log.Count();
    EXPECT_LE(paused, 3u + 1u);
    ASSERT_TRUE(DriveUntil(clock, [&] { return clock.Now() - resumedAt >= 400; }));
    EXPECT_EQ(log.Count(), paused);
}

TEST(ThreadedTimer, DoTermineEndsAPausedTimer)
{
    FakeClock clock;
    TTickLog log;
    TThreadedTimer timer(false, 20);
    timer.setOnTimer(log.Handler());
    timer.setPause(true);
    timer.doTermine();
    EXPECT_TRUE(PumpUntil([&] { return timer.Finished(); }));
    EXPECT_FALSE(timer.Pause());
    clock.Step(1000);
    PumpFor(20);
    EXPECT_EQ(log.Count(), 0u);
}

TEST(ThreadedTimer, StoppedTimerNeverCallsBackEvenWithAHandOverQueued)
{
    // Interval 0 keeps the thread handing over; the main thread does not pump,
    // so a hand-over is waiting when the timer is stopped and then destroyed.
    auto timer = std::make_unique<TThreadedTimer>(true, 0);
    int calls = 0;
    timer->setOnTimer([&](TObject*) { ++calls; });
    timer->Start();
    ASSERT_TRUE(PumpUntil([&] { return calls >= 3; }));
    SleepMs(5); // let the thread queue its next hand-over unseen
    const int atStop = calls;
    timer->doTermine();
    timer.reset(); // joins while pumping: the queued hand-over runs and does nothing
    PumpFor(10);
    EXPECT_EQ(calls, atStop);
}

TEST(ThreadedTimer, HandlerMayDestroyItsOwnTimer)
{
    auto timer = std::make_unique<TThreadedTimer>(true, 0);
    int calls = 0;
    timer->setOnTimer([&](TObject*) {
        ++calls;
        timer.reset();
    });
    timer->Start();
    ASSERT_TRUE(PumpUntil([&] { return timer == nullptr; }));
    PumpFor(20);
    EXPECT_EQ(calls, 1);
}

TEST(ThreadedTimer, FailingHandlerDoesNotStopTheTimer)
{
    FakeClock clock;
    int calls = 0;
    TThreadedTimer timer(true, 5);
    timer.setOnTimer([&](TObject*) {
        ++calls;
        throw std::runtime_error("tick failed");
    });
    timer.Start();
    EXPECT_TRUE(DriveUntil(clock, [&] { return calls >= 2; }));
}

TEST(ThreadedTimer, TimerWithoutHandlerOrNeverStartedStopsCleanly)
{
    FakeClock clock;
    {
        TThreadedTimer idle(false, 5);
        clock.Step(100);
        PumpFor(15);
    }
    TThreadedTimer never(true, 5);
    never.doTermine();
    EXPECT_TRUE(never.Finished());
    never.Start(); // a stopped timer does not start again
    EXPECT_TRUE(never.Finished());
}
