// The real zn-lumivue with a photo, timed as a user meets it (through its automation
// socket; the pointer is the real one, so run it under xvfb-run):
//   OpenToFirstFrame: Ctrl+O of a 24-MP JPEG until the main view has shown a frame of it.
//   LastVisibleThumbnail: the same open with a preset folder of 40 presets at 3 columns
//     showing, until every visible thumbnail is made for the new photo (target 2 s);
//     counter after_open_ms, the part after the photo is open.
//   ExposureDrag: the Exposure slider dragged by the real pointer for three seconds;
//     counter fps, the main view's frames per second during the drag.
//   MaskBrushStroke: a size-50 mask brush stroke of the real pointer across the photo in
//     the regional step for three seconds; counters fps, the main view's paints per
//     second during it, and recorded_ms, release to the stroke's history row.
//   StartWithPhotoToQuiet: the program started with the photo in a fresh folder, until it
//     is quiet (asked through `idle`, its processor time still for half a second);
//     counters cpu_s, its processor time (user and system) from the start to quiet
//     (target 1.5 s), and peak_mb, its peak resident memory (target 350 MB).
#include <benchmark/benchmark.h>

#include <QColor>
#include <QCoreApplication>
#include <QImage>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/tests/editor_process.h"

namespace {

namespace fs = std::filesystem;
using Json = rapidjson::Value;

// A folder of its own with a 6000 x 4000 JPEG and a user preset folder of 40 presets, made once.
const std::string& Home() {
    static const std::string home = [] {
        std::string pattern = fs::temp_directory_path().string() + "/lv_bench_photo_XXXXXX";
        if (!mkdtemp(pattern.data())) return std::string();
        QImage image(6000, 4000, QImage::Format_RGB888);
        for (int y = 0; y < 4000; ++y) {
            uchar* row = image.scanLine(y);
            for (int x = 0; x < 6000; ++x) {
                row[3 * x] = uchar(80 + x / 40 + (x * y) % 7);
                row[3 * x + 1] = uchar(60 + y / 40);
                row[3 * x + 2] = uchar(50 + (y < 1500 ? 120 : 0));
            }
        }
        image.save(QString::fromStdString(pattern + "/photo.jpg"), "JPG", 90);
        fs::create_directories(pattern + "/Presets/Global/Forty");
        for (int i = 0; i < 40; ++i) {
            std::ofstream(pattern + "/Presets/Global/Forty/Look " + std::to_string(i) + ".znlvp")
                << "<?xml version=\"1.0\" encoding=\"UTF-8\" ?><preset><appver>10.0.0.3</appver><type>global</type>"
                   "<values><exposure value=\""
                << (i - 20) * 0.05 << "\"/><vibrance value=\"" << i << "\"/></values></preset>";
        }
        std::ofstream(pattern + "/settings.xml")
            << "<settings><show_help_startup>0</show_help_startup><globalpreset_preview_size>small"
               "</globalpreset_preview_size><tool_options><mask_brush><brush><size>50</size></brush>"
               "</mask_brush></tool_options></settings>";
        return pattern;
    }();
    return home;
}

rapidjson::Document Await(EditorProcess& editor, const std::function<bool(const rapidjson::Document&)>& ready) {
    rapidjson::Document d;
    const auto end = Clock::now() + std::chrono::seconds(120);
    while (Clock::now() < end) {
        d = editor.Request("dump");
        if (d.IsObject() && d["window"].IsObject() && ready(d)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return d;
}

bool Idle(const rapidjson::Document& d) { return d["dialog"].IsNull() && d["window"]["enabled"].GetBool(); }
int Frames(const rapidjson::Document& d) { return d["state"]["main_view_frames"].GetInt(); }
bool Open(const rapidjson::Document& d) { return d["state"]["edit_step"].GetInt() == 0; }

bool ThumbnailsReady(const rapidjson::Document& d, int source) {
    const Json& p = d["state"]["presets"];
    if (p["source_image_number"].GetInt() == source || p["items"].Empty()) return false;
    for (const Json& item : p["items"].GetArray())
        if (item["visible"].GetBool() && !item["ready"].GetBool()) return false;
    return true;
}

void Close(EditorProcess& editor) {
    editor.Request("command 104");
    Await(editor, [](const auto& d) { return !Open(d) && Idle(d); });
}

void BM_OpenToFirstFrame(benchmark::State& state) {
    EditorProcess editor(Home(), {}, LUMIVUE_BIN_DIR, true, "", std::getenv("DISPLAY") ? "xcb" : "offscreen");
    editor.DumpWithWindow();
    for (auto _ : state) {
        const int frames = Frames(editor.Request("dump"));
        editor.Request("file " + Home() + "/photo.jpg");
        const auto start = Clock::now();
        editor.Request("command 100");
        const auto d = Await(editor, [&](const auto& d) { return Open(d) && Frames(d) > frames; });
        if (!Open(d)) state.SkipWithError("the photo did not open");
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        Close(editor);
    }
    editor.Request("command 107");
    editor.WaitExit();
}
BENCHMARK(BM_OpenToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_LastVisibleThumbnail(benchmark::State& state) {
    EditorProcess editor(Home(), {}, LUMIVUE_BIN_DIR, true, "", std::getenv("DISPLAY") ? "xcb" : "offscreen");
    rapidjson::Document d = editor.DumpWithWindow();
    // The folder opens with a click where it is listed (the panel is enabled with a photo).
    editor.Request("file " + Home() + "/photo.jpg");
    editor.Request("command 100");
    d = Await(editor, [](const auto& d) { return Open(d) && Idle(d); });
    for (const Json& f : d["state"]["presets"]["folders"].GetArray())
        if (std::string(f["name"].GetString()) == "Forty")
            std::system(("xdotool mousemove " + std::to_string(f["x"].GetInt()) + " " + std::to_string(f["y"].GetInt()) +
                         " click 1")
                            .c_str());
    d = Await(editor, [](const auto& d) { return std::string(d["state"]["presets"]["folder"].GetString()) == "Forty"; });
    Close(editor);
    int visible = 0;
    double after_open_ms = 0;
    for (auto _ : state) {
        const int before = editor.Request("dump")["state"]["presets"]["source_image_number"].GetInt();
        editor.Request("file " + Home() + "/photo.jpg");
        const auto start = Clock::now();
        editor.Request("command 100");
        Clock::time_point opened{};
        d = Await(editor, [&](const auto& d) {
            if (Open(d) && opened == Clock::time_point{}) opened = Clock::now();
            return Open(d) && ThumbnailsReady(d, before);
        });
        if (!ThumbnailsReady(d, before)) state.SkipWithError("the thumbnails did not come");
        const auto end = Clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        after_open_ms = std::chrono::duration<double, std::milli>(end - opened).count();
        visible = 0;
        for (const Json& item : d["state"]["presets"]["items"].GetArray()) visible += item["visible"].GetBool();
        Close(editor);
    }
    state.counters["visible"] = visible;
    state.counters["after_open_ms"] = after_open_ms;
    editor.Request("command 107");
    editor.WaitExit();
}
BENCHMARK(BM_LastVisibleThumbnail)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The visible slider of the row labelled "Exposure" (the slider nearest the label's line).
const Json* ExposureSlider(const Json& node) {
    std::vector<const Json*> labels, sliders;
    std::function<void(const Json&)> walk = [&](const Json& w) {
        const std::string c = w["class"].GetString();
        if (w["visible"].GetBool() && c.ends_with("CLabel") && std::string(w["text"].GetString()) == "Exposure")
            labels.push_back(&w);
        if (w["visible"].GetBool() && c.ends_with("CSlider")) sliders.push_back(&w);
        for (const Json& child : w["children"].GetArray()) walk(child);
    };
    walk(node);
    if (labels.empty()) return nullptr;
    const Json& label = *labels[0];
    const int line = label["screen"][1].GetInt() + label["screen"][3].GetInt() / 2;
    const Json* best = nullptr;
    int distance = 1 << 30;
    for (const Json* s : sliders) {
        const int d = std::abs((*s)["screen"][1].GetInt() + (*s)["screen"][3].GetInt() / 2 - line);
        if (d < distance) best = s, distance = d;
    }
    return best;
}

// The editor on the X display with the photo open (null, the benchmark skipped, without
// a display).
std::unique_ptr<EditorProcess> OpenOnDisplay(benchmark::State& state) {
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("needs an X display and xdotool (run under xvfb-run)");
        for (auto _ : state) {
        }
        return nullptr;
    }
    auto editor = std::make_unique<EditorProcess>(Home(), std::vector<std::string>{}, LUMIVUE_BIN_DIR, true, "", "xcb");
    editor->DumpWithWindow();
    editor->Request("file " + Home() + "/photo.jpg");
    editor->Request("command 100");
    Await(*editor, [](const auto& d) { return Open(d) && Idle(d); });
    return editor;
}

// Quits, leaving the changed photo unsaved.
void QuitDiscarding(EditorProcess& editor) {
    editor.Request("command 107");
    Await(editor, [](const auto& d) { return !d["dialog"].IsNull(); });
    editor.Request("dialog 7");
    editor.WaitExit();
}

void BM_ExposureDrag(benchmark::State& state) {
    const std::unique_ptr<EditorProcess> open = OpenOnDisplay(state);
    if (!open) return;
    EditorProcess& editor = *open;
    rapidjson::Document d;
    double fps = 0;
    for (auto _ : state) {
        d = editor.Request("dump");
        const Json* slider = ExposureSlider(d["window"]);
        if (!slider) {
            state.SkipWithError("no Exposure slider");
            break;
        }
        const int x0 = (*slider)["screen"][0].GetInt() + (*slider)["state"]["thumb_x"].GetInt();
        const int y = (*slider)["screen"][1].GetInt() + (*slider)["screen"][3].GetInt() / 2;
        const int frames = Frames(d);
        std::system(("xdotool mousemove " + std::to_string(x0) + " " + std::to_string(y) + " mousedown 1").c_str());
        const auto start = Clock::now();
        // Three seconds of back-and-forth moves, one every 16 ms as a hand drags.
        for (int i = 0; Clock::now() - start < std::chrono::seconds(3); ++i) {
            const int x = x0 + (i % 60 < 30 ? i % 30 : 30 - i % 30);
            std::system(("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y)).c_str());
            std::this_thread::sleep_for(std::chrono::milliseconds(16));
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        const int shown = Frames(editor.Request("dump")) - frames;
        std::system("xdotool mouseup 1");
        fps = shown / seconds;
        state.SetIterationTime(seconds);
        Await(editor, Idle);
    }
    state.counters["fps"] = fps;
    QuitDiscarding(editor);
}
BENCHMARK(BM_ExposureDrag)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

int Paints(const rapidjson::Document& d) { return d["state"]["main_view_paints"].GetInt(); }
int Rows(const rapidjson::Document& d) { return int(d["state"]["history"].Size()); }

void BM_MaskBrushStroke(benchmark::State& state) {
    const std::unique_ptr<EditorProcess> open = OpenOnDisplay(state);
    if (!open) return;
    EditorProcess& editor = *open;
    editor.Request("command 207");
    Await(editor, [](const auto& d) { return d["state"]["edit_step"].GetInt() == 1 && Idle(d); });
    editor.Request("command 223");
    rapidjson::Document d = editor.Request("dump");
    if (d["state"]["tool_states"]["223"].GetInt() == 0 || !d["state"].HasMember("main_view_photo")) {
        state.SkipWithError("the mask brush did not switch on");
        for (auto _ : state) {
        }
        return;
    }
    const Json& photo = d["state"]["main_view_photo"];
    const int x0 = photo[0].GetInt(), y0 = photo[1].GetInt(), x1 = photo[2].GetInt(), y1 = photo[3].GetInt();
    double fps = 0, recorded_ms = 0;
    int row = 0;
    for (auto _ : state) {
        d = editor.Request("dump");
        const int paints = Paints(d), rows = Rows(d);
        const int y = y0 + (y1 - y0) * (1 + row++ % 4) / 6;
        std::system(("xdotool mousemove " + std::to_string(x0 + 20) + " " + std::to_string(y) + " mousedown 1").c_str());
        // Three seconds of a size-50 stroke across the photo and back, one move every 16 ms,
        // from one xdotool process: a process per move would make the pointer only as fast
        // as processes start on a busy machine.
        std::string moves = "xdotool";
        for (int i = 0; i < 3000 / 16; ++i) {
            const int span = x1 - x0 - 40, step = (i * 6) % (2 * span);
            const int x = x0 + 20 + (step < span ? step : 2 * span - step);
            moves += " mousemove " + std::to_string(x) + " " + std::to_string(y + (i % 8)) + " sleep 0.016";
        }
        const auto start = Clock::now();
        std::system(moves.c_str());
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        const int shown = Paints(editor.Request("dump")) - paints;
        std::system("xdotool mouseup 1");
        const auto released = Clock::now();
        Await(editor, [&](const auto& d) { return Rows(d) == rows + 1 && Idle(d); });
        recorded_ms = std::chrono::duration<double, std::milli>(Clock::now() - released).count();
        fps = shown / seconds;
        state.SetIterationTime(seconds);
    }
    state.counters["fps"] = fps;
    state.counters["recorded_ms"] = recorded_ms;
    QuitDiscarding(editor);
}
BENCHMARK(BM_MaskBrushStroke)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

// The process's user and system time in seconds, from /proc (0 when it is gone).
double ProcessSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    // After the name: state is field 3; utime and stime are fields 14 and 15.
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) utime = std::stoull(field);
        if (i == 15) stime = std::stoull(field);
    }
    return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

// The process's peak resident memory in MB (VmHWM).
double PeakMegabytes(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

void BM_StartWithPhotoToQuiet(benchmark::State& state) {
    double cpu = 0, peak = 0;
    for (auto _ : state) {
        // A folder of its own each time: the program starts as a first run does.
        std::string home = fs::temp_directory_path().string() + "/lv_bench_quiet_XXXXXX";
        if (!mkdtemp(home.data())) {
            state.SkipWithError("no folder");
            break;
        }
        fs::copy_file(Home() + "/photo.jpg", home + "/photo.jpg");
        std::ofstream(home + "/settings.xml")
            << "<settings><show_help_startup>0</show_help_startup></settings>";
        const auto start = Clock::now();
        EditorProcess editor(home, {home + "/photo.jpg"}, LUMIVUE_BIN_DIR, true, "",
                             std::getenv("DISPLAY") ? "xcb" : "offscreen");
        // Quiet: half a second in which the process used at most 20 ms of processor time.
        std::vector<std::pair<Clock::time_point, double>> samples;
        while (Clock::now() - start < std::chrono::seconds(120)) {
            if (editor.RequestText("idle").empty() && editor.Exited()) break;
            const auto now = Clock::now();
            samples.emplace_back(now, ProcessSeconds(editor.Pid()));
            auto past = samples.end();
            while (past != samples.begin() && now - std::prev(past)->first < std::chrono::milliseconds(500)) --past;
            if (past != samples.begin() && samples.back().second - std::prev(past)->second <= 0.02) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        cpu = samples.empty() ? 0 : samples.back().second;
        peak = PeakMegabytes(editor.Pid());
        if (!Open(editor.Request("dump"))) state.SkipWithError("the photo did not open");
        editor.Request("command 107");
        editor.WaitExit();
        fs::remove_all(home);
    }
    state.counters["cpu_s"] = cpu;
    state.counters["peak_mb"] = peak;
}
BENCHMARK(BM_StartWithPhotoToQuiet)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    // Qt writes the photo once.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
