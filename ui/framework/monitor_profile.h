// The cached record of each monitor: name, rectangles, ICC profile, DPI, text
// rendering and the theme colours converted to its profile. Refreshed whenever a
// window reaches the monitor, so profile changes are picked up then.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "imageprocess/color_profile.h"
#include "platform/paint/text_layout.h"
#include "platform/window/wnd_types.h"
#include "ui/framework/theme_colors.h"
#include "utils/wic_wrappers.h"

namespace LVCTRL {

struct MONITOR_PROFILE_INFO {
    std::wstring device_name;  // "<PSEUDO>" when the monitor cannot be queried
    RECT monitor_rect{};
    RECT work_area{};
    int primary = 0;
    std::wstring profile_path;  // where the profile came from, "<sRGB>" for the built-in one
    ImageProcess::ColorProfile::Profile profile;  // the monitor's, or a copy of built-in sRGB
    CWICColorContext color_context;  // the same profile for the imaging layer
    int dpi_x = 96;
    int dpi_y = 96;
    ThemeColorTable colors;
    std::shared_ptr<platform::paint::DWriteRenderingParams> rendering_params;
};

// The record of a monitor (the primary one for null), filled on first use and again
// when refresh is set. UI thread.
MONITOR_PROFILE_INFO* GetMonitorProfileInfo(HMONITOR monitor, BOOL refresh);

}  // namespace LVCTRL

// The monitor's effective DPI; E_INVALIDARG for a null output (96 x 96 on failure).
HRESULT GetMonitorDpi(HMONITOR monitor, int* dpi_x, int* dpi_y);
