// A 100-MP photo in the real program with real X input: opened with Ctrl+O, viewed at
// fit, 1:1 and a zoom step, an Exposure step, a 16:9 crop, a mask brush stroke, a clone
// stroke, a liquify stroke and Save As a JPEG, in 8 and in 16 bits. Each either works or
// is refused with the out-of-memory message; the program is never killed. The same again
// with the program's address space held below what the photo needs: the message, not a
// kill. The peak memory of each run is printed. Skipped without an X display or xdotool.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QImage>
#include <QImageReader>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/tests/real_input_fixture.h"

namespace {

using namespace real_input;

constexpr int kWidth = 12288, kHeight = 8192;  // 100.7 MP
// The display-area bar's zoom controls.
constexpr int kFit = 1003, kOneToOne = 1005, kZoomIn = 1008, kZoomOut = 1009;

// A smooth ramp in red and green, a fine texture in blue (clone and liquify move it).
uint8_t Red(int x) { return uint8_t(20 + x * 200 / kWidth); }
uint8_t Green(int y) { return uint8_t(20 + y * 200 / kHeight); }
uint8_t Blue(int x, int y) { return uint8_t(60 + ((x ^ y) & 63)); }
// What a reduced copy keeps of the texture, give or take what its blocks leave over.
constexpr double kBlueMean = 60 + 63 / 2.0;

bool WriteBigPhoto(const std::string& path, int bits) {
    return WriteRgbTiff(path, kWidth, kHeight, bits, 64, true, [](int x, int y, int c) -> unsigned {
        return c == 0 ? Red(x) : c == 1 ? Green(y) : Blue(x, y);
    });
}

// A field of /proc/PID/status in kB ("VmHWM", "VmSize"), or -1.
long StatusKb(pid_t pid, const std::string& field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field + ":", 0) == 0) return std::atol(line.c_str() + field.size() + 1);
    return -1;
}

class BigPhotoRealInput : public RealInputTest {
protected:
    void SetUp() override {
        RealInputTest::SetUp();
        if (IsSkipped()) return;
        // The window over the screen (no window manager places it); the crop held to 16:9
        // and the mask brush at its largest, hard, as settings.xml keeps them.
        home_.WriteFile("settings.xml",
                        "<settings><show_help_startup>0</show_help_startup>"
                        "<mainwnd_rect x=\"0\" y=\"0\" width=\"1600\" height=\"1000\" maximized=\"0\"/>"
                        "<tool_options><croper><ratio>16.000000:9.000000</ratio></croper>"
                        "<mask_brush><brush><size>100</size><feather>0</feather><flow>100</flow>"
                        "<opacity>100</opacity></brush></mask_brush></tool_options></settings>");
        photo_ = home_.Path("hundred.tif");
        ASSERT_TRUE(WriteBigPhoto(photo_, 8));
    }

    enum class Outcome { kDone, kRefused, kFailed };

    // Dumps until `done` holds, or the out-of-memory message shows (answered with OK), for
    // at most `seconds`. A program that ends meanwhile, another message or no answer in
    // time is a failure.
    Outcome AwaitStep(const std::string& what, const std::function<bool(const rapidjson::Document&)>& done,
                      int seconds = 120) {
        const auto start = Clock::now(), end = start + std::chrono::seconds(seconds);
        const auto took = [&] { return std::chrono::duration<double>(Clock::now() - start).count(); };
        while (Clock::now() < end) {
            if (editor_->Exited()) {
                ADD_FAILURE() << what << ": the program ended (code " << editor_->WaitExit() << ")";
                return Outcome::kFailed;
            }
            const rapidjson::Document d = editor_->Request("dump");
            if (d.IsObject() && d["dialog"].IsObject()) {
                const std::string message =
                    d["dialog"].HasMember("message") ? d["dialog"]["message"].GetString() : d["dialog"]["title"].GetString();
                editor_->Request("dialog 1");
                if (message.find("not enough memory") == std::string::npos) {
                    ADD_FAILURE() << what << ": unexpected message \"" << message << "\"";
                    return Outcome::kFailed;
                }
                std::printf("%s: refused for memory after %.1f s\n", what.c_str(), took());
                std::fflush(stdout);
                ++refusals_;
                AwaitDump(*editor_, Idle);
                return Outcome::kRefused;
            }
            if (d.IsObject() && d["window"].IsObject() && done(d)) {
                std::printf("%s: %.1f s\n", what.c_str(), took());
                std::fflush(stdout);
                return Outcome::kDone;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ADD_FAILURE() << what << ": neither done nor refused in " << seconds << " s";
        return Outcome::kFailed;
    }

    rapidjson::Document Dump() { return editor_->Request("dump"); }
    // Keys once the program is idle (its accelerators see the keys' state as it handles them).
    bool Key(const std::string& keys) {
        AwaitDump(*editor_, Idle);
        editor_->Request("idle");
        return Xdo("key " + keys);
    }

    // The photo's corners on the screen.
    struct Placement {
        int x0, y0, x1, y1;
        int X(double fx) const { return x0 + int((x1 - x0) * fx); }
        int Y(double fy) const { return y0 + int((y1 - y0) * fy); }
        int Width() const { return x1 - x0; }
    };
    static Placement Photo(const rapidjson::Document& d) {
        const Json& p = d["state"]["main_view_photo"];
        return {p[0].GetInt(), p[1].GetInt(), p[2].GetInt(), p[3].GetInt()};
    }
    static bool ToolOn(const rapidjson::Document& d, int id) {
        return d["state"]["tool_states"][std::to_string(id).c_str()].GetInt() != 0;
    }
    static std::string LastRow(const rapidjson::Document& d) {
        const Json& rows = d["state"]["history"];
        const Json& row = rows[rows.Size() - 1];
        return std::string(row["text"].GetString()) + "|" + row["value"].GetString();
    }

    // A drag with the button held, in small steps as a hand moves.
    static void Drag(int x0, int y0, int x1, int y1) {
        ASSERT_TRUE(Xdo("mousemove " + std::to_string(x0) + " " + std::to_string(y0) + " mousedown 1"));
        for (int i = 1; i <= 12; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            ASSERT_TRUE(Xdo("mousemove " + std::to_string(x0 + (x1 - x0) * i / 12) + " " +
                            std::to_string(y0 + (y1 - y0) * i / 12)));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ASSERT_TRUE(Xdo("mouseup 1"));
    }

    // A tool left on by a refusal is switched off with its key, so the next one starts clean.
    void EnsureOff(int id, const std::string& key) {
        AwaitDump(*editor_, Idle);
        if (ToolOn(Dump(), id)) {
            Key(key);
            AwaitDump(*editor_, [&](const auto& d) { return !ToolOn(d, id) && Idle(d); });
        }
    }

    // How far a session goes: the view's steps (open, 1:1, a zoom step, fit), on to the
    // crop, or every step.
    enum class Until { kView, kCrop, kAll };

    // A photographer's session on the big photo. `expect_done` requires each step to work
    // (plenty of memory); otherwise a refusal for memory is as good, but a step that
    // reports success must have done its work.
    void RunSession(bool expect_done, Until until = Until::kAll) {
        // Short of memory, a view or crop step either works or brings the message at once.
        const int step_limit = expect_done ? 120 : 10;
        const auto check = [&](Outcome o, const std::string& what) {
            EXPECT_NE(o, Outcome::kFailed) << what;
            if (expect_done) {
                EXPECT_EQ(o, Outcome::kDone) << what;
            }
            return o == Outcome::kDone;
        };
        ASSERT_TRUE(Shell("xdotool search --sync --name 'ZN Lumivue' | head -1 | xargs -I{} xdotool windowfocus --sync {}"));
        editor_->Request("file " + photo_);
        ASSERT_TRUE(Key("ctrl+o"));
        const bool opened = check(AwaitStep("open", [&](const auto& d) {
            return std::string(d["state"]["open_file"].GetString()) == photo_ && Idle(d) &&
                   d["state"].HasMember("main_view_photo");
        }), "open");
        if (!opened) return;
        rapidjson::Document d = Dump();
        EXPECT_EQ(d["state"]["image"]["width"].GetInt(), kWidth);
        EXPECT_EQ(d["state"]["image"]["height"].GetInt(), kHeight);

        // Fit: the whole photo in the window. The bar under it: 1:1, a step out, a step in,
        // fit again, each clicked with the pointer.
        const Placement fit = Photo(d);
        ASSERT_GT(fit.Width(), 300);
        ASSERT_LT(fit.Width(), 1600);
        const int cx = fit.X(0.5), cy = fit.Y(0.5);
        const auto click_bar = [&](int id) {
            const rapidjson::Document now = Dump();
            const Json* button = FindWindow(now["window"], [&](const Json& w) {
                return ClassEndsWith(w, "CIDAPanel") && w["visible"].GetBool();
            });
            ASSERT_NE(button, nullptr) << "the bar";
            button = FindWindow(*button, [&](const Json& w) { return w["id"].GetInt() == id && w["visible"].GetBool(); });
            ASSERT_NE(button, nullptr) << id;
            ASSERT_TRUE(Xdo("mousemove " + Centre(*button) + " click 1"));
        };
        const auto width_is = [&](int w) {
            return [=](const rapidjson::Document& d) {
                return Idle(d) && d["state"].HasMember("main_view_photo") && Photo(d).Width() == w;
            };
        };
        // 1:1: the screen shows the photo's own pixels, one for one, once the view's frame
        // is rendered; short of memory for that frame the message comes instead, and the
        // view is plainly the thumbnail scaled up (the smooth ramps kept, the fine texture
        // gone), never older pixels of another place or zoom.
        std::string off;
        const auto view_off = [&](const rapidjson::Document& d, const QImage& shot, bool exact) {
            const Json* view = FindWindow(d["window"], [](const Json& w) {
                return ClassEndsWith(w, "CImageWnd") && w["id"].GetInt() == 1001;
            });
            if (!view) return std::string("no view");
            const Placement p = Photo(d);
            int checked = 0, wrong = 0;
            std::ostringstream first;
            for (int sy = 20; sy < shot.height() - 20; sy += 97)
                for (int sx = 20; sx < shot.width() - 20; sx += 89) {
                    const int x = ScreenX(*view) + sx - p.x0, y = ScreenY(*view) + sy - p.y0;
                    if (x < 0 || y < 0 || x >= kWidth || y >= kHeight) continue;
                    const QColor c = shot.pixelColor(sx, sy);
                    ++checked;
                    const int ramp = exact ? 1 : 3;
                    if (std::abs(c.red() - Red(x)) <= ramp && std::abs(c.green() - Green(y)) <= ramp &&
                        (exact ? std::abs(c.blue() - Blue(x, y)) <= 1 : std::abs(c.blue() - kBlueMean) <= 10))
                        continue;
                    if (!wrong++)
                        first << ", first (" << x << "," << y << ") shows " << c.red() << "," << c.green() << ","
                              << c.blue() << " for " << int(Red(x)) << "," << int(Green(y)) << ","
                              << int(Blue(x, y));
                }
            if (checked < 50) return "only " + std::to_string(checked) + " pixels checked";
            return wrong ? std::to_string(wrong) + " of " + std::to_string(checked) + " pixels off" + first.str()
                         : std::string();
        };
        click_bar(kOneToOne);
        const Outcome one_to_one = AwaitStep("1:1", [&](const auto& d) {
            if (!width_is(kWidth)(d)) return false;
            off = view_off(d, ImageArea(*editor_, home_.Path("one.png")), true);
            return off.empty();
        }, step_limit);
        EXPECT_NE(one_to_one, Outcome::kFailed) << "1:1 rendered: " << off;
        if (expect_done) {
            EXPECT_EQ(one_to_one, Outcome::kDone) << "1:1";
        }
        if (one_to_one == Outcome::kRefused) {
            d = AwaitDump(*editor_, [&](const auto& d) { return width_is(kWidth)(d); });
            EXPECT_EQ(view_off(d, SettledImageArea(*editor_, home_.Path("one.png")), false), "") << "1:1 refused";
        }
        if (one_to_one != Outcome::kFailed) {
            click_bar(kZoomOut);
            int out_width = 0;
            const Outcome out = AwaitStep("zoom step out", [&](const auto& d) {
                out_width = Photo(d).Width();
                return Idle(d) && out_width < kWidth;
            }, step_limit);
            if (check(out, "zoom step out")) {
                EXPECT_GT(out_width, fit.Width()) << "one step out, not back to fit";
            }
            // A step out refused before it was taken (no memory for its reduced copy) leaves
            // the view at 1:1, where a step in would go further in.
            if (out == Outcome::kDone || Photo(Dump()).Width() != kWidth) {
                click_bar(kZoomIn);
                check(AwaitStep("zoom step back in", width_is(kWidth), step_limit), "zoom step in");
            }
        }
        click_bar(kFit);
        check(AwaitStep("back to fit", width_is(fit.Width()), step_limit), "fit");
        if (until == Until::kView) return;

        // An Exposure step: the slider's thumb pressed and moved a little to the right.
        d = Dump();
        const Json* slider = SliderOfRow(d["window"], "Exposure");
        ASSERT_NE(slider, nullptr);
        const int sx = ScreenX(*slider) + (*slider)["state"]["thumb_x"].GetInt(), sy = ScreenY(*slider) + Height(*slider) / 2;
        ASSERT_TRUE(Xdo("mousemove " + std::to_string(sx) + " " + std::to_string(sy) + " mousedown 1"));
        for (int step = 1; step <= 8; ++step) ASSERT_TRUE(Xdo("mousemove " + std::to_string(sx + 2 * step) + " " + std::to_string(sy)));
        ASSERT_TRUE(Xdo("mouseup 1"));
        if (check(AwaitStep("exposure", [](const auto& d) { return Rows(d) == 2 && Idle(d); }), "exposure")) {
            EXPECT_GT(Dump()["state"]["image"]["exposure"].GetDouble(), 0.0);
        }

        // Crop held to 16:9: on with C, applied with C. Short of memory the program is often
        // busy with its window disabled, when keys are dropped as designed: those runs post
        // the tool's command instead.
        const int rows_before_crop = Rows(Dump());
        ASSERT_TRUE(Xdo("mousemove " + std::to_string(cx) + " " + std::to_string(cy)));
        const auto toggle_crop = [&] {
            if (expect_done) {
                ASSERT_TRUE(Key("c"));
            } else {
                AwaitDump(*editor_, Idle);
                editor_->Request("command 215");
            }
        };
        toggle_crop();
        AwaitDump(*editor_, [](const auto& d) { return ToolOn(d, 215) && Idle(d); });
        toggle_crop();
        int width = kWidth, height = kHeight;
        if (check(AwaitStep("crop 16:9", [&](const auto& d) {
                return Rows(d) == rows_before_crop + 1 && !ToolOn(d, 215) && Idle(d); }, step_limit), "crop")) {
            d = Dump();
            EXPECT_EQ(d["state"]["image"]["width"].GetInt(), kWidth);
            EXPECT_EQ(d["state"]["image"]["height"].GetInt(), kWidth * 9 / 16);
            height = kWidth * 9 / 16;
        }
        EnsureOff(215, "c");
        if (until == Until::kCrop) return;

        // The regional step: a mask brush stroke across the photo gives the mask's row.
        ASSERT_TRUE(Key("F3"));
        AwaitDump(*editor_, [](const auto& d) { return d["state"]["edit_step"].GetInt() == 1 && Idle(d); });
        ASSERT_TRUE(Key("b"));
        AwaitDump(*editor_, [](const auto& d) { return ToolOn(d, 223) && Idle(d); });
        Placement p = Photo(Dump());
        int rows = Rows(Dump());
        Drag(p.X(0.2), p.Y(0.5), p.X(0.6), p.Y(0.5));
        if (check(AwaitStep("mask brush stroke", [&](const auto& d) { return Rows(d) == rows + 1 && Idle(d); }),
                  "mask brush")) {
            EXPECT_EQ(LastRow(Dump()), "Edit Mask|Mask Brush");
        }
        EnsureOff(223, "b");
        ASSERT_TRUE(Key("F2"));
        AwaitDump(*editor_, [](const auto& d) { return d["state"]["edit_step"].GetInt() == 0 && Idle(d); });

        // Clone: the source picked with Ctrl and a click, then a stroke beside it.
        ASSERT_TRUE(Key("o"));
        AwaitDump(*editor_, [](const auto& d) { return ToolOn(d, 220) && Idle(d); });
        p = Photo(Dump());
        rows = Rows(Dump());
        ASSERT_TRUE(Xdo("mousemove " + std::to_string(p.X(0.3)) + " " + std::to_string(p.Y(0.4)) + " keydown ctrl"));
        editor_->Request("idle");
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        editor_->Request("idle");
        ASSERT_TRUE(Xdo("click 1"));
        editor_->Request("idle");
        ASSERT_TRUE(Xdo("keyup ctrl"));
        editor_->Request("idle");
        Drag(p.X(0.6), p.Y(0.4), p.X(0.7), p.Y(0.4));
        if (check(AwaitStep("clone stroke", [&](const auto& d) { return Rows(d) == rows + 1 && Idle(d); }), "clone")) {
            EXPECT_EQ(LastRow(Dump()).substr(0, 6), "Clone|");
        }
        EnsureOff(220, "o");

        // Liquify: one stroke, the tool off applies it as one row.
        ASSERT_TRUE(Key("q"));
        AwaitDump(*editor_, [](const auto& d) { return (ToolOn(d, 221) || !d["dialog"].IsNull()); });
        if (ToolOn(Dump(), 221)) {
            p = Photo(Dump());
            rows = Rows(Dump());
            Drag(p.X(0.4), p.Y(0.6), p.X(0.55), p.Y(0.6));
            AwaitDump(*editor_, Idle);
            ASSERT_TRUE(Key("q"));
            if (check(AwaitStep("liquify stroke", [&](const auto& d) {
                    return Rows(d) == rows + 1 && !ToolOn(d, 221) && Idle(d); }), "liquify")) {
                EXPECT_EQ(LastRow(Dump()).substr(0, 8), "Liquify|");
            }
        } else {
            check(AwaitStep("liquify on", [](const auto& d) { return ToolOn(d, 221); }), "liquify on");
        }
        EnsureOff(221, "q");

        // Save As a JPEG: the saved file has the photo's size and opens.
        const std::string saved = home_.Path("saved.jpg");
        editor_->Request("file " + saved);
        ASSERT_TRUE(Key("ctrl+shift+s"));
        AwaitDump(*editor_, [](const auto& d) { return d["dialog"].IsObject(); });
        // The options' Save, until the dialog takes it (under load it may be a moment late).
        for (int tries = 0; tries < 20; ++tries) {
            editor_->Request("dialog 1018");
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            const rapidjson::Document now = Dump();
            if (!now.IsObject() || !now["dialog"].IsObject() ||
                std::string(now["dialog"]["title"].GetString()) != "Save Options")
                break;
        }
        if (check(AwaitStep("save as jpeg", [](const auto& d) { return !d["state"]["modified"].GetBool() && Idle(d); }),
                  "save")) {
            QImageReader reader(QString::fromStdString(saved));
            EXPECT_EQ(reader.size(), QSize(width, height));
            // Decoded at an eighth (the reader's scaled decoding): the whole file is read.
            reader.setScaledSize(QSize(width / 8, height / 8));
            const QImage small = reader.read();
            EXPECT_EQ(small.size(), QSize(width / 8, height / 8)) << reader.errorString().toStdString();
        }
    }

    // The program still runs and answers; its peak memory.
    void ExpectAliveAndReport(const char* run) {
        ASSERT_FALSE(editor_->Exited()) << "the program ended";
        const rapidjson::Document d = editor_->Request("dump");
        ASSERT_TRUE(d.IsObject() && d["window"].IsObject()) << "the program does not answer";
        const long hwm = StatusKb(editor_->Pid(), "VmHWM");
        std::printf("%s: peak memory (VmHWM) %.0f MB, %d refusals\n", run, hwm / 1024.0, refusals_);
        RecordProperty("peak_memory_mb", std::to_string(hwm / 1024));
    }

    // Quit, answering No to keeping the changes (and OK to a late memory message).
    void Quit() {
        editor_->Request("command 107");
        const auto end = Clock::now() + std::chrono::seconds(120);
        while (!editor_->Exited() && Clock::now() < end) {
            const rapidjson::Document d = editor_->Request("dump");
            if (d.IsObject() && d["dialog"].IsObject()) {
                const bool memory = d["dialog"].HasMember("message") &&
                                    std::string(d["dialog"]["message"].GetString()).find("not enough memory") != std::string::npos;
                editor_->Request(memory ? "dialog 1" : "dialog 7");
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        EXPECT_EQ(editor_->WaitExit(), 0);
    }

    std::unique_ptr<EditorProcess> editor_;
    int refusals_ = 0;
};

TEST_F(BigPhotoRealInput, ViewZoomAndEachKindOfToolWork) {
    editor_ = std::make_unique<EditorProcess>(home_.Path(), std::vector<std::string>{}, LUMIVUE_BIN_DIR, true, "", "xcb");
    ASSERT_TRUE(editor_->DumpWithWindow().IsObject());
    RunSession(true);
    ExpectAliveAndReport("plenty of memory");
    Quit();
}

// A 16-bit photo takes its own path (16-bit working copies, 16-bit reductions and frames):
// the same session, shown to the same level.
TEST_F(BigPhotoRealInput, SixteenBitPhotoWorksTheSame) {
    ASSERT_TRUE(WriteBigPhoto(photo_, 16));
    editor_ = std::make_unique<EditorProcess>(home_.Path(), std::vector<std::string>{}, LUMIVUE_BIN_DIR, true, "", "xcb");
    ASSERT_TRUE(editor_->DumpWithWindow().IsObject());
    RunSession(true);
    ExpectAliveAndReport("16 bits, plenty of memory");
    Quit();
}

// The address space held to what the started program uses plus less than the photo's
// working copies need. With 1 GB the photo cannot be opened; with 1.5 to 2.5 GB it opens
// and the views must be the photo or, where a frame finds no memory, plainly the
// thumbnail with the message, never older pixels; with 2.5 and 4 GB the crop's new image
// may no longer fit. Each view and crop step works or is refused with the message within
// 10 s (a refused crop leaves no step behind), the program lives on and quits cleanly (a
// crash would show its notice at the next start).
TEST_F(BigPhotoRealInput, TooLittleMemoryGivesTheMessageNotAKill) {
    const struct {
        double gigabytes;
        bool refused;  // some step must be refused
        Until until;
    } budgets[] = {{1, true, Until::kCrop},    {1.5, false, Until::kView}, {2, false, Until::kView},
                   {2.5, false, Until::kCrop}, {4, false, Until::kCrop}};
    for (const auto& budget : budgets) {
        SCOPED_TRACE(budget.gigabytes);
        refusals_ = 0;
        editor_ = std::make_unique<EditorProcess>(home_.Path(), std::vector<std::string>{}, LUMIVUE_BIN_DIR, true, "",
                                                  "xcb");
        ASSERT_TRUE(editor_->DumpWithWindow().IsObject());
        const long size_kb = StatusKb(editor_->Pid(), "VmSize");
        ASSERT_GT(size_kb, 0);
        const rlim_t limit = rlim_t(size_kb) * 1024 + rlim_t(budget.gigabytes * double(1 << 30));
        const rlimit cap{limit, limit};
        ASSERT_EQ(prlimit(editor_->Pid(), RLIMIT_AS, &cap, nullptr), 0) << "prlimit on the program";
        RunSession(false, budget.until);
        std::ostringstream run;
        run << budget.gigabytes << " GB of address space more";
        ExpectAliveAndReport(run.str().c_str());
        if (budget.refused) {
            EXPECT_GT(refusals_, 0) << "the limit was not low enough to test anything";
        }
        Quit();
    }
}

}  // namespace
