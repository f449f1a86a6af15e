// The gradient tool and its panel: its states as a table of gestures (linear and radial,
// with and without the middle point, constrained and rotated lines, stepping back), the
// region the owner makes from its numbers, the veil it draws, and the panel's controls.
#include <cmath>

#include "imageview/tools/gradient_panel.h"
#include "imageview/tools/tests/retouch_host.h"
#include "platform/paint/d2d_target.h"

namespace {

using namespace ivtest;
using LVCTRL::IMGWND_TOOL::CGradientTool;

// A step of a gesture, in client pixels.
struct Step {
    // BACK and ESCAPE carry no position: Play sends them as key presses and reads neither x nor y,
    // so rows write them as just the kind.
    enum Kind { PRESS, MOVE, SHIFT_MOVE, BACK, ESCAPE } kind;
    int x = 0, y = 0;
};

// What the owner's callback read at notice 104 (then it resets the tool, as the
// application does).
struct Done {
    // mid and end are distances from the start, measured along the direction, not positions. A
    // line from (100, 100) to (200, 100) gives end 100 with direction (1, 0); mid stays 0 when no
    // middle point is used.
    float start_x, start_y, mid, end;
    double dir_x, dir_y;
    int mode;
};

class GradientTool : public ToolOnPhoto<CGradientTool, LVCTRL::CGradientPanel> {
protected:
    // Holds the code of each notice that reaches the callback, in order, while done grows only at
    // the finishing one.
    std::vector<int> callbacks;
    std::vector<Done> done;
    void SetUp() override {
        ToolOnPhoto::SetUp();
        // 1:1 so that client and image pixels coincide.
        wnd.SetZoom(LVCTRL::ImgView::ZOOM_ONE_TO_ONE, nullptr, nullptr);
        tool.noticeCallback = [this](LVCTRL::IImageWndTool*, int code, LPARAM) {
            callbacks.push_back(code);
            if (code != LVCTRL::IMGWND_TOOL::GRADIENT_NOTICE_DONE) return;
            // The numbers are copied before the reset below starts the tool over, so tests read a
            // finished gradient from done and not from the tool.
            done.push_back({tool.start_x, tool.start_y, tool.mid_distance, tool.end_distance, tool.direction.x,
                            tool.direction.y, tool.mode});
            tool.ResetGradient();
        };
    }
    // Calls the tool's handlers directly, so no window message carries the pointer position; tests
    // that step back set wnd.last_mouse themselves.
    void Play(const std::vector<Step>& steps) {
        for (const Step& s : steps) {
            switch (s.kind) {
            case Step::PRESS: tool.OnLButtonDown(0, CPoint(s.x, s.y)); break;
            case Step::MOVE: tool.OnMouseMove(0, CPoint(s.x, s.y)); break;
            // Only the move carries the shift flag; the press after it passes 0. The constrained
            // rows therefore also show that a press fixes the line of the last move: measuring
            // (200, 130) afresh without shift would give about 104.4 instead of 100.
            case Step::SHIFT_MOVE: tool.OnMouseMove(MK_SHIFT, CPoint(s.x, s.y)); break;
            case Step::BACK: tool.OnKeyDown(VK_BACK, 1, 0); break;
            case Step::ESCAPE: tool.OnKeyDown(VK_ESCAPE, 1, 0); break;
            }
        }
    }
};

// State 0 is no gradient, 1 a start whose line follows the pointer, 2 a fixed middle whose end
// follows the pointer. Without the middle point the second press finishes from state 1; with it
// the second press leads to state 2 and the third finishes.
TEST_F(GradientTool, StatesFollowTheGestures) {
    ASSERT_EQ(wnd.scale, 1.0);
    ASSERT_EQ(wnd.origin_x, 0);
    const double c30 = std::cos(M_PI / 6), s30 = std::sin(M_PI / 6);
    // Gives the point (187, 150). Rounding to whole pixels makes the line about 100.34 long with
    // direction (0.867, 0.498), which is why the checks below allow 0.6 on the length and 0.005 on
    // the direction.
    const int rx = 100 + int(std::lrint(100 * c30)), ry = 100 + int(std::lrint(100 * s30));
    using S = Step;
    const struct {
        const char* what;
        int use_mid;
        std::vector<Step> steps;
        unsigned state;
        int dones;
        // Once the middle is fixed, the end is the pointer's projection on the fixed direction,
        // never nearer than the middle. With start (100, 100), middle 50 and direction (1, 0), a
        // pointer at (230, 160) gives 130 and its 60 pixels sideways do not count; (120, 40)
        // projects to 20 and is raised to 50. These numbers are compared only for rows that finish
        // or end in state 2.
        float mid, end;
        double dir_x, dir_y;
    } cases[] = {
        {"start only", 0, {{S::PRESS, 100, 100}}, 1, 0, 0, 0, 0, 0},
        {"second click before a move is ignored", 0, {{S::PRESS, 100, 100}, {S::PRESS, 100, 100}}, 1, 0, 0, 0, 0, 0},
        {"level line", 0, {{S::PRESS, 100, 100}, {S::MOVE, 200, 100}, {S::PRESS, 200, 100}}, 0, 1, 0, 100, 1, 0},
        {"rotated line", 0, {{S::PRESS, 100, 100}, {S::MOVE, rx, ry}, {S::PRESS, rx, ry}}, 0, 1, 0, 100, c30, s30},
        {"shift keeps it level", 0, {{S::PRESS, 100, 100}, {S::SHIFT_MOVE, 200, 130}, {S::PRESS, 200, 130}}, 0, 1, 0,
         100, 1, 0},
        {"shift keeps it upright", 0, {{S::PRESS, 100, 100}, {S::SHIFT_MOVE, 120, 30}, {S::PRESS, 120, 30}}, 0, 1, 0,
         70, 0, -1},
        {"middle fixed", 1, {{S::PRESS, 100, 100}, {S::MOVE, 150, 100}, {S::PRESS, 150, 100}}, 2, 0, 50, 0, 1, 0},
        {"middle and end", 1,
         {{S::PRESS, 100, 100}, {S::MOVE, 150, 100}, {S::PRESS, 150, 100}, {S::MOVE, 230, 160}, {S::PRESS, 230, 160}},
         0, 1, 50, 130, 1, 0},
        {"end behind the start stays on the middle", 1,
         {{S::PRESS, 100, 100}, {S::MOVE, 150, 100}, {S::PRESS, 150, 100}, {S::MOVE, 20, 100}}, 2, 0, 50, 50, 1, 0},
        {"end between start and middle stays on the middle", 1,
         {{S::PRESS, 100, 100}, {S::MOVE, 150, 100}, {S::PRESS, 150, 100}, {S::MOVE, 120, 40}}, 2, 0, 50, 50, 1, 0},
        {"back from the end", 1,
         {{S::PRESS, 100, 100}, {S::MOVE, 150, 100}, {S::PRESS, 150, 100}, {S::MOVE, 230, 100}, {S::BACK}}, 1, 0, 0, 0,
         0, 0},
        {"back from the start", 0, {{S::PRESS, 100, 100}, {S::MOVE, 150, 100}, {S::BACK}}, 0, 0, 0, 0, 0, 0},
        {"escape", 1, {{S::PRESS, 100, 100}, {S::MOVE, 150, 100}, {S::PRESS, 150, 100}, {S::ESCAPE}}, 0, 0, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        // The row before may have ended in state 1 or 2, where a press would continue its gradient
        // instead of setting a new start.
        tool.ResetGradient();
        tool.SetUseMidOpacity(c.use_mid);
        done.clear();
        wnd.last_mouse = {150, 100};  // where a step back re-runs the move
        Play(c.steps);
        EXPECT_EQ(tool.state, c.state) << c.what;
        ASSERT_EQ(int(done.size()), c.dones) << c.what;
        if (c.dones) {
            EXPECT_NEAR(done[0].mid, c.mid, 1e-3) << c.what;
            EXPECT_NEAR(done[0].end, c.end, 0.6) << c.what;
            EXPECT_NEAR(done[0].dir_x, c.dir_x, 5e-3) << c.what;
            EXPECT_NEAR(done[0].dir_y, c.dir_y, 5e-3) << c.what;
            EXPECT_FLOAT_EQ(done[0].start_x, 100);
        } else if (c.state == 2) {
            EXPECT_NEAR(tool.mid_distance, c.mid, 1e-3) << c.what;
            EXPECT_NEAR(tool.end_distance, c.end, 1e-3) << c.what;
        }
    }
    // Back from the end ran the move again at the pointer: the middle follows it.
    tool.ResetGradient();
    // The pointer is put away from the old middle at 150, so 180 - 100 = 80 can only come from the
    // move run again.
    wnd.last_mouse = {180, 100};
    Play({{S::PRESS, 100, 100}, {S::MOVE, 150, 100}, {S::PRESS, 150, 100}, {S::BACK}});
    EXPECT_EQ(tool.state, 1u);
    EXPECT_NEAR(tool.mid_distance, 80, 1e-3);
}

TEST_F(GradientTool, PressDragReleaseIsACompleteGradient) {
    Drag({60, 200}, {260, 200});
    ASSERT_EQ(done.size(), 1u);
    EXPECT_NEAR(done[0].end, 200, 0.6);
    EXPECT_EQ(tool.state, 0u);
    // With the middle point a drag fixes only the middle.
    tool.SetUseMidOpacity(1);
    // Here the release counts as the press that fixes the middle, so the end is still open and
    // done keeps only the first drag's entry.
    Drag({60, 200}, {160, 200});
    EXPECT_EQ(tool.state, 2u);
    EXPECT_EQ(done.size(), 1u);
}

TEST_F(GradientTool, RegionFromTheToolsNumbers) {
    // The owner's fill: each opacity scaled to 16 bits, the region the image's size.
    const struct {
        int mode, use_mid;
        int start, middle, end;
        std::vector<std::pair<int, int>> probes;  // x at y = 150, expected value
    } cases[] = {
        {0, 0, 100, 50, 0, {{50, 65535}, {100, 65535}, {150, 32767}, {200, 0}, {300, 0}}},
        {0, 0, 20, 50, 80, {{50, 13107}, {150, 32767}, {399, 52428}}},
        {1, 0, 100, 50, 0, {{100, 65535}, {150, 32767}, {50, 32767}, {201, 0}}},
        {0, 1, 100, 50, 0, {{90, 65535}, {150, 32767}, {175, 16384}, {200, 0}}},
    };
    for (const auto& c : cases) {
        tool.ResetGradient();
        tool.SetGradientMode(c.mode);
        tool.SetUseMidOpacity(c.use_mid);
        tool.SetOpacities(c.start, c.middle, c.end);
        done.clear();
        // Both gestures end at x = 200, 100 pixels from the start; the middle, when used, lies
        // halfway at 150.
        if (c.use_mid) Play({{Step::PRESS, 100, 150}, {Step::MOVE, 150, 150}, {Step::PRESS, 150, 150},
                             {Step::MOVE, 200, 150}, {Step::PRESS, 200, 150}});
        else Play({{Step::PRESS, 100, 150}, {Step::MOVE, 200, 150}, {Step::PRESS, 200, 150}});
        ASSERT_EQ(done.size(), 1u);
        unsigned short values[3];
        // The callback has already reset the tool at this point, so the stops are read after a
        // reset, which leaves the opacities alone.
        tool.StopValues(values);
        EXPECT_EQ(values[0], c.start * 65535 / 100);
        CSelectedRegion region;
        ASSERT_TRUE(region.Create(0, 0, 400, 300));
        // Without a middle point mid is 0 and the middle value has no effect: in the first row x =
        // 150 is halfway from 65535 to 0, giving 32767.
        ASSERT_TRUE(region.FillLinearGradient(done[0].mode == 1, done[0].start_x, done[0].start_y,
                                              CVector(done[0].dir_x, done[0].dir_y), done[0].mid, done[0].end,
                                              values[0], values[1], values[2], nullptr));
        // Outside the line the nearest stop's value continues. In the radial row x = 50 lies 50
        // pixels left of the centre and so matches x = 150. In the last row x = 175 is halfway
        // between the middle's 32767 and 0, giving 16384.
        for (const auto& [x, value] : c.probes)
            EXPECT_NEAR(reinterpret_cast<const uint16_t*>(region.mask.GetPixelPtr(0, 150))[x], value, 1)
                << c.mode << c.use_mid << " x " << x;
    }
}

TEST_F(GradientTool, VeilFollowsTheGradientOverThePhoto) {
    // Pixels are four bytes with red at offset 2, in rows of 400.
    const auto red = [&](const std::vector<uint8_t>& px, int x, int y) { return int(px[size_t(y * 400 + x) * 4 + 2]); };
    const auto render = [&] {
        // Each call starts from a zeroed buffer, so what is read back comes from this one drawing
        // of the veil.
        std::vector<uint8_t> pixels(400 * 300 * 4, 0);
        auto dc = platform::paint::D2DRenderTarget::CreateForPixels(pixels.data(), 400, 300, 400 * 4);
        dc->BeginDraw();
        tool.Draw(dc.get(), 400, 300, nullptr, nullptr, &GetThemeColorTable());
        EXPECT_EQ(dc->EndDraw(), S_OK);
        return pixels;
    };
    tool.SetOpacities(100, 50, 0);
    // There is no second press, so the gradient is still in state 1 and the veil is checked while
    // the line follows the pointer.
    Play({{Step::PRESS, 100, 100}, {Step::MOVE, 200, 100}});
    std::vector<uint8_t> linear = render();
    // Opacity 100 is alpha 100 / 255 of red; 0 beyond the end; halfway in between.
    EXPECT_NEAR(red(linear, 50, 250), 100, 2);
    // The row y = 250 is far from the line at y = 100: a linear veil depends only on the distance
    // along the direction.
    EXPECT_NEAR(red(linear, 150, 250), 50, 3);
    EXPECT_EQ(red(linear, 300, 250), 0);
    tool.SetGradientMode(1);  // switching drops the gradient
    EXPECT_EQ(tool.state, 0u);
    EXPECT_EQ(render()[size_t(250 * 400 + 50) * 4 + 2], 0);
    Play({{Step::PRESS, 200, 150}, {Step::MOVE, 260, 150}});
    std::vector<uint8_t> radial = render();
    EXPECT_NEAR(red(radial, 200, 120), 50, 3);   // 30 pixels out of 60
    EXPECT_NEAR(red(radial, 170, 150), 50, 3);
    EXPECT_EQ(red(radial, 200, 50), 0);          // beyond the radius
    EXPECT_EQ(red(radial, 330, 150), 0);
    // An opacity changed mid-gradient changes the veil at once and keeps the gradient.
    tool.SetOpacities(100, 50, 100);
    EXPECT_EQ(tool.state, 1u);
    // This point is 100 pixels from the centre, beyond the radius of 60, so it shows the end
    // opacity: 0 before, 100 now.
    EXPECT_NEAR(red(render(), 200, 50), 100, 2);
}

TEST_F(GradientTool, WheelChangesTheOpacityTheKeysChoose) {
    const struct {
        int use_mid;
        UINT flags;
        int handled;
        int start, middle, end;
    } cases[] = {
        {0, 0, 1, 95, 50, 0},        {0, MK_SHIFT, 1, 100, 50, 5}, {0, MK_CONTROL, 0, 100, 50, 0},
        {1, 0, 1, 95, 50, 0},        {1, MK_SHIFT, 1, 100, 50, 5}, {1, MK_CONTROL, 1, 100, 45, 0},
    };
    for (const auto& c : cases) {
        tool.SetUseMidOpacity(c.use_mid);
        tool.SetOpacities(100, 50, 0);
        // The end opacity starts at 0 and can only show a step upwards, while the start at 100 can
        // only show one downwards. A notch is 5 percent; control picks the middle, and is left
        // unhandled when the middle is not in use.
        const int delta = c.flags == MK_SHIFT ? 120 : -120;
        EXPECT_EQ(tool.OnMouseWheel(c.flags, short(delta), CPoint(0, 0)), c.handled);
        EXPECT_EQ(tool.start_opacity, c.start);
        EXPECT_EQ(tool.mid_opacity, c.middle);
        EXPECT_EQ(tool.end_opacity, c.end) << c.use_mid << " " << c.flags;
    }
    // A touchpad's small deltas step once per whole notch.
    tool.SetUseMidOpacity(0);
    tool.SetOpacities(50, 50, 0);
    // Seven deltas of 15 add up to 105, short of the 120 of a notch; the eighth completes it, so
    // the tool has to keep the remainder between calls.
    for (int i = 0; i < 7; ++i) tool.OnMouseWheel(0, 15, CPoint(0, 0));
    EXPECT_EQ(tool.start_opacity, 50);
    tool.OnMouseWheel(0, 15, CPoint(0, 0));
    EXPECT_EQ(tool.start_opacity, 55);
    // Clamped; the panel answers the wheel notice and shows the value.
    tool.SetOpacities(100, 50, 0);
    tool.OnMouseWheel(0, 120, CPoint(0, 0));
    EXPECT_EQ(tool.start_opacity, 100);
    EXPECT_EQ(panel.sliders[0].position, 100);
    EXPECT_EQ(std::count(callbacks.begin(), callbacks.end(), 102), 0);
}

TEST_F(GradientTool, PanelSetsModeMiddleAndOpacities) {
    panel.radial_button.SetCheck(1);
    // Setting the check sends no click by itself, so the command is sent by hand.
    panel.SendMessage(WM_COMMAND, MAKEWPARAM(1002, BN_CLICKED), 0);
    EXPECT_EQ(tool.mode, 1);
    EXPECT_EQ(panel.sliders[1].IsWindowEnabled(), FALSE);
    panel.mid_button.SetCheck(1);
    panel.SendMessage(WM_COMMAND, MAKEWPARAM(1000, BN_CLICKED), 0);
    EXPECT_EQ(tool.use_mid_opacity, 1);
    EXPECT_EQ(panel.sliders[1].IsWindowEnabled(), TRUE);
    panel.sliders[2].SetPos(35);
    // The message carries position 0, yet 35 is expected: the panel takes the value from the
    // slider, which it recognises by the handle in the last argument.
    panel.SendMessage(WM_HSCROLL, MAKEWPARAM(TB_ENDTRACK, 0), reinterpret_cast<LPARAM>(panel.sliders[2].m_hWnd));
    EXPECT_EQ(tool.end_opacity, 35);
    // A value typed beyond the range stays within it.
    tool.SetOpacities(-20, 140, 50);
    EXPECT_EQ(tool.start_opacity, 0);
    EXPECT_EQ(tool.mid_opacity, 100);
    // Escape with no gradient: the panel is done.
    EXPECT_EQ(tool.OnKeyDown(VK_ESCAPE, 1, 0), 1);
    EXPECT_EQ(tool.OnKeyDown('A', 1, 0), 0);
}

}  // namespace
