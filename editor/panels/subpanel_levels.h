// The Levels block of the global right panel: highlights, shadows, midtones, whites and
// blacks, as five sliders below a histogram whose five tone zones drag the matching
// slider sideways, one pixel a unit. A zone drag is a slider drag in every respect:
// live preview, one history step at the release, none when it ends where it began.
#pragma once

#include "editor/panels/panel_rows.h"
#include "editor/panels/slider_subpanel.h"
#include "ui/controls/histogram_wnd.h"

class CSubPanel_Levels : public CSliderSubPanel {
public:
    static constexpr int kRowCount = 5;  // highlights, shadows, midtones, whites, blacks
    static constexpr UINT kHistogramId = 1000, kFirstSliderId = 1001;
    static constexpr int kHistogramHeight = 100;  // at 96 DPI

    LVCTRL::CHistogramWnd histogram;
    SliderRow rows[kRowCount];
    int zone_start = 0;  // the zone slider's position at the press

    explicit CSubPanel_Levels(IEditorHost* host);

    // The row a histogram zone (0 blacks .. 4 whites, from the left) moves; -1 for none.
    static int RowOfZone(int zone);

    int CalcHeight(ThemeFontSet* font_set) override;
    void LayoutChildren(int cx, int cy, ThemeFontSet* font_set) override;
    BOOL CreateChildren(ThemeFontSet* font_set, const ThemeColorTable* colors) override;
    void ReloadControls() override;
    void WriteSliderValue(LVCTRL::CSlider* slider) override;
    int GetHistoryOperation(LVCTRL::CSlider* slider) override;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void OnZoneHover();
    void OnZoneDragStart();
    void OnZoneDrag();
    void OnZoneDragEnd();
    LVCTRL::CSlider* zone_slider_ = nullptr;  // the slider of the zone being dragged
};
