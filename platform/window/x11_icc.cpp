// The monitor profiles of an X11 desktop: root-window properties _ICC_PROFILE (first
// screen) and _ICC_PROFILE_n (screen n), as colour-managed desktops set them.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/window/x11_root.h"

namespace platform::window {

std::vector<uint8_t> ReadX11IccProfile(int screen_index) {
    if (screen_index < 0) return {};
    const std::string name = screen_index == 0 ? "_ICC_PROFILE" : "_ICC_PROFILE_" + std::to_string(screen_index);
    constexpr uint32_t kMaxBytes = 16u << 20;  // a profile is outside input: cap it
    X11Property property;
    if (!ReadX11Property(0, name.c_str(), kMaxBytes, property) || property.format != 8) return {};
    return std::move(property.bytes);
}

}  // namespace platform::window
