/*
 * Opens and closes a slider gesture around the host's live preview; the moves in between are in
 * the header's template.
 */
#include "editor/panels/slider_gesture.h"

#include "ui/controls/slider_row.h"

void CSliderGesture::Begin(const LVCTRL::CSlider* slider) {
    if (dragging) return;
    start_value = slider ? slider->position : 0;
    host->BeginLivePreview();
    dragging = 1;
    last_refresh = platform::window::TimerClockTicks();
}

bool CSliderGesture::End(const LVCTRL::CSlider* slider, const std::wstring& text, std::wstring& description) {
    if (!dragging) return false;
    host->EndLivePreview();
    description = text;
    if (slider) {
        const LVCTRL::CValueEdit* edit = GetSliderRowEdit(slider);
        const std::wstring value = edit ? edit->ValueText(edit->value) : std::wstring();
        // A text "A" with the edit showing 95 gives "A,95".
        description = description.empty() ? value : description + L"," + value;
    }
    // Without a slider the end is made to differ from the start, so a step is due.
    const int end_value = slider ? slider->position : start_value + 1;
    dragging = 0;
    return end_value != start_value;
}
