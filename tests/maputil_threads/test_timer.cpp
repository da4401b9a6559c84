#include "LogCapture.h"
#include "TestSupport.h"
#include "TimerSupport.h"
#include "uqvMapUtil.h"

#include <QCoreApplication>
#include <QEvent>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <thread>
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

} // namespace

TEST(ThreadedTimer, RunsOnMainThreadEachIntervalAfterTheHandler)
{
    // How long the handler takes on the clock: nothing, less than the
    // interval, more than the interval. The next interval starts after it.
    for (const uint32_t handlerMs : { 0u, 30u, 120u }) {
        SCOPED_TRACE(handlerMs);
        FakeClock clock;
        TTickLog log;
        TThreadedTimer timer(true, 50);
        timer.setOnTimer([&log, inner = log.Handler(), &clock, handlerMs](TObject* s) {
            inner(s);
            if (handlerMs > 0)
                clock.Step(handlerMs);
        });
        timer.Start();
        ASSERT_TRUE(AnotherTimerRuns(20)); // the clock stands still: no tick
        EXPECT_EQ(log.Count(), 0u);
        ASSERT_TRUE(DriveClockUntil(clock, [&] { return log.Count() >= 3; }));
        EXPECT_TRUE(log.AllOnMain);
        EXPECT_EQ(log.LastSender, &timer);
        EXPECT_GE(log.Times[0] - 1000000u, 50u);
        for (size_t i = 1; i < log.Times.size(); ++i)
            EXPECT_GE(log.Times[i] - log.Times[i - 1], 50u + handlerMs) << i;
        EXPECT_EQ(timer.Interval(), 50u);
    }
}

TEST(ThreadedTimer, FakeClockStepFiresItAndNothingElseDoes)
{
    FakeClock clock;
    TTickLog log;
    TThreadedTimer timer(true, 50);
    timer.setOnTimer(log.Handler());
    timer.Start();
    ASSERT_TRUE(PumpUntil([&] { return !clock.OtherReaders().empty(); }));
    const std::thread::id thread = clock.OtherReaders().front();
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const uint32_t from = clock.Now();
        // One short of the interval: the thread wakes, reads the clock and
        // sleeps again.
        const uint64_t reads = clock.ReadsBy(thread);
        clock.Step(49);
        ASSERT_TRUE(PumpUntil([&] { return clock.ReadsBy(thread) > reads; }));
        ASSERT_TRUE(AnotherTimerRuns(10));
        ASSERT_EQ(log.Count(), size_t(round));
        // The last millisecond: the step alone makes it fire, at once.
        clock.Step(1);
        ASSERT_TRUE(PumpUntil([&] { return log.Count() == size_t(round) + 1; }));
        EXPECT_EQ(log.Times.back(), from + 50);
    }
}

TEST(ThreadedTimer, IdleThreadWakesOnlyForAClockStep)
{
    // A timer whose next round is far off or that has no handler to run
    // (even at interval 0) sleeps in one wait: while another timer runs its
    // rounds, its thread does not read the clock, let alone run its handler.
    // A step of the clock short of the interval wakes it to read the clock
    // once; the step that reaches the interval runs the handler once.
    struct Case {
        const char* Name;
        uint32_t Interval;
        bool Handler;
    };
    const Case cases[] = {
        { "next round in 50 ms", 50, true },
        { "next round in ten minutes", 600000, true },
        { "no handler, interval 0", 0, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        FakeClock clock;
        int calls = 0;
        TThreadedTimer timer(true, c.Interval);
        if (c.Handler)
            timer.setOnTimer([&calls](TObject*) { ++calls; });
        timer.Start();
        // The first read tells it how long to sleep.
        ASSERT_TRUE(PumpUntil([&] { return !clock.OtherReaders().empty(); }));
        const std::thread::id thread = clock.OtherReaders().front();
        const uint64_t reads = clock.ReadsBy(thread);
        EXPECT_EQ(reads, 1u);
        ASSERT_TRUE(AnotherTimerRuns(20));
        EXPECT_EQ(clock.ReadsBy(thread), reads);
        EXPECT_EQ(calls, 0);
        if (!c.Handler) {
            // It waits for a handler, not for the clock: a step wakes it
            // only to find none, and it reads nothing.
            clock.Step(1);
            ASSERT_TRUE(AnotherTimerRuns(20));
            EXPECT_EQ(clock.ReadsBy(thread), reads);
            // A handler assigned later is run.
            timer.setOnTimer([&calls](TObject*) { ++calls; });
            EXPECT_TRUE(PumpUntil([&] { return calls >= 2; }));
            continue;
        }
        clock.Step(c.Interval - 1);
        ASSERT_TRUE(PumpUntil([&] { return clock.ReadsBy(thread) == reads + 1; }));
        ASSERT_TRUE(AnotherTimerRuns(20));
        EXPECT_EQ(clock.ReadsBy(thread), reads + 1);
        EXPECT_EQ(calls, 0);
        clock.Step(1);
        ASSERT_TRUE(PumpUntil([&] { return calls == 1; }));
        // The next round is a whole interval away.
        ASSERT_TRUE(AnotherTimerRuns(20));
        EXPECT_EQ(calls, 1);
    }
}
TEST(ThreadedTimer, SuspendedTimerWaitsForStart)
{
    FakeClock clock;
    TTickLog log;
    TThreadedTimer timer(true, 10);
    timer.setOnTimer(log.Handler());
    clock.Step(1000);
    ASSERT_TRUE(AnotherTimerRuns(20));
    EXPECT_EQ(log.Count(), 0u);
    timer.Start();
    EXPECT_TRUE(DriveClockUntil(clock, [&] { return log.Count() >= 1; }));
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
    // The clock moves 2 s in steps of 100 ms, one step a round of another timer.
    ASSERT_TRUE(AnotherTimerRuns(20, [&] { clock.Step(100); }));
    EXPECT_EQ(log.Count(), 0u);
    timer.setPause(false);
    EXPECT_FALSE(timer.Pause());
    ASSERT_TRUE(DriveClockUntil(clock, [&] { return log.Count() >= 2; }));
    // Pausing again stops the ticks after the one that may be under way.
    timer.setPause(true);
    const uint32_t resumedAt = clock.Now();
    ASSERT_TRUE(DriveClockUntil(clock, [&] { return clock.Now() - resumedAt >= 200; }));
    const size_t paused = log.Count();
    EXPECT_LE(paused, 3u + 1u);
    ASSERT_TRUE(DriveClockUntil(clock, [&] { return clock.Now() - resumedAt >= 400; }));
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
    ASSERT_TRUE(AnotherTimerRuns(20));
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
    timer.reset(); // joins without pumping: the queued hand-over runs later and does nothing
    ASSERT_TRUE(PumpQueuedCalls()); // whatever the thread handed over before it ended
    EXPECT_EQ(calls, atStop);
}

TEST(ThreadedTimer, TheDestructorDeliversNoEvent)
{
    // A timer goes with its owner, perhaps a widget whose parent is half
    // destroyed: an event posted before stays in the queue.
    struct TReceiver : QObject {
        int Count = 0;
        bool event(QEvent* e) override
        {
            if (e->type() != QEvent::User)
                return QObject::event(e);
            ++Count;
            return true;
        }
    } receiver;
    int calls = 0;
    auto timer = std::make_unique<TThreadedTimer>(true, 0);
    timer->setOnTimer([&](TObject*) { ++calls; });
    timer->Start();
    ASSERT_TRUE(PumpUntil([&] { return calls >= 1; }));
    QCoreApplication::postEvent(&receiver, new QEvent(QEvent::User));
    timer.reset();
    EXPECT_EQ(receiver.Count, 0);
    EXPECT_TRUE(PumpUntil([&] { return receiver.Count == 1; }));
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
    ASSERT_TRUE(PumpQueuedCalls()); // whatever the thread handed over before it ended
    EXPECT_EQ(calls, 1);
}

TEST(ThreadedTimer, FailingHandlerDoesNotStopTheTimer)
{
    FakeClock clock;
    TLogCapture log;
    int calls = 0;
    TThreadedTimer timer(true, 5);
    timer.setOnTimer([&](TObject*) {
        ++calls;
        throw std::runtime_error("tick failed");
    });
    timer.Start();
    EXPECT_TRUE(DriveClockUntil(clock, [&] { return calls >= 2; }));
    timer.doTermine();
    // Each failure is told once, with its cause.
    EXPECT_EQ(log.Count("qv.foundation", QtWarningMsg, { QStringLiteral("tick failed") }), calls);
}

TEST(ThreadedTimer, TimerWithoutHandlerOrNeverStartedStopsCleanly)
{
    FakeClock clock;
    {
        Watchdog watchdog(5000, "destroying a timer waiting for a handler");
        TThreadedTimer idle(false, 5);
        // Its interval is over: it reads the clock and waits for a handler.
        ASSERT_TRUE(PumpUntil([&] { return !clock.OtherReaders().empty(); }));
        const std::thread::id thread = clock.OtherReaders().front();
        const uint64_t reads = clock.ReadsBy(thread);
        clock.Step(100);
        ASSERT_TRUE(PumpUntil([&] { return clock.ReadsBy(thread) > reads; }));
        EXPECT_FALSE(idle.Finished());
    }
    TThreadedTimer never(true, 5);
    never.doTermine();
    EXPECT_TRUE(never.Finished());
    never.Start(); // a stopped timer does not start again
    EXPECT_TRUE(never.Finished());
}
