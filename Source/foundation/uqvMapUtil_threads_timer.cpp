#include "uqvMapUtil_threads.h"

#include "qvLog.h"

#include <cassert>
#include <chrono>
#include <condition_variable>
#include <unordered_set>

// The loop's state, shared by the handle, the thread and a queued hand-over.
// Fields marked (lock) are guarded by FLock.
struct TThreadedTimer::TState {
    std::mutex FLock;
    // The thread's one wait: stop, resume, handler end, clock step, all
    // signalled here after the flag they change.
    std::condition_variable FWake;
    // FPause: the loop holds before its next round.
    std::atomic<bool> FPause { false };
    // FStop: the timer's worker's stop, raised when the timer was stopped;
    // no handler runs any more.
    TStopToken FStop;
    // (lock) Raised by every clock notification, so a sleeper that read a
    // hooked clock just before it moved reads it again instead of sleeping.
    uint64_t FClockGen = 0;
    // (lock) FBodyPending: a handed-over handler run has not ended yet.
    bool FBodyPending = false;
    // (lock) FAwaitBody: the thread sleeps until that run ends, so its end
    // must wake it; otherwise the end wakes nobody.
    bool FAwaitBody = false;
    // (lock) Tick at which the last handler run ended.
    uint32_t FBodyEnd = 0;
    uint32_t FInterval = 0;
    // Set by Start before the thread runs: the tick the first interval counts
    // from, and the subscription through which a step of a test's clock
    // wakes the thread so it reads the clock again.
    uint32_t FStart = 0;
    uint64_t FClockListener = 0;
    // Main thread only: the handler, and whether the loop should hand over
    // at all (mirrored for the thread).
    TNotifyEvent FOnTimer;
    std::atomic<bool> FHasOnTimer { false };
    // The handle, passed as sender; used on the main thread while not terminated.
    TObject* FSender = nullptr;
    // (lock) Raised by every wake; an idle sleep lasts while it stands where
    // it stood when the handler that asked for it started.
    uint64_t FWakeGen = 0;
    uint64_t FBodyGen = 0;
    // (lock) The last handler run asked for an idle sleep, until FIdleDue
    // when set; FSleeping: the thread is in that sleep.
    bool FIdleAsked = false;
    uint64_t FIdleGen = 0;
    std::optional<uint32_t> FIdleDue;
    bool FSleeping = false;
    std::atomic<uint64_t> FRounds { 0 };
    // Main thread only: the handler is running (SleepWhenIdle is honoured).
    bool FInBody = false;

    // Wakes the thread after a flag it waits on changed; it also ends an
    // idle sleep.
    void Wake()
    {
        std::scoped_lock guard(FLock);
        ++FWakeGen;
        FWake.notify_all();
    }

    // New work: an idle sleep ends, or the one being asked is cancelled; a
    // thread waiting out its interval is left alone.
    void WakeFromIdle()
    {
        std::scoped_lock guard(FLock);
        ++FWakeGen;
        if (FSleeping)
            FWake.notify_all();
    }

    // After a handler run that asked for it and no wake since: sleeps until
    // woken, or until the due time when one was given. False when stopped.
    bool SleepIfIdle()
    {
        std::unique_lock lock(FLock);
        if (!FIdleAsked)
            return !FStop.StopRequested();
        FIdleAsked = false;
        const std::optional<uint32_t> due = FIdleDue;
        FSleeping = true;
        for (;;) {
            if (FStop.StopRequested() || FWakeGen != FIdleGen)
                break;
            if (!due) {
                FWake.wait(lock);
                continue;
            }
            const uint64_t clockGen = FClockGen;
            // The clock is read out of the lock: a test's clock is a call-out.
            lock.unlock();
            const uint32_t now = GetTickCountMs();
            const bool realClock = !TickCountHooked();
            lock.lock();
            if (int32_t(*due - now) <= 0)
                break;
            if (clockGen != FClockGen || FStop.StopRequested() || FWakeGen != FIdleGen)
                continue;
            if (realClock)
                FWake.wait_for(lock, std::chrono::milliseconds(*due - now));
            else
                FWake.wait(lock);
        }
        FSleeping = false;
        return !FStop.StopRequested();
    }

    // Sleeps until interval ms of the clock have passed since base; false when
    // the timer was stopped first. On the real clock it sleeps the remaining
    // time in one wait; on a hooked clock until the clock is said to move.
    bool WaitUntil(uint32_t base, uint32_t interval)
    {
        std::unique_lock lock(FLock);
        for (;;) {
            if (FStop.StopRequested())
                return false;
            const uint64_t gen = FClockGen;
            // The clock is read out of the lock: a test's clock is a call-out.
            lock.unlock();
            const uint32_t now = GetTickCountMs();
            const bool realClock = !TickCountHooked();
            lock.lock();
            if (FStop.StopRequested())
                return false;
            const uint32_t elapsed = now - base;
            if (elapsed >= interval)
                return true;
            if (gen != FClockGen)
                continue; // it moved while we read it
            if (realClock)
                FWake.wait_for(lock, std::chrono::milliseconds(interval - elapsed));
            else
                FWake.wait(lock);
        }
    }

    // Holds while paused; false when stopped. base becomes the tick of the
    // resume when there was a pause: the interval starts over after it.
    bool WaitWhilePaused(uint32_t& base)
    {
        {
            std::unique_lock lock(FLock);
            if (!FPause.load())
                return !FStop.StopRequested();
            FWake.wait(lock, [this] { return !FPause.load() || FStop.StopRequested(); });
            if (FStop.StopRequested())
                return false;
        }
        base = GetTickCountMs();
        return true;
    }

    // Waits until a handler is assigned; false when stopped.
    bool WaitForHandler()
    {
        std::unique_lock lock(FLock);
        FWake.wait(lock, [this] { return FHasOnTimer.load() || FStop.StopRequested(); });
        return !FStop.StopRequested();
    }

    // Waits for the handed-over run to end; base becomes its end tick.
    bool WaitForBody(uint32_t& base)
    {
        std::unique_lock lock(FLock);
        FAwaitBody = true;
        FWake.wait(lock, [this] { return !FBodyPending || FStop.StopRequested(); });
        FAwaitBody = false;
        base = FBodyEnd;
        return !FStop.StopRequested();
    }
};

namespace {
// The started timers' states, for WakeSleepingTimers. A state leaves the set
// before its thread ends, so a state found here is alive.
std::mutex gTimersLock;
std::unordered_set<TThreadedTimer::TState*> gTimers;
} // namespace

void WakeSleepingTimers()
{
    std::scoped_lock guard(gTimersLock);
    for (TThreadedTimer::TState* state : gTimers)
        state->WakeFromIdle();
}

TThreadedTimer::TThreadedTimer(bool ACreateSuspended, uint32_t AInterval)
    : FState(std::make_shared<TState>())
{
    FState->FInterval = AInterval;
    FState->FSender = this;
    FState->FStop = FThread.Token();
    if (!ACreateSuspended)
        Start();
}

TThreadedTimer::~TThreadedTimer()
{
    doTermine();
    // Once stopped the thread waits for nobody (its hand-over is posted, not
    // awaited), so it ends promptly and is joined running nothing meanwhile
    // (TJoinServes::Nothing): the timer's owner may be a widget destroyed
    // with its parent, or the timer freed inside its own handler.
    FThread.Join();
}

void TThreadedTimer::Start()
{
    if (FThread.Joinable() || FThread.StopRequested())
        return;
    // The first interval counts from here, not from whenever the thread gets
    // to run, and a clock step in between is not missed.
    const std::weak_ptr<TState> weak = FState;
    FState->FClockListener = AddClockListener([weak] {
        if (auto state = weak.lock()) {
            std::scoped_lock guard(state->FLock);
            ++state->FClockGen;
            state->FWake.notify_all();
        }
    });
    FState->FStart = GetTickCountMs();
    {
        std::scoped_lock guard(gTimersLock);
        gTimers.insert(FState.get());
    }
    FThread.Start([state = FState] { Loop(state); });
}

void TThreadedTimer::doTermine()
{
    FThread.RequestStop();
    setPause(false);
    FState->Wake();
}

bool TThreadedTimer::Pause() const { return FState->FPause.load(); }

void TThreadedTimer::setPause(bool value)
{
    FState->FPause = value;
    if (!value)
        FState->Wake();
}

const TNotifyEvent& TThreadedTimer::OnTimer() const { return FState->FOnTimer; }

void TThreadedTimer::setOnTimer(TNotifyEvent value)
{
    assert(IsMainThread());
    FState->FOnTimer = std::move(value);
    FState->FHasOnTimer = static_cast<bool>(FState->FOnTimer);
    if (FState->FHasOnTimer.load())
        FState->Wake();
}

uint32_t TThreadedTimer::Interval() const { return FState->FInterval; }

// The loop ends only once stopped; a timer never started is finished once
// stopped.
bool TThreadedTimer::Finished() const { return FThread.StopRequested() && FThread.Finished(); }

void TThreadedTimer::SleepWhenIdle(std::optional<uint32_t> dueTick)
{
    assert(IsMainThread());
    if (!FState->FInBody)
        return;
    std::scoped_lock guard(FState->FLock);
    FState->FIdleAsked = true;
    FState->FIdleGen = FState->FBodyGen;
    FState->FIdleDue = dueTick;
}

void TThreadedTimer::Wake() { FState->WakeFromIdle(); }

uint64_t TThreadedTimer::Rounds() const { return FState->FRounds.load(); }

bool TThreadedTimer::Sleeping() const
{
    std::scoped_lock guard(FState->FLock);
    return FState->FSleeping;
}

void TThreadedTimer::Loop(std::shared_ptr<TState> s)
{
    const uint32_t interval = s->FInterval;
    uint32_t base = s->FStart;
    while (!s->FStop.StopRequested()) {
        if (!s->WaitWhilePaused(base) || !s->WaitUntil(base, interval))
            break;
        if (!s->FHasOnTimer.load()) {
            // Nothing to hand over: sleep until a handler comes (a timer of
            // interval 0 would otherwise spin), then count a fresh interval.
            if (!s->WaitForHandler())
                break;
            base = GetTickCountMs();
            continue;
        }
        const uint32_t handedOver = GetTickCountMs();
        {
            std::scoped_lock guard(s->FLock);
            s->FBodyPending = true;
        }
        PostToMainThread([s] { Body(s); });
        // The next round is due an interval after the handler's end, so no
        // sooner than an interval after the hand-over: sleep that in one go,
        // then pick up the end tick (a handler of under a millisecond ends
        // on the tick of its hand-over, and the round is due at once).
        if (!s->WaitUntil(handedOver, interval) || !s->WaitForBody(base) || !s->SleepIfIdle())
            break;
    }
    {
        std::scoped_lock guard(gTimersLock);
        gTimers.erase(s.get());
    }
    RemoveClockListener(s->FClockListener);
}

void TThreadedTimer::Body(const std::shared_ptr<TState>& s)
{
    if (!s->FStop.StopRequested() && s->FOnTimer) {
        // A copy: the handler may replace itself or destroy the timer.
        const TNotifyEvent handler = s->FOnTimer;
        {
            std::scoped_lock guard(s->FLock);
            s->FBodyGen = s->FWakeGen;
            s->FIdleAsked = false;
        }
        ++s->FRounds;
        s->FInBody = true;
        try {
            handler(s->FSender);
        } catch (...) {
            // The handler is the library user's and may throw anything; a
            // failing handler does not stop the timer.
            qCWarning(lcFoundation) << "timer handler failed:" << CurrentExceptionText();
        }
        s->FInBody = false;
    }
    const uint32_t end = GetTickCountMs();
    std::scoped_lock guard(s->FLock);
    s->FBodyEnd = end;
    s->FBodyPending = false;
    if (s->FAwaitBody)
        s->FWake.notify_all();
}
