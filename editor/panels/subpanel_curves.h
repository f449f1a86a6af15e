// The Curves block of the global right panel: the composite, red, green and blue tone
// curves of the record, edited by dragging points in the curve window or by dragging
// up and down on the photo with the targeted-adjustment tool, which grabs the curve
// point of the tone under the pointer. Every drag is one history step at its release,
// none when the curve ends as it began.
#pragma once

#include "editor/panels/panel_rows.h"
#include "editor/panels/slider_subpanel.h"
#include "ui/controls/check_buttons.h"
#include "ui/controls/curve_wnd.h"
#include "ui/controls/image_button.h"
#include "ui/controls/label.h"

class CSubPanel_Curves : public CSliderSubPanel {
public:
    static constexpr UINT kCurveId = 1000, kTargetedId = 1001, kFirstChannelId = 1002;
    static constexpr int kChannelCount = 4;  // RGB, red, green, blue
    // The record's stages without the tone curves: what a sampled colour is developed
    // with, so that it is the tone entering the curve.
    static constexpr uint32_t kStagesBeforeCurves = 0xFFFFFFFFu & ~0x80u;

    LVCTRL::CCurveWnd curve;
    LVCTRL::CImagePushButton targeted_button;
    LVCTRL::CLabel channel_label;
    LVCTRL::CTextRadioButton channels[kChannelCount];
    int channel = 0;  // the curve shown; the panel's own, not the record's
    CToolButtonLight targeted;  // the targeted-adjustment tools are attached
    POINT grabbed{0, 0};  // the curve-window pixel of the point the photo drag moves

    explicit CSubPanel_Curves(IEditorHost* host);

    // The record's curve and table of a channel (0 RGB, 1 red, 2 green, 3 blue).
    static CubicSpline& ChannelCurve(GlobalAdjustments& s, int channel);
    static int* ChannelTable(GlobalAdjustments& s, int channel);

    int CalcHeight(ThemeFontSet* font_set) override;
    void LayoutChildren(int cx, int cy, ThemeFontSet* font_set) override;
    BOOL CreateChildren(ThemeFontSet* font_set, const ThemeColorTable* colors) override;
    // Outside a drag: the curve histogram and the shown channel's curve from the record.
    void ReloadControls() override;
    // The curve window's curve and table into the shown channel of the record.
    void WriteSliderValue(LVCTRL::CSlider* slider) override;
    int GetHistoryOperation(LVCTRL::CSlider* slider) override;
    void BeginSliderDrag(LVCTRL::CSlider* slider) override;
    // Records the step only when the curve differs from the one at the press.
    void EndSliderDrag(LVCTRL::CSlider* slider, const std::wstring& text) override;
    // Outside a drag: the curve window's histogram from the given one, in the shown channel.
    void SetHistogram(const ImageProcess::HISTOGRAM& histogram);
    void ToggleTargetedAdjust();
    void SelectChannel(int index);

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void OnToolNotice(WPARAM code, LPARAM value);
    // The targeted tool's press: the developed tone under the pointer becomes the grabbed
    // point; false when the tool has no colour or the develop fails.
    bool GrabSampledTone(LPARAM tool);
    void MoveGrabbedPoint(int delta);
    void EndCurveDrag();
    CubicSpline press_curve_;  // the shown channel's curve at the press
};
