/*
 * Tests the platform layer's basic pieces: rounding with ties to even and saturation, handing a
 * call from a worker thread to the main thread (with cancellation), the injectable tick clock and
 * its change listeners, an auto-reset event, and one-off HTTP GET and HEAD against a loopback
 * server. RunOnMainThread blocks its worker until the main thread runs the call, so tests that use
 * it pump the main thread's queue with PumpUntil or PumpQueuedCalls. A FakeClock hooks
 * GetTickCountMs for as long as it lives.
 */
#include "LoopbackServer.h"
#include "TestSupport.h"
#include "qvHttp.h"
#include "qvThreads.h"
#include "qvTypes.h"

#include <atomic>
#include <gtest/gtest.h>
#include <limits>
#include <thread>

TEST(Round, HalvesGoToEvenAndOutOfRangeSaturates)
{
    struct Case {
        double In;
        int32_t Out;
    };
    // Ties go to the even neighbour (0.5 to 0, 1.5 to 2, 2.5 to 2, -1.5 to -2), NaN gives 0, and
    // values beyond int32 range, infinity included, clamp to the nearest limit.
    const Case cases[] = { { 0.5, 0 }, { 1.5, 2 }, { 2.5, 2 }, { -0.5, 0 }, { -1.5, -2 }, { 1.4999, 1 }, { -2.6, -3 },
        { std::numeric_limits<double>::quiet_NaN(), 0 }, { 1e300, INT32_MAX }, { -1e300, INT32_MIN },
        { std::numeric_limits<double>::infinity(), INT32_MAX } };
    for (const auto& c : cases)
        EXPECT_EQ(Round(c.In), c.Out) << c.In;
    EXPECT_EQ(Round64(1e19), INT64_MAX);
    // Trunc drops the fraction toward zero, so -2.9 gives -2 where Round gives -3.
    EXPECT_EQ(Trunc(-2.9), -2);
}

TEST(MainThread, WorkerHandOverRunsOnMainThreadAndWaits)
{
    std::atomic<bool> ranOnMain { false };
    std::atomic<bool> returned { false };
    std::thread worker([&] {
        RunOnMainThread([&] { ranOnMain = IsMainThread(); });
        returned = true;
    });
    // The worker stays blocked until the main thread runs the call, so without this pumping
    // returned would never become true.
    EXPECT_TRUE(PumpUntil([&] { return returned.load(); }));
    worker.join();
    EXPECT_TRUE(ranOnMain);
}

TEST(MainThread, CancelledHandOverIsDropped)
{
    std::atomic<bool> cancel { true };
    std::atomic<bool> ran { false };
    bool delivered = true;
    std::thread worker([&] { delivered = RunOnMainThread([&] { ran = true; }, &cancel); });
    worker.join(); // no pumping: the cancelled call must not wait for the main thread
    // Pumping after the join shows the queued entry is consumed without running the call, even
    // though the worker has already returned.
    ASSERT_TRUE(PumpQueuedCalls()); // the dropped call's turn has come and gone
    EXPECT_FALSE(delivered);
    EXPECT_FALSE(ran);
}

TEST(Clock, FakeClockDrivesTickCount)
{
    FakeClock clock(500);
    EXPECT_EQ(GetTickCountMs(), 500u);
    clock.Step(20);
    EXPECT_EQ(GetTickCountMs(), 520u);
}

TEST(Clock, ListenersHearStepsAndHookChangesUntilRemoved)
{
    std::atomic<int> heard { 0 };
    const uint64_t id = AddClockListener([&heard] { ++heard; });
    EXPECT_FALSE(TickCountHooked());
    {
        FakeClock clock; // installing the hook is a change
        EXPECT_TRUE(TickCountHooked());
        // Installing the hook counts as one change, and Step and Set one each, so the count
        // reaches 3; the hook's removal brings it to 4.
        EXPECT_EQ(heard.load(), 1);
        clock.Step(5);
        clock.Set(100);
        EXPECT_EQ(heard.load(), 3);
    } // removing it is one too
    EXPECT_FALSE(TickCountHooked());
    EXPECT_EQ(heard.load(), 4);
    RemoveClockListener(id);
    NotifyClockChanged();
    // Once removed, the listener is not called, so the count stays at 4.
    EXPECT_EQ(heard.load(), 4);
    RemoveClockListener(id); // a second removal does nothing
}

TEST(Clock, ListenerMayRemoveItselfWhileNotified)
{
    int calls = 0;
    uint64_t id = 0;
    id = AddClockListener([&] {
        ++calls;
        // The listener removes itself while being notified; the second notification does not reach
        // it, so calls stays at 1.
        RemoveClockListener(id);
    });
    NotifyClockChanged();
    NotifyClockChanged();
    EXPECT_EQ(calls, 1);
}

TEST(AutoResetEvent, ResetsAfterOneWait)
{
    TAutoResetEvent ev;
    // Nothing is set yet, so the 1 ms wait times out; after SetEvent one wait succeeds and resets
    // the event, so the next one times out again.
    EXPECT_FALSE(ev.WaitFor(1));
    ev.SetEvent();
    EXPECT_TRUE(ev.WaitFor(0));
    EXPECT_FALSE(ev.WaitFor(1));
}

TEST(Http, StatusAndBodyFromLoopback)
{
    LoopbackServer server;
    server.SetRoute("/ok", { 200, "hello" });
    server.SetRoute("/missing", { 404, "error page" });
    auto ok = HttpGet(server.Url("/ok"));
    EXPECT_TRUE(ok.Success());
    EXPECT_EQ(ok.Body, "hello");
    auto missing = HttpGet(server.Url("/missing"));
    // A 404 still counts as a completed transfer: Ok is true and the status and error body come
    // through.
    EXPECT_TRUE(missing.Ok);
    EXPECT_EQ(missing.Status, 404);
    EXPECT_EQ(missing.Body, "error page");
    auto head = HttpHead(server.Url("/ok"));
    EXPECT_TRUE(head.Success());
    EXPECT_TRUE(head.Body.isEmpty());
}

TEST(Http, RefusedAndNonHttpFail)
{
    EXPECT_FALSE(HttpGet(QStringLiteral("http://127.0.0.1:%1/x").arg(RefusedPort())).Ok);
    EXPECT_FALSE(HttpGet(QStringLiteral("file:///etc/passwd")).Ok);
    EXPECT_FALSE(HttpGet(QStringLiteral("ftp://127.0.0.1/")).Ok);
}

TEST(Http, AbortEndsAStalledTransfer)
{
    LoopbackServer server;
    LoopbackServer::Route stall;
    stall.Body = QByteArray(1000, 'x');
    stall.Stall = true;
    server.SetRoute("/stall", stall);
    std::atomic<bool> abort { false };
    std::atomic<bool> done { false };
    THttpResult result;
    std::thread worker([&] {
        THttpOptions options;
        options.Abort = &abort;
        result = HttpGet(server.Url("/stall"), options);
        done = true;
    });
    // The request is held at the server; another transfer from it starts and
    // ends meanwhile.
    ASSERT_TRUE(PumpUntil([&] { return server.RequestCount() == 1; }));
    server.SetRoute("/ok", { 200, "hello" });
    // A second GET completes while the stalled one is held open, so the server serves both
    // connections at once and the worker is still not done.
    EXPECT_TRUE(HttpGet(server.Url("/ok")).Success());
    EXPECT_FALSE(done);
    abort = true;
    // The abort must end the worker's transfer within 3000 ms.
    EXPECT_TRUE(PumpUntil([&] { return done.load(); }, 3000));
    worker.join();
    EXPECT_FALSE(result.Ok);
}
