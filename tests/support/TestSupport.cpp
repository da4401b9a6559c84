/*
 * Test helpers: a fake tick clock, event pumping with real-time limits, file and folder helpers,
 * and a watchdog thread. FakeClock installs itself as the tick-count hook when built and clears
 * the hook when destroyed, so it must outlive anything that reads the clock. Step and Set wake
 * sleepers through NotifyClockChanged.
 */
#include "TestSupport.h"

#include "qvThreads.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

FakeClock::FakeClock(uint32_t start)
    : FNow(start)
{
    SetTickCountHook([this] { return Read(); });
}

FakeClock::~FakeClock() { SetTickCountHook({}); }

void FakeClock::Step(uint32_t ms)
{
    FNow += ms;
    NotifyClockChanged();
}

void FakeClock::Set(uint32_t now)
{
    FNow = now;
    NotifyClockChanged();
}

uint32_t FakeClock::Read()
{
    const std::thread::id self = std::this_thread::get_id();
    std::scoped_lock guard(FReadsLock);
    if (++FReads[self] == 1 && self != FOwner)
        FReaders.push_back(self);
    // The owner's read returns the old time and then advances it: with the clock at 1000 and
    // StepEachRead(5), reads give 1000, 1005, 1010.
    if (self == FOwner)
        return FNow.fetch_add(FStepEachRead.load());
    return FNow.load();
}

uint64_t FakeClock::ReadsBy(std::thread::id thread) const
{
    std::scoped_lock guard(FReadsLock);
    const auto it = FReads.find(thread);
    return it == FReads.end() ? 0 : it->second;
}

std::vector<std::thread::id> FakeClock::OtherReaders() const
{
    std::scoped_lock guard(FReadsLock);
    return FReaders;
}

bool PumpUntil(const std::function<bool()>& condition, uint32_t limitMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    for (;;) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (condition())
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return condition();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

bool PumpQueuedCalls(uint32_t limitMs)
{
    // The hand-over queue is first in, first out, and it is the road every
    // worker takes to the main thread.
    auto ran = std::make_shared<std::atomic<bool>>(false);
    // The flag is shared, so a call that runs after the limit has passed still writes to live
    // memory.
    PostToMainThread([ran] { *ran = true; });
    return PumpUntil([&] { return ran->load(); }, limitMs);
}

QString FixturePath(const QString& name) { return QDir(QStringLiteral(QV_FIXTURES_DIR)).filePath(name); }

QString TestOutputDir()
{
    const QString dir = QStringLiteral(QV_OUTPUT_DIR);
    QDir().mkpath(dir);
    return dir;
}

QString MakeTempDir()
{
    // The static list keeps every QTemporaryDir alive until static destruction at exit, which
    // removes the folders.
    static std::vector<std::unique_ptr<QTemporaryDir>> dirs;
    dirs.push_back(std::make_unique<QTemporaryDir>());
    return dirs.back()->path();
}

QByteArray ReadFileBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

void WriteFileBytes(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    // ASSERT_* returns from this void function on failure, so nothing is written after a failed
    // open.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << qPrintable(path);
    ASSERT_EQ(file.write(data), data.size()) << qPrintable(path);
}

struct Watchdog::TState {
    std::mutex Lock;
    std::condition_variable Done;
    bool Disarmed = false;
    std::thread Thread;
};

Watchdog::Watchdog(uint32_t limitMs, const char* what)
    : FState(new TState)
{
    FState->Thread = std::thread([state = FState, limitMs, what] {
        std::unique_lock guard(state->Lock);
        // The predicate lets a disarm made before the wait began, or a spurious wake, end the wait
        // correctly. _Exit ends the process without running destructors, so a hung join cannot
        // hold it.
        if (!state->Done.wait_for(guard, std::chrono::milliseconds(limitMs), [&] { return state->Disarmed; })) {
            std::fprintf(stderr, "watchdog: %s did not end within %u ms\n", what, limitMs);
            std::fflush(stderr);
            std::_Exit(3);
        }
    });
}

Watchdog::~Watchdog()
{
    {
        std::scoped_lock guard(FState->Lock);
        FState->Disarmed = true;
    }
    FState->Done.notify_all();
    // The thread reads FState, so it is joined before the state is deleted.
    FState->Thread.join();
    delete FState;
}
