// Common entry of the benchmark binaries: an offscreen QApplication, an
// optional check that a case and its reference produce the same result, then
// the registered benchmarks.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

// Returns the process exit code: 1 when check returns false (nothing is
// timed then), else 0 after the benchmarks ran. teardown runs last, while the
// application object still exists (to free widgets and threads).
int RunBenchmarks(
    int argc, char** argv, const std::function<bool()>& check = {}, const std::function<void()>& teardown = {});

// A benchmark's scene held in holder, made on first use; the binary's
// teardown resets the holder while the application object still exists.
template <class T> T& SceneIn(std::unique_ptr<T>& holder)
{
    if (!holder)
        holder = std::make_unique<T>();
    return *holder;
}

// Resident bytes of the process (/proc/self/statm, second field); 0 when unknown.
int64_t ResidentBytes();
// The peak of the resident set (VmHWM), and its reset to the current
// resident set (Linux: /proc/self/clear_refs), for probes of peak memory.
int64_t PeakResidentBytes();
// Points every tile host and the Bing REST host at host ("http://127.0.0.1:port"),
// so a benchmark reaches no real service.
void PointTileHostsAt(const QString& host);
void ResetPeakResident();
