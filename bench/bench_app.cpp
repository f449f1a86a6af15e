// The application's own files and channel: settings.xml written and read back with every
// key set (the exit write and the start-up read), and a later start's hand-over to the
// running instance (connect, send, answer), served by a thread standing in for the UI loop.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "app/settings/settings_xml.h"
#include "platform/ipc/single_instance.h"
#include "platform/window/monitors.h"

namespace {

std::string TempFolder() {
    // mkdtemp replaces the X's inside this string, so on success the pattern itself is the name of
    // the new folder; on failure the result is empty.
    std::string pattern = std::filesystem::temp_directory_path().string() + "/lv_bench_app_XXXXXX";
    return mkdtemp(pattern.data()) ? pattern : std::string();
}

void BM_SettingsWriteAndRead(benchmark::State& state) {
    platform::window::SetSimulatedMonitors({{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 96, L"one", {}, true}});
    const std::string folder = TempFolder();
    const std::wstring path(folder.begin(), folder.end());
    LVCTRL::AppSettings settings;
    // The lists are filled before the timed loop, so building them is not measured: nine ratios
    // from 1:2 to 9:10, twenty folders and ten presets with alternating flags.
    for (int i = 0; i < 9; ++i) settings.editor.tools.customRatios.push_back({1.0f + i, 2.0f + i});
    for (int i = 0; i < 20; ++i) settings.editor.browserFolders.push_back(L"/photos/folder " + std::to_wstring(i));
    for (int i = 0; i < 10; ++i) settings.editor.recentPresets.push_back({i % 2 == 0, L"Folder", L"Preset"});
    for (auto _ : state) {
        if (!LVCTRL::WriteSettingsFile(path + L"/settings.xml", settings, L"ZN Lumivue", L"5.10.5"))
            state.SkipWithError("write failed");
        // A new object for each pass, so no value read in an earlier pass can stand in for one
        // missing now.
        LVCTRL::AppSettings read;
        if (LVCTRL::ReadSettingsFile(path + L"/settings.xml", read, 0, L"", L"", L"") != LVCTRL::SettingsFileState::READ)
            state.SkipWithError("read failed");
        benchmark::DoNotOptimize(read);
    }
    std::filesystem::remove_all(folder);
    platform::window::SetSimulatedMonitors({});
}
BENCHMARK(BM_SettingsWriteAndRead)->Unit(benchmark::kMicrosecond);

void BM_HandOver(benchmark::State& state) {
    const std::string folder = TempFolder();
    platform::ipc::SingleInstance first(folder, "zn-lumivue");
    // Returning here is possible only because the thread has not started yet; destroying a
    // joinable std::thread ends the process.
    if (first.Acquire() != platform::ipc::SingleInstance::Role::FIRST) return state.SkipWithError("no lock");
    std::atomic<bool> stop{false};
    std::thread loop([&] {
        while (!stop) {
            pollfd p{first.ListenFd(), POLLIN, 0};
            // A connection wakes the poll at once, so the 20 ms timeout does not pace the
            // hand-overs; it only bounds how long the thread takes to notice stop.
            if (poll(&p, 1, 20) > 0)
                first.ServePending([](const std::vector<std::string>&) { return platform::ipc::Answer::ACCEPTED; });
        }
    });
    const std::vector<std::string> args = {"/photos/summer trip/IMG_0001.jpg"};
    // Each pass is one full round trip: the call returns the answer that the other thread's
    // handler gave.
    for (auto _ : state)
        if (platform::ipc::SingleInstance::SendToRunning(folder, "zn-lumivue", args) != platform::ipc::Answer::ACCEPTED)
            state.SkipWithError("not answered");
    stop = true;
    // The thread uses first and stop by reference, so it has to end before they go out of scope;
    // the wait falls outside the timed loop.
    loop.join();
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_HandOver)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
