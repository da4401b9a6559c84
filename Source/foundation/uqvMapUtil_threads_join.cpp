// The worker thread, its stop token, and the main thread's event-driven wait.
#include "uqvMapUtil_threads.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QThread>
#include <cassert>
#include <exception>

TStopToken::TStopToken()
    : FStop(std::make_shared<std::atomic<bool>>(false))
{
}

void TStopToken::Post(std::function<void()> fn) const
{
    PostToMainThread([stop = FStop, fn = std::move(fn)] {
        if (!stop->load())
            fn();
    });
}

bool TStopToken::HandOver(const std::function<void()>& fn) const { return RunOnMainThread(fn, FStop.get()); }

struct TJoinableThread::TState {
    // Finished: the body has returned.
    std::atomic<bool> Finished { false };
};

TJoinableThread::~TJoinableThread()
{
    RequestStop();
    Join();
}

void TJoinableThread::Start(std::function<void()> body)
{
    Start([body = std::move(body)](const TStopToken&) { body(); });
}

void TJoinableThread::Start(std::function<void(const TStopToken&)> body)
{
    assert(!FThread.joinable());
    FState = std::make_shared<TState>();
    FThread = std::thread([state = FState, token = FToken, body = std::move(body)] {
        body(token);
        // Stored before the wake-up: the main thread tests it after waking.
        state->Finished = true;
        WakeMainThread();
    });
}

bool TJoinableThread::Finished() const { return !FState || FState->Finished.load(); }

void TJoinableThread::Join()
{
    if (!FThread.joinable() || FThread.get_id() == std::this_thread::get_id())
        return;
    // The worker may wait for a hand-over: those are served, but no event
    // of the platform, since the owner joining may be half destroyed (a
    // widget deleted with its parent).
    if (FServes == TJoinServes::HandOvers && IsMainThread())
        ServeHandOversUntil([this] { return FState->Finished.load(); });
    FThread.join();
}

void PumpEventsUntil(const std::function<bool()>& done)
{
    if (QCoreApplication::instance() == nullptr || !IsMainThread())
        return;
    // Every hand-over to the main thread is an event, and WakeMainThread
    // wakes the dispatcher: a wake-up sent between the test and the wait is
    // kept by the dispatcher, so the wait cannot miss it.
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

void WakeMainThread()
{
    WakeHandOverWait();
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr)
        return;
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(app->thread()))
        dispatcher->wakeUp();
}

void RunOffMainThread(const std::function<void()>& work)
{
    if (QCoreApplication::instance() == nullptr || !IsMainThread()) {
        work();
        return;
    }
    std::exception_ptr failure;
    TJoinableThread thread;
    thread.Start([&work, &failure] {
        try {
            work();
        } catch (...) {
            // Carried to the caller, who sees it as if work had run there.
            failure = std::current_exception();
        }
    });
    PumpEventsUntil([&thread] { return thread.Finished(); });
    thread.Join();
    if (failure)
        std::rethrow_exception(failure);
}
