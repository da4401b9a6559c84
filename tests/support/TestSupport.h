// Shared helpers of the tests: fake clock, pumping waits with a watchdog,
// fixture and output paths.
#pragma once

#include <QByteArray>
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

// Installs a fake clock for GetTickCountMs while alive; Step moves it on and
// wakes the threads sleeping until a time (threaded timers), which otherwise
// never wake on their own while the fake clock is installed. It counts the
// reads of each thread: a sleeping thread reads nothing, so a test sees a
// thread wake without watching the wall clock.
class FakeClock {
public:
    explicit FakeClock(uint32_t start = 1000000);
    ~FakeClock();
    FakeClock(const FakeClock&) = delete;
    FakeClock& operator=(const FakeClock&) = delete;
    void Step(uint32_t ms);
    void Set(uint32_t now);
    // From now on every read by the thread that made the clock moves it on
    // by ms after the read (0: reads leave it), so work timed by the clock
    // spends time as it goes; the listeners are not told.
    void StepEachRead(uint32_t ms) { FStepEachRead = ms; }
    // Moves the clock without telling the listeners: threads that sleep
    // until a time do not wake for it.
    void StepUntold(uint32_t ms) { FNow += ms; }
    uint32_t Now() const { return FNow; }
    // Reads made by one thread so far.
    uint64_t ReadsBy(std::thread::id thread) const;
    // Threads other than the one that made the clock that read it, in the
    // order of their first read.
    std::vector<std::thread::id> OtherReaders() const;

private:
    uint32_t Read();

    std::atomic<uint32_t> FNow;
    std::atomic<uint32_t> FStepEachRead { 0 };
    const std::thread::id FOwner = std::this_thread::get_id();
    mutable std::mutex FReadsLock;
    std::map<std::thread::id, uint64_t> FReads;
    std::vector<std::thread::id> FReaders;
};

// Pumps the main thread's events until condition holds or limitMs of real
// time have passed (the watchdog). Returns the last value of condition.
bool PumpUntil(const std::function<bool()>& condition, uint32_t limitMs = 5000);

// Pumps events until every call handed to the main thread before this one
// (PostToMainThread, RunOnMainThread, queued Qt calls) has run: a call posted
// now runs after them. False when it did not run within limitMs. A check that
// a worker which ended, or a call that was dropped, delivers nothing waits
// on this instead of a pause.
bool PumpQueuedCalls(uint32_t limitMs = 5000);

// Path of a file under tests/fixtures.
QString FixturePath(const QString& name);
// Folder for files tests write for people to look at (the build's test-output).
QString TestOutputDir();
// A fresh, empty temporary folder, removed when the process ends.
QString MakeTempDir();
// The bytes of a file; empty when it cannot be read.
QByteArray ReadFileBytes(const QString& path);
// Writes a file whole, making its folder (the test fails when it cannot).
void WriteFileBytes(const QString& path, const QByteArray& data);

// Ends the process with a message when still alive after limitMs: guards a
// blocking call (a destructor that joins a thread) that PumpUntil cannot.
class Watchdog {
public:
    Watchdog(uint32_t limitMs, const char* what);
    ~Watchdog();
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    struct TState;
    TState* FState;
};
