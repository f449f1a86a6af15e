// One slider gesture of the editing panels, from press to release: the live preview of
// the main image window around it, each move's value written under the settings
// record's lock (held for that write only), the histogram refreshed at most every
// 100 ms on the timers' clock, and at the release the history text and whether the
// value changed. The sub-panels and the amount bar share it.
#pragma once

#include <string>

#include "editor/panels/editor_host.h"
#include "platform/window/timer_clock.h"
#include "ui/controls/slider.h"

class CSliderGesture {
public:
    static constexpr DWORD kRefreshInterval = 100;  // ms between histogram refreshes

    IEditorHost* host;
    int dragging = 0;
    int start_value = 0;  // the slider's position in units at the press
    DWORD last_refresh = 0;

    explicit CSliderGesture(IEditorHost* host) : host(host) {}

    // Remembers the position (0 without a slider) and begins the live preview; nothing
    // while dragging.
    void Begin(const LVCTRL::CSlider* slider);
    // write() under the settings' lock, then refresh() (the panel rereads the record), a
    // preview frame, and the throttled histogram refresh.
    template <class Write, class Refresh>
    void Move(GlobalAdjustments& settings, Write write, Refresh refresh) {
        settings.Lock();
        write();
        settings.Unlock();
        refresh();
        host->UpdateLivePreview();
        const DWORD now = platform::window::TimerClockTicks();
        if (now - last_refresh > kRefreshInterval) {
            host->RefreshPreview(1);
            last_refresh = now;
        }
    }
    // The wheel and the arrow keys move a slider without a press or a release, so each
    // such step is a gesture of its own. True when this thumb-track is one: no gesture
    // and no pointer drag is on, and the slider has left the value the record holds
    // (reload() sets the slider from the record). The gesture then began at the record's
    // value; the slider stays where it was moved.
    template <class Reload>
    bool BeginLoneStep(LVCTRL::CSlider* slider, Reload reload) {
        if (dragging || slider->dragging) return false;
        const int moved_to = slider->position;
        reload();
        const int recorded = slider->position;
        slider->SetPos(moved_to);
        if (recorded == moved_to) return false;
        Begin(slider);
        start_value = recorded;
        return true;
    }
    // Ends the live preview. True when a step is due: the slider's position differs from
    // the start (always without a slider); description is the text, a comma and the
    // value edit's text (the edit's text alone without a text). False when not dragging.
    bool End(const LVCTRL::CSlider* slider, const std::wstring& text, std::wstring& description);
};
