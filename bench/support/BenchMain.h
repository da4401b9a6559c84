// Common entry of the benchmark binaries: an offscreen QApplication, an
// optional check that a case and its reference produce the same result, then
// the registered benchmarks.
#pragma once

#include <functional>

// Returns the process exit code: 1 when check returns false (nothing is
// timed then), else 0 after the benchmarks ran. teardown runs last, while the
// application object still exists (to free widgets and threads).
int RunBenchmarks(
    int argc, char** argv, const std::function<bool()>& check = {}, const std::function<void()>& teardown = {});
