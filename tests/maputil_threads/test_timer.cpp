#include "LogCapture.h"
#include "TestSupport.h"
#include "uqvMapUtil.h"

#include <QDir>
#include <QFile>
#include <QStringList>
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
        PumpFor(30); // the clock stands still: no tick
        EXPECT_EQ(log.Count(), 0u);
        ASSERT_TRUE(DriveUntil(clock, [&] { return log.Count() >= 3; }));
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
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const uint32_t from = clock.Now();
        // One short of the interval: the thread wakes, reads the clock and
        // sleeps again.
        clock.Step(49);
        PumpFor(20);
        ASSERT_EQ(log.Count(), size_t(round));
        // The last millisecond: the step alone makes it fire, at once.
        clock.Step(1);
        ASSERT_TRUE(PumpUntil([&] { return log.Count() == size_t(round) + 1; }));
        EXPECT_EQ(log.Times.back(), from + 50);
    }
}

#ifdef __linux__
namespace {

// Voluntary context switches of one thread of this process; -1 when unknown.
long VoluntarySwitches(const QString& tid)
{
    QFile file(QStringLiteral("/proc/self/task/%1/status").arg(tid));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.startsWith("voluntary_ctxt_switches:"))
            return line.mid(24).trimmed().toLong();
    }
    return -1;
}

QStringList ThreadIds() { return QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot); }

} // namespace

TEST(ThreadedTimer, WaitingThreadSleepsInsteadOfPolling)
{
    // A timer whose next round is far off (a fake clock that stands still, a
    // long interval on the real clock) or that has no handler to run (even
    // at interval 0) sleeps in one wait: its thread does not wake every few
    // milliseconds to look at the clock.
    struct Case {
        const char* Name;
        bool Fake;
        uint32_t Interval;
        bool Handler;
    };
    const Case cases[] = {
        { "fake clock standing still", true, 50, true },
        { "long interval on the real clock", false, 600000, true },
        { "no handler, interval 0", false, 0, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        std::unique_ptr<FakeClock> clock;
        if (c.Fake)
            clock = std::make_unique<FakeClock>();
        const QStringList before = ThreadIds();
        int calls = 0;
        TThreadedTimer timer(true, c.Interval);
        if (c.Handler)
            timer.setOnTimer([&calls](TObject*) { ++calls; });
        timer.Start();
        QString tid;
        ASSERT_TRUE(PumpUntil([&] {
            for (const QString& t : ThreadIds())
                if (!before.contains(t))
                    tid = t;
            return !tid.isEmpty();
        }));
        SleepMs(20); // let it reach its wait
        const long start = VoluntarySwitches(tid);
        if (start < 0)
            GTEST_SKIP() << "no per-thread switch counts";
        SleepMs(150); // a thread polling every 10 ms would wake 15 times
        EXPECT_LE(VoluntarySwitches(tid) - start, 1);
        if (!c.Handler) {
            // A handler assigned later is run.
            timer.setOnTimer([&calls](TObject*) { ++calls; });
            EXPECT_TRUE(PumpUntil([&] { return calls >= 2; }));
        }
    }
}
#endif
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
    TLogCapture log;
    int calls = 0;
    TThreadedTimer timer(true, 5);
    timer.setOnTimer([&](TObject*) {
        ++calls;
        throw std::runtime_error("tick failed");
    });
    timer.Start();
    EXPECT_TRUE(DriveUntil(clock, [&] { return calls >= 2; }));
    timer.doTermine();
    // Each failure is told once, with its cause.
    EXPECT_EQ(log.Count("qv.foundation", QtWarningMsg, { QStringLiteral("tick failed") }), calls);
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
