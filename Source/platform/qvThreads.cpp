#include "qvThreads.h"
#include "qvLog.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

bool IsMainThread()
{
    auto* app = QCoreApplication::instance();
    return app == nullptr || QThread::currentThread() == app->thread();
}

namespace {
// State of one synchronous hand-over, shared by the waiting worker and the
// queued call so that either may outlive the other.
struct THandOver {
    std::mutex Lock;
    std::condition_variable Done;
    const std::function<void()>* Call = nullptr; // the worker's copy, valid until Finished or Dropped
    bool Started = false;
    bool Finished = false;
    const std::atomic<bool>* Cancel = nullptr; // the waiter's, valid while it waits
    bool Dropped = false;
};

// Calls waiting for the main thread. The functions travel through this queue,
// under our own lock; Qt only carries a wake-up by method name. Qt's queued
// functor calls are built in our code and read or freed by the other thread
// behind a reference count that a ThreadSanitizer build cannot see, so nothing
// of ours travels inside them.
std::mutex gQueueLock;
std::deque<std::function<void()>> gQueue;
// A main thread serving hand-overs only sleeps here; gQueueWakes (under
// gQueueLock) moves at every queued call and every wake-up, so a wake-up
// between its test and its sleep is not lost.
std::condition_variable gQueueWake;
uint64_t gQueueWakes = 0;

bool RunOneQueued()
{
    std::function<void()> fn;
    {
        std::scoped_lock guard(gQueueLock);
        if (gQueue.empty())
            return false;
        fn = std::move(gQueue.front());
        gQueue.pop_front();
    }
    fn();
    return true;
}

// Lives on the main thread; receives one wake-up per queued call.
class TMainThreadReceiver : public QObject {
    Q_OBJECT
public:
    Q_INVOKABLE void RunOne() { RunOneQueued(); }
};

// Made on the main thread as the application object is constructed, so
// that no worker ever creates the object Qt's queued call reads on the main
// thread (a ThreadSanitizer build cannot see Qt's queue order that).
std::atomic<TMainThreadReceiver*> gReceiver { nullptr };
void CreateReceiver()
{
    if (gReceiver.load(std::memory_order_acquire) == nullptr)
        gReceiver.store(new TMainThreadReceiver, std::memory_order_release);
}

void Enqueue(QCoreApplication* app, std::function<void()> fn)
{
    // Fallback for an application made before this unit was loaded: made
    // once, by whichever thread first hands over, then moved to the main thread.
    static TMainThreadReceiver* const fallback = [app] {
        TMainThreadReceiver* r = gReceiver.load(std::memory_order_acquire);
        if (r == nullptr) {
            r = new TMainThreadReceiver;
            r->moveToThread(app->thread());
        }
        return r;
    }();
    TMainThreadReceiver* receiver = gReceiver.load(std::memory_order_acquire);
    if (receiver == nullptr)
        receiver = fallback;
    {
        std::scoped_lock guard(gQueueLock);
        gQueue.push_back(std::move(fn));
        ++gQueueWakes;
        gQueueWake.notify_all();
    }
    // The wake-up stays in the platform's queue even when a hand-over wait
    // ran the call first: it then finds the queue empty and does nothing.
    QMetaObject::invokeMethod(receiver, "RunOne", Qt::QueuedConnection);
}
} // namespace

Q_COREAPP_STARTUP_FUNCTION(CreateReceiver)

bool RunOnMainThread(const std::function<void()>& fn, const std::atomic<bool>* cancel)
{
    auto* app = QCoreApplication::instance();
    if (IsMainThread() || app == nullptr) {
        if (cancel && cancel->load())
            return false;
        fn();
        return true;
    }
    auto state = std::make_shared<THandOver>();
    const std::function<void()> call = fn; // the caller's function stays valid while we wait
    state->Call = &call;
    state->Cancel = cancel;
    Enqueue(app, [state]() {
        const std::function<void()>* call = nullptr;
        {
            std::scoped_lock guard(state->Lock);
            if (state->Dropped)
                return;
            // A cancel raised by now drops the call here too: a main thread
            // serving hand-overs may reach it before the waiter looks. The
            // waiter is still waiting (nothing was marked), so cancel lives.
            if (state->Cancel && state->Cancel->load()) {
                state->Dropped = true;
                state->Done.notify_all();
                return;
            }
            state->Started = true;
            call = state->Call;
        }
        try {
            (*call)();
        } catch (...) {
            // Everything: the waiting thread must be released whatever the
            // handed-over call throws, or it would wait for ever.
            qCWarning(lcPlatform) << "main-thread call failed:" << CurrentExceptionText();
        }
        std::scoped_lock guard(state->Lock);
        state->Finished = true;
        state->Done.notify_all();
    });
    std::unique_lock guard(state->Lock);
    while (!state->Finished) {
        if (state->Dropped)
            return false;
        if (!state->Started && cancel && cancel->load()) {
            state->Dropped = true;
            return false;
        }
        // Short waits so that a cancel request is seen promptly.
        state->Done.wait_for(guard, std::chrono::milliseconds(5));
    }
    return true;
}

void PostToMainThread(std::function<void()> fn)
{
    auto* app = QCoreApplication::instance();
    if (app == nullptr) {
        fn();
        return;
    }
    Enqueue(app, std::move(fn));
}

void RunOnMainThreadAfterTimers(std::function<void()> fn)
{
    QV_ASSERT_MAIN_THREAD();
    auto* app = QCoreApplication::instance();
    if (app == nullptr) {
        fn();
        return;
    }
    // A timer of 0 ms would be a posted call; 1 ms puts fn among the timers.
    QTimer::singleShot(1, Qt::PreciseTimer, app, std::move(fn));
}

void ServeHandOversUntil(const std::function<bool()>& done)
{
    if (QCoreApplication::instance() == nullptr || !IsMainThread())
        return;
    for (;;) {
        uint64_t seen = 0;
        {
            std::scoped_lock guard(gQueueLock);
            seen = gQueueWakes;
        }
        if (done())
            return;
        if (RunOneQueued())
            continue;
        std::unique_lock guard(gQueueLock);
        gQueueWake.wait(guard, [seen] { return gQueueWakes != seen; });
    }
}

void WakeHandOverWait()
{
    std::scoped_lock guard(gQueueLock);
    ++gQueueWakes;
    gQueueWake.notify_all();
}

void ProcessMessages()
{
    if (QCoreApplication::instance() != nullptr && IsMainThread())
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void WaitMs(uint32_t ms)
{
    if (ms == 0)
        return;
    const uint32_t start = GetTickCountMs();
    const auto realStart = std::chrono::steady_clock::now();
    const bool pump = QCoreApplication::instance() != nullptr && IsMainThread();
    for (;;) {
        if (pump)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        // Either clock ends the wait: a test's fake clock may stand still.
        const auto realElapsed = std::chrono::steady_clock::now() - realStart;
        if (uint32_t(GetTickCountMs() - start) >= ms || realElapsed >= std::chrono::milliseconds(ms))
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void SleepMs(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

namespace {
std::mutex gClockLock;
std::function<uint32_t()> gClockHook;
std::atomic<bool> gHasClockHook { false };
} // namespace

uint32_t GetTickCountMs()
{
    if (gHasClockHook.load(std::memory_order_acquire)) {
        std::scoped_lock guard(gClockLock);
        if (gClockHook)
            return gClockHook();
    }
    using namespace std::chrono;
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void SetTickCountHook(std::function<uint32_t()> hook)
{
    std::function<uint32_t()> old; // freed after the lock is released
    {
        std::scoped_lock guard(gClockLock);
        old = std::move(gClockHook);
        gClockHook = std::move(hook);
        gHasClockHook.store(static_cast<bool>(gClockHook), std::memory_order_release);
    }
    // Sleepers switch between real-time waits and waits for a notification.
    NotifyClockChanged();
}

bool TickCountHooked() { return gHasClockHook.load(std::memory_order_acquire); }

namespace {
using TClockListener = std::shared_ptr<const std::function<void()>>;
std::mutex gListenersLock;
std::vector<std::pair<uint64_t, TClockListener>> gListeners;
uint64_t gNextListenerId = 1;
} // namespace

uint64_t AddClockListener(std::function<void()> listener)
{
    auto shared = std::make_shared<const std::function<void()>>(std::move(listener));
    std::scoped_lock guard(gListenersLock);
    const uint64_t id = gNextListenerId++;
    gListeners.emplace_back(id, std::move(shared));
    return id;
}

void RemoveClockListener(uint64_t id)
{
    TClockListener removed; // freed after the lock is released
    std::scoped_lock guard(gListenersLock);
    for (auto it = gListeners.begin(); it != gListeners.end(); ++it) {
        if (it->first == id) {
            removed = std::move(it->second);
            gListeners.erase(it);
            return;
        }
    }
}

void NotifyClockChanged()
{
    // Called out of the lock: a listener takes locks of its own.
    std::vector<TClockListener> listeners;
    {
        std::scoped_lock guard(gListenersLock);
        listeners.reserve(gListeners.size());
        for (const auto& entry : gListeners)
            listeners.push_back(entry.second);
    }
    for (const auto& listener : listeners)
        (*listener)();
}

void TAutoResetEvent::SetEvent()
{
    std::scoped_lock guard(FLock);
    FSignalled = true;
    FCond.notify_one();
}

void TAutoResetEvent::ResetEvent()
{
    std::scoped_lock guard(FLock);
    FSignalled = false;
}

bool TAutoResetEvent::WaitFor(uint32_t ms)
{
    std::unique_lock guard(FLock);
    auto ready = [this] { return FSignalled; };
    bool ok;
    if (ms == UINT32_MAX) {
        FCond.wait(guard, ready);
        ok = true;
    } else {
        ok = FCond.wait_for(guard, std::chrono::milliseconds(ms), ready);
    }
    if (ok)
        FSignalled = false;
    return ok;
}

#include "qvThreads.moc"

void QvAssertMainThread(const char* where)
{
    if (!IsMainThread()) {
        std::fprintf(stderr, "%s: called off the main thread\n", where);
        std::abort();
    }
}
