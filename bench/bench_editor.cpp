// The editor's start and exit as a user meets them: from starting zn-lumivue to its main
// window shown (the program answers through its automation socket), and from Quit to the
// process gone. Each run starts with fresh folders, as a first instance.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/tests/editor_process.h"

namespace {

std::string FreshHome() {
    std::string pattern = std::filesystem::temp_directory_path().string() + "/lv_bench_editor_XXXXXX";
    return mkdtemp(pattern.data()) ? pattern : std::string();
}

bool WindowShown(const rapidjson::Document& d) {
    return d.HasMember("window") && d["window"].IsObject() && d["window"]["visible"].GetBool();
}

void BM_StartToVisibleWindow(benchmark::State& state) {
    for (auto _ : state) {
        const std::string home = FreshHome();
        const auto start = Clock::now();
        EditorProcess editor(home, {});
        if (!WindowShown(editor.DumpWhen(WindowShown))) state.SkipWithError("the window did not show");
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        editor.Request("command 107");
        editor.WaitExit();
        std::filesystem::remove_all(home);
    }
}
BENCHMARK(BM_StartToVisibleWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_QuitToProcessEnd(benchmark::State& state) {
    for (auto _ : state) {
        const std::string home = FreshHome();
        EditorProcess editor(home, {});
        if (!WindowShown(editor.DumpWhen(WindowShown))) state.SkipWithError("the window did not show");
        const auto start = Clock::now();
        editor.Request("command 107");
        if (editor.WaitExit() != 0) state.SkipWithError("the program did not end cleanly");
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        std::filesystem::remove_all(home);
    }
}
BENCHMARK(BM_QuitToProcessEnd)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_SecondStartHandsOver(benchmark::State& state) {
    const std::string home = FreshHome();
    EditorProcess first(home, {});
    if (!WindowShown(first.DumpWhen(WindowShown))) state.SkipWithError("the window did not show");
    for (auto _ : state) {
        const auto start = Clock::now();
        EditorProcess second(home, {home + "/photo.jpg"}, LUMIVUE_BIN_DIR, false);
        if (second.WaitExit() != 0) state.SkipWithError("the second start did not end cleanly");
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        // The first says the photo is missing; answered, it takes the next hand-over.
        first.DumpWithDialog();
        first.Request("dialog 1");
        first.DumpWhen([](const rapidjson::Document& d) { return d["dialog"].IsNull(); });
    }
    first.Request("command 107");
    first.WaitExit();
    std::filesystem::remove_all(home);
}
BENCHMARK(BM_SecondStartHandsOver)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
