// LVCTRL::CLensCorrectorPanel: the lens corrector's seven slider rows (five of the
// transform, two of the vignetting), the constrain-scale check button and Apply, Reset,
// Cancel. A moved slider writes its parameter under the tool's lock and asks the image
// window for a preview frame; the tool's timer notice shows the grid while the pointer
// rests over the transform rows.
#pragma once

#include "imageview/tools/lens_corrector.h"
#include "ui/controls/check_buttons.h"
#include "ui/controls/label.h"
#include "ui/controls/slider.h"
#include "ui/controls/split_line.h"
#include "ui/controls/subpanel.h"
#include "ui/controls/value_edit.h"

namespace LVCTRL {

class CLensCorrectorPanel : public CSubPanel {
public:
    static constexpr int kRows = 7;  // distortion, vertical, horizontal, rotate, scale, amount, range
    struct Row {
        CLabel label;
        CSlider slider;
        CValueEdit edit;
    } rows[kRows];
    CLabel transform_label, vignetting_label;
    CTextCheckButton constrain_button;  // 1000
    CSplitLine separators[2];
    IMGWND_TOOL::CLensCorrector* tool = nullptr;

    CLensCorrectorPanel();
    BOOL CreateChildren(ThemeFontSet* font_set, const ThemeColorTable* colors) override;
    void LayoutChildren(int cx, int cy, ThemeFontSet* font_set) override;
    int CalcHeight(ThemeFontSet* font_set) override;
    void UpdateControls() override;
    IMGWND_TOOL::CLensCorrector* GetTool() override { return tool; }
    // The grid rule of the timer notice, for a pointer at a screen point.
    void UpdateGrid(POINT screen_point);

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    void OnHScroll(UINT code, UINT pos, CWnd* scroll_bar) override;

private:
    int RowOf(const CWnd* control) const;
    void WriteRow(int row, int position);
};

}  // namespace LVCTRL
