/*
 * Translates Windows colour slot numbers into roles of the application's palette, which is read
 * anew at each call, so a changed palette shows at once.
 */
#include "platform/window/system_colors.h"

#include <QApplication>
#include <QPalette>

#include "platform/window/wnd_internal.h"

COLORREF GetSysColor(int index) {
    platform::window::EnsureUi();
    const QPalette p = QApplication::palette();
    QColor c;
    switch (index) {
    case COLOR_WINDOW: c = p.color(QPalette::Base); break;
    case COLOR_WINDOWTEXT: c = p.color(QPalette::WindowText); break;
    case COLOR_HIGHLIGHT: c = p.color(QPalette::Highlight); break;
    case COLOR_BTNFACE: c = p.color(QPalette::Button); break;
    case COLOR_BTNSHADOW: c = p.color(QPalette::Dark); break;
    // Greyed text comes from the disabled group; the other slots take the palette's current group.
    case COLOR_GRAYTEXT: c = p.color(QPalette::Disabled, QPalette::Text); break;
    case COLOR_BTNTEXT: c = p.color(QPalette::ButtonText); break;
    default: return 0;
    }
    return RGB(static_cast<BYTE>(c.red()), static_cast<BYTE>(c.green()), static_cast<BYTE>(c.blue()));
}
