// A request queue's join on the main thread serves what its workers hand over.
#include "uqvServiceRequest.h"

#include "qvThreads.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

namespace {

// Raises GiveUp after limitMs unless it goes first: a hand-over given GiveUp
// as its cancel flag then gives up, so a join that does not serve fails the
// test instead of hanging it.
class TQueueWatchdog {
public:
    explicit TQueueWatchdog(uint32_t limitMs)
        : FThread([this, limitMs] {
            std::unique_lock guard(FLock);
            if (!FWake.wait_for(guard, std::chrono::milliseconds(limitMs), [this] { return FDone; }))
                GiveUp = true;
        })
    {
    }
    ~TQueueWatchdog()
    {
        {
            std::scoped_lock guard(FLock);
            FDone = true;
        }
        FWake.notify_all();
        FThread.join();
    }
    std::atomic<bool> GiveUp { false };

private:
    std::mutex FLock;
    std::condition_variable FWake;
    bool FDone = false;
    std::thread FThread;
};

} // namespace

TEST(ServiceQueueJoin, AbortServesAHandOverItsWorkerWaitsFor)
{
    // The request's worker waits for a call on the main thread when the
    // queue is aborted there: the abort's join must run it, or it waits for
    // the watchdog.
    TQueueWatchdog watchdog(10000);
    std::atomic<bool> inJob { false };
    std::atomic<bool> handedOver { false };
    TServiceQueue queue(
        [&](const QString&) -> TServiceQueue::TJob {
            return [&](const std::atomic<bool>&) {
                inJob = true;
                RunOnMainThread([&] { handedOver = true; }, &watchdog.GiveUp);
                return TServiceResult();
            };
        },
        nullptr);
    queue.Add(QStringLiteral("one"));
    // Not pumping: only the join may serve the hand-over.
    while (!inJob.load())
        SleepMs(1);
    queue.Abort();
    EXPECT_TRUE(handedOver.load());
    EXPECT_FALSE(watchdog.GiveUp.load());
    EXPECT_FALSE(queue.Running());
}
