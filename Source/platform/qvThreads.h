// Main-thread hand-over, pumping waits, the millisecond clock and events.
// The main thread is the Qt GUI thread (the thread of QCoreApplication).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

// True on the thread that runs the Qt event loop.
bool IsMainThread();

// Checks that the caller runs on the main thread, in builds that check threads
// (debug, sanitizer and ThreadSanitizer builds); nothing in release builds.
#if defined(QV_CHECK_THREADS) || !defined(NDEBUG)
#define QV_ASSERT_MAIN_THREAD() QvAssertMainThread(__func__)
#else
#define QV_ASSERT_MAIN_THREAD() ((void)0)
#endif
// Aborts the process with the name of the caller when not on the main thread.
void QvAssertMainThread(const char* where);

// Runs fn on the main thread and returns when it has run. On the main thread
// it is a direct call. When `cancel` is given and becomes true before fn
// started, fn is dropped and the call returns false; once started, fn runs to
// its end. Without a QCoreApplication fn runs on the calling thread.
bool RunOnMainThread(const std::function<void()>& fn, const std::atomic<bool>* cancel = nullptr);

// Posts fn to the main thread's event loop and returns at once.
void PostToMainThread(std::function<void()> fn);
// From the main thread: runs fn at a later turn of its event loop, after
// the timers due by then (a chain of such calls leaves the timers their
// turns, where posted calls would run back to back). Without a
// QCoreApplication fn runs at once.
void RunOnMainThreadAfterTimers(std::function<void()> fn);

// On the main thread: runs the calls handed over by RunOnMainThread and
// PostToMainThread, and nothing else, sleeping while none come, until done()
// holds. No event of the platform is delivered, so an owner being destroyed
// (or a parent widget half destroyed around it) can wait for its workers
// without any object receiving an event meanwhile. done() must turn true
// through such a call or before a WakeHandOverWait. Elsewhere it returns at
// once.
void ServeHandOversUntil(const std::function<bool()>& done);
// Wakes a ServeHandOversUntil to test its condition again.
void WakeHandOverWait();

// Processes pending events of the main thread (no-op on other threads).
void ProcessMessages();

// Returns after at least ms milliseconds; on the main thread it pumps pending
// events meanwhile and sleeps 1 ms between pumps. WaitMs(0) returns at once.
void WaitMs(uint32_t ms);

// Sleeps the calling thread without pumping.
void SleepMs(uint32_t ms);

// Monotonic milliseconds as an unsigned 32-bit value; elapsed times are
// unsigned differences. Tests install a fake clock through SetTickCountHook.
uint32_t GetTickCountMs();
// Installs (or, with an empty function, removes) the clock used by
// GetTickCountMs, then tells the clock listeners.
void SetTickCountHook(std::function<uint32_t()> hook);
// True while a hook replaces the real clock. A hooked clock moves only when
// its owner says so through NotifyClockChanged, so a thread waiting for a
// tick then sleeps until told instead of polling.
bool TickCountHooked();

// Clock listeners: threads that sleep until a GetTickCountMs time subscribe,
// and whoever moves a hooked clock calls NotifyClockChanged afterwards. A
// listener runs on the notifying thread with no lock of this unit held; one
// notification already under way may still reach a listener just removed,
// so a listener keeps alive what it touches.
uint64_t AddClockListener(std::function<void()> listener);
void RemoveClockListener(uint64_t id);
void NotifyClockChanged();

// Auto-reset event: SetEvent wakes one waiter and the event resets itself.
class TAutoResetEvent {
public:
    void SetEvent();
    // Drops a signal nobody has waited for yet.
    void ResetEvent();
    // Waits up to ms milliseconds (UINT32_MAX: for ever); true when signalled.
    bool WaitFor(uint32_t ms);

private:
    std::mutex FLock;
    std::condition_variable FCond;
    bool FSignalled = false;
};
