/*
 * Reads window properties over the connection Qt already holds, waiting for the server twice: once
 * to turn the name into an atom, once for the value. The window manager check is built from two
 * such reads, the second on the window that the first one names. Builds lacking the headers or
 * Qt's xcb support get stubs that answer false.
 */
#include "platform/window/x11_root.h"

#include <QGuiApplication>
#include <cstdlib>
#include <cstring>

#if __has_include(<QtGui/qguiapplication_platform.h>) && __has_include(<xcb/xcb.h>)
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#define LUMIVUE_HAVE_XCB 1
#endif

namespace platform::window {

#if defined(LUMIVUE_HAVE_XCB) && QT_CONFIG(xcb)
namespace {

// Null before the application object exists or when Qt runs on another platform. Qt owns the
// connection, so it must not be closed here.
xcb_connection_t* Connection() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

}  // namespace

bool ReadX11Property(uint32_t window, const char* name, uint32_t max_bytes, X11Property& out) {
    xcb_connection_t* c = Connection();
    if (!c || !name) return false;
    // The 1 asks for an existing atom only, so an unknown name yields XCB_ATOM_NONE instead of
    // being registered on the server.
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    if (!atom) return false;
    const xcb_atom_t property = atom->atom;
    free(atom);
    if (property == XCB_ATOM_NONE) return false;
    if (!window) {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        if (!screen) return false;
        window = screen->root;
    }
    // The length counts 4-byte units, so a max_bytes of 10 asks for 8 bytes.
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, max_bytes / 4), nullptr);
    if (!reply) return false;  // also a window that is gone
    // Bytes left over mean the value exceeds the request; it is refused whole, not cut short.
    const bool found = reply->type != XCB_ATOM_NONE && reply->bytes_after == 0;
    if (found) {
        const int length = xcb_get_property_value_length(reply);
        const auto* data = static_cast<const uint8_t*>(xcb_get_property_value(reply));
        out.type = reply->type;
        out.format = reply->format;
        out.bytes.assign(data, data + (length > 0 && data ? length : 0));
    }
    free(reply);
    return found;
}

bool X11WithoutWindowManager() {
    if (!Connection()) return false;
    // The manager names a window of its own on the root, and that window names itself.
    X11Property root, own;
    if (!ReadX11Property(0, "_NET_SUPPORTING_WM_CHECK", 4, root) || root.format != 32 || root.bytes.size() != 4)
        return true;
    uint32_t check = 0;
    std::memcpy(&check, root.bytes.data(), 4);
    // A root entry left by a manager that has exited names a dead window, so the second read fails
    // and the answer is true.
    return !check || !ReadX11Property(check, "_NET_SUPPORTING_WM_CHECK", 4, own) || own.bytes != root.bytes;
}
#else
bool ReadX11Property(uint32_t, const char*, uint32_t, X11Property&) { return false; }
bool X11WithoutWindowManager() { return false; }
#endif

}  // namespace platform::window
