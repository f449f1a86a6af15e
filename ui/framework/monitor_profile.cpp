/*
 * Keeps one record per monitor handle and rewrites it in place. GetMonitorProfileInfo finds or
 * creates the record under a lock, then Fill resets it, queries the monitor and tries the
 * monitor's own ICC profile. If any part of that is missing, both the profile and the imaging
 * context are replaced by sRGB, so the two layers keep describing the same colour space. The theme
 * colours come last because they are converted with whichever profile was settled on.
 */
#include "ui/framework/monitor_profile.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>

#include "imageprocess/builtin_profiles.h"
#include "platform/window/monitors.h"

namespace LVCTRL {

namespace {

// The imaging layer's context over the same bytes the profile was opened from.
void InitContext(MONITOR_PROFILE_INFO& info, const std::vector<uint8_t>& icc) {
    // Released first, so a failed initialisation leaves the context empty, and Fill's later test
    // then chooses sRGB.
    info.color_context.Release();
    auto context = std::make_shared<platform::imaging::ColorContext>();
    if (SUCCEEDED(context->InitializeFromMemory(icc.data(), static_cast<uint32_t>(icc.size()))))
        info.color_context.Attach(context);
}

void Fill(MONITOR_PROFILE_INFO& info, HMONITOR monitor) {
    info.device_name.clear();
    info.profile_path.clear();
    info.monitor_rect = info.work_area = RECT{};
    info.primary = 0;
    info.profile.Close();
    info.color_context.Release();
    info.dpi_x = info.dpi_y = 96;
    // A refresh must start from the unconverted table, or the conversion at the end would be
    // applied on top of the previous one.
    info.colors = GetThemeColorTable();
    info.rendering_params.reset();

    MONITORINFOEXW mi{};
    mi.cbSize = sizeof(mi);
    if (GetMonitorInfoW(monitor, &mi)) {
        info.device_name = mi.szDevice;
        info.monitor_rect = mi.rcMonitor;
        info.work_area = mi.rcWork;
        info.primary = (mi.dwFlags & MONITORINFOF_PRIMARY) ? 1 : 0;
        // The desktop's profile of this monitor (X11 properties; none on other platforms).
        std::vector<uint8_t> icc = platform::window::GetMonitorIccProfile(monitor);
        // Only an RGB profile can take the theme colours and the display chain's output;
        // any other is left for the sRGB fallback.
        if (!icc.empty() && info.profile.OpenFromMemory(icc.data(), static_cast<uint32_t>(icc.size())) &&
            cmsGetColorSpace(info.profile.Handle()) == cmsSigRgbData) {
            const std::vector<HMONITOR> all = EnumDisplayMonitors();
            // The position in the enumeration makes the suffix: the first monitor gives
            // "_ICC_PROFILE", the second "_ICC_PROFILE_1".
            const size_t index = static_cast<size_t>(std::find(all.begin(), all.end(), monitor) - all.begin());
            info.profile_path = index == 0 ? L"_ICC_PROFILE" : L"_ICC_PROFILE_" + std::to_wstring(index);
            InitContext(info, icc);
        }
        GetMonitorDpi(monitor, &info.dpi_x, &info.dpi_y);
        info.rendering_params = std::make_shared<platform::paint::DWriteRenderingParams>();
    } else {
        info.device_name = L"<PSEUDO>";
    }
    // A profile that opened but is not RGB still counts as valid; its empty path and context bring
    // it here.
    if (!info.profile.IsValid() || !info.color_context.Get() || info.profile_path.empty()) {
        info.profile_path = L"<sRGB>";
        info.profile.CopyFrom(ImageProcess::ColorProfile::GetBuiltinProfile(ImageProcess::ColorProfile::BUILTIN_PROFILE_SRGB));
        auto context = std::make_shared<platform::imaging::ColorContext>();
        context->InitializeFromExifColorSpace(1);
        info.color_context.Attach(context);
    }
    info.colors.ConvertForProfile(&info.profile);
}

}  // namespace

MONITOR_PROFILE_INFO* GetMonitorProfileInfo(HMONITOR monitor, BOOL refresh) {
    static std::mutex lock;
    static std::map<HMONITOR, std::unique_ptr<MONITOR_PROFILE_INFO>> records;
    // Resolved before the lookup, so null and the primary monitor's handle share one record.
    if (!monitor) monitor = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
    std::lock_guard<std::mutex> hold(lock);
    auto& slot = records[monitor];
    if (!slot) {
        slot = std::make_unique<MONITOR_PROFILE_INFO>();
        refresh = TRUE;
    }
    if (refresh) Fill(*slot, monitor);
    return slot.get();
}

}  // namespace LVCTRL

HRESULT GetMonitorDpi(HMONITOR monitor, int* dpi_x, int* dpi_y) {
    if (!dpi_x || !dpi_y) return E_INVALIDARG;
    UINT x = 96, y = 96;
    GetDpiForMonitor(monitor, &x, &y);
    *dpi_x = static_cast<int>(x);
    *dpi_y = static_cast<int>(y);
    return S_OK;
}
