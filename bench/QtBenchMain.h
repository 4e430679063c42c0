#pragma once

#include <QApplication>
#include <benchmark/benchmark.h>

// The main of a benchmark that needs a QApplication but no screen: offscreen unless told otherwise.
inline int runOffscreenBenchmarks(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
