#include "platform/window/wheel_notches.h"

#include "platform/window/wnd_constants.h"

namespace platform::window {

int WheelNotches::Add(int delta) {
    if ((delta > 0 && remainder_ < 0) || (delta < 0 && remainder_ > 0)) remainder_ = 0;
    remainder_ += delta;
    const int notches = remainder_ / WHEEL_DELTA;  // towards zero: a part stays gathered
    remainder_ -= notches * WHEEL_DELTA;
    return notches;
}

}  // namespace platform::window
