/*
 * Opens a page beside the viewer that hosts the tool strip and its tools for one image window, and
 * stands in for the application by recording what a tool asks for. OpenToolSide builds the page,
 * hands the image a source copy, creates the window and sends the tool's command, which OnCommand
 * passes to the global switch or to liquify. ToolSideState and SaveToolShots get the page back
 * from a plain window pointer, then read its tools or drive them directly. The commands need the
 * window and its children, so the tool is switched on only after OpenBeside has succeeded.
 */
#include "tools/imgview/tool_side.h"

#include <QCursor>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "imageprocess/rotate.h"
#include "imageview/image_wnd.h"
#include "imageview/tools/global_tools.h"
#include "imageview/tools/tool_buttons.h"
#include "imageview/tools/tools_panel.h"
#include "tools/ctrlgallery/gallery.h"
#include "tools/imgview/liquify_side.h"
#include "platform/window/screen_capture.h"
#include "ui/framework/layout_helpers.h"
#include "utils/dictionary.h"

namespace {

using namespace LVCTRL;

// The tools are declared before the switch they are registered with, so the switch is destroyed
// first.
class ToolSidePage : public CGalleryPage, public IToolSwitchHost {
public:
    CImageWnd* image;
    std::string tool_name;
    CToolsPanel strip;
    GlobalTools<> tools;
    CGlobalToolSwitch toggles{this};
    LiquifySide liquify;
    // The last operation asked for, its result size and the number of requests so far. The size
    // stays 0 x 0 for operations other than crop and straighten.
    int operation = 0, operation_width = 0, operation_height = 0, operations = 0;
    // The photo as the tools' source: live previews render from it into the shown copy.
    CImageDataInfo source;

    ToolSidePage(CImageWnd* image, std::string name) : image(image), tool_name(std::move(name)) {
        tools.AddTo(toggles);
    }

    SIZE PreferredSize(ThemeFontSet* fs) override { return {fs->ScaleX(320), fs->ScaleY(520)}; }

    // The base page comes first, then the strip that the buttons need, then the names scripts look
    // windows up by. The first failing step ends the creation with FALSE.
    BOOL CreateChildren(ThemeFontSet* fs, const ThemeColorTable* colors) override {
        if (!CGalleryPage::CreateChildren(fs, colors)) return FALSE;
        strip.command_target = this;
        if (!strip.Create(0, 0, client_size[0], this, 1)) return FALSE;
        AddButtons();
        Name(this, "side");
        Name(image, "image");
        Name(&strip, "strip");
        // Each panel, and its Apply button (command button 1 of a sub-panel).
        tools.ForEach([this](UINT, const char* name, auto&, auto& panel) {
            // A tool called crop gives crop_panel and crop_apply.
            Name(&panel, std::string(name) + "_panel");
            Name(&panel.command_buttons[1], std::string(name) + "_apply");
        });
        if (!liquify.Create(this, image, &strip, [this](CWnd* w, std::string n) { Name(w, std::move(n)); })) return FALSE;
        return TRUE;
    }
    void LayoutChildren(int cx, int cy, ThemeFontSet* fs) override {
        CGalleryPage::LayoutChildren(cx, cy, fs);
        // A layout may run before the strip has its window, so its width is set only once the
        // handle exists.
        if (strip.m_hWnd) strip.SetPanelWidth(cx);
        liquify.Layout(cx, cy, fs->ScaleY(22));
    }

    // The global step's strip and, in the rows below it, the regional step's: every icon once.
    void AddButtons() {
        const auto tip = [](const TOOL_BUTTON& b) { return std::wstring(localization::dictionary::LookupText(b.tip_key)); };
        AddToolButtons(
            strip, kGlobalToolButtons, 0,
            [this](UINT command) -> CSubPanel* {
                // Liquify's panel belongs to LiquifySide and not to the global tools, so its
                // command is answered before they are asked.
                return command == ID_LV_TOOL_LIQUIFY ? &liquify.panel : tools.PanelOf(command);
            },
            tip);
        // The mask tools have no option panel on this page, hence the null for each command.
        AddToolButtons(strip, kMaskToolButtons, 2, [](UINT) { return nullptr; }, tip);
    }

    // ---- what the application would do ----
    CImageWnd* GetMainImageWnd() override { return image; }
    CToolsPanel* GetToolsPanel() override { return &strip; }
    // Nothing is done to the photo here: the request is only counted and its result size worked
    // out for the scripts. The size is cleared first, so that an earlier crop's numbers do not
    // linger under another operation.
    void RunImageOperation(int op, IImageWndTool*) override {
        operation = op;
        ++operations;
        operation_width = operation_height = 0;
        if (op == IMGOP_CROP) {
            operation_width = tools.crop.crop_rect.right - tools.crop.crop_rect.left;
            operation_height = tools.crop.crop_rect.bottom - tools.crop.crop_rect.top;
        } else if (op == IMGOP_STRAIGHTEN) {
            // The rotated size arrives in the two size fields and depends on the tool's angle and
            // on whether it crops the corners away.
            ImageProcess::GetRotatedImageSize(image->image_width, image->image_height, operation_width,
                                              operation_height, tools.straighten.angle,
                                              tools.straighten.auto_crop != 0);
        }
    }

    // OpenToolSide takes 0 as a name without a command, so liquify, which the global tools do not
    // hold, is matched first.
    UINT CommandOf(const std::string& name) { return name == "liquify" ? ID_LV_TOOL_LIQUIFY : tools.CommandOf(name); }

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
        // One tool at a time: liquify and the switch's tools turn each other off.
        if (LOWORD(wParam) == ID_LV_TOOL_LIQUIFY && !liquify.on && toggles.ActiveCommand())
            toggles.Toggle(toggles.ActiveCommand());
        // This relies on the ids from crop to blemish being one run of numbers. Liquify's command
        // works as a toggle, so sending it again while it is on turns it off.
        if (liquify.on && LOWORD(wParam) >= ID_LV_TOOL_CROP && LOWORD(wParam) <= ID_LV_TOOL_BLEMISH)
            liquify.Command(ID_LV_TOOL_LIQUIFY);
        // Liquify sees the command only when the switch did not take it, and the base page only
        // when neither did.
        if (toggles.Toggle(LOWORD(wParam)) || liquify.Command(LOWORD(wParam))) return TRUE;
        return CGalleryPage::OnCommand(wParam, lParam);
    }
    // The tool still on is switched off by toggling it once more, before the base page handles the
    // destruction.
    void OnDestroy() override {
        if (const UINT on = toggles.ActiveCommand()) toggles.Toggle(on);
        if (liquify.on) liquify.Command(ID_LV_TOOL_LIQUIFY);
        CGalleryPage::OnDestroy();
    }
};

// Gives null for any other kind of window, which the callers test for.
ToolSidePage* SideOf(CWnd* wnd) { return dynamic_cast<ToolSidePage*>(wnd); }

// A light copy of a photo: every sample raised towards white.
void Lighten(const CImageDataInfo& from, CImageDataInfo& to) {
    to.CopyFrom(from);
    // Counts the samples of one row over all channels. Rows are fetched one by one, so no padding
    // between them is touched.
    const int samples = to.width * to.channels;
    for (int y = 0; y < to.height; ++y) {
        uint8_t* row = to.GetPixelPtr(0, y);
        if (to.bytes_per_channel == 2) {
            auto* p = reinterpret_cast<uint16_t*>(row);
            // The distance to white shrinks to a fifth: black 0 becomes 65535 - 13107 = 52428, and
            // 65535 stays as it is.
            for (int i = 0; i < samples; ++i) p[i] = uint16_t(65535 - (65535 - p[i]) / 5);
        } else {
            // In 8 bits 0 becomes 204, 100 becomes 255 - 155 / 5 = 224, and 255 stays 255.
            for (int i = 0; i < samples; ++i) row[i] = uint8_t(255 - (255 - row[i]) / 5);
        }
    }
}

}  // namespace

bool OpenBeside(CGalleryPage* side, CWnd* beside, const wchar_t* title) {
    RECT r{};
    beside->GetWindowRect(&r);
    // This rectangle, 340 wide and 10 to the right of the viewer, is provisional: the preferred
    // size needs the font set of the created window and is applied afterwards.
    if (!side->CreateWnd(WS_OVERLAPPEDWINDOW | WS_VISIBLE, {r.right + 10, r.top, r.right + 350, r.top + 560}, title,
                         nullptr, 0))
        return false;
    const SIZE size = side->PreferredSize(side->ContextInUse()->font_set);
    SetWindowClientSize(side, size.cx, size.cy);
    // Beside the viewer where the screen has room, else over its right edge: a script
    // must be able to click every button of the panel.
    RECT placed{};
    side->GetWindowRect(&placed);
    const int screen_right = ::GetSystemMetrics(SM_CXSCREEN);
    // With a screen 1920 wide and a window from 1700 to 2040, the left edge moves to 1920 - 340 =
    // 1580. The lower limit of 0 keeps the left edge on the screen when the window is wider than
    // it.
    if (placed.right > screen_right)
        side->SetWindowPos(nullptr, std::max(0, screen_right - (placed.right - placed.left)), placed.top, 0, 0,
                           SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    return true;
}

std::unique_ptr<CGalleryPage> OpenToolSide(const std::string& name, CImageWnd* image, CWnd* beside) {
    std::string tool = name, ratio;
    // crop=3:2 splits into the tool crop and the ratio 3:2; a name without the sign is the tool as
    // it stands.
    if (const size_t eq = name.find('='); eq != std::string::npos) tool = name.substr(0, eq), ratio = name.substr(eq + 1);
    auto side = std::make_unique<ToolSidePage>(image, tool);
    const UINT command = side->CommandOf(tool);
    // Only panel may come without a command. The test stands before any change to the image, so an
    // unknown name leaves the viewer as it was.
    if (!command && tool != "panel") return nullptr;
    if (CImageDataInfo* shown = image->display_image) {
        // The copy is taken before the image is set again, so the source keeps the pixels as they
        // were before any live preview. It is a member of the page and lives no longer than it.
        side->source.CopyFrom(*shown);
        image->SetImage(shown, &side->source, nullptr, nullptr);
    }
    if (!OpenBeside(side.get(), beside, L"Lumivue tools")) return nullptr;
    // SendMessage returns after the command was handled, so the crop tool has been switched before
    // a ratio is chosen below.
    if (command) side->SendMessage(WM_COMMAND, command, 0);
    float w = 0, h = 0;
    // Both numbers must be read; otherwise the tool keeps its own ratio.
    if (command == ID_LV_TOOL_CROP && std::sscanf(ratio.c_str(), "%f:%f", &w, &h) == 2)
        side->tools.crop.SelectRatio({w, h});
    return side;
}

std::vector<std::pair<std::string, StateValue>> ToolSideState(CWnd* wnd) {
    ToolSidePage* side = SideOf(wnd);
    if (!side) return {};
    const RECT& c = side->tools.crop.crop_rect;
    // A page opened for liquify keeps reporting liquify's state after the tool is turned off, with
    // tool then 0.
    if (side->liquify.on || side->tool_name == "liquify") {
        auto state = side->liquify.State();
        state.push_back({"tool", side->liquify.on ? (long long)ID_LV_TOOL_LIQUIFY : 0});
        return state;
    }
    // Scripts get whole numbers, so the angle is given in hundredths: 5 degrees is 500.
    return {{"tool", (long long)side->toggles.ActiveCommand()},
            {"crop_left", c.left},
            {"crop_top", c.top},
            {"crop_width", c.right - c.left},
            {"crop_height", c.bottom - c.top},
            {"ratio_mode", side->tools.crop.ratio_mode},
            {"angle_hundredths", std::lround(side->tools.straighten.angle * 100)},
            {"eyes", (long long)side->tools.redeye.eyes.size()},
            {"spots", (long long)side->tools.blemish.spots.size()},
            {"selected_spot", side->tools.blemish.selected_index},
            {"operation", side->operation},
            {"operations", side->operations},
            {"operation_width", side->operation_width},
            {"operation_height", side->operation_height}};
}

bool SaveToolShots(CGalleryPage* page, CWnd* image_page, const std::string& dir) {
    ToolSidePage* side = SideOf(page);
    if (!side) return false;
    CImageWnd* image = side->image;
    const std::string dpi = std::to_string(side->ContextInUse()->dpi_x);
    // The reduced copy, then the pointer over the photo (eyes and spots show while it is).
    for (int i = 0; i < 200 && image->reduced && !image->IsReducedReady(); ++i) SettleUi(20);
    QCursor::setPos(image->GetWidget()->mapToGlobal(image->GetWidget()->rect().center()));
    // The points below are fractions of the visible photo, offset by its origin in the window, so
    // they land on the photo at any zoom.
    const int w = image->visible_width, h = image->visible_height, x = image->origin_x, y = image->origin_y;
    // Five wheel notches up: five degrees.
    for (int i = 0; side->tool_name == "straighten" && i < 5; ++i)
        side->tools.straighten_panel.SendMessage(WM_LV_TOOL_NOTICE, IMGWND_TOOL::STRAIGHTEN_NOTICE_WHEEL_UP, 0);
    if (side->tool_name == "lens") {
        // Some vertical perspective, and the pointer over the transform rows for the grid.
        CSlider& vertical = side->tools.lens_panel.rows[1].slider;
        // Setting the position is followed by the scroll messages of a finished drag, a track and
        // its end, so that the panel takes the value over.
        vertical.SetPos(-30);
        for (UINT code : {UINT(TB_THUMBTRACK), UINT(TB_ENDTRACK)})
            side->tools.lens_panel.SendMessage(WM_HSCROLL, MAKEWPARAM(code, 0),
                                               reinterpret_cast<LPARAM>(vertical.m_hWnd));
        QWidget* row = side->tools.lens_panel.rows[2].slider.GetWidget();
        QCursor::setPos(row->mapToGlobal(row->rect().center()));
    }
    if (side->tool_name == "redeye") {
        // Two eyes as drags would make them, one of them selected.
        for (const POINT p : {POINT{x + w * 2 / 5, y + h / 3}, POINT{x + w * 3 / 5, y + h / 3}}) {
            // Cleared before each drag, so that no eye counts as hovered when it begins.
            side->tools.redeye.hot_index = -1;
            side->tools.redeye.BeginDrag(0, CPoint(p));
            // On a photo shown 900 x 600 the eyes start at 360 and 540 across and 200 down, and
            // each drag covers 30 x 15.
            side->tools.redeye.OnDrag(0, CPoint(p.x + w / 30, p.y + h / 40));
            side->tools.redeye.EndDrag(0, CPoint(p.x + w / 30, p.y + h / 40), nullptr);
        }
    }
    if (side->tool_name == "blemish") {
        // The size is set before the clicks that place the spots.
        side->tools.blemish.SetSpotSize(80);
        for (const POINT p : {POINT{x + w / 4, y + h / 2}, POINT{x + w / 2, y + h * 2 / 3}, POINT{x + w * 3 / 4, y + h / 3}})
            side->tools.blemish.OnClick(0, CPoint(p));
        // One spot whose source was dragged away: its connector and arrow head show.
        const POINT press{x + w / 3, y + h / 5};
        side->tools.blemish.BeginDrag(0, CPoint(press));
        side->tools.blemish.OnDrag(0, CPoint(press.x + w / 5, press.y + h / 8));
        side->tools.blemish.EndDrag(0, CPoint(press.x + w / 5, press.y + h / 8), nullptr);
    }
    if (side->tool_name == "liquify") side->liquify.PrepareShot();
    // The lens picture has its pointer over a panel row, so only the other tools are told that the
    // mouse is over the image.
    if (side->tool_name != "lens") image->mouse_inside = 1;
    image->Repaint(1, 0);
    // The pictures are read from the screen, so the repaint needs time to get there.
    SettleUi(400);
    bool ok = SaveScreenArea(image_page->GetFrameWidget(), dir + "/imgview-tool-" + side->tool_name + "-" + dpi + ".png");
    // The save stands left of the && so that it runs even when the one before failed; the result
    // is still false if either did.
    ok = SaveScreenArea(side->GetFrameWidget(), dir + "/imgview-tool-panel-" + side->tool_name + "-" + dpi + ".png") && ok;
    if (side->tool_name == "crop") {
        CImageDataInfo light;
        Lighten(*image->display_image, light);
        // Kept because the next call replaces the image shown, and the photo has to be put back at
        // the end.
        CImageDataInfo* dark = image->display_image;
        image->SetImage(&light, nullptr, nullptr, nullptr);
        side->tools.crop.SetRatioMode(IMGWND_TOOL::CROP_RATIO_LIST, 3);
        // Waits up to 200 rounds of 20 ms, about four seconds, and goes on even if the reduced
        // copy is not ready.
        for (int i = 0; i < 200 && image->reduced && !image->IsReducedReady(); ++i) SettleUi(20);
        SettleUi(400);
        ok = SaveScreenArea(image_page->GetFrameWidget(), dir + "/imgview-tool-crop-light-" + dpi + ".png") && ok;
        // The photo is put back before the light copy ends with this block.
        image->SetImage(dark, nullptr, nullptr, nullptr);
    }
    return ok;
}
