#include "ui/framework/theme_look.h"

#include <QApplication>
#include <QPalette>

#include "platform/paint/d2d_resources.h"
#include "platform/window/monitors.h"
#include "platform/window/wnd_internal.h"
#include "ui/framework/theme_fonts.h"

namespace {

// Theme slots of the palette's roles, enabled and disabled. Control text is slot 41
// as in the custom-drawn controls; disabled text 22, since their 43 would vanish on
// the panel colour; a selection as the text list marks its current row.
struct RoleSlots {
    QPalette::ColorRole role;
    int enabled;
    int disabled;
};
constexpr RoleSlots kRoles[] = {
    {QPalette::Window, 19, 19},          {QPalette::Button, 19, 19},          {QPalette::Base, 18, 18},
    {QPalette::AlternateBase, 43, 43},   {QPalette::WindowText, 41, 22},      {QPalette::Text, 41, 22},
    {QPalette::ButtonText, 41, 22},      {QPalette::BrightText, 42, 42},      {QPalette::PlaceholderText, 22, 22},
    {QPalette::Highlight, 24, 22},       {QPalette::HighlightedText, 47, 47}, {QPalette::ToolTipBase, 38, 38},
    {QPalette::ToolTipText, 46, 46},     {QPalette::Link, 45, 45},            {QPalette::LinkVisited, 45, 45},
};

}  // namespace

void InstallThemeLook(const D2D1_COLOR_F* colors) {
    static bool installed = false;
    platform::window::EnsureUi();
    if (installed || !platform::window::IsUiThread()) return;
    installed = true;
    using platform::paint::ToQColor;
    // The bevels (light, mid, dark, shadow) come from the face, as the style expects.
    QPalette palette(ToQColor(colors[19]), ToQColor(colors[19]));
    for (const RoleSlots& r : kRoles) {
        palette.setColor(QPalette::Active, r.role, ToQColor(colors[r.enabled]));
        palette.setColor(QPalette::Inactive, r.role, ToQColor(colors[r.enabled]));
        palette.setColor(QPalette::Disabled, r.role, ToQColor(colors[r.disabled]));
    }
    QApplication::setPalette(palette);

    UINT dpi_x = 96, dpi_y = 96;
    GetDpiForMonitor(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &dpi_x, &dpi_y);
    CFont font;
    CreateThemeGdiFont(5, dpi_y, &font);
    QApplication::setFont(font.QtFont());
}
