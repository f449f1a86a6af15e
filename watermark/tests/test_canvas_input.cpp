// Editing on the canvas with the pointer, the keys and the context menu: a click selects
// and a drag moves the layer with one history step (none for a drag back to its start);
// the zoom and rotate icons scale and turn it; key steps on the same layer within 5 s
// make one row; the plus key grows the layer by one pixel of its box; the menu duplicates, orders, deletes and reaches the panel's add commands
// and the presets' clear-all.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <memory>

#include "imageprocess/builtin_profiles.h"
#include "platform/window/ui_loop.h"
#include "ui/controls/color_button.h"
#include "ui/controls/color_dlg.h"
#include "platform/window/monitors.h"
#include "tests/support/popup_choice.h"
#include "watermark/history/wf_history.h"
#include "watermark/presets/wf_presets_manager.h"
#include "watermark/ui/wf_canvas.h"
#include "watermark/ui/wm_panel_link.h"

namespace WatermarkFrame {
namespace {

namespace cp = ImageProcess::ColorProfile;

bool Copy(CImageDataInfo& target, const CImageDataInfo& source, double) {
    for (int y = 0; y < source.height; ++y)
        std::copy_n(source.GetPixelPtr(0, y), size_t(source.width) * source.channels, target.GetPixelPtr(0, y));
    return true;
}

struct PanelDouble : IWatermarkPanel {
    int refreshes = 0, texts = 0, images = 0;
    std::vector<UINT> shapes, common;
    void RefreshState() override { ++refreshes; }
    void OnAddText() override { ++texts; }
    void OnAddImage() override { ++images; }
    void OnAddShape(UINT id) override { shapes.push_back(id); }
    void OnCommonCommand(UINT id) override { common.push_back(id); }
};

struct HostDouble : IWFPresetHost {
    WF_SETTINGS model;
    int clears = 0;
    const WF_SETTINGS& CurrentModel() const override { return model; }
    void ApplyPresetModel(const WF_SETTINGS&, const std::wstring&) override {}
    void ClearCurrentModel() override { ++clears; }
};

class CanvasInput : public ::testing::Test {
protected:
    void SetUp() override {
        const RECT r{0, 0, 1920, 1080};
        platform::window::SetSimulatedMonitors({{r, r, 96, L"screen", {}, true}});
        WFSetApplicationHistory(&history);
        SetTheWatermarkPanel(&panel);
        WFPresetsManager().host = &host;
        WATERMARK_SETTINGS shape;
        shape.type = 2;
        shape.scale = 20;
        history.current.layers.items.push_back(shape);
        history.AddRecord(WF_OP_START, L"");
        ASSERT_TRUE(top.CreateWnd(WS_POPUP | WS_VISIBLE, {0, 0, 640, 480}, L"host", nullptr, 0));
        canvas = std::make_unique<CWFCanvas>(&history.current);
        ASSERT_TRUE(canvas->Create({0, 0, 640, 480}, &top, 1));
        CImageDataInfo photo;
        ASSERT_TRUE(photo.Create(300, 200, 3, 1));
        for (int y = 0; y < photo.height; ++y)
            for (int x = 0; x < photo.width; ++x) {
                unsigned char* p = photo.GetPixelPtr(x, y);
                p[0] = 30, p[1] = 90, p[2] = 200;  // B, G, R
            }
        ASSERT_TRUE(canvas->SetPhoto(photo, cp::GetBuiltinProfile(cp::BUILTIN_PROFILE_SRGB), Copy));
        canvas->OnModelChanged();
        ASSERT_EQ(canvas->Geometries().size(), 1u);
    }
    void TearDown() override {
        if (top.m_hWnd) top.DestroyWindow();
        canvas.reset();
        WFPresetsManager().host = nullptr;
        SetTheWatermarkPanel(nullptr);
        WFSetApplicationHistory(nullptr);
        platform::window::SetSimulatedMonitors({});
    }

    void Send(UINT message, WPARAM flags, int x, int y) { canvas->SendMessage(message, flags, MakePointLParam(x, y)); }
    // A left-button drag through the points.
    void Drag(std::initializer_list<POINT> path) {
        const POINT first = *path.begin();
        Send(WM_MOUSEMOVE, 0, first.x, first.y);
        Send(WM_LBUTTONDOWN, MK_LBUTTON, first.x, first.y);
        POINT last = first;
        for (const POINT& p : path) Send(WM_MOUSEMOVE, MK_LBUTTON, (last = p).x, p.y);
        Send(WM_LBUTTONUP, 0, last.x, last.y);
    }
    void Key(UINT key) { canvas->SendMessage(WM_KEYDOWN, key, 0); }
    void Menu(int x, int y, const QString& item) {
        Send(WM_MOUSEMOVE, 0, x, y);
        Send(WM_RBUTTONDOWN, MK_RBUTTON, x, y);
        ChooseInNextPopup(item);
        Send(WM_RBUTTONUP, 0, x, y);
    }
    const WM_LAYER_GEOMETRY& Layer(size_t i = 0) { return canvas->Geometries()[i]; }
    // A point of the layer's body: its centre holds the anchor's handle while it is
    // anchored at its own centre.
    POINT Centre(size_t i = 0) { return {Layer(i).rect.x + Layer(i).rect.w / 4 + canvas->OutputOrigin().x, int(Layer(i).cy)}; }
    int Rows() { return int(history.GetCount()); }
    const CHistoryRecord& Last() { return *history.GetRecord(history.GetCurrentIndex()); }
    WATERMARK_SETTINGS& Model(size_t i = 0) { return history.current.layers.items[i]; }

    CHistory history;
    PanelDouble panel;
    HostDouble host;
    LVCTRL::CD2DBaseWnd top;
    std::unique_ptr<CWFCanvas> canvas;
};

TEST_F(CanvasInput, AClickSelectsAndADragIsOneStep) {
    const POINT c = Centre();
    const WF_RECT before = Layer().rect;
    Drag({c});
    EXPECT_EQ(history.current.layers.selected, 0);
    EXPECT_EQ(Rows(), 1) << "a click moves nothing";
    Drag({c, {c.x + 20, c.y + 10}, {c.x + 41, c.y + 31}});
    EXPECT_EQ(Rows(), 2);
    EXPECT_EQ(Last().operation, WF_OP_WM_MOVE);
    EXPECT_EQ(Layer().rect.x, before.x + 41);
    EXPECT_EQ(Layer().rect.y, before.y + 31);
    // There and back again: no step.
    const POINT moved = Centre();
    Drag({moved, {moved.x + 60, moved.y}, moved});
    EXPECT_EQ(Rows(), 2);
    // A click beside every layer selects none.
    Drag({{5, 5}});
    EXPECT_EQ(history.current.layers.selected, -1);
}

TEST_F(CanvasInput, TheIconsScaleAndTurnTheSelectedLayer) {
    Drag({Centre()});
    const WF_RECT zoom = Layer().zoom_icon, rotate = Layer().rotate_icon;
    ASSERT_GT(zoom.w, 0);
    // 100 px to the right of the press: five more.
    const POINT z{zoom.x + zoom.w / 2, zoom.y + zoom.h / 2};
    Drag({z, {z.x + 50, z.y}, {z.x + 100, z.y}});
    EXPECT_DOUBLE_EQ(Model().scale, 25);
    EXPECT_EQ(Last().operation, WF_OP_WM_SCALE);
    EXPECT_EQ(Last().description, L"25.00");
    // Half a turn about the centre.
    const POINT c{int(Layer().cx), int(Layer().cy)}, r{Layer().rotate_icon.x + rotate.w / 2, Layer().rotate_icon.y + rotate.h / 2};
    Drag({r, {2 * c.x - r.x, 2 * c.y - r.y + 1}, {2 * c.x - r.x, 2 * c.y - r.y}});
    EXPECT_NEAR(std::fabs(Model().rotate_angle), 180, 2);
    EXPECT_EQ(Last().operation, WF_OP_WM_ROTATE);
    EXPECT_EQ(Rows(), 3);
}

TEST_F(CanvasInput, KeyStepsWithin5sMakeOneRow) {
    Drag({Centre()});
    const int x = Layer().rect.x;
    for (int i = 0; i < 10; ++i) Key(VK_RIGHT);
    EXPECT_EQ(Layer().rect.x, x + 10);
    EXPECT_EQ(Rows(), 2);
    EXPECT_EQ(Last().model, history.current) << "the row holds the last step's design";
    // The same key 6 s after the row's time: a row of its own.
    WFRecordKeyStep(WF_OP_WM_MOVE, L"", Last().time_stamp + 60000000);
    EXPECT_EQ(Rows(), 3);
    // Another operation never merges.
    Key(VK_ADD);
    EXPECT_EQ(Rows(), 4);
    EXPECT_EQ(Last().operation, WF_OP_WM_SCALE);
}

TEST_F(CanvasInput, PlusAndMinusStepTheBoxByOnePixel) {
    Drag({Centre()});
    const WF_RECT box = Layer().bounds;
    const double scale = Model().scale;
    Key(VK_OEM_PLUS);
    const int N = std::max(box.w, box.h);
    EXPECT_DOUBLE_EQ(Model().scale, scale * (N + 1) / N);
    // Minus brings it back; a fit-size layer ignores both keys.
    Key(VK_OEM_MINUS);
    EXPECT_EQ(Rows(), 2) << "both keys within 5 s: one row";
    Model().scale_mode = 1;
    canvas->OnWatermarksChanged();
    const double fitted = Model().scale;
    Key(VK_ADD);
    Key(VK_SUBTRACT);
    EXPECT_EQ(Model().scale, fitted);
}

TEST_F(CanvasInput, TheMenuDuplicatesOrdersAndDeletes) {
    Menu(Centre().x, Centre().y, "Duplicate");
    ASSERT_EQ(history.current.layers.count(), 2u);
    EXPECT_EQ(history.current.layers.selected, 1);
    EXPECT_EQ(Last().operation, WF_OP_WM_DUPLICATE);
    EXPECT_EQ(Model(1).anchor_point, 0);
    // Move the copy aside, then send it to the back.
    Drag({Centre(1), {Centre(1).x + 150, Centre(1).y}});
    Model(1).scale = 10;
    canvas->OnWatermarksChanged();
    Menu(Centre(1).x, Centre(1).y, "Send to Back");
    EXPECT_EQ(history.current.layers.selected, 0);
    EXPECT_DOUBLE_EQ(Model(0).scale, 10);
    EXPECT_EQ(Last().operation, WF_OP_WM_ORDER);
    Menu(Centre(0).x, Centre(0).y, "Delete");
    EXPECT_EQ(history.current.layers.count(), 1u);
    EXPECT_EQ(Last().operation, WF_OP_WM_DELETE);
    // Beside every layer: the panel's add commands, and clear-all through the presets' host.
    // The turns and flips are the common panel's commands.
    Menu(Centre(0).x, Centre(0).y, "Rotate Right");
    Menu(Centre(0).x, Centre(0).y, "Flip Vertical");
    EXPECT_EQ(panel.common, (std::vector<UINT>{1011, 1014}));
    Menu(5, 5, "Add Text");
    EXPECT_EQ(panel.texts, 1);
    Menu(5, 5, "Clear All");
    EXPECT_EQ(host.clears, 1);
    Drag({Centre()});
    Key(VK_DELETE);
    EXPECT_EQ(history.current.layers.count(), 0u);
    EXPECT_GT(panel.refreshes, 0);
}

TEST_F(CanvasInput, AnOpenColourDialogTakesTheColourUnderTheClick) {
    platform::window::SetMainWindow(&top);
    LVCTRL::CColorButton button;
    button.opens_dialog = 1;
    ASSERT_TRUE(button.Create({0, 0, 20, 20}, &top, 2001, nullptr));
    LVCTRL::ColorSelection::CColorDlg* dlg = LVCTRL::ColorSelection::OpenColorDlgForButton(&button);
    ASSERT_NE(dlg, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return canvas->Status().sharp_renders > 0; }, 10000));
    // Beside the layer, on the photo: its colour, back from the canvas's Adobe RGB.
    const POINT at{canvas->OutputOrigin().x + 5, canvas->OutputOrigin().y + 5};
    Send(WM_LBUTTONDOWN, MK_LBUTTON, at.x, at.y);
    Send(WM_LBUTTONUP, 0, at.x, at.y);
    const DWORD c = dlg->current_color;
    EXPECT_NEAR(int((c >> 16) & 0xFF), 200, 2);
    EXPECT_NEAR(int((c >> 8) & 0xFF), 90, 2);
    EXPECT_NEAR(int(c & 0xFF), 30, 2);
    EXPECT_EQ(history.current.layers.selected, -1) << "the click only picks";
    EXPECT_EQ(Rows(), 1);
    dlg->OnCancel();
    platform::window::SetMainWindow(nullptr);
}

}  // namespace
}  // namespace WatermarkFrame
