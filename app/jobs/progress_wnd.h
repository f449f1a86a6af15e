// The progress popup: a small rounded, translucent window with a bar over the main
// window's centre area while the user-interface thread waits for the worker. It copies
// the shared progress every 100 ms and closes itself once the worker is done.
#pragma once

#include <functional>

#include "app/jobs/progress_state.h"
#include "ui/framework/d2d_window.h"

namespace LVCTRL {

// The popup's screen rectangle over the centre window's screen rectangle: inset 15 at
// each side, 20 high, vertically centred (both scaled by the font set's DPI), at least
// min_side on each side.
RECT ProgressPopupRect(const RECT& centre, const ThemeFontSet& font_set, int min_side);

// The right edge of the bar in a client area `width` wide with side inset `inset`
// (rounded to nearest, ties to even): each step fills an equal share, the position
// moves within the current step's share.
int ProgressBarRight(const PROGRESS_VALUES& values, int width, int inset);

class CProgressWnd : public CD2DBaseWnd {
public:
    static constexpr UINT_PTR kTimerId = 100;
    static constexpr UINT kTimerPeriodMs = 100;

    RECT window_rect{};  // screen coordinates
    RECT client_rect{};
    PROGRESS_VALUES shown{0, 1, 1, 1};  // the copy drawn

    // Runs when the window is gone (the waiter ends its nested loop there); true when
    // the job was done by then (the window's end clears the shared done flag).
    std::function<void(bool job_done)> on_destroyed;

    BOOL CreateChildren(ThemeFontSet* font_set, const ThemeColorTable* colors) override;
    void DestroyChildren() override;
    void OnRender(platform::paint::D2DRenderTarget* dc, int cx, int cy, const RECT* update, ThemeFontSet* font_set,
                  const ThemeColorTable* colors) override;

protected:
    void OnTimer(UINT_PTR id) override;

private:
    void CopyProgress();
    void SetRoundedOutline(int width, int height, const ThemeFontSet& font_set);
};

}  // namespace LVCTRL
