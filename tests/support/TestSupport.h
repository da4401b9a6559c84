// Shared helpers of the tests: fake clock, pumping waits with a watchdog,
// fixture and output paths.
#pragma once

#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>

// Installs a fake clock for GetTickCountMs while alive; Step moves it on and
// wakes the threads sleeping until a time (threaded timers), which otherwise
// never wake on their own while the fake clock is installed.
class FakeClock {
public:
    explicit FakeClock(uint32_t start = 1000000);
    ~FakeClock();
    FakeClock(const FakeClock&) = delete;
    FakeClock& operator=(const FakeClock&) = delete;
    void Step(uint32_t ms);
    void Set(uint32_t now);
    uint32_t Now() const { return FNow; }

private:
    std::atomic<uint32_t> FNow;
};

// Pumps the main thread's events until condition holds or limitMs of real
// time have passed (the watchdog). Returns the last value of condition.
bool PumpUntil(const std::function<bool()>& condition, uint32_t limitMs = 5000);

// Pumps events for ms of real time.
void PumpFor(uint32_t ms);

// Path of a file under tests/fixtures.
QString FixturePath(const QString& name);
// Folder for files tests write for people to look at (the build's test-output).
QString TestOutputDir();
// A fresh, empty temporary folder, removed when the process ends.
QString MakeTempDir();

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
