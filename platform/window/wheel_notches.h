// Whole wheel notches from wheel deltas. A mouse wheel sends WHEEL_DELTA (120) per
// notch; touchpads and smooth wheels send small deltas (often ~15). A handler that
// acts once per notch (a step, a zoom level) keeps one of these and acts on what Add
// returns, instead of treating every delta as a notch.
#pragma once

namespace platform::window {

class WheelNotches {
public:
    // Adds a delta in WM_MOUSEWHEEL units and returns the whole notches now complete:
    // positive away from the user, negative towards. Turning the other way drops the
    // part of a notch gathered in the old direction.
    int Add(int delta);
    // Drops the gathered part of a notch (the pointer left, the target changed).
    void Reset() { remainder_ = 0; }

private:
    int remainder_ = 0;  // |remainder_| < WHEEL_DELTA
};

}  // namespace platform::window
