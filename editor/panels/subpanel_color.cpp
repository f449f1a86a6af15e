#include "editor/panels/subpanel_color.h"

#include <algorithm>
#include <cmath>

#include "editor/history_operations.h"
#include "editor/panels/panel_tips.h"
#include "imageprocess/image_buffer.h"
#include "imageview/image_wnd_tool.h"
#include "ui/framework/layout_helpers.h"
#include "utils/dictionary.h"

namespace {

using localization::dictionary;

constexpr const wchar_t* kRadioKeys[CSubPanel_Color::kPageCount] = {L"IDS_HUE", L"IDS_SATURATION", L"IDS_LUMINANCE",
                                                                    L"IDS_COLORPANEL_BW"};
// The word that names the page in history texts.
constexpr const wchar_t* kModeWords[CSubPanel_Color::kPageCount] = {L"IDS_HUE", L"IDS_SATURATION", L"IDS_LUMINANCE",
                                                                    L"IDS_GRAYLEVEL"};
// The first track ramp of each page; row i takes this plus i.
constexpr int kFirstRamp[CSubPanel_Color::kPageCount] = {7, 15, 23, 23};
constexpr const wchar_t* kRowKeys[kColorRangeCount] = {L"IDS_COLOR_RED",    L"IDS_COLOR_ORANGE", L"IDS_COLOR_YELLOW",
                                                       L"IDS_COLOR_GREEN",  L"IDS_COLOR_CYAN",   L"IDS_COLOR_BLUE",
                                                       L"IDS_COLOR_PURPLE", L"IDS_COLOR_MAGENTA"};
constexpr int kOperationBlackWhite = 38;

// The array a page edits; null for a value that names no page.
int* PageValues(GlobalAdjustments& s, int page) {
    switch (page) {
    case 0: return s.color_hue;
    case 1: return s.color_sat;
    case 2: return s.color_lum;
    case 3: return s.color_bw;
    default: return nullptr;
    }
}

std::wstring Text(const wchar_t* key) {
    const wchar_t* text = dictionary::LookupText(key);
    return text ? text : L"";
}

}  // namespace

CSubPanel_Color::CSubPanel_Color(IEditorHost* host) : CSliderSubPanel(host, ADJUST_GROUP_COLOR, 0) {}

BOOL CSubPanel_Color::CreateChildren(ThemeFontSet* fs, const ThemeColorTable* colors) {
    if (!CSliderSubPanel::CreateChildren(fs, colors)) return FALSE;
    const RECT away{-100, 0, -10, 10};
    for (int i = 0; i < kPageCount; ++i)
        if (!radios[i].Create(Text(kRadioKeys[i]).c_str(), away, this, kFirstRadioId + i)) return FALSE;
    radios[0].SetCheck(1);
    radios[0].ModifyStyle(0, WS_GROUP);
    if (!separator.Create(0, this) || !targeted_button.Create(L"colorslider_22", away, this, kTargetedId))
        return FALSE;
    targeted_button.ModifyStyle(0, WS_GROUP);
    targeted_light.Remember(&targeted_button);
    UINT id = kFirstSliderId;
    for (int i = 0; i < kColorRangeCount; ++i) {
        Row& r = rows[i];
        if (!CreateRow(r, kRowKeys[i], this, &id, -100, 100, 5, 0)) return FALSE;
    }
    rows[0].label.ModifyStyle(0, WS_GROUP);
    UpdateModeRamps();
    ReloadControls();
    return TRUE;
}

int CSubPanel_Color::SelectedPage() const {
    for (int i = 0; i < kPageCount; ++i)
        if (radios[i].GetCheck()) return i;
    return -1;
}

void CSubPanel_Color::UpdateModeRamps() {
    const int page = SelectedPage();
    if (page < 0 || !rows[0].slider.m_hWnd) return;
    for (int i = 0; i < kColorRangeCount; ++i) rows[i].slider.SetTrackGradient(kFirstRamp[page] + i);
    // The black-and-white page adjusts the grey level, which reads as luminance.
    const int named = page == kBlackWhite ? 2 : page;
    SetControlTip(&targeted_button,
                  dictionary::LookupFormat(L"IDS_TOOLTIP_ADJUSTE_IN_PHOTO", {radios[named].GetWindowText()}));
}

void CSubPanel_Color::StoreColorType(int type) {
    if (settings->color_type == type) return;
    // The render thread copies the record under its lock.
    settings->Lock();
    settings->color_type = type;
    settings->Unlock();
}

void CSubPanel_Color::RefreshState() {
    if (radios[0].m_hWnd) {
        // Black and white switched on or off elsewhere (undo, reset, a preset) shows its page.
        const bool black_white = settings->color_type == kBlackWhite;
        if (black_white != (radios[kBlackWhite].GetCheck() != 0)) {
            for (int i = 0; i < kPageCount; ++i) radios[i].SetCheck(0);
            if (settings->color_type >= 0 && settings->color_type < kPageCount) radios[settings->color_type].SetCheck(1);
            UpdateModeRamps();
        }
        // Otherwise the panel keeps its page and the record follows it.
        if (const int page = SelectedPage(); page >= 0) StoreColorType(page);
    }
    CSliderSubPanel::RefreshState();
}

void CSubPanel_Color::ReloadControls() {
    const int* values = PageValues(*settings, settings->color_type);
    if (!rows[0].slider.m_hWnd || !values) return;
    for (int i = 0; i < kColorRangeCount; ++i) rows[i].slider.SetPos(values[i]);
}

void CSubPanel_Color::WriteSliderValue(LVCTRL::CSlider* slider) {
    int* values = PageValues(*settings, settings->color_type);
    if (!values) return;
    if (!slider) {
        for (int i = 0; i < kColorRangeCount; ++i) values[i] = rows[i].slider.position;
        return;
    }
    if (const int row = RowOfSlider(rows, kColorRangeCount, slider); row >= 0) values[row] = slider->position;
}

int CSubPanel_Color::GetHistoryOperation(LVCTRL::CSlider* /*slider*/) { return HISTORY_ADJUST_COLOR; }

void CSubPanel_Color::EndSliderDrag(LVCTRL::CSlider* slider, const std::wstring& text) {
    const int row = RowOfSlider(rows, kColorRangeCount, slider), page = SelectedPage();
    if (!gesture.dragging || row < 0 || page < 0) {
        CSliderSubPanel::EndSliderDrag(slider, text);
        return;
    }
    // "Red Hue", then the base appends "," and the value.
    CSliderSubPanel::EndSliderDrag(slider, rows[row].label.GetWindowText() + L" " + Text(kModeWords[page]));
}

int CSubPanel_Color::CalcHeight(ThemeFontSet* fs) {
    return 9 * fs->metrics[3] + 8 * fs->metrics[4] + 4 * fs->metrics[5] + fs->metrics[14];
}

void CSubPanel_Color::LayoutChildren(int cx, int cy, ThemeFontSet* fs) {
    CSliderSubPanel::LayoutChildren(cx, cy, fs);
    const int R = fs->metrics[3], margin = fs->metrics[5];
    // The page radios as tabs along the top, each as wide as its caption.
    int x = margin;
    for (LVCTRL::CTextRadioButton& radio : radios) {
        radio.MoveWindow(x, fs->ScaleY(1), 0, R + 2 * margin - fs->ScaleY(2), TRUE);
        x += FitCtrlToText(&radio, 0, TRUE);
    }
    int y = separator.LayoutAt(R + 2 * margin) + margin;
    // The square targeted button left of the first row (the labels are right-aligned).
    const int square = fs->ScaleX(23);
    targeted_button.MoveWindow(margin, y + (R - square) / 2, square, square, TRUE);
    for (Row& r : rows) y = LayoutSliderRow(&r.label, &r.slider, &r.edit, y, cx);
}

BOOL CSubPanel_Color::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    if (id >= kFirstRadioId && id < kFirstRadioId + kPageCount) {
        OnModeChanged();
        return TRUE;
    }
    if (id == kTargetedId) {
        OnTargetedAdjust();
        return TRUE;
    }
    return CSliderSubPanel::OnCommand(wParam, lParam);
}

void CSubPanel_Color::OnModeChanged() {
    const int page = SelectedPage();
    if (page < 0) return;
    const int previous = settings->color_type;
    if (page != previous) {
        StoreColorType(page);
        // Between the colour pages only the view changes; black and white is an edit.
        if (page == kBlackWhite || previous == kBlackWhite)
            host->AddGlobalHistoryStep(kOperationBlackWhite, Text(page == kBlackWhite ? L"IDS_YES" : L"IDS_NO"));
    }
    UpdateModeRamps();
    ReloadControls();
}

void CSubPanel_Color::OnTargetedAdjust() { ToggleTargetedTools(host, targeted_light, this); }

void CSubPanel_Color::BeginTargetedDrag(LPARAM tool) {
    double rgb[3] = {0, 0, 0};
    POINT pixel{0, 0};
    if (gesture.dragging || !host->TargetedSample(tool, rgb, pixel)) return;
    CImageDataInfo pressed(1, 1, 3, 2, IMAGE_STORAGE_BUFFER), developed(1, 1, 3, 2, IMAGE_STORAGE_BUFFER);
    auto* sample = reinterpret_cast<uint16_t*>(pressed.GetPixels());
    if (!sample) return;
    for (int c = 0; c < 3; ++c)  // stored blue, green, red
        sample[2 - c] = static_cast<uint16_t>(std::nearbyint(std::clamp(rgb[c], 0.0, 1.0) * 65535.0));
    // The colour as it enters the colour stage.
    const uint32_t stages = SelectedPage() == kBlackWhite ? kSampleStagesBlackWhite : kSampleStages;
    double r = 0, g = 0, b = 0, hue = 0;
    if (!host->ComputeDevelopImage(developed, pressed, stages, 1.0, pixel.x, pixel.y) ||
        !developed.GetPixelRGB(0, 0, r, g, b) || !TargetedColorWeights(r, g, b, hue, weights))
        return;
    const int* values = PageValues(*settings, settings->color_type);
    if (!values) return;
    std::copy(values, values + kColorRangeCount, start_values);
    targeting = 1;
    BeginSliderDrag(nullptr);
}

void CSubPanel_Color::OnToolNotice(WPARAM code, LPARAM lParam) {
    switch (code) {
    case 102: BeginTargetedDrag(lParam); break;
    case 103: {
        if (!targeting || !gesture.dragging || !lParam) return;
        const int delta = *reinterpret_cast<const int32_t*>(lParam);
        for (int i = 0; i < kColorRangeCount; ++i)
            rows[i].slider.SetPos(start_values[i] + static_cast<int>(std::nearbyint(delta * weights.weight[i])));
        OnSliderDrag(nullptr);
        break;
    }
    case 104: {
        if (!targeting) return;
        targeting = 0;
        LVCTRL::CSlider& named = rows[weights.nearest].slider;
        // The step is due when any of the eight ranges moved, not only the one that names
        // it (that one may sit at its limit while its neighbour moves). The gesture
        // compares the named slider with its start, so the start is chosen to match.
        bool moved = false;
        for (int i = 0; i < kColorRangeCount; ++i) moved = moved || rows[i].slider.position != start_values[i];
        gesture.start_value = moved ? named.position - 1 : named.position;
        EndSliderDrag(&named, {});
        break;
    }
    case 101:
        if (targeted_light.on) targeted_light.Restore();
        break;
    default: break;
    }
}

LRESULT CSubPanel_Color::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == LVCTRL::WM_LV_TOOL_NOTICE) {
        OnToolNotice(wParam, lParam);
        return 0;
    }
    return CSliderSubPanel::WindowProc(message, wParam, lParam);
}
