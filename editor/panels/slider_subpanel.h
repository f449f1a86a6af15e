// The base of every adjustment sub-panel: a slider drag becomes a live preview and, at
// its end, one history step. Each move writes the value into the settings record under
// the record's lock (held for that one write only), asks for a preview frame, and at
// most every 100 ms lets the application refresh the histogram and navigator; the
// release records one step when the value changed. The accordion title's on/off switch
// follows the panel's group bit, and a click on it is a step of its own.
#pragma once

#include <string>

#include "editor/panels/editor_host.h"
#include "editor/panels/slider_gesture.h"
#include "ui/controls/slider.h"
#include "ui/controls/subpanel.h"

class CSliderSubPanel : public LVCTRL::CAdjustSubPanel {
public:
    IEditorHost* host;
    int regional;  // records regional steps (the mask panel) instead of global ones
    GlobalAdjustments* settings;          // the application's working records
    RegionalAdjustments* regional_values;
    int group_bit;  // ADJUST_GROUP
    CSliderGesture gesture;

    CSliderSubPanel(IEditorHost* host, int group_bit, int regional);

    // The title's switch from the group bit, the controls from the records, then the
    // row visibility and height.
    void RefreshState() override;
    // Sets every control from the records.
    virtual void ReloadControls() {}
    // Command 2000; non-zero has the panel refreshed.
    virtual int OnPanelCommand() { return 0; }
    // Writes the slider's position into its field (the caller holds the record's lock).
    virtual void WriteSliderValue(LVCTRL::CSlider* /*slider*/) {}
    // The slider's history operation; -1 for a control that records none.
    virtual int GetHistoryOperation(LVCTRL::CSlider* slider) = 0;
    // The drag protocol; slider may be null (a gesture without a slider always records).
    virtual void BeginSliderDrag(LVCTRL::CSlider* slider);
    virtual void EndSliderDrag(LVCTRL::CSlider* slider, const std::wstring& text);
    virtual void OnSliderDrag(LVCTRL::CSlider* slider);
    // Whether a finished drag re-renders the watermark view (all but the details panel).
    virtual bool RendersWatermarkView() const { return true; }

protected:
    void OnBeginAdjust(CWnd* control) override;
    void OnValueChanged(CWnd* control) override;
    void OnEndAdjust(CWnd* control, int changed) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    // A wheel or key step of a slider is a whole gesture; the rest as the base turns it.
    void OnHScroll(UINT code, UINT pos, CWnd* scroll_bar) override;

private:
    // The slider of a row's control (the slider itself or its value edit).
    LVCTRL::CSlider* SliderOf(CWnd* control);
    void SwitchGroup(bool on);
};
