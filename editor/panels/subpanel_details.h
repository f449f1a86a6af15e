// The Details block of the global right panel: sharpening, noise reduction and defringe,
// over a small preview of the photo at 1:1 with every adjustment, which renders live
// (ahead of the main view) while a slider of this block moves. The select-preview
// button lets the user choose the spot it shows by pointing at the photo; a click there
// ends the choice.
#pragma once

#include "editor/panels/slider_subpanel.h"
#include "editor/panels/details_preview.h"
#include "editor/panels/histogram_info_panel.h"
#include "editor/panels/panel_rows.h"
#include "imageprocess/image_buffer.h"
#include "ui/controls/split_line.h"

class CSubPanel_Details : public CSliderSubPanel {
public:
    static constexpr int kRowCount = 10;
    static constexpr UINT kPreviewId = 1000, kSelectId = 1001, kFirstSliderId = 1002;
    static constexpr int kPreviewSize = 164;  // the frame's square at 96 DPI

    LVCTRL::CImagePushButton select_button;
    CDetailsPreview preview;  // renders below the main view but during this block's drags
    LVCTRL::CLabel titles[3];      // sharpening, noise reduction, defringe
    // amount, radius, threshold; amount; luminance, radius; colour, radius; amount, threshold
    SliderRow rows[kRowCount];
    LVCTRL::CSplitLine separators[5];
    CImageDataInfo preview_buffer;  // the block's own display copy of the photo
    RECT preview_frame{0, 0, 0, 0};
    CToolButtonLight picker;  // the select-preview pickers are attached

    explicit CSubPanel_Details(IEditorHost* host);

    int CalcHeight(ThemeFontSet* font_set) override;
    void LayoutChildren(int cx, int cy, ThemeFontSet* font_set) override;
    BOOL CreateChildren(ThemeFontSet* font_set, const ThemeColorTable* colors) override;
    // Outside a drag: the preview follows the photo (rebuilt for a new one, re-rendered
    // otherwise); then the sliders from the record. A collapsed block's preview lets the
    // photo go and takes it again when the block is shown.
    void ReloadControls() override;
    void WriteSliderValue(LVCTRL::CSlider* slider) override;
    int GetHistoryOperation(LVCTRL::CSlider* slider) override;
    void BeginSliderDrag(LVCTRL::CSlider* slider) override;
    void OnSliderDrag(LVCTRL::CSlider* slider) override;
    void EndSliderDrag(LVCTRL::CSlider* slider, const std::wstring& text) override;
    bool RendersWatermarkView() const override { return false; }
    void ToggleSelectPreview();
    // What the pixel-info pickers report: a click ends the choice, a pixel centres the
    // preview on it.
    void OnPixelInfo(const PIXEL_INFO* info, int width, int height, bool click);
    void OnRender(platform::paint::D2DRenderTarget* dc, int cx, int cy, const RECT* update, ThemeFontSet* font_set,
                  const ThemeColorTable* colors) override;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnShowWindow(BOOL show, UINT status) override;

private:
    void FollowPhoto(bool shown);
    // The preview's live rendering ahead of the main view, once per gesture.
    void BeginPreview();
    int preview_live_ = 0;
};
