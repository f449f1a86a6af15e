// Hands a pixel-info tool's reports to a panel's receiver, in the panels' own record.
#pragma once

#include "editor/panels/editor_host.h"
#include "editor/panels/histogram_info_panel.h"
#include "imageview/pixel_info_tool.h"

namespace LVCTRL {

// Copies the tool's sample field by field into the panels' global PIXEL_INFO and calls target with
// it; reports that arrive before target is set are dropped.
class CPixelRelay : public IMGWND_TOOL::CPixelInfoTool::CReceiver {
public:
    IEditorHost::PixelReceiver target;
    void OnPixelInfo(const IMGWND_TOOL::PIXEL_INFO* sample, int width, int height, int picked) override {
        if (!target) return;
        // A null sample is still passed on, with the size and the picked state.
        if (!sample) return target(nullptr, width, height, picked != 0);
        ::PIXEL_INFO info;
        info.x = sample->x;
        info.y = sample->y;
        info.red = sample->red;
        info.green = sample->green;
        info.blue = sample->blue;
        info.hue = sample->hue;
        info.saturation = sample->saturation;
        info.lightness = sample->lightness;
        // info lives on this stack frame, so a receiver must copy what it keeps.
        target(&info, width, height, picked != 0);
    }
};

}  // namespace LVCTRL
