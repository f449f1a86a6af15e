// The one place where theme colours meet the colour layer: sRGB to a monitor's
// profile. The profile transforms come with the colour-management layer; until it is
// part of the build no monitor profile converts, so windows show the sRGB colours.
#include "ui/framework/monitor_profile.h"
#include "ui/framework/theme_colors.h"

namespace LVCTRL {

std::shared_ptr<const void> ConvertThemeColors(const MonitorProfile& profile, const D2D1_COLOR_F*, D2D1_COLOR_F*, int) {
    if (!profile.IsValid() || profile.builtin_srgb) return nullptr;
    return nullptr;
}

}  // namespace LVCTRL
