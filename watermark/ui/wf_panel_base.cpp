#include "watermark/ui/wf_panel_base.h"

#include <algorithm>

#include "imageprocess/builtin_profiles.h"
#include "ui/controls/slider_row.h"
#include "ui/framework/layout_helpers.h"
#include "utils/dictionary.h"
#include "watermark/ui/wf_canvas.h"
#include "watermark/ui/wf_history_panel.h"

namespace WatermarkFrame {

namespace {

WF_PANEL_SETTINGS g_settings;

const wchar_t* Text(const wchar_t* key) { return localization::dictionary::LookupText(key); }

struct ShadowRow {
    const wchar_t* key;
    int minimum, maximum, step, decimals;  // in units
};
constexpr ShadowRow kShadowRows[4] = {
    {L"IDS_OPACITY", 1, 100, 5, 0},
    {L"IDS_OFFSET", 0, 200, 10, 1},
    {L"IDS_RADIUS", 0, 200, 10, 1},
    {L"IDS_ANGLE", -1800, 1800, 50, 1},
};

}  // namespace

void WFBindPanelSettings(const WF_PANEL_SETTINGS& settings) { g_settings = settings; }

const WF_PANEL_SETTINGS& WFPanelSettings() { return g_settings; }

void CBaseFramePanel::OnAdjusted() {
    if (auto* parent = dynamic_cast<CBaseFramePanel*>(GetParent())) canvas = parent->canvas;
    if (canvas && canvas->m_hWnd) canvas->OnFrameChanged();
}

void CBaseFramePanel::OnEndAdjust(CWnd* control, int changed) {
    if (!changed) return;
    const int operation = WFGetControlOperation(control);
    if (operation < 0) return;
    std::wstring text;
    if (auto* edit = dynamic_cast<LVCTRL::CValueEdit*>(control)) text = edit->ValueText(edit->value);
    WFRecordChange(operation, text);
}

BOOL WFShadowControls::Create(CWnd* parent) {
    const RECT away{-100, 0, -10, 10};
    if (!check.Create(Text(L"IDS_CASTSHADOW"), away, parent, kCheckId) ||
        !color.Create(away, parent, kColorId,
                      &ImageProcess::ColorProfile::GetBuiltinProfile(ImageProcess::ColorProfile::BUILTIN_PROFILE_SRGB)))
        return FALSE;
    color.opens_dialog = 1;
    UINT id = kFirstRowId;
    for (int i = 0; i < 4; ++i) {
        Row& row = rows[i];
        const ShadowRow& r = kShadowRows[i];
        if (!CreateSliderRow(&row.label, &row.slider, &row.edit, Text(r.key), parent, &id)) return FALSE;
        row.slider.SetRangeUnits(r.minimum, r.maximum, unsigned(r.step), unsigned(r.decimals));
        row.edit.SetRangeUnits(r.minimum, r.maximum, unsigned(r.step), unsigned(r.decimals));
    }
    return TRUE;
}

void WFShadowControls::ShowRows(bool show) {
    if (!color.m_hWnd || bool(color.IsWindowEnabled()) == show) return;
    color.EnableWindow(show);
    for (Row& row : rows) {
        ShowSliderRow(&row.label, &row.slider, &row.edit, show ? 1 : 0);
        for (CWnd* w : {static_cast<CWnd*>(&row.label), static_cast<CWnd*>(&row.slider), static_cast<CWnd*>(&row.edit)})
            w->EnableWindow(show);
    }
}

int WFShadowControls::Layout(int y, int width, bool rows_shown, ThemeFontSet* fs) {
    const int R = fs->metrics[3], gap = fs->metrics[4], margin = fs->metrics[5], swatch = fs->metrics[6];
    check.MoveWindow(margin, y, std::max(1, width - 2 * margin - swatch - gap), R, TRUE);
    color.MoveWindow(width - margin - swatch, y, swatch, R, TRUE);
    if (!rows_shown) return y + R;
    y += R + gap;
    for (Row& row : rows) y = LayoutSliderRow(&row.label, &row.slider, &row.edit, y, width);
    return y - gap;
}

int WFShadowControls::Height(bool rows_shown, ThemeFontSet* fs) const {
    const int R = fs->metrics[3], gap = fs->metrics[4];
    return rows_shown ? 5 * R + 4 * gap : R;
}

void WFShadowControls::SetValues(bool enabled, const SHADOW_SETTINGS& shadow) {
    if (!color.m_hWnd) return;
    check.SetCheck(enabled ? 1 : 0);
    color.SetColor(RGB((shadow.color >> 16) & 0xFF, (shadow.color >> 8) & 0xFF, shadow.color & 0xFF));
    const int values[4] = {shadow.opacity, shadow.offset, shadow.radius, shadow.angle};
    for (int i = 0; i < 4; ++i) rows[i].slider.SetPos(values[i]);
}

bool WFShadowControls::GetValue(UINT id, SHADOW_SETTINGS& shadow) {
    if (id == kColorId) {
        shadow.color = 0xFF000000u | color.color;
    } else if (id >= kFirstRowId && id < kFirstRowId + 8) {
        const int i = int(id - kFirstRowId) / 2;
        const int value = rows[i].slider.position;
        int* fields[4] = {&shadow.opacity, &shadow.offset, &shadow.radius, &shadow.angle};
        *fields[i] = value;
    }
    return check.GetCheck() != 0;
}

}  // namespace WatermarkFrame
