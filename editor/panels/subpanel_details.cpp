/*
 * Ties ten sliders to the sharpening, noise reduction and defringe values of the record and keeps
 * a small preview of the photo in step with them. A row's index leads from a slider to its range,
 * its record field and its history operation, so the tables and IntField share one order. A drag
 * puts the preview ahead of the main view until EndSliderDrag puts it back. A separate path, from
 * the select button through the host's pixel pickers to OnPixelInfo, moves the spot the preview
 * shows.
 */
#include "editor/panels/subpanel_details.h"

#include <algorithm>
#include <cmath>

#include "editor/panels/panel_tips.h"
#include "ui/framework/layout_helpers.h"
#include "utils/dictionary.h"

namespace {

// Ranges are in the units shown to the user, while the slider counts whole steps of the last
// decimal: the sharpening radius runs from 1.0 to 10.0 here and from 10 to 100 as positions.
struct RowSetup {
    const wchar_t* key;
    float minimum, maximum, step;
    unsigned decimals;
    bool record_default;  // a double-click restores the record's value at creation, not 0
};
constexpr RowSetup kRows[CSubPanel_Details::kRowCount] = {
    {L"IDS_AMOUNT", 0, 100, 5, 0, false},    {L"IDS_RADIUS", 1, 10, 0.1f, 1, true},
    {L"IDS_THRESHOLD", 0, 100, 5, 0, false}, {L"IDS_AMOUNT", 0, 100, 5, 0, false},
    {L"IDS_LUMINANCE", 0, 100, 5, 0, true},  {L"IDS_RADIUS", 1, 20, 1, 0, true},
    {L"IDS_COLOR", 0, 100, 5, 0, true},      {L"IDS_RADIUS", 1, 20, 1, 0, true},
    {L"IDS_AMOUNT", 0, 100, 5, 0, false},    {L"IDS_THRESHOLD", 5, 35, 1, 0, true},
};
// Rows take consecutive history operations from here: row 0 is 44, row 9 is 53. Inserting or
// reordering rows shifts the operations of those after them.
constexpr int kFirstOperation = 44;
constexpr const wchar_t* kTitleKeys[3] = {L"IDS_SHARPENING", L"IDS_DETAILSPANEL_NOISE_REDUCTION", L"IDS_DEFRINGE"};
// The rows of each group between separators, and whether a title heads it.
struct Group {
    int first, last, title;  // title -1: none
};
// Group s follows separator s. Noise reduction spans three groups and its title heads just the
// first, so rows 4 to 7 stand below it without a title of their own.
constexpr Group kGroups[5] = {{0, 2, 0}, {3, 3, 1}, {4, 5, -1}, {6, 7, -1}, {8, 9, 2}};
constexpr UINT kToolNotice = 0x2B10;

// The integer field of a row; null for the radius, a float.
int* IntField(GlobalAdjustments& s, int row) {
    // Row 1 falls to the default. A row added without a case here would do the same, and its
    // slider would read and write the radius.
    switch (row) {
    case 0: return &s.sharpen;
    case 2: return &s.sharpen_threshold;
    case 3: return &s.denoise;
    case 4: return &s.denoise_lum_threshold;
    case 5: return &s.denoise_lum_radius;
    case 6: return &s.denoise_color_threshold;
    case 7: return &s.denoise_color_radius;
    case 8: return &s.defringe;
    case 9: return &s.defringe_threshold;
    default: return nullptr;
    }
}

// The slider position of a row's record value.
int RecordPosition(GlobalAdjustments& s, int row) {
    const int* field = IntField(s, row);
    // The radius is held in tenths: 2.5 gives position 25. Rounding keeps a float just under 2.5
    // from landing on 24.
    return field ? *field : static_cast<int>(std::nearbyint(s.sharpen_radius * 10.0f));
}

}  // namespace

CSubPanel_Details::CSubPanel_Details(IEditorHost* host) : CSliderSubPanel(host, ADJUST_GROUP_DETAILS, 0) {}

BOOL CSubPanel_Details::CreateChildren(ThemeFontSet* fs, const ThemeColorTable* colors) {
    if (!CSliderSubPanel::CreateChildren(fs, colors)) return FALSE;
    // Children are created left of the visible area and wait there for LayoutChildren.
    const RECT away{-100, 0, -10, 10};
    if (!preview.Create(away, this, kPreviewId, host)) return FALSE;
    if (!select_button.Create(L"selectpreview_21", away, this, kSelectId)) return FALSE;
    SetControlTip(&select_button, ShortcutTip(nullptr, L"IDS_TOOLTIP_SELECT_PREVIEW"));
    picker.Remember(&select_button);
    for (int i = 0; i < 3; ++i)
        if (!titles[i].Create(localization::dictionary::LookupText(kTitleKeys[i]), SS_LEFT | SS_CENTERIMAGE, away, this,
                              0xFFFF))
            return FALSE;
    UINT id = kFirstSliderId;
    for (int i = 0; i < kRowCount; ++i) {
        LVCTRL::CSlider& slider = rows[i].slider;
        if (!CreateRow(rows[i], kRows[i].key, this, &id, kRows[i].minimum, kRows[i].maximum, kRows[i].step,
                       kRows[i].decimals))
            return FALSE;
        // The default is a position, taken from the record as it stands at creation. The clamp
        // covers a record outside the range: a defringe threshold of 0, on a row that starts at 5,
        // gives 5.
        if (kRows[i].record_default)
            slider.default_value = std::clamp(RecordPosition(*settings, i), slider.minimum, slider.maximum);
    }
    for (int i = 0; i < 5; ++i) {
        if (!separators[i].Create(0, this)) return FALSE;
        if (i >= 1 && i <= 3) separators[i].style = 2;
    }
    ReloadControls();
    return TRUE;
}

int CSubPanel_Details::CalcHeight(ThemeFontSet* fs) {
    const int r = fs->metrics[3], g = fs->metrics[4], m = fs->metrics[5], s = fs->metrics[14];
    return 3 * r + 5 * (s + 2 * g + 2 * m + 2 * r) + fs->ScaleX(kPreviewSize);
}

void CSubPanel_Details::LayoutChildren(int cx, int cy, ThemeFontSet* fs) {
    CSliderSubPanel::LayoutChildren(cx, cy, fs);
    const int R = fs->metrics[3], gap = fs->metrics[4], margin = fs->metrics[5];
    const int p = fs->ScaleX(kPreviewSize), square = fs->ScaleX(22), one = fs->ScaleX(1);
    select_button.MoveWindow(margin, margin + (R - square) / 2, square, square, TRUE);
    const int left = (cx - p) / 2;
    // The frame is the outer square; the window is inset so that the border drawn by OnRender
    // stays uncovered. At 96 DPI the 164-pixel frame holds a 161-pixel window that begins one
    // pixel in.
    preview_frame = {left, margin, left + p, margin + p};
    preview.Window().MoveWindow(left + one, margin + one, p - fs->ScaleX(3), p - fs->ScaleX(3), TRUE);
    const int title_left = fs->metrics[8] + 2 * gap + margin;
    int y = margin + p;
    for (int s = 0; s < 5; ++s) {
        y = separators[s].LayoutAt(y + margin) + margin;
        const Group& group = kGroups[s];
        if (group.title >= 0) {
            titles[group.title].MoveWindow(title_left, y, std::max(cx - title_left - margin, 1), R, TRUE);
            y += R + gap;
        }
        for (int i = group.first; i <= group.last; ++i)
            y = LayoutSliderRow(&rows[i].label, &rows[i].slider, &rows[i].edit, y, cx);
    }
}

void CSubPanel_Details::OnRender(platform::paint::D2DRenderTarget* dc, int cx, int cy, const RECT* update,
                                 ThemeFontSet* fs, const ThemeColorTable* colors) {
    CSliderSubPanel::OnRender(dc, cx, cy, update, fs, colors);
    // Before the first layout the frame is empty and there is nothing to outline.
    if (preview_frame.right <= preview_frame.left) return;
    std::shared_ptr<platform::paint::D2DSolidColorBrush> brush;
    if (FAILED(dc->CreateSolidColorBrush(colors->data[28], &brush)) || !brush) return;
    // Direct2D centres a stroke on the edge it follows, so the rectangle is drawn in by half the
    // stroke: with a one-pixel line, a left edge of 50 is drawn at 50.5 and fills 50 to 51.
    const float half = static_cast<float>(fs->ScaleX(1)) / 2.0f;
    dc->DrawRectangle({static_cast<float>(preview_frame.left) + half, static_cast<float>(preview_frame.top) + half,
                       static_cast<float>(preview_frame.right) - half, static_cast<float>(preview_frame.bottom) - half},
                      *brush, 2.0f * half);
}

void CSubPanel_Details::ReloadControls() {
    if (!rows[0].slider.m_hWnd) return;
    // The photo is not followed again in mid-drag, while the preview renders live. The test reads
    // this window's own style bit, so a hidden parent does not count as a collapsed block.
    if (!gesture.dragging) FollowPhoto((GetStyle() & WS_VISIBLE) != 0);
    for (int i = 0; i < kRowCount; ++i) rows[i].slider.SetPos(RecordPosition(*settings, i));
}

void CSubPanel_Details::FollowPhoto(bool shown) {
    // A display copy of a whole photo costs as much as its open's own; a collapsed block
    // makes none, and holds no photo that may go meanwhile.
    preview.Follow(shown ? host->SourceImage() : nullptr, host->UneditedImage(), host->RawToneData(), preview_buffer);
}

// ReloadControls goes by the style bit, which is not set yet at this point, so the photo is taken
// with an explicit true. Hiding does nothing here: the preview lets the photo go at the next
// reload outside a drag.
void CSubPanel_Details::OnShowWindow(BOOL show, UINT status) {
    CSliderSubPanel::OnShowWindow(show, status);
    // Sent before the window is visible.
    if (show && rows[0].slider.m_hWnd && !gesture.dragging) FollowPhoto(true);
}

void CSubPanel_Details::WriteSliderValue(LVCTRL::CSlider* slider) {
    const int row = RowOfSlider(rows, kRowCount, slider);
    if (row < 0) return;
    if (int* field = IntField(*settings, row))
        *field = slider->position;
    else
        settings->sharpen_radius = static_cast<float>(slider->position) / 10.0f;
}

int CSubPanel_Details::GetHistoryOperation(LVCTRL::CSlider* slider) {
    const int row = RowOfSlider(rows, kRowCount, slider);
    return row < 0 ? -1 : kFirstOperation + row;
}

// Both BeginSliderDrag and OnSliderDrag come here, so preview_live_ keeps a second call in the
// same gesture from beginning the live preview again. The two priorities change as a pair.
void CSubPanel_Details::BeginPreview() {
    if (preview_live_) return;
    preview_live_ = 1;
    host->SetMainViewRenderPriority(0);
    preview.set_render_priority(1);
    preview.BeginLivePreview();
}

void CSubPanel_Details::BeginSliderDrag(LVCTRL::CSlider* slider) {
    BeginPreview();
    CSliderSubPanel::BeginSliderDrag(slider);
}

void CSubPanel_Details::OnSliderDrag(LVCTRL::CSlider* slider) {
    // A wheel or key step has no press: the preview joins its gesture at the first move.
    BeginPreview();
    preview.UpdateLivePreview();
    CSliderSubPanel::OnSliderDrag(slider);
}

// The flag is read and cleared first, and the priorities go back after the base class has ended
// the gesture. An end without a begin leaves them alone.
void CSubPanel_Details::EndSliderDrag(LVCTRL::CSlider* slider, const std::wstring& text) {
    const int live = preview_live_;
    preview_live_ = 0;
    preview.EndLivePreview();
    CSliderSubPanel::EndSliderDrag(slider, text);
    if (!live) return;
    host->SetMainViewRenderPriority(1);
    preview.set_render_priority(0);
}

BOOL CSubPanel_Details::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (LOWORD(wParam) == kSelectId) {
        ToggleSelectPreview();
        return TRUE;
    }
    return CSliderSubPanel::OnCommand(wParam, lParam);
}

// The other tools go before this one's pickers attach, so that the clean-up does not take them
// too. The callback holds a plain this pointer, so the pickers must not outlive the panel.
void CSubPanel_Details::ToggleSelectPreview() {
    if (!picker.on) {
        host->SwitchOffOtherTools(0);
        host->DetachPickerTools();
        picker.Light();
        host->AttachPixelPickers(this, [this](const PIXEL_INFO* info, int width, int height, bool click) {
            OnPixelInfo(info, width, height, click);
        });
    } else {
        picker.Restore();
        host->RemovePixelPickers();
    }
}

// The tool is on while the pickers report, so the toggle ends it. A click's own pixel is not used:
// the preview stays where the last report centred it. A null info changes nothing.
void CSubPanel_Details::OnPixelInfo(const PIXEL_INFO* info, int, int, bool click) {
    if (click) {
        ToggleSelectPreview();
    } else if (info) {
        preview.CenterOn(info->x, info->y);
    }
}

BOOL CSubPanel_Details::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (preview.RenderRequest(lParam, host)) {
        if (result) *result = 0;
        return TRUE;
    }
    return CSliderSubPanel::OnNotify(wParam, lParam, result);
}

LRESULT CSubPanel_Details::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kToolNotice) {
        if (wParam != 101) return 1;  // the tool's own callback runs
        // Only the button is put back here; the pickers are not removed, as ToggleSelectPreview
        // would do.
        if (picker.on) picker.Restore();
        return 0;
    }
    return CSliderSubPanel::WindowProc(message, wParam, lParam);
}
