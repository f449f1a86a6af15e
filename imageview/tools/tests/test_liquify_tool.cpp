// The liquify tool and its panel on a photo in an image window: strokes through the
// pointer tracker and the worker thread change the photo along their path, a still click
// changes nothing, the timed modes act at their rate (manual clock), undo and redo load
// the stored states, Reset gives back the opened pixels, keys, wheel and panel set the
// mode and the brush, thumb buttons start nothing, and switching the tool off mid-stroke
// ends it at once.
#include <chrono>
#include <cstring>

#include "imageview/tools/liquify_panel.h"
#include "imageview/tools/tests/retouch_host.h"
#include "utils/tests/temp_folder.h"

namespace {

using namespace ivtest;
using namespace LVCTRL::IMGWND_TOOL;

uint64_t Hash(const CImageDataInfo& image) {
    uint64_t h = 1469598103934665603ull;
    for (int y = 0; y < image.height; ++y) {
        const uint8_t* row = image.GetPixelPtr(0, y);
        for (size_t i = 0; i < size_t(image.width) * image.channels * image.bytes_per_channel; ++i)
            h = (h ^ row[i]) * 1099511628211ull;
    }
    return h;
}

bool SamePixel(const CImageDataInfo& a, const CImageDataInfo& b, int x, int y) {
    return std::memcmp(a.GetPixelPtr(x, y), b.GetPixelPtr(x, y), size_t(a.channels) * a.bytes_per_channel) == 0;
}

int Count(const std::string& entry) { return int(std::count(Log().begin(), Log().end(), entry)); }

class Liquify : public ToolOnPhoto<CLiquifyTool, LVCTRL::CLiquifyPanel> {
protected:
    TempFolder temp;
    CImageDataInfo* opened = nullptr;  // the window's source before the tool came
    uint64_t opened_hash = 0;

    void SetUp() override {
        tool.SetTempFolder(temp.Path().c_str());
        // The application's side: what the panel passes on reaches the callback.
        tool.noticeCallback = [](LVCTRL::IImageWndTool*, int code, LPARAM) {
            Log().push_back("NOTICE " + std::to_string(code));
        };
        ToolOnPhoto::SetUp();
        opened = images[0].get() == wnd.display_image ? images[1].get() : images[0].get();
        opened_hash = Hash(*opened);
        // Every cell computed, whatever this machine's calibration found.
        tool.max_kernel_cells = int64_t(1) << 28;
        tool.UpdateBrush();
        Log().clear();
    }
    QPoint Global(QPoint p) const { return Widget()->mapToGlobal(p); }
    // A stroke as the tracker records it: the press, the path, the release.
    void Stroke(const std::vector<QPoint>& path, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        wtest::Move(Widget(), path.front());
        wtest::SendMouse(Widget(), QEvent::MouseButtonPress, path.front(), Qt::LeftButton, Qt::LeftButton, 1000, mods);
        ASSERT_TRUE(tool.StrokeActive());
        for (const QPoint& p : path) {
            const QPoint g = Global(p);
            tool.Tracker().AddPoint(g.x(), g.y());
        }
        wtest::Release(Widget(), path.back());
        ASSERT_FALSE(tool.StrokeActive());
    }
    const CImageDataInfo& Shown() const { return *wnd.display_image; }
};

TEST_F(Liquify, AttachingWorksOnACopyAndDetachingGivesTheSourceBack) {
    EXPECT_EQ(wnd.source_image, &tool.WorkingImage());
    EXPECT_EQ(Hash(tool.WorkingImage()), opened_hash);
    EXPECT_EQ(tool.Map().pw, 421);
    EXPECT_EQ(tool.Map().ph, 321);
    EXPECT_GT(tool.time_per_cell, 0);
    EXPECT_TRUE(tool.WorkerRunning());
    EXPECT_EQ(tool.StrokeFiles().Stored(), std::vector<int>{0});
    const std::string folder = tool.StrokeFiles().PrivateFolder();
    EXPECT_EQ(folder.rfind(temp.Path() + "/liquify-", 0), 0u);
    wnd.RemoveTool(&tool, 0);
    EXPECT_EQ(wnd.source_image, opened);
    EXPECT_FALSE(tool.WorkerRunning());
    EXPECT_TRUE(tool.StrokeFiles().Stored().empty());
    EXPECT_EQ(Count("NOTICE 101"), 1);
    EXPECT_EQ(Count("NOTICE 105"), 0);
}

TEST_F(Liquify, AStrokeWarpsAlongItsPathOnlyAndResetGivesTheOpenedPixels) {
    const int r = tool.radius;
    ASSERT_GT(r, 3);
    Stroke({{100, 150}, {110, 150}, {120, 150}, {130, 150}, {140, 150}});
    EXPECT_EQ(tool.modified, 1);
    EXPECT_EQ(tool.stroke_number, 1);
    EXPECT_EQ(Count("NOTICE 104"), 1);
    EXPECT_EQ(Count("NOTICE 105"), 1);
    EXPECT_EQ(tool.StrokeFiles().Stored(), (std::vector<int>{0, 1}));
    int changed_on_path = 0;
    for (int x = 100; x <= 140; ++x) changed_on_path += !SamePixel(Shown(), *opened, x, 150);
    EXPECT_GT(changed_on_path, 20);
    // Beyond the brush nothing moved, on screen or in the working copy.
    for (const POINT p : {POINT{100, 150 - r - 1}, POINT{140 + r + 1, 150}, POINT{10, 10}, POINT{300, 250}}) {
        EXPECT_TRUE(SamePixel(Shown(), *opened, p.x, p.y)) << p.x << "," << p.y;
        EXPECT_TRUE(SamePixel(tool.WorkingImage(), *opened, p.x, p.y)) << p.x << "," << p.y;
    }
    Log().clear();
    tool.Reset();
    EXPECT_EQ(tool.modified, 0);
    EXPECT_EQ(Count("NOTICE 106"), 1);
    EXPECT_EQ(Hash(tool.WorkingImage()), opened_hash);
    EXPECT_EQ(Hash(Shown()), opened_hash);
    // A reset with nothing changed tells nobody.
    Log().clear();
    tool.Reset();
    EXPECT_EQ(Count("NOTICE 106"), 0);
}

TEST_F(Liquify, AStillClickInForwardWarpChangesNothing) {
    Stroke({{200, 100}});
    EXPECT_EQ(tool.modified, 0);
    EXPECT_EQ(tool.stroke_number, 0);
    EXPECT_EQ(Hash(tool.WorkingImage()), opened_hash);
    EXPECT_EQ(tool.StrokeFiles().Stored(), std::vector<int>{0});
}

TEST_F(Liquify, UndoAndRedoSwapTheLastTwoStates) {
    Stroke({{100, 100}, {130, 100}});
    const uint64_t first = Hash(tool.WorkingImage());
    Stroke({{200, 200}, {200, 230}});
    const uint64_t second = Hash(tool.WorkingImage());
    ASSERT_NE(first, second);
    Log().clear();
    EXPECT_EQ(tool.UndoRedoStroke(), 1);
    EXPECT_EQ(Hash(tool.WorkingImage()), first);
    EXPECT_EQ(Hash(Shown()), first);
    EXPECT_EQ(tool.stroke_number, 1);
    EXPECT_EQ(Count("NOTICE 106"), 1);
    EXPECT_EQ(tool.UndoRedoStroke(), 1);
    EXPECT_EQ(Hash(tool.WorkingImage()), second);
    Stroke({{300, 100}, {300, 140}});
    EXPECT_EQ(tool.StrokeFiles().Stored(), (std::vector<int>{2, 3}));
    // A fourth stroke, then Reset: the opened pixels and state 0 alone.
    Stroke({{50, 50}, {60, 60}});
    tool.Reset();
    EXPECT_EQ(Hash(Shown()), opened_hash);
    EXPECT_EQ(tool.UndoRedoStroke(), 0);  // only state 0 is stored
}

TEST_F(Liquify, ReconstructBringsTheOpenedPixelsBack) {
    Stroke({{150, 150}, {160, 150}});
    ASSERT_NE(Hash(tool.WorkingImage()), opened_hash);
    tool.SetMode(LIQUIFY_RECONSTRUCT);
    tool.GetBrushSettings().pressure = 100;
    tool.GetBrushSettings().size = 100;
    tool.GetBrushSettings().rate = 0;
    tool.UpdateBrush();
    ASSERT_GT(tool.radius, 2 * 15);
    // At rate 0 reconstruct acts on movement: a stroke to and fro over the place.
    std::vector<QPoint> path;
    for (int i = 0; i < 300; ++i) path.push_back({i % 2 ? 154 : 156, 150});
    Stroke(path);
    EXPECT_EQ(Hash(tool.WorkingImage()), opened_hash);
}

TEST_F(Liquify, TimedModesActAtTheirRateOnAStillPointer) {
    const struct {
        int rate, interval;
    } rates[] = {{1, 247}, {50, 145}, {100, 40}};
    for (const auto& c : rates) EXPECT_EQ(LiquifyRateInterval(c.rate), c.interval) << c.rate;
    int32_t now = 1000;
    tool.clock = [&] { return now; };
    tool.SetMode(LIQUIFY_BLOAT);
    tool.BuildKernel();
    // Between strokes the positions are image pixels of an identity view.
    const std::vector<POINT> still{{200, 150}};
    const struct {
        int32_t at;
        int applied;
    } steps[] = {{1000, 1}, {1100, 0}, {1144, 0}, {1145, 1}, {1145, 0}, {1290, 1}};
    for (const auto& s : steps) {
        now = s.at;
        EXPECT_EQ(tool.ApplyStrokePoints(still), s.applied) << s.at;
    }
    EXPECT_EQ(tool.modified, 1);
    // Rate 0: only movement acts.
    tool.GetBrushSettings().rate = 0;
    tool.BuildKernel();
    now += 1000;
    EXPECT_EQ(tool.ApplyStrokePoints(still), 0);
    EXPECT_EQ(tool.ApplyStrokePoints({{201, 150}}), 1);
    // Forward warp: one point without a previous one does nothing.
    tool.modified = 0;
    tool.Reset();
    tool.SetMode(LIQUIFY_FORWARD_WARP);
    tool.BuildKernel();
    EXPECT_EQ(tool.ApplyStrokePoints(still), 0);
    EXPECT_EQ(tool.ApplyStrokePoints({{200, 150}, {200, 150}}), 0);
    EXPECT_EQ(tool.modified, 0);
}

TEST_F(Liquify, ShiftPushesRightAndTwirlsTheOtherWay) {
    // Push left moving right takes colour from below; with Shift from above.
    tool.SetMode(LIQUIFY_PUSH_LEFT);
    Stroke({{200, 150}, {210, 150}});
    const auto from_below = tool.Map().cells[size_t(150) * tool.Map().pw + 210].y;
    EXPECT_GT(from_below, 150.5f);
    tool.Reset();
    Stroke({{200, 150}, {210, 150}}, Qt::ShiftModifier);
    EXPECT_LT(tool.Map().cells[size_t(150) * tool.Map().pw + 210].y, 149.5f);
}

TEST_F(Liquify, KeysChooseTheModeOutsideStrokesOnly) {
    const struct {
        UINT key;
        int mode;  // -1: unchanged
        const char* notice;
    } keys[] = {{'5', LIQUIFY_TWIRL, nullptr},  {'7', -1, nullptr},
                {VK_NUMPAD0 + 6, LIQUIFY_RECONSTRUCT, nullptr}, {'1', LIQUIFY_FORWARD_WARP, nullptr},
                {'0', -1, nullptr},          {VK_RETURN, -1, "NOTICE 107"}};
    for (const auto& k : keys) {
        Log().clear();
        const int before = tool.mode;
        wnd.SendMessage(WM_KEYDOWN, k.key, 0);
        EXPECT_EQ(tool.mode, k.mode < 0 ? before : k.mode) << k.key;
        if (k.notice) {
            EXPECT_EQ(Count(k.notice), 1) << k.key;
        }
        EXPECT_EQ(panel.mode_buttons[tool.mode].GetCheck(), 1) << k.key;
    }
    wtest::Move(Widget(), {100, 100});
    wtest::Press(Widget(), {100, 100});
    ASSERT_TRUE(tool.StrokeActive());
    EXPECT_EQ(tool.OnKeyDown('3', 1, 0), 0);
    EXPECT_EQ(tool.mode, LIQUIFY_FORWARD_WARP);
    wtest::Release(Widget(), {100, 100});
}

TEST_F(Liquify, TheWheelSizesTheBrushWithinItsRangeAndNeverZooms) {
    const double scale = wnd.scale;
    const struct {
        int from, delta, to;
    } cases[] = {{20, 120, 22}, {20, -120, 18}, {100, 120, 100}, {1, -120, 1}, {2, -15, 1}};
    for (const auto& c : cases) {
        tool.GetBrushSettings().size = c.from;
        Log().clear();
        wtest::Wheel(Widget(), {200, 150}, c.delta);
        EXPECT_EQ(tool.GetBrushSettings().size, c.to) << c.from << " " << c.delta;
        // The panel shows it and keeps the notice to itself.
        EXPECT_EQ(panel.rows[LVCTRL::CLiquifyPanel::ROW_SIZE].slider.position, c.to);
        EXPECT_EQ(Count("NOTICE 102"), 0);
    }
    EXPECT_EQ(wnd.scale, scale);
    // The radius follows the size.
    tool.GetBrushSettings().size = 100;
    tool.UpdateBrush();
    const int large = tool.radius;
    tool.GetBrushSettings().size = 1;
    tool.UpdateBrush();
    EXPECT_LT(tool.radius, large);
}

TEST_F(Liquify, ThePanelSetsTheModeAndOnlyTheCurrentGroupsSettings) {
    using P = LVCTRL::CLiquifyPanel;
    // The twirl button sets mode 4, the reconstruct button mode 5.
    const struct {
        int button, mode;
        BOOL rate_enabled;
    } buttons[] = {{4, LIQUIFY_TWIRL, TRUE}, {5, LIQUIFY_RECONSTRUCT, TRUE}, {1, LIQUIFY_PUSH_LEFT, FALSE},
                   {2, LIQUIFY_BLOAT, TRUE}, {0, LIQUIFY_FORWARD_WARP, FALSE}};
    for (const auto& b : buttons) {
        panel.mode_buttons[b.button].SetCheck(1);
        panel.SendMessage(WM_COMMAND, MAKEWPARAM(1000 + b.button, BN_CLICKED), 0);
        EXPECT_EQ(tool.mode, b.mode);
        EXPECT_EQ(panel.rows[P::ROW_RATE].slider.IsWindowEnabled(), b.rate_enabled) << b.button;
    }
    // The size slider in forward warp; bloat keeps its own size.
    LVCTRL::CSlider& size = panel.rows[P::ROW_SIZE].slider;
    size.SetPos(60);
    panel.SendMessage(WM_HSCROLL, MAKEWPARAM(TB_THUMBTRACK, 0), reinterpret_cast<LPARAM>(size.m_hWnd));
    EXPECT_EQ(tool.settings[0].size, 60);
    tool.SetMode(LIQUIFY_BLOAT);
    EXPECT_EQ(size.position, 20);
    EXPECT_EQ(tool.settings[1].size, 20);
    tool.SetMode(LIQUIFY_PUSH_LEFT);
    EXPECT_EQ(size.position, 60);
}

TEST_F(Liquify, CancelPutsTheOpenedPixelsBackAndFlagsTheTool) {
    Stroke({{100, 100}, {140, 120}});
    panel.SendMessage(WM_COMMAND, MAKEWPARAM(LVCTRL::ID_LV_SUBPANEL_CANCEL, BN_CLICKED), 0);
    EXPECT_EQ(tool.cancelled, 1);
    EXPECT_EQ(tool.modified, 0);
    EXPECT_EQ(Hash(tool.WorkingImage()), opened_hash);
}

TEST_F(Liquify, ThumbButtonsStartNothing) {
    for (Qt::MouseButton b : {Qt::BackButton, Qt::ForwardButton}) {
        wtest::Press(Widget(), {200, 150}, b);
        EXPECT_FALSE(tool.StrokeActive());
        wtest::Release(Widget(), {200, 150}, b);
    }
    EXPECT_EQ(Count("NOTICE 104"), 0);
    EXPECT_EQ(Hash(tool.WorkingImage()), opened_hash);
}

TEST_F(Liquify, SwitchedOffMidStrokeTheToolEndsAtOnceAndLeavesNoThread) {
    wtest::Move(Widget(), {100, 100});
    wtest::Press(Widget(), {100, 100});
    ASSERT_TRUE(tool.StrokeActive());
    for (int x = 100; x < 300; x += 3) {
        const QPoint g = Global({x, 100 + x / 10});
        tool.Tracker().AddPoint(g.x(), g.y());
    }
    const auto start = std::chrono::steady_clock::now();
    wnd.RemoveTool(&tool, 1);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, std::chrono::seconds(1));
    EXPECT_FALSE(tool.StrokeActive());
    EXPECT_FALSE(tool.WorkerRunning());
    EXPECT_FALSE(tool.Tracker().IsRunning());
    EXPECT_EQ(wnd.source_image, opened);
    wtest::Release(Widget(), {300, 130});
    // Attached again, it works as before.
    wnd.AddTool(&tool);
    tool.max_kernel_cells = int64_t(1) << 28;
    tool.UpdateBrush();
    EXPECT_EQ(Hash(tool.WorkingImage()), opened_hash);
    Stroke({{100, 100}, {120, 100}});
    EXPECT_EQ(tool.modified, 1);
}

}  // namespace

namespace {

// A photo larger than its window: the view is reduced and reductions run on their thread.
class LiquifyReduced : public ivtest::Host {};

TEST_F(LiquifyReduced, StrokesShowInTheReducedCopyAndNoReductionOutlivesTheWorkingCopy) {
    Open(400, 300);
    CImageDataInfo* source = Image(2000, 1500, 3, 2);
    ASSERT_EQ(wnd.SetImage(Image(2000, 1500, 3, 2), source, nullptr, nullptr), 1);
    ASSERT_TRUE(wnd.reduced);
    wnd.FlushRescale(1);
    for (int round = 0; round < 2; ++round) {
        auto tool = std::make_unique<CLiquifyTool>();
        wnd.AddTool(tool.get());
        tool->max_kernel_cells = int64_t(1) << 28;
        tool->UpdateBrush();
        const uint64_t before = Hash(wnd.reduced_display);
        wtest::Move(Widget(), {150, 150});
        wtest::Press(Widget(), {150, 150});
        for (int x = 150; x <= 250; x += 10) {
            const QPoint g = Widget()->mapToGlobal(QPoint(x, 150));
            tool->Tracker().AddPoint(g.x(), g.y());
        }
        wtest::Release(Widget(), {250, 150});
        ASSERT_EQ(tool->modified, 1);
        // The release asked for a reduction of the working copy: wait for it, a flush
        // would drop it.
        ASSERT_EQ(wnd.rescale_done.Wait(-1), 0);
        if (round == 0) {
            EXPECT_NE(Hash(wnd.reduced_display), before);
        }
        // A reset asks for a reduction of the working copy; the tool goes at once.
        tool->Reset();
        wnd.RemoveTool(tool.get(), 1);
        tool.reset();
        EXPECT_EQ(wnd.source_image, source);
        wnd.RequestRescale();
        wnd.FlushRescale(1);
    }
}

}  // namespace
