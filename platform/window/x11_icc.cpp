// The monitor profiles of an X11 desktop: root-window properties _ICC_PROFILE (first
// screen) and _ICC_PROFILE_n (screen n), as colour-managed desktops set them.
#include <QGuiApplication>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#if __has_include(<QtGui/qguiapplication_platform.h>) && __has_include(<xcb/xcb.h>)
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#define LUMIVUE_HAVE_XCB 1
#endif

namespace platform::window {

std::vector<uint8_t> ReadX11IccProfile(int screen_index) {
    std::vector<uint8_t> profile;
#if defined(LUMIVUE_HAVE_XCB) && QT_CONFIG(xcb)
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (!c || screen_index < 0) return profile;
    const std::string name = screen_index == 0 ? "_ICC_PROFILE" : "_ICC_PROFILE_" + std::to_string(screen_index);
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, static_cast<uint16_t>(name.size()), name.c_str()), nullptr);
    if (!atom) return profile;
    const xcb_atom_t property = atom->atom;
    free(atom);
    if (property == XCB_ATOM_NONE) return profile;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    if (!screen) return profile;
    constexpr uint32_t kMaxBytes = 16u << 20;  // a profile is outside input: cap it
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, screen->root, property, XCB_GET_PROPERTY_TYPE_ANY, 0, kMaxBytes / 4), nullptr);
    if (!reply) return profile;
    if (reply->format == 8 && reply->bytes_after == 0) {
        const int length = xcb_get_property_value_length(reply);
        const auto* data = static_cast<const uint8_t*>(xcb_get_property_value(reply));
        if (length > 0 && data) profile.assign(data, data + length);
    }
    free(reply);
#else
    (void)screen_index;
#endif
    return profile;
}

}  // namespace platform::window
