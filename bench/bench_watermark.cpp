// The save's watermark passes on a 24-MP 16-bit photo: a 5 % frame with the photo's
// shadow and five layers, one of them a tiled text with a shadow (the design of
// wm_canvas_fps.py), rendered as the worker's save does. Reports the peak resident
// memory above the level before each render ("extra_mb") against the 16-bit output
// ("output16_mb") and the processor time of all threads per render ("cpu_ms").
// LUMIVUE_BENCH_PNG=FILE also writes the render for a look (and FILE.raw, its samples).
#include <QGuiApplication>

#include <sys/resource.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "imageprocess/builtin_profiles.h"
#include "ui/framework/file_helpers.h"
#include "utils/xml_file.h"
#include "watermark/render/image_cache.h"
#include "watermark/render/render_model.h"
#include "watermark/wf_model_xml.h"

using namespace WatermarkFrame;

namespace {

// The words go into the XML unescaped, so they must hold no markup characters. One anchor name
// serves both the photo's point and the watermark's own point. The arguments must follow the order
// of the placeholders, and the whole text has to fit the 2048 bytes, since snprintf cuts off the
// rest.
std::string Text(const char* words, int scale, const char* anchor, bool tiled, bool shadow) {
    char out[2048];
    std::snprintf(out, sizeof out,
                  "<watermark type=\"text\"><color a=\"255\" r=\"255\" g=\"255\" b=\"255\"/><outline enable=\"true\"/>"
                  "<text>ZN Lumivue %s</text><text_format><font_name>DejaVu Serif</font_name><bold>1</bold>"
                  "</text_format><scale_mode>custom</scale_mode><scale>%d</scale><anchor_mode>photo</anchor_mode>"
                  "<anchor_point fixed=\"false\">%s</anchor_point><anchor_point_wm fixed=\"false\">%s</anchor_point_wm>"
                  "<offset x=\"0\" y=\"0\"/><tile enable=\"%s\" spacing=\"60\"/><shadow enable=\"%s\"><color r=\"0\" "
                  "g=\"0\" b=\"0\"/><opacity>70</opacity><offset>20</offset><radius>20</radius><angle>450</angle>"
                  "</shadow></watermark>",
                  words, scale, anchor, anchor, tiled ? "true" : "false", shadow ? "true" : "false");
    return out;
}

// Scale and opacity are the same for each shape; only the kind and the anchor differ.
std::string Shape(const char* kind, const char* anchor) {
    char out[1024];
    std::snprintf(out, sizeof out,
                  "<watermark type=\"graphics\"><kind>%s</kind><scale_mode>custom</scale_mode><scale>8</scale>"
                  "<anchor_mode>photo</anchor_mode><anchor_point fixed=\"false\">%s</anchor_point>"
                  "<anchor_point_wm fixed=\"false\">%s</anchor_point_wm><offset x=\"0\" y=\"0\"/>"
                  "<opacity>60</opacity></watermark>",
                  kind, anchor, anchor);
    return out;
}

// The layers spread over the four corners and the centre. Only the first is tiled with a shadow of
// its own; the photo's shadow is set separately in the frame.
std::string BusyDesign() {
    return "<watermark_model><frame type=\"simple\"><simple_frame><color r=\"250\" g=\"248\" b=\"242\"/>"
           "<frames t=\"50\" b=\"50\" l=\"50\" r=\"50\" link=\"15\"/></simple_frame><photo_effects>"
           "<outline enable=\"false\"/><shadow enable=\"true\"><color r=\"0\" g=\"0\" b=\"0\"/><opacity>50</opacity>"
           "<offset>8</offset><radius>10</radius><angle>450</angle></shadow></photo_effects></frame><watermarks>" +
           Text("tiled", 5, "lt", true, true) + Shape("ellipse", "rt") + Shape("polygon", "lb") +
           Shape("triangle", "rb") + Text("dragged", 12, "c", false, false) + "</watermarks></watermark_model>";
}

// The colon test keeps a field from matching a longer name that begins the same way. atol skips
// the blanks and stops at the unit, so "VmHWM:   123456 kB" gives 123456. A missing field gives
// -1.
long StatusKb(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const size_t n = std::strlen(field);
    while (std::getline(status, line))
        if (line.compare(0, n, field) == 0 && line[n] == ':') return std::atol(line.c_str() + n + 1);
    return -1;
}

// Processor time of every thread of the process so far, in seconds.
double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Writing 5 makes Linux lower the peak, VmHWM, to the present resident size. The temporary stream
// closes at the end of the statement, so the reset is done before the next reading.
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// A smooth 16-bit photo: ramps in every channel.
void Photo16(CImageDataInfo& photo, int w, int h) {
    // Both sides must be at least 2, since the ramps divide by w - 1 and h - 1. They end exactly
    // on their limits: at x = 5999 of 6000 the middle channel is 20000 + 30000 = 50000. The long
    // long constants keep the products from overflowing int in larger pictures.
    photo.Create(w, h, 3, 2);
    for (int y = 0; y < h; ++y) {
        uint16_t* p = reinterpret_cast<uint16_t*>(photo.GetPixelPtr(0, y));
        for (int x = 0; x < w; ++x, p += 3) {
            p[0] = uint16_t(65535LL * y / (h - 1));
            p[1] = uint16_t(20000 + 30000LL * x / (w - 1));
            p[2] = uint16_t(65535LL * x / (w - 1));
        }
    }
}

void BM_SaveWatermarkPasses(benchmark::State& state) {
    WF_SETTINGS model;
    {
        const std::string xml = BusyDesign();
        TiXmlDocument doc;
        doc.Parse(xml.c_str());
        // The root is tested first because text that fails to parse may leave none. The model is
        // read once, and all renders share it.
        if (!doc.RootElement() || !WFModelReadXml(model, doc.RootElement())) {
            state.SkipWithError("model");
            return;
        }
    }
    CImageDataInfo photo;
    Photo16(photo, 6000, 4000);
    const auto* profile =
        &ImageProcess::ColorProfile::GetBuiltinProfile(ImageProcess::ColorProfile::BUILTIN_PROFILE_SRGB);
    double extra = 0, output_mb = 0, cpu = 0;
    long renders = 0;
    for (auto _ : state) {
        // A new cache and output for each render keep one iteration from reusing what the one
        // before it prepared.
        CWFImageCache cache;
        CImageDataInfo out;
        // The order counts: reset the peak, then read the level, then start the clock. The photo
        // is already resident and so belongs to the base. A base of 700000 kB and a peak of
        // 1109600 kB give 409600 / 1024 = 400 MB extra.
        ResetPeak();
        const long base = StatusKb("VmRSS");
        const double start = CpuSeconds();
        if (!WFRenderModel(model, out, photo, cache, 1, profile, nullptr, nullptr, nullptr, nullptr)) {
            state.SkipWithError("render");
            return;
        }
        cpu += CpuSeconds() - start;
        extra += (StatusKb("VmHWM") - base) / 1024.0;
        // Six bytes are three channels of two bytes: 6000 x 4000 pixels would be 137.3 MB. It is
        // assigned, not summed, unlike the two totals that are averaged at the end.
        output_mb = double(out.width) * out.height * 6 / 1048576.0;
        ++renders;
        // Processor time and peak are already taken, so writing the files does not enter this
        // render's figures for them.
        if (const char* png = std::getenv("LUMIVUE_BENCH_PNG"); png && renders == 1) {
            // The 16-bit samples as they are (FILE.raw, for comparing renders) and their
            // top bytes as a PNG to look at.
            CImageDataInfo look;
            look.Create(out.width, out.height, out.channels, 1);
            std::ofstream raw(std::string(png) + ".raw", std::ios::binary);
            for (int y = 0; y < out.height; ++y) {
                const uint16_t* s = reinterpret_cast<const uint16_t*>(out.GetPixelPtr(0, y));
                // Rows go out one by one with only their samples, so padding between rows stays
                // out of the file. It has no header, and the samples keep the machine's byte
                // order.
                raw.write(reinterpret_cast<const char*>(s), std::streamsize(out.width) * out.channels * 2);
                unsigned char* d = look.GetPixelPtr(0, y);
                for (int i = 0; i < out.width * out.channels; ++i) d[i] = (unsigned char)(s[i] >> 8);
            }
            SaveImageAsPng(look, std::wstring(png, png + std::strlen(png)).c_str());
        }
    }
    // A failed render returns earlier, so these averages cover completed renders only.
    state.counters["extra_mb"] = extra / double(renders);
    state.counters["cpu_ms"] = 1000 * cpu / double(renders);
    state.counters["output16_mb"] = output_mb;
}
// A fixed count stops Google Benchmark from choosing its own number of these long renders.
BENCHMARK(BM_SaveWatermarkPasses)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    // The final 0 keeps a platform the caller has already set. This must come before
    // QGuiApplication, which picks its platform when constructed.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    // Qt has by now taken its own options out of argc and argv; Google Benchmark parses what
    // remains.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
