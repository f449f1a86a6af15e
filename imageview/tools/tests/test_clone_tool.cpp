// The clone tool and its panel on a photo in an image window: picking the source,
// strokes whose preview and whose applied result copy (clone) or blend (heal) the
// content at the source's offset through the painted mask, aligned and non-aligned
// anchors, the source mark painted again as it moves, the messages for a missing or
// off-photo source, and the panel's rows.
#include <chrono>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>

#include "imageview/tools/clone_panel.h"
#include "imageview/tools/tests/retouch_host.h"

namespace {

using namespace ivtest;
using LVCTRL::IMGWND_TOOL::CCloneTool;
using LVCTRL::IMGWND_TOOL::CloneResult;

// A pattern every pixel of which differs from its neighbours': copies show.
int Pattern(int x, int y, int c) { return (x * 13 + y * 7 + c * 40) % 200 + 20; }

class Clone : public RetouchHost {
protected:
    CCloneTool tool;
    LVCTRL::CClonePanel panel;
    std::vector<std::wstring> messages;
    std::vector<int> notices;
    CImageDataInfo* photo = nullptr;

    void SetUp() override {
        Open(400, 300);
        // A 300 x 200 photo at 1:1 in the middle of the window: (50, 50) is its (0, 0).
        photo = Image(300, 200, 3, 1, Pattern);
        ASSERT_EQ(wnd.SetImage(Image(300, 200, 3, 1, Pattern), photo, nullptr, nullptr), 1);
        wnd.SetZoom(LVCTRL::ImgView::ZOOM_ONE_TO_ONE, nullptr, nullptr);
        ASSERT_EQ(wnd.origin_x, 50);
        ASSERT_EQ(wnd.origin_y, 50);
        panel.tool = &tool;
        tool.ownerWnd = &panel;
        ASSERT_TRUE(panel.Create(0, 0, 300, 0, &top));
        tool.show_message = [this](const wchar_t* key) { messages.push_back(key); };
        tool.noticeCallback = [this](LVCTRL::IImageWndTool*, int code, LPARAM) { notices.push_back(code); };
        tool.settings.feather = 0;  // hard discs: full copies inside
        wnd.AddTool(&tool);
        tool.SetEditRegion(nullptr, 0);
        while (!tool.StampsReady()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        notices.clear();
    }
    void TearDown() override {
        wnd.RemoveAllTools();
        Host::TearDown();
    }
    // Ctrl held for the press of a click.
    void PickSource(QPoint client) {
        wtest::Move(Widget(), client);
        wtest::SendMouse(Widget(), QEvent::MouseButtonPress, client, Qt::LeftButton, Qt::LeftButton, 1000,
                         Qt::ControlModifier);
        wtest::Release(Widget(), client);
    }
    void Stroke(QPoint from, QPoint to) {
        wtest::Press(Widget(), from);
        for (int i = 1; i <= 10; ++i) {
            const QPoint p = Widget()->mapToGlobal(from + (to - from) * i / 10);
            tool.FeedTrackerPoint({p.x(), p.y()});
        }
        wtest::Release(Widget(), to);
    }
};

TEST_F(Clone, AStrokeCopiesTheSourceOffsetIntoThePreviewAndTheAppliedPhoto) {
    PickSource({80, 90});  // image (30, 40)
    EXPECT_EQ(tool.source.x, 30);
    EXPECT_EQ(tool.source.y, 40);
    EXPECT_FALSE(tool.HasAnchor());
    // Keep the painted mask for the check: the application applies at notice 104.
    CImageDataInfo applied, mask;
    CloneResult result = CloneResult::Nothing;
    tool.noticeCallback = [&](LVCTRL::IImageWndTool*, int code, LPARAM) {
        if (code != LVCTRL::IMGWND_TOOL::BRUSH_NOTICE_STROKE_END) return;
        mask.CopyFrom(tool.GetCanvasData()->canvas.mask);
        applied.CopyFrom(*photo);
        result = tool.ApplyStroke(applied);
    };
    Stroke({250, 150}, {250, 150});  // image (200, 100)
    EXPECT_EQ(tool.anchor.x, 200);
    EXPECT_EQ(tool.anchor.y, 100);
    ASSERT_EQ(result, CloneResult::Cloned);
    ASSERT_TRUE(mask.IsValid(true));
    int inside = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 300; ++x) {
            const uint16_t w = reinterpret_cast<const uint16_t*>(mask.GetPixelPtr(x, y))[0];
            for (int c = 0; c < 3; ++c) {
                const int got = applied.GetPixelPtr(x, y)[c], shown = wnd.display_image->GetPixelPtr(x, y)[c];
                if (w == 65535) {
                    ASSERT_EQ(got, Pattern(x - 170, y - 60, c)) << x << "," << y;
                    ASSERT_EQ(shown, Pattern(x - 170, y - 60, c)) << x << "," << y;
                } else if (w == 0) {
                    ASSERT_EQ(got, Pattern(x, y, c)) << x << "," << y;
                    ASSERT_EQ(shown, Pattern(x, y, c)) << x << "," << y;
                }
            }
            inside += w == 65535;
        }
    EXPECT_GT(inside, 20);
    // Every stroke is one step: the canvas is empty again.
    for (int y = 0; y < 200; y += 7)
        for (int x = 0; x < 300; x += 7)
            ASSERT_EQ(reinterpret_cast<const uint16_t*>(tool.GetCanvasData()->canvas.mask.GetPixelPtr(x, y))[0], 0);
}

TEST_F(Clone, HealBlendsTheCopyIntoItsSurroundings) {
    // A smooth photo with a darker source area: a heal keeps the target's brightness,
    // a clone brings the source's.
    CImageDataInfo* smooth = Image(300, 200, 3, 2, [](int x, int, int) { return x < 100 ? 20000 : 40000; });
    wnd.SetImage(Image(300, 200, 3, 2, [](int x, int, int) { return x < 100 ? 20000 : 40000; }), smooth, nullptr,
                 nullptr);
    tool.SetEditRegion(nullptr, 0);
    PickSource({100, 150});  // image (50, 100): dark
    tool.mode = LVCTRL::IMGWND_TOOL::CLONE_MODE_HEAL;
    CImageDataInfo healed, cloned;
    tool.noticeCallback = [&](LVCTRL::IImageWndTool*, int code, LPARAM) {
        if (code != LVCTRL::IMGWND_TOOL::BRUSH_NOTICE_STROKE_END) return;
        healed.CopyFrom(*smooth);
        cloned.CopyFrom(*smooth);
        EXPECT_EQ(tool.ApplyStroke(healed), CloneResult::Healed);
        tool.mode = LVCTRL::IMGWND_TOOL::CLONE_MODE_CLONE;
        EXPECT_EQ(tool.ApplyStroke(cloned), CloneResult::Cloned);
    };
    Stroke({270, 150}, {270, 150});  // image (220, 100): light
    const auto at = [](const CImageDataInfo& i, int x, int y) { return reinterpret_cast<const uint16_t*>(i.GetPixelPtr(x, y))[1]; };
    EXPECT_EQ(at(cloned, 220, 100), 20000);
    EXPECT_NEAR(at(healed, 220, 100), 40000, 400);
    EXPECT_EQ(at(healed, 10, 10), 20000);  // outside the stroke: untouched
    EXPECT_TRUE(messages.empty());
}

// Applied into a copy of the photo, clone and heal write nothing outside the rectangle
// they give, and that rectangle is the one the stroke painted.
TEST_F(Clone, AStrokeAppliedIntoACopyTellsTheRectangleItChanged) {
    struct Case {
        const char* name;
        int mode;
        CloneResult result;
    };
    const Case cases[] = {{"clone", LVCTRL::IMGWND_TOOL::CLONE_MODE_CLONE, CloneResult::Cloned},
                          {"heal", LVCTRL::IMGWND_TOOL::CLONE_MODE_HEAL, CloneResult::Healed}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PickSource({80, 90});  // image (30, 40)
        tool.mode = c.mode;
        CImageDataInfo applied, mask;
        RECT changed{-1, -1, -1, -1};
        CloneResult result = CloneResult::Nothing;
        tool.noticeCallback = [&](LVCTRL::IImageWndTool*, int code, LPARAM) {
            if (code != LVCTRL::IMGWND_TOOL::BRUSH_NOTICE_STROKE_END) return;
            mask.CopyFrom(tool.GetCanvasData()->canvas.mask);
            applied.CopyFrom(*photo);
            result = tool.ApplyStroke(*photo, applied, &changed);
        };
        Stroke({250, 150}, {290, 170});  // image (200, 100) to (240, 120)
        ASSERT_EQ(result, c.result);
        RECT painted{300, 200, 0, 0};
        bool differs = false;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 300; ++x) {
                if (reinterpret_cast<const uint16_t*>(mask.GetPixelPtr(x, y))[0] != 0)
                    painted = {std::min<int>(painted.left, x), std::min<int>(painted.top, y),
                               std::max<int>(painted.right, x + 1), std::max<int>(painted.bottom, y + 1)};
                const bool same = std::memcmp(applied.GetPixelPtr(x, y), photo->GetPixelPtr(x, y), 3) == 0;
                differs |= !same;
                if (x < changed.left || x >= changed.right || y < changed.top || y >= changed.bottom) {
                    ASSERT_TRUE(same) << x << "," << y;
                }
            }
        EXPECT_TRUE(differs);
        EXPECT_EQ(changed.left, painted.left);
        EXPECT_EQ(changed.top, painted.top);
        EXPECT_EQ(changed.right, painted.right);
        EXPECT_EQ(changed.bottom, painted.bottom);
        EXPECT_GT(painted.right - painted.left, 40);
    }
}

// The tool follows Ctrl by polling the keys; a press that comes before the poll saw Ctrl
// go down or up still takes the keys it was made with: released just before, the press
// paints a stroke; pressed just before, it picks the source.
TEST_F(Clone, APressTakesTheCtrlStateItWasMadeWith) {
    const struct {
        const char* name;
        Qt::KeyboardModifiers polled, pressed;
        bool picks;
    } cases[] = {{"Ctrl released after the last poll", Qt::ControlModifier, Qt::NoModifier, false},
                 {"Ctrl pressed after the last poll", Qt::NoModifier, Qt::ControlModifier, true}};
    wtest::ManualTimerClock clock;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PickSource({80, 90});  // image (30, 40)
        wtest::SendMouse(Widget(), QEvent::MouseMove, {250, 150}, Qt::NoButton, Qt::NoButton, 10, c.polled);
        clock.Advance(100);
        ASSERT_EQ(tool.picking != 0, c.polled == Qt::ControlModifier) << "the poll saw the keys";
        notices.clear();
        wtest::SendMouse(Widget(), QEvent::MouseButtonPress, {250, 150}, Qt::LeftButton, Qt::LeftButton, 1000,
                         c.pressed);
        wtest::SendMouse(Widget(), QEvent::MouseButtonRelease, {250, 150}, Qt::LeftButton, Qt::NoButton, 10,
                         c.pressed);
        const POINT want = c.picks ? POINT{200, 100} : POINT{30, 40};
        EXPECT_EQ(tool.source.x, want.x);
        EXPECT_EQ(tool.source.y, want.y);
        const std::vector<int> stroke{LVCTRL::IMGWND_TOOL::BRUSH_NOTICE_STROKE_BEGIN,
                                      LVCTRL::IMGWND_TOOL::BRUSH_NOTICE_STROKE_END};
        EXPECT_EQ(notices, c.picks ? std::vector<int>{} : stroke);
        EXPECT_TRUE(messages.empty());
        // Ctrl let go, as the next poll sees it.
        wtest::Move(Widget(), {250, 150});
        clock.Advance(100);
    }
}

TEST_F(Clone, AlignedKeepsTheOffsetAndNonAlignedRestartsAtTheSource) {
    PickSource({80, 90});
    Stroke({250, 150}, {260, 150});
    EXPECT_EQ(tool.anchor.x, 200);
    Stroke({150, 200}, {160, 200});
    EXPECT_EQ(tool.anchor.x, 200);  // aligned: the same offset
    EXPECT_EQ(tool.anchor.y, 100);
    tool.aligned = 0;
    Stroke({150, 200}, {160, 200});
    EXPECT_EQ(tool.anchor.x, 100);  // the new stroke's start
    EXPECT_EQ(tool.anchor.y, 150);
    // Picking anew forgets the anchor.
    PickSource({60, 60});
    EXPECT_FALSE(tool.HasAnchor());
}

// A stroke's frames paint only what they change, and the source mark that follows the
// pointer has only its old and new places painted again as it moves.
TEST_F(Clone, TheSourceMarkIsPaintedAgainWhereItMovesDuringAStroke) {
    PickSource({80, 90});
    wtest::Press(Widget(), {250, 150});
    wtest::Move(Widget(), {251, 150}, Qt::LeftButton);
    wtest::Pump();
    ASSERT_EQ(tool.source_cursor.x, 81);
    QRegion painted;
    {
        PaintRecorder recorder(Widget());
        wtest::Move(Widget(), {300, 160}, Qt::LeftButton);
        wtest::Pump();
        painted = recorder.region;
    }
    wtest::Release(Widget(), {300, 160});
    EXPECT_EQ(tool.source_cursor.x, 130);
    EXPECT_EQ(tool.source_cursor.y, 100);
    // What may be painted besides: the stroke's own frames along the pointer's path.
    const int reach = int(std::ceil(tool.screen_outer_radius)) + 3;
    QRegion allowed = QRect(QPoint(250, 150), QPoint(300, 160)).adjusted(-reach, -reach, reach, reach);
    for (const QRect mark : {QRect(81 - 10, 90 - 10, 21, 21), QRect(130 - 10, 100 - 10, 21, 21)}) {
        EXPECT_TRUE(painted.contains(mark)) << mark.x() << "," << mark.y();
        allowed += mark.adjusted(-4, -4, 4, 4);
    }
    EXPECT_TRUE((painted - allowed).isEmpty()) << "painted beyond the marks and the stroke";
}

TEST_F(Clone, MissingOrOffPhotoSourcesAreRefusedWithAMessage) {
    Click({200, 150});
    EXPECT_EQ(messages, std::vector<std::wstring>{L"IDS_IWT_CLONE_NO_SOURCE"});
    EXPECT_EQ(tool.stroking, 0);
    EXPECT_TRUE(notices.empty());
    PickSource({80, 90});
    messages.clear();
    PickSource({20, 20});  // beside the photo
    EXPECT_EQ(messages, std::vector<std::wstring>{L"IDS_IWT_CLONE_INVALID_SOURCE"});
    EXPECT_EQ(tool.source.x, 30);
    EXPECT_EQ(tool.source.y, 40);
    // A new photo forgets the source.
    wnd.SetImage(Image(300, 200, 3, 1, Pattern), photo, nullptr, nullptr);
    EXPECT_EQ(tool.source.x, -1);
}

TEST_F(Clone, ShiftGivesNoAutoMask) {
    tool.OnModifierKey(VK_SHIFT, 1);
    EXPECT_EQ(tool.shift_held, 0);
}

TEST_F(Clone, PanelRowsWriteTheSettings) {
    const struct {
        int hardness, feather;
    } cases[] = {{100, 1}, {1, 100}, {0, 100}, {51, 50}};
    for (const auto& c : cases) {
        panel.rows[1].slider.SetPos(c.hardness);
        panel.SendMessage(WM_HSCROLL, MAKEWPARAM(TB_THUMBTRACK, 0), reinterpret_cast<LPARAM>(panel.rows[1].slider.m_hWnd));
        EXPECT_EQ(tool.settings.feather, c.feather) << c.hardness;
    }
    for (int feather : {0, 1}) {
        tool.settings.feather = feather;
        panel.UpdateControls();
        EXPECT_EQ(panel.rows[1].slider.position, 100) << feather;
    }
    panel.rows[0].slider.SetPos(64);
    panel.SendMessage(WM_HSCROLL, MAKEWPARAM(TB_THUMBTRACK, 0), reinterpret_cast<LPARAM>(panel.rows[0].slider.m_hWnd));
    EXPECT_EQ(tool.settings.size, 64);
    // Heal and back; aligned off.
    panel.heal_radio.SetCheck(1);
    panel.SendMessage(WM_COMMAND, 1002, 0);
    EXPECT_EQ(tool.mode, LVCTRL::IMGWND_TOOL::CLONE_MODE_HEAL);
    EXPECT_EQ(panel.clone_radio.GetCheck(), 0);
    panel.clone_radio.SetCheck(1);
    panel.SendMessage(WM_COMMAND, 1001, 0);
    EXPECT_EQ(tool.mode, LVCTRL::IMGWND_TOOL::CLONE_MODE_CLONE);
    panel.aligned_check.SetCheck(0);
    panel.SendMessage(WM_COMMAND, 1000, 0);
    EXPECT_EQ(tool.aligned, 0);
}

}  // namespace
