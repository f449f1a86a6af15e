/*
 * Edits the selected shape layer, adding its own rows above the colour rows that the base class
 * lays out. The layer's kind decides which rows appear: a polygon has the sides, a rectangle the
 * roundness, and other kinds only the stretch. UpdateRowVisibility copies the layer into the
 * controls, and OnValueChanged and OnCommand write back. Ids that are not handled here go on to
 * the base class.
 */
#include "watermark/ui/wf_graphics_panel.h"

#include <cmath>
#include <string>

#include "watermark/history/wf_operations.h"
#include "watermark/ui/wf_history_panel.h"

namespace WatermarkFrame {

namespace {

// Stretch is held in hundredths, so the slider's -2000 to 2000 stands for -20.00 to 20.00.
constexpr WF_ROW_RANGE kRows[2] = {{L"IDS_STRETCH", -2000, 2000, 10, 2}, {L"IDS_ROUNDNESS", 0, 100, 5, 0}};
constexpr int kRect = 0, kPolygon = 3;

}  // namespace

BOOL CGraphicsWMPanel::CreateChildren(ThemeFontSet* fs, const ThemeColorTable* colors) {
    if (!CVectorWMPanel::CreateChildren(fs, colors)) return FALSE;
    const RECT away{-100, 0, -10, 10};
    if (!sides_label.Create(WFText(L"IDS_WATERMARKEPANEL_SIDES"), SS_RIGHT | SS_CENTERIMAGE | WS_GROUP, away, this,
                            0xFFFF))
        return FALSE;
    for (int i = 0; i < kSideCounts; ++i)
        if (!sides[i].Create(std::to_wstring(i + 5).c_str(), away, this, kFirstSidesId + UINT(i))) return FALSE;
    sides[0].ModifyStyle(0, WS_GROUP);
    UINT id = kStretchSliderId;
    if (!WFCreateSliderRows(&stretch, &kRows[0], 1, this, &id)) return FALSE;
    // Ends the radio group that sides[0] opens, so the group holds just the side counts.
    stretch.label.ModifyStyle(0, WS_GROUP);
    id = kRoundnessSliderId;
    if (!WFCreateSliderRows(&roundness, &kRows[1], 1, this, &id)) return FALSE;
    UpdateRowVisibility();
    return TRUE;
}

int CGraphicsWMPanel::CalcHeight(ThemeFontSet* fs) {
    const int R = fs->metrics[3], gap = fs->metrics[4], margin = fs->metrics[5];
    const WATERMARK_SETTINGS* layer = SelectedLayer();
    const bool extra_row = layer && (layer->kind == kRect || layer->kind == kPolygon);
    return CVectorWMPanel::CalcHeight(fs) + margin + R + (extra_row ? R + gap : 0);
}

void CGraphicsWMPanel::LayoutChildren(int cx, int cy, ThemeFontSet* fs) {
    CVectorWMPanel::LayoutChildren(cx, cy, fs);
    const int R = fs->metrics[3], gap = fs->metrics[4], margin = fs->metrics[5], label = fs->metrics[8];
    const WATERMARK_SETTINGS* layer = SelectedLayer();
    // With no layer selected, -1 matches no kind and only the stretch row is placed.
    const int kind = layer ? layer->kind : -1;
    int y = 0;
    if (kind == kPolygon) {
        sides_label.MoveWindow(margin, y, label, R, TRUE);
        int x = margin + label + 2 * gap;
        for (LVCTRL::CTextRadioButton& b : sides) {
            b.MoveWindow(x, y, R + gap, R, TRUE);
            x += R + gap;
        }
        y += R + gap;
    }
    y = stretch.Layout(y, cx);
    if (kind == kRect) y = roundness.Layout(y, cx);
    // Swaps the gap left after the last row for a margin, which matches the margin + R that
    // CalcHeight adds to the base height.
    LayoutColorRows(y - gap + margin, fs);
}

void CGraphicsWMPanel::UpdateRowVisibility() {
    CVectorWMPanel::UpdateRowVisibility();
    const WATERMARK_SETTINGS* layer = SelectedLayer();
    // The roundness row is created last, so its edit window shows that the other rows exist too.
    if (!roundness.edit.m_hWnd) return;
    if (!layer || layer->type != 2) {
        // Forgets the kind, so the next shape selected is laid out afresh even if it is of the
        // same kind as the last one.
        laid_out_kind = -1;
        return;
    }
    // Rounds because the product can fall just short: 0.29 * 100 is slightly below 29 in a double,
    // and a plain cast would give 28.
    stretch.slider.SetPos(int(std::nearbyint(layer->stretch * 100)));
    roundness.slider.SetPos(layer->roundness);
    const bool polygon = layer->kind == kPolygon;
    sides_label.ShowWindow(polygon ? SW_SHOW : SW_HIDE);
    for (int i = 0; i < kSideCounts; ++i) {
        sides[i].ShowWindow(polygon ? SW_SHOW : SW_HIDE);
        if (layer->polygon_sides == i + 5) sides[i].SetCheck(1);
    }
    roundness.Show(layer->kind == kRect);
    // The sides row pushes the others down, so a new kind needs new positions; refreshes for the
    // same kind skip that work.
    if (layer->kind != laid_out_kind) {
        laid_out_kind = layer->kind;
        if (ThemeFontSet* fs = ContextInUse()->font_set) LayoutChildren(client_size[0], client_size[1], fs);
    }
}

void CGraphicsWMPanel::OnValueChanged(CWnd* control) {
    WATERMARK_SETTINGS* layer = SelectedLayer();
    const int id = control->GetDlgCtrlID();
    if (layer && id == int(kStretchSliderId + 1)) layer->stretch = stretch.slider.position / 100.0;
    else if (layer && id == int(kRoundnessSliderId + 1)) layer->roundness = roundness.slider.position;
    else CVectorWMPanel::OnValueChanged(control);
}

int CGraphicsWMPanel::WFGetControlOperation(CWnd* control) {
    const int id = control ? control->GetDlgCtrlID() : -1;
    if (id == int(kStretchSliderId + 1)) return WF_OP_WM_STRETCH;
    if (id == int(kRoundnessSliderId + 1)) return WF_OP_WM_ROUNDNESS;
    return CVectorWMPanel::WFGetControlOperation(control);
}

BOOL CGraphicsWMPanel::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    if (id < kFirstSidesId || id >= kFirstSidesId + kSideCounts) return CVectorWMPanel::OnCommand(wParam, lParam);
    WATERMARK_SETTINGS* layer = SelectedLayer();
    // Button ids start at 1000 for five sides, so 1000 gives 5 and 1005 gives 10.
    const int count = int(id) - 995;
    // Choosing the current count again is treated as handled but adds no history step.
    if (!layer || count == layer->polygon_sides) return TRUE;
    layer->polygon_sides = count;
    OnAdjusted();
    WFRecordChange(WF_OP_WM_SIDES, std::to_wstring(count));
    return TRUE;
}

}  // namespace WatermarkFrame
