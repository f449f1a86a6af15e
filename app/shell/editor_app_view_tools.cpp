// The application's everyday tools of the display area: a navigator (hand and zoom) and a
// pixel readout for each of its image windows, made with the main window and attached to
// its image windows for as long as they live. The readout goes to the histogram block of
// the left panel's page of the current step.
#include "app/shell/editor_app.h"
#include "app/shell/main_wnd.h"
#include "app/shell/pixel_relay.h"
#include "imageview/navigator_tool.h"

namespace LVCTRL {

// Index 0 serves the before window, 1 the main window.
struct CZNLumivueApp::ViewTools {
    IMGWND_TOOL::CNavigator navigators[2];
    IMGWND_TOOL::CPixelInfoTool readouts[2];
    CPixelRelay relay;

    ViewTools() {
        for (IMGWND_TOOL::CPixelInfoTool& readout : readouts) readout.receiver = &relay;
    }
};

void CZNLumivueApp::AttachViewTools() {
    if (!main_window) return;
    if (!view_tools) view_tools = std::make_shared<ViewTools>();
    view_tools->relay.target = [this](const ::PIXEL_INFO* info, int width, int height, bool click) {
        if (!main_window) return;
        CLeftPanel& left = main_window->left_panel;
        CHistogramInfoPanel& panel = document->edit_step == 1 ? left.regional.histogram : left.global.histogram;
        panel.OnPixelInfo(info, width, height, click);
    };
    CImageWnd* windows[2] = {main_window->BeforeImageWnd(), main_window->MainImageWnd()};
    for (int i = 0; i < 2; ++i) {
        view_tools->navigators[i].ownerWnd = main_window.get();
        view_tools->readouts[i].ownerWnd = main_window.get();
        windows[i]->AddTool(&view_tools->navigators[i]);
        windows[i]->AddTool(&view_tools->readouts[i]);
    }
}

}  // namespace LVCTRL
