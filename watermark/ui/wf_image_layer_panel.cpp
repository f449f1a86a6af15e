/*
 * Lets the user swap the selected image layer's picture and switch or recolour the fill behind it.
 * The handlers fetch the layer through SelectedLayer, write to it and call OnAdjusted for the
 * canvas, and the history step is recorded only after the change is stored. UpdateRowVisibility
 * works the other way, from the layer back into the controls. WFChoosePicture runs a dialog, so no
 * layer pointer is kept across it.
 */
#include "watermark/ui/wf_image_layer_panel.h"

#include <algorithm>

#include "imageprocess/builtin_profiles.h"
#include "ui/controls/graph_messages.h"
#include "ui/framework/language_files.h"
#include "watermark/history/wf_operations.h"
#include "watermark/ui/wf_canvas.h"
#include "watermark/ui/wf_history_panel.h"
#include "watermark/ui/wf_picture_choice.h"
#include "watermark/ui/wf_vector_panel.h"

namespace WatermarkFrame {

// The children start left of the visible area and get their places in LayoutChildren.
BOOL CImageWMPanel::CreateChildren(ThemeFontSet* fs, const ThemeColorTable* colors) {
    if (!CBaseWMPanel::CreateChildren(fs, colors)) return FALSE;
    const RECT away{-100, 0, -10, 10};
    if (!change.Create(AppendEllipsis(WFText(L"IDS_CHANGE_IMAGE")).c_str(), away, this, kChangeId) ||
        !fill.Create(WFText(L"IDS_WATERMARKEPANEL_FILL_COLOR"), away, this, kFillId) ||
        !fill_color.Create(away, this, kFillColorId,
                           &ImageProcess::ColorProfile::GetBuiltinProfile(
                               ImageProcess::ColorProfile::BUILTIN_PROFILE_SRGB)))
        return FALSE;
    fill_color.opens_dialog = 1;
    UpdateRowVisibility();
    return TRUE;
}

// Must equal what LayoutChildren uses: the button, a margin, then the fill row. With metrics of
// 28, 8 and 20 that is 56.
int CImageWMPanel::CalcHeight(ThemeFontSet* fs) { return fs->metrics[12] + fs->metrics[5] + fs->metrics[3]; }

void CImageWMPanel::LayoutChildren(int cx, int cy, ThemeFontSet* fs) {
    CBaseWMPanel::LayoutChildren(cx, cy, fs);
    const int R = fs->metrics[3], H = fs->metrics[12], margin = fs->metrics[5], swatch = fs->metrics[6];
    change.MoveWindow(margin, 0, std::max(1, cx - 2 * margin), H, TRUE);
    const int y = H + margin;
    fill.MoveWindow(margin, y, std::max(1, cx - 3 * margin - swatch), R, TRUE);
    fill_color.MoveWindow(cx - margin - swatch, y, swatch, R, TRUE);
}

void CImageWMPanel::UpdateRowVisibility() {
    const WATERMARK_SETTINGS* layer = SelectedLayer();
    // fill_color is created last, so once its window exists the other controls do too.
    if (!layer || !fill_color.m_hWnd) return;
    fill.SetCheck(layer->fill_enable ? 1 : 0);
    fill_color.SetColor(WFSwatchColor(layer->fill_color));
    fill_color.EnableWindow(layer->fill_enable != 0);
}

BOOL CImageWMPanel::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    if (id != kChangeId && id != kFillId) return CBaseWMPanel::OnCommand(wParam, lParam);
    WATERMARK_SETTINGS* layer = SelectedLayer();
    if (!layer) return TRUE;
    if (id == kFillId) {
        layer->fill_enable = fill.GetCheck() ? 1 : 0;
        UpdateHeight();
        RefreshState();
        OnAdjusted();
        WFRecordChange(WF_OP_WM_FILL, WFText(layer->fill_enable ? L"IDS_SHOW" : L"IDS_HIDE"));
        return TRUE;
    }
    std::wstring path = layer->file;
    // The layer's own path is passed as the reload path, so picking the same file again reads it
    // from disk. Cancelling leaves the layer as it was and records nothing.
    if (!WFChoosePicture(GetTopLevelWnd(), path, WFPanelSettings().last_wm_image_folder, layer->file)) return TRUE;
    layer = SelectedLayer();  // the dialog ran a message loop
    if (!layer) return TRUE;
    // Compared before the assignment below, which would make the two equal every time.
    const bool reloaded = path == layer->file;
    layer->file = path;
    RefreshState();
    OnAdjusted();
    // The same path was read again: the canvas draws its new pixels.
    if (reloaded && canvas && canvas->m_hWnd) canvas->OnModelChanged();
    WFRecordChange(WF_OP_WM_IMAGE, WFText(L"IDS_IMAGE"));
    return TRUE;
}

BOOL CImageWMPanel::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
    if (!hdr || hdr->idFrom != kFillColorId || (hdr->code != NM_LV_COLOR_CHANGED && hdr->code != NM_LV_COLOR_COMMITTED))
        return CBaseWMPanel::OnNotify(wParam, lParam, result);
    *result = 0;
    WATERMARK_SETTINGS* layer = SelectedLayer();
    if (!layer) return TRUE;
    if (hdr->code == NM_LV_COLOR_CHANGED) {
        // The top byte is alpha and is forced to 0xFF: 0x112233 is stored as 0xFF112233.
        layer->fill_color = 0xFF000000u | fill_color.color;
        OnAdjusted();
    } else {
        // A commit stores no colour, since the layer already holds the one from the last change
        // notice. Recording only here gives one step for a run of changes.
        WFRecordChange(WF_OP_WM_FILL_COLOR, std::wstring());
    }
    return TRUE;
}

}  // namespace WatermarkFrame
