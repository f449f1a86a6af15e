/*
 * Connects the fill and outline controls with the selected text or shape layer. SelectedBlock
 * picks the four fields for the layer's type, and the other methods read and write through its
 * pointers without asking which type it is. Whether the outline is on decides if the width row is
 * shown and counted, so height, layout and visibility all depend on that one flag. Derived panels
 * place their own rows and then call LayoutColorRows.
 */
#include "watermark/ui/wf_vector_panel.h"

#include <algorithm>

#include "imageprocess/builtin_profiles.h"
#include "ui/controls/graph_messages.h"
#include "watermark/history/wf_operations.h"
#include "watermark/ui/wf_history_panel.h"

namespace WatermarkFrame {

namespace {

constexpr WF_ROW_RANGE kWidthRow = {L"IDS_WIDTH", 1, 100, 5, 0};

const ImageProcess::ColorProfile::Profile* Srgb() {
    return &ImageProcess::ColorProfile::GetBuiltinProfile(ImageProcess::ColorProfile::BUILTIN_PROFILE_SRGB);
}

}  // namespace

// The pointers lead into the layer itself, so writing through them changes it directly. Adding or
// removing layers can leave them dangling, which is why each caller fetches a fresh block and none
// is stored.
CVectorWMPanel::ColorBlock CVectorWMPanel::SelectedBlock() const {
    WATERMARK_SETTINGS* layer = SelectedLayer();
    if (!layer) return {};
    if (layer->type == 1)
        return {&layer->text_color, &layer->text_outline_enable, &layer->text_outline_color, &layer->text_outline_width};
    if (layer->type == 2)
        return {&layer->shape_color, &layer->shape_outline_enable, &layer->shape_outline_color,
                &layer->shape_outline_width};
    return {};
}

BOOL CVectorWMPanel::CreateChildren(ThemeFontSet* fs, const ThemeColorTable* colors) {
    if (!CBaseWMPanel::CreateChildren(fs, colors)) return FALSE;
    const RECT away{-100, 0, -10, 10};
    if (!separator.Create(0, this) ||
        !color_label.Create(WFText(L"IDS_WATERMARKEPANEL_FILL_COLOR"), SS_RIGHT | SS_CENTERIMAGE, away, this, 0xFFFF) ||
        !color.Create(away, this, kColorId, Srgb()) || !outline.Create(WFText(L"IDS_OUTLINE"), away, this, kOutlineId) ||
        !outline_color.Create(away, this, kOutlineColorId, Srgb()))
        return FALSE;
    color.opens_dialog = outline_color.opens_dialog = 1;
    // The id one above this is the one OnValueChanged and WFGetControlOperation look for.
    UINT id = kWidthSliderId;
    return WFCreateSliderRows(&width, &kWidthRow, 1, this, &id);
}

int CVectorWMPanel::CalcHeight(ThemeFontSet* fs) {
    const int R = fs->metrics[3], gap = fs->metrics[4], margin = fs->metrics[5], line = fs->metrics[14];
    const ColorBlock block = SelectedBlock();
    return line + 2 * R + margin + gap + (block.outline && *block.outline ? R + gap : 0);
}

int CVectorWMPanel::LayoutColorRows(int y, ThemeFontSet* fs) {
    const int R = fs->metrics[3], gap = fs->metrics[4], margin = fs->metrics[5], swatch = fs->metrics[6];
    const int label = fs->metrics[8], cx = client_size[0];
    y = separator.LayoutAt(y) + margin;
    color_label.MoveWindow(margin, y, label, R, TRUE);
    color.MoveWindow(cx - margin - swatch, y, swatch, R, TRUE);
    y += R + gap;
    outline.MoveWindow(margin, y, std::max(1, cx - 3 * margin - swatch), R, TRUE);
    outline_color.MoveWindow(cx - margin - swatch, y, swatch, R, TRUE);
    y += R;
    const ColorBlock block = SelectedBlock();
    // The last row ends without a gap below it, which keeps the returned y equal to the height
    // CalcHeight counts.
    if (block.outline && *block.outline) y = width.Layout(y + gap, cx) - gap;
    return y;
}

void CVectorWMPanel::UpdateRowVisibility() {
    const ColorBlock block = SelectedBlock();
    // An image layer has no block, and before creation there are no windows to fill. One check of
    // the colour pointer is enough, as SelectedBlock sets all four or none.
    if (!outline_color.m_hWnd || !block.color) return;
    color.SetColor(WFSwatchColor(*block.color));
    outline.SetCheck(*block.outline ? 1 : 0);
    outline_color.SetColor(WFSwatchColor(*block.outline_color));
    width.slider.SetPos(*block.width);
    const bool on = *block.outline != 0;
    // The swatch's enabled state serves as the memory of what was last shown, so the width row is
    // shown or hidden only when the outline is switched, not on each refresh.
    if (bool(outline_color.IsWindowEnabled()) != on) {
        width.Show(on);
        outline_color.EnableWindow(on);
    }
}

void CVectorWMPanel::OnValueChanged(CWnd* control) {
    const ColorBlock block = SelectedBlock();
    if (block.width && control->GetDlgCtrlID() == int(kWidthSliderId + 1)) *block.width = width.slider.position;
}

int CVectorWMPanel::WFGetControlOperation(CWnd* control) {
    // Answers -1 for a control that has no operation here.
    return control && control->GetDlgCtrlID() == int(kWidthSliderId + 1) ? WF_OP_WM_OUTLINE_WIDTH : -1;
}

BOOL CVectorWMPanel::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (LOWORD(wParam) != kOutlineId) return CBaseWMPanel::OnCommand(wParam, lParam);
    const ColorBlock block = SelectedBlock();
    if (!block.outline) return TRUE;
    *block.outline = outline.GetCheck() ? 1 : 0;
    // The flag is already stored at this point, so the refresh sees the new state and can add or
    // remove the width row.
    RefreshState();
    OnAdjusted();
    WFRecordChange(WF_OP_WM_OUTLINE, WFText(*block.outline ? L"IDS_SHOW" : L"IDS_HIDE"));
    return TRUE;
}

BOOL CVectorWMPanel::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
    // Other senders and codes go on to the base class.
    if (!hdr || (hdr->idFrom != kColorId && hdr->idFrom != kOutlineColorId) ||
        (hdr->code != NM_LV_COLOR_CHANGED && hdr->code != NM_LV_COLOR_COMMITTED))
        return CBaseWMPanel::OnNotify(wParam, lParam, result);
    *result = 0;
    const ColorBlock block = SelectedBlock();
    if (!block.color) return TRUE;
    const bool fill = hdr->idFrom == kColorId;
    // A changed colour goes to the layer and the canvas without a history step, so dragging
    // through colours makes none. The alpha is forced to full: 0x336699 is stored as 0xFF336699.
    if (hdr->code == NM_LV_COLOR_CHANGED) {
        *(fill ? block.color : block.outline_color) = 0xFF000000u | (fill ? color.color : outline_color.color);
        OnAdjusted();
    } else {
        // Committing only records the step. The colour itself must have arrived with a change
        // notification before it.
        WFRecordChange(fill ? WF_OP_WM_COLOR : WF_OP_WM_OUTLINE_COLOR, std::wstring());
    }
    return TRUE;
}

}  // namespace WatermarkFrame
