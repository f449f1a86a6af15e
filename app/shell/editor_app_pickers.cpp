// The application's side of the panels' colour tools: a colour picker, a colour slider
// and a pixel sampler for each image window of the display area, lent to the panel that
// asks, and what their samples mean for the white balance and targeted adjustments.
#include <algorithm>

#include "app/shell/editor_app.h"
#include "app/shell/main_wnd.h"
#include "app/shell/pixel_relay.h"
#include "app/render/white_balance.h"
#include "editor/panels/histogram_info_panel.h"
#include "imageview/image_wnd.h"
#include "imageview/pixel_info_tool.h"
#include "imageview/tools/color_picker_tool.h"

namespace LVCTRL {

using IMGWND_TOOL::CColorPicker;
using IMGWND_TOOL::CColorSlider;
using IMGWND_TOOL::CPixelInfoTool;

// Index 0 serves the before window, 1 the main window.
struct CZNLumivueApp::PickerTools {
    CColorPicker pickers[2];
    CColorSlider sliders[2];
    CPixelInfoTool samplers[2];
    CPixelRelay relay;

    PickerTools() {
        // The main window shows developed frames; its picker reads the photo beneath them.
        pickers[1].sample_source = 1;
        for (CPixelInfoTool& sampler : samplers) sampler.receiver = &relay;
    }
};

namespace {

template <class Tool>
void AttachPair(CMainWnd& wnd, Tool (&tools)[2], CWnd* owner) {
    CImageWnd* windows[2] = {wnd.BeforeImageWnd(), wnd.MainImageWnd()};
    for (int i = 0; i < 2; ++i) {
        tools[i].ownerWnd = owner;
        windows[i]->AddTool(&tools[i]);
    }
}

template <class Tool>
void RemovePair(CMainWnd& wnd, Tool (&tools)[2]) {
    CImageWnd* windows[2] = {wnd.BeforeImageWnd(), wnd.MainImageWnd()};
    for (int i = 0; i < 2; ++i) windows[i]->RemoveTool(&tools[i], 1);
}

// The tools, made on first use; null without a main window.
CZNLumivueApp::PickerTools* ToolsToLend(CZNLumivueApp& app) {
    if (!app.main_window) return nullptr;
    if (!app.picker_tools) app.picker_tools = std::make_shared<CZNLumivueApp::PickerTools>();
    return app.picker_tools.get();
}

}  // namespace

void CZNLumivueApp::AttachColorPickers(CWnd* owner) {
    if (PickerTools* tools = ToolsToLend(*this)) AttachPair(*main_window, tools->pickers, owner);
}

void CZNLumivueApp::RemoveColorPickers() {
    if (main_window && picker_tools) RemovePair(*main_window, picker_tools->pickers);
}

void CZNLumivueApp::AttachTargetedTools(CWnd* owner) {
    if (PickerTools* tools = ToolsToLend(*this)) AttachPair(*main_window, tools->sliders, owner);
}

void CZNLumivueApp::RemoveTargetedTools() {
    if (main_window && picker_tools) RemovePair(*main_window, picker_tools->sliders);
}

void CZNLumivueApp::AttachPixelPickers(CWnd* owner, PixelReceiver receiver) {
    PickerTools* tools = ToolsToLend(*this);
    if (!tools) return;
    tools->relay.target = std::move(receiver);
    for (CPixelInfoTool& sampler : tools->samplers) {
        sampler.pick = 1;
        sampler.cursor_flag = 1;
    }
    AttachPair(*main_window, tools->samplers, owner);
}

void CZNLumivueApp::RemovePixelPickers() {
    if (main_window && picker_tools) RemovePair(*main_window, picker_tools->samplers);
}

void CZNLumivueApp::DetachPickerTools() {
    if (!main_window || !picker_tools) return;
    RemovePair(*main_window, picker_tools->pickers);
    RemovePair(*main_window, picker_tools->sliders);
    RemovePair(*main_window, picker_tools->samplers);
}

void CZNLumivueApp::WhiteBalancePickerCommand() {
    if (!main_window || !document->IsOpen() || !(document->settings.flags & ADJUST_GROUP_BASIC)) return;
    main_window->right_panel.global.basic.ToggleWhiteBalancePicker();
}

bool CZNLumivueApp::PickedWhiteBalance(LPARAM tool, int& temp, int& tint) {
    // The pickers' pick notice carries their sample record.
    const auto* record = reinterpret_cast<const IMGWND_TOOL::PICKER_NOTICE*>(tool);
    if (!record || record->count < 1 || record->count > IMGWND_TOOL::kPickerMaxSamples) return false;
    double sum[3] = {0, 0, 0};
    // The tone-mapped form is the develop's own input, which the white balance is measured on.
    for (int i = 0; i < record->count; ++i)
        for (int c = 0; c < 3; ++c) sum[c] += record->colors[1][i][c];
    double encoded[3], color[3];
    for (int c = 0; c < 3; ++c) encoded[c] = std::clamp(sum[c] / record->count, 0.0, 1.0);
    WhiteColorFromEncoded(color, encoded);
    AutoWhiteBalance(color, temp, tint);
    return true;
}

bool CZNLumivueApp::TargetedSample(LPARAM tool, double rgb[3], POINT& point) {
    if (!picker_tools || !document->IsOpen() || !document->EnsureDevelopSource()) return false;
    for (const CColorSlider& slider : picker_tools->sliders) {
        if (tool != reinterpret_cast<LPARAM>(&slider)) continue;
        // The window holds the photo before its tone mapping; the panels develop the
        // colour from the develop's own input at that pixel.
        double red = 0, green = 0, blue = 0;
        if (!document->develop_source->GetPixelRGB(slider.image_x, slider.image_y, red, green, blue)) return false;
        rgb[0] = red;
        rgb[1] = green;
        rgb[2] = blue;
        point = {slider.image_x, slider.image_y};
        return true;
    }
    return false;
}

}  // namespace LVCTRL
