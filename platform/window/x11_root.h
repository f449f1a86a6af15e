// Properties of X11 windows read through Qt's connection to the display, for what the
// desktop announces on its root window. Every reader answers "nothing" where the
// session is not X11 (offscreen, Wayland).
#pragma once

#include <cstdint>
#include <vector>

namespace platform::window {

struct X11Property {
    uint32_t type = 0;  // the property's type atom
    int format = 0;     // 8, 16 or 32 bits per item
    std::vector<uint8_t> bytes;
};

// The property `name` of `window` (0: the first screen's root window), when it exists and
// holds at most `max_bytes`; false otherwise.
bool ReadX11Property(uint32_t window, const char* name, uint32_t max_bytes, X11Property& out);

// True only on an X11 display where no window manager announces itself (no
// _NET_SUPPORTING_WM_CHECK window alive): nobody there carries out a maximise.
bool X11WithoutWindowManager();

}  // namespace platform::window
