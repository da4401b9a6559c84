#include "uqvMapUtil_threads.h"

#include <algorithm>
#include <cassert>

// The loop's state, shared by the handle and the thread.
struct TThreadedTimer::TState {
    // FPause: the loop waits on FEventPause before its next interval.
    std::atomic<bool> FPause { false };
    // _FTerminated: the timer was stopped; no handler runs any more.
    std::atomic<bool> _FTerminated { false };
    // FFinished: the thread's loop has ended.
    std::atomic<bool> FFinished { false };
    TAutoResetEvent FEventPause;
    TAutoResetEvent FEvent;
    uint32_t FInterval = 0;
    // Main thread only: the handler, whether the loop should hand over at all
    // (mirrored for the thread), and how many handler runs are in progress.
    TNotifyEvent FOnTimer;
    std::atomic<bool> FHasOnTimer { false };
    int FInBody = 0;
    // The handle, passed as sender; used on the main thread while not terminated.
    TObject* FSender = nullptr;
};

namespace {

// The longest real-time slice the thread sleeps before it reads the clock again,
// so that a fake clock stepped by a test is noticed within 10 ms.
constexpr uint32_t ClockPollMs = 10;

} // namespace

static bool WaitInterval(TAutoResetEvent& event, uint32_t interval)
{
    const uint32_t start = GetTickCountMs();
    for (;;) {
        const uint32_t elapsed = GetTickCountMs() - start;
        const uint32_t remaining = elapsed >= interval ? 0 : interval - elapsed;
        if (event.WaitFor(std::min(remaining, ClockPollMs)))
            return true;
        if (remaining == 0)
            return false;
    }
}

TThreadedTimer::TThreadedTimer(bool ACreateSuspended, uint32_t AInterval)
    : FState(std::make_shared<TState>())
{
    FState->FInterval = AInterval;
    FState->FSender = this;
    if (!ACreateSuspended)
        Start();
}

TThreadedTimer::~TThreadedTimer()
{
    doTermine();
    if (!FThread.joinable())
        return;
    if (FState->FInBody > 0) {
        // Destroyed from inside its own handler: the thread waits for that
        // handler to return, so it cannot be joined here. It sees the stop flag
        // right after and ends, dropping its share of the state.
        FThread.detach();
        return;
    }
    // Pump while waiting: the thread may be handing a tick over to us.
    while (!FState->FFinished.load())
        WaitMs(1);
    FThread.join();
}

void TThreadedTimer::Start()
{
    if (FThread.joinable() || FState->_FTerminated.load())
        return;
    FThread = std::thread(Loop, FState);
}

void TThreadedTimer::doTermine()
{
    FState->_FTerminated = true;
    setPause(false);
    FState->FEvent.SetEvent();
    if (!FThread.joinable())
        FState->FFinished = true; // never started
}

bool TThreadedTimer::Pause() const { return FState->FPause.load(); }

void TThreadedTimer::setPause(bool value)
{
    FState->FPause = value;
    if (value)
        FState->FEventPause.ResetEvent();
    else
        FState->FEventPause.SetEvent();
}

const TNotifyEvent& TThreadedTimer::OnTimer() const { return FState->FOnTimer; }

void TThreadedTimer::setOnTimer(TNotifyEvent value)
{
    assert(IsMainThread());
    FState->FOnTimer = std::move(value);
    FState->FHasOnTimer = static_cast<bool>(FState->FOnTimer);
}

uint32_t TThreadedTimer::Interval() const { return FState->FInterval; }

bool TThreadedTimer::Finished() const { return FState->FFinished.load(); }

void TThreadedTimer::Loop(std::shared_ptr<TState> s)
{
    while (!s->_FTerminated.load()) {
        // Pause(false) stores the flag before it signals, so the flag alone
        // decides; a Pause(true) racing with the wake-up is not lost.
        while (s->FPause.load())
            s->FEventPause.WaitFor(UINT32_MAX);
        if (WaitInterval(s->FEvent, s->FInterval)) {
            s->_FTerminated = true;
            break;
        }
        // The stop flag cancels a hand-over that has not started yet.
        if (s->FHasOnTimer.load())
            RunOnMainThread([&s] { Body(s); }, &s->_FTerminated);
    }
    s->FFinished = true;
}

void TThreadedTimer::Body(const std::shared_ptr<TState>& s)
{
    if (s->_FTerminated.load() || !s->FOnTimer)
        return;
    // A copy: the handler may replace itself or destroy the timer.
    const TNotifyEvent handler = s->FOnTimer;
    struct TBodyScope {
        int& Depth;
        explicit TBodyScope(int& d)
            : Depth(d)
        {
            ++Depth;
        }
        ~TBodyScope() { --Depth; }
    } scope(s->FInBody);
    handler(s->FSender);
}
