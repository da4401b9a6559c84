// The one worker thread: its stop token, its owner's join and destruction.
#include "TestSupport.h"
#include "uqvMapUtil.h"

#include <QCoreApplication>
#include <atomic>
#include <gtest/gtest.h>

namespace {

// Stops a worker when it is still running after limitMs: a hand-over made
// through the worker's token then gives up, so a join that does not serve
// fails the test instead of hanging it.
class TStopWatchdog {
public:
    TStopWatchdog(TJoinableThread& worker, uint32_t limitMs)
    {
        FThread.Start([this, &worker, limitMs](const TStopToken& done) {
            const uint32_t start = GetTickCountMs();
            while (!done.StopRequested() && GetTickCountMs() - start < limitMs)
                SleepMs(5);
            if (!done.StopRequested()) {
                FFired = true;
                worker.RequestStop();
                WakeMainThread();
            }
        });
    }
    // True when the watchdog stopped the worker.
    bool Fired() const { return FFired.load(); }
    ~TStopWatchdog() { FThread.RequestStop(); }

private:
    std::atomic<bool> FFired { false };
    TJoinableThread FThread;
};

TEST(Worker, TheBodySeesTheStopRaisedByItsOwner)
{
    std::atomic<bool> started { false };
    std::atomic<bool> stoppedAtStart { true };
    std::atomic<bool> sawStop { false };
    TJoinableThread worker;
    worker.Start([&](const TStopToken& stop) {
        stoppedAtStart = stop.StopRequested();
        started = true;
        while (!stop.StopRequested())
            SleepMs(1);
        sawStop = stop.Flag()->load();
    });
    ASSERT_TRUE(PumpUntil([&] { return started.load(); }));
    EXPECT_FALSE(stoppedAtStart.load());
    EXPECT_FALSE(worker.Finished());
    worker.RequestStop();
    EXPECT_TRUE(worker.StopRequested());
    worker.Join();
    EXPECT_TRUE(worker.Finished());
    EXPECT_TRUE(sawStop.load());
}

TEST(Worker, AStopRaisedBeforeTheStartIsSeenByTheBody)
{
    std::atomic<bool> stoppedAtStart { false };
    TJoinableThread worker;
    worker.RequestStop();
    worker.Start([&](const TStopToken& stop) { stoppedAtStart = stop.StopRequested(); });
    worker.Join();
    EXPECT_TRUE(stoppedAtStart.load());
}

TEST(Worker, AJoinOnTheMainThreadServesAHandOverMadeWhileJoining)
{
    // The worker hands over only once the main thread is in its join: a
    // join that did not serve would leave the hand-over to the watchdog.
    std::atomic<bool> joining { false };
    std::atomic<int> served { 0 };
    std::atomic<bool> handedOver { false };
    TJoinableThread worker;
    TStopWatchdog watchdog(worker, 10000);
    worker.Start([&](const TStopToken& stop) {
        while (!joining.load() && !stop.StopRequested())
            SleepMs(1);
        handedOver = stop.HandOver([&] { ++served; });
    });
    joining = true;
    worker.Join();
    EXPECT_TRUE(handedOver.load());
    EXPECT_EQ(served.load(), 1);
    EXPECT_FALSE(watchdog.Fired());
}

TEST(Worker, AJoinThatServesNothingLeavesPostedCallsToTheEventLoop)
{
    // The worker posts, then still runs a while: a join serving hand-overs
    // would run the posted call before the worker ends.
    std::atomic<bool> posted { false };
    bool ran = false;
    TJoinableThread worker(TJoinServes::Nothing);
    worker.Start([&] {
        PostToMainThread([&] { ran = true; });
        posted = true;
        SleepMs(30);
    });
    while (!posted.load())
        SleepMs(1);
    worker.Join();
    EXPECT_FALSE(ran);
    EXPECT_TRUE(PumpUntil([&] { return ran; }));
}

TEST(Worker, DestroyedWhileRunningItStopsJoinsAndDropsWhatTheBodyPostsAfter)
{
    std::atomic<bool> started { false };
    bool dropped = true;
    bool later = false;
    {
        TJoinableThread worker;
        worker.Start([&](const TStopToken& stop) {
            started = true;
            while (!stop.StopRequested())
                SleepMs(1);
            // The owner is going: this call must never run.
            stop.Post([&] { dropped = false; });
            // Nor may a hand-over wait for it.
            EXPECT_FALSE(stop.HandOver([&] { dropped = false; }));
        });
        ASSERT_TRUE(PumpUntil([&] { return started.load(); }));
    }
    // Calls run in their order: once this later one ran, the dropped one
    // would have run before it.
    PostToMainThread([&] { later = true; });
    ASSERT_TRUE(PumpUntil([&] { return later; }));
    EXPECT_TRUE(dropped);
}

TEST(Worker, ABodyThatEndsByItselfIsFinishedAndItsPostsRun)
{
    bool delivered = false;
    TJoinableThread worker;
    EXPECT_TRUE(worker.Finished()); // never started
    EXPECT_FALSE(worker.Joinable());
    worker.Start([&](const TStopToken& stop) { stop.Post([&] { delivered = true; }); });
    EXPECT_TRUE(worker.Joinable());
    ASSERT_TRUE(PumpUntil([&] { return worker.Finished() && delivered; }));
    EXPECT_FALSE(worker.StopRequested());
    worker.Join();
    EXPECT_FALSE(worker.Joinable());
    worker.Join(); // joined once: a second join returns at once
}

TEST(Worker, AHandOverAfterTheStopNeverRunsWhileTheMainThreadServes)
{
    // The main thread serves hand-overs the whole time (a join), so a call
    // queued before the stop is looked at could start first.
    std::atomic<int> ran { 0 };
    std::atomic<int> accepted { 0 };
    TJoinableThread worker;
    worker.RequestStop();
    worker.Start([&](const TStopToken& stop) {
        for (int i = 0; i < 20000; ++i)
            if (stop.HandOver([&] { ++ran; }))
                ++accepted;
    });
    worker.Join();
    EXPECT_EQ(ran.load(), 0);
    EXPECT_EQ(accepted.load(), 0);
}

} // namespace
