/*
 * Runs the registered benchmarks inside a QApplication after an optional check. It also reads the
 * process's current and peak resident memory from Linux /proc files, and resets that peak.
 * PointTileHostsAt sends every tile host and the Bing REST host to one address.
 */
#include "BenchMain.h"

#include "uqvBingRest.h"
#include "uqvNativeTileServer.h"

#include <QApplication>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <unistd.h>

int RunBenchmarks(int argc, char** argv, const std::function<bool()>& check, const std::function<void()>& teardown)
{
    // The offscreen platform is set only when none is given, and it must be set before the
    // QApplication is built.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int code = 1;
    if (!check || check()) {
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        code = 0;
    }
    if (teardown)
        teardown();
    return code;
}

void ResetPeakResident()
{
    // Writing "5" to clear_refs resets VmHWM to the current resident set. If the file cannot be
    // opened, nothing changes.
    if (FILE* file = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", file);
        std::fclose(file);
    }
}

int64_t PeakResidentBytes()
{
    FILE* file = std::fopen("/proc/self/status", "r");
    if (!file)
        return 0;
    char line[256];
    long kb = 0;
    // Stops at the first VmHWM line. If there is none, kb stays 0 and so does the result.
    while (std::fgets(line, sizeof line, file))
        if (std::sscanf(line, "VmHWM: %ld kB", &kb) == 1)
            break;
    std::fclose(file);
    return int64_t(kb) * 1024;
}

int64_t ResidentBytes()
{
    FILE* file = std::fopen("/proc/self/statm", "r");
    if (!file)
        return 0;
    long size = 0, resident = 0;
    const int read = std::fscanf(file, "%ld %ld", &size, &resident);
    std::fclose(file);
    // The second statm field counts resident pages, so it is multiplied by the page size.
    return read == 2 ? int64_t(resident) * sysconf(_SC_PAGESIZE) : 0;
}

void PointTileHostsAt(const QString& host)
{
    // Every index from 0 below TileHostCount is cast to a TTileHost.
    for (int h = 0; h < TileHostCount; ++h)
        setTileHostSetting(static_cast<TTileHost>(h), host);
    setBingRestHost(host);
}
