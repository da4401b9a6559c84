// Threads joined by their owner and the main thread's event-driven wait.
#include "TestSupport.h"
#include "uqvMapUtil.h"

#include <QCoreApplication>
#include <QEvent>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

namespace {

// Raises Fired after limitMs unless it goes first: a hand-over given Fired
// as its cancel flag then gives up, so a join that does not pump fails the
// test instead of hanging it.
class TWatchdog {
public:
    explicit TWatchdog(uint32_t limitMs)
        : FThread([this, limitMs] {
            std::unique_lock guard(FLock);
            if (!FWake.wait_for(guard, std::chrono::milliseconds(limitMs), [this] { return FDone; })) {
                Fired = true;
                WakeMainThread();
            }
        })
    {
    }
    ~TWatchdog()
    {
        {
            std::scoped_lock guard(FLock);
            FDone = true;
        }
        FWake.notify_all();
        FThread.join();
    }
    std::atomic<bool> Fired { false };

private:
    std::mutex FLock;
    std::condition_variable FWake;
    bool FDone = false;
    std::thread FThread;
};

TEST(JoinableThread, AJoinOnTheMainThreadRunsTheWorkersHandOvers)
{
    // The worker hands over to the main thread twice before it ends: a join
    // that did not pump would leave both to the watchdog.
    TWatchdog watchdog(10000);
    std::atomic<int> handedOver { 0 };
    TJoinableThread thread;
    EXPECT_TRUE(thread.Finished()); // never started
    thread.Start([&] {
        RunOnMainThread([&] { ++handedOver; }, &watchdog.Fired);
        RunOnMainThread([&] { ++handedOver; }, &watchdog.Fired);
    });
    thread.Join();
    EXPECT_TRUE(thread.Finished());
    EXPECT_EQ(handedOver.load(), 2);
    EXPECT_FALSE(watchdog.Fired.load());
    thread.Join(); // joined once: a second join returns at once
}

// Counts the events of the platform it receives.
class TEventCounter : public QObject {
public:
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::User) {
            ++Count;
            return true;
        }
        return QObject::event(e);
    }
    int Count = 0;
};

TEST(JoinableThread, AJoinServesHandOversButDeliversNoEventOfThePlatform)
{
    // The joining owner may be half destroyed: an event posted before the
    // join waits for the event loop, while the worker's hand-over runs.
    TWatchdog watchdog(10000);
    TEventCounter receiver;
    QCoreApplication::postEvent(&receiver, new QEvent(QEvent::User));
    std::atomic<bool> handedOver { false };
    TJoinableThread thread;
    thread.Start([&] { RunOnMainThread([&] { handedOver = true; }, &watchdog.Fired); });
    thread.Join();
    EXPECT_TRUE(handedOver.load());
    EXPECT_FALSE(watchdog.Fired.load());
    EXPECT_EQ(receiver.Count, 0);
    EXPECT_TRUE(PumpUntil([&] { return receiver.Count == 1; }));
}

TEST(JoinableThread, TheDestructorJoins)
{
    std::atomic<bool> ran { false };
    {
        TJoinableThread thread;
        thread.Start([&] {
            RunOnMainThread([] {});
            ran = true;
        });
    }
    EXPECT_TRUE(ran.load());
}

TEST(PumpEventsUntil, WakesForAConditionSetByAnotherThread)
{
    // The condition holds only once the thread set it, and nothing but its
    // wake-up comes to the main thread meanwhile.
    TWatchdog watchdog(10000);
    std::atomic<bool> done { false };
    TJoinableThread thread;
    thread.Start([&] {
        done = true;
        WakeMainThread();
    });
    PumpEventsUntil([&] { return done.load() || watchdog.Fired.load(); });
    EXPECT_TRUE(done.load());
    EXPECT_FALSE(watchdog.Fired.load());
    thread.Join();
}

} // namespace
