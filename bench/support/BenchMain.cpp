#include "BenchMain.h"

#include <QApplication>
#include <benchmark/benchmark.h>

int RunBenchmarks(int argc, char** argv, const std::function<bool()>& check, const std::function<void()>& teardown)
{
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
