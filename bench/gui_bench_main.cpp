// The main of the benchmarks that drive windows: the UI thread is this one, on the X
// display when there is one and offscreen otherwise.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "platform/window/ui_loop.h"

int main(int argc, char** argv) {
    if (!std::getenv("DISPLAY")) setenv("QT_QPA_PLATFORM", "offscreen", 0);
    platform::window::InitializeUi(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
