/*
 * Shows the selected watermark layer's common settings in a column of controls and writes the
 * user's changes back to it. UpdateRowVisibility carries values from the layer to the controls;
 * OnValueChanged, OnCommand and OnNotify carry them the other way. Buttons, checks and lists are
 * recorded in the history as they are handled, while for sliders and number fields
 * WFGetControlOperation only names the history operation. CalcHeight and LayoutChildren describe
 * the same stack of rows and must change together.
 */
#include "watermark/ui/wf_common_panel.h"

#include <algorithm>
#include <cmath>

#include "ui/controls/graph_messages.h"
#include "ui/framework/layout_helpers.h"
#include "watermark/history/wf_operations.h"
#include "watermark/ui/wf_canvas.h"
#include "watermark/ui/wf_history_panel.h"

namespace WatermarkFrame {

namespace {

// Slider positions are whole numbers: scale counts hundredths, so 100 to 10000 means 1.00 to
// 100.00, spacing counts tenths, and opacity is stored as it is. The factors used with Units and
// the divisors in OnValueChanged must match these ranges.
constexpr WF_ROW_RANGE kScaleRow = {L"IDS_SCALE", 100, 10000, 10, 2};
constexpr WF_ROW_RANGE kSpacingRow = {L"IDS_WATERMARKEPANEL_SPACING", 0, 1000, 50, 1};
constexpr WF_ROW_RANGE kOpacityRow = {L"IDS_OPACITY", 1, 100, 5, 0};
// Indexed by anchor: the centre first, then clockwise from the left top. The tooltips, the grid
// table and the button ids all follow this order.
constexpr const wchar_t* kAnchorImages[9] = {L"anchor_c",  L"anchor_lt", L"anchor_t", L"anchor_rt", L"anchor_r",
                                             L"anchor_rb", L"anchor_b",  L"anchor_lb", L"anchor_l"};
// The 3 x 3 grid, row by row, as anchor indices.
constexpr int kAnchorGrid[9] = {1, 2, 3, 8, 0, 4, 7, 6, 5};
// The place in the list is the stored scale_mode, so reordering would change what saved values
// mean.
constexpr const wchar_t* kScaleModeKeys[3] = {L"IDS_CUSTOM", L"IDS_IMGWND_FIT", L"IDS_IMGWND_FILL"};
// The place in the list is the stored blend_mode, 0 to 7.
constexpr const wchar_t* kBlendKeys[8] = {
    L"IDS_NORMAL",  L"IDS_WATERMARK_BLEND_DARKEN",  L"IDS_WATERMARK_BLEND_LIGHTEN",   L"IDS_WATERMARK_BLEND_MULTIPLY",
    L"IDS_WATERMARK_BLEND_SCREEN", L"IDS_WATERMARK_BLEND_OVERLAY", L"IDS_WATERMARK_BLEND_SOFTLIGHT",
    L"IDS_WATERMARK_BLEND_RESTORE"};

// Chooses an item without telling the panel.
void Select(LVCTRL::CMenuComboBox& combo, int index) {
    // An item already shown in group 0 is left alone, so repeated refreshes cost nothing here.
    if (combo.selected_index == index && combo.selected_group == 0) return;
    combo.silent = 1;
    combo.selected_group = 0;
    combo.selected_index = index;
    combo.ApplySelection();
    combo.silent = 0;
}

// Rounds instead of cutting off: 1.15 * 100 comes out just below 115 in floating point and would
// otherwise become 114.
int Units(double value, int scale) { return int(std::nearbyint(value * scale)); }

}  // namespace

// Creates the controls in one pass and gives up with FALSE at the first failure. The separators
// come after all the other windows, because UpdateRowVisibility takes the second one's handle as
// the sign that the controls exist.
BOOL CCommonWMPanel::CreateChildren(ThemeFontSet* fs, const ThemeColorTable* colors) {
    if (!CBaseWMPanel::CreateChildren(fs, colors)) return FALSE;
    const WATERMARK_SETTINGS defaults;  // the sliders' first positions
    // Left of the client area, so nothing shows at a wrong place before LayoutChildren has run.
    const RECT away{-100, 0, -10, 10};
    const DWORD label_style = SS_RIGHT | SS_CENTERIMAGE;
    if (!size_label.Create(WFText(L"IDS_SIZE"), label_style, away, this, 0xFFFF) ||
        !scale_mode.Create(away, this, kScaleModeId))
        return FALSE;
    // The handlers below look for the row's first id plus one, so the start value passed here and
    // those tests belong together.
    UINT id = kScaleSliderId;
    if (!WFCreateSliderRows(&scale, &kScaleRow, 1, this, &id)) return FALSE;
    scale.slider.SetPos(std::clamp(Units(defaults.scale, 100), kScaleRow.minimum, kScaleRow.maximum));
    if (!position_label.Create(WFText(L"IDS_WATERMARKEPANEL_POSITION"), label_style, away, this, 0xFFFF)) return FALSE;
    for (int i = 0; i < 9; ++i)
        if (!anchors[i].Create(kAnchorImages[i], away, this, kFirstAnchorId + UINT(i))) return FALSE;
    if (!rotate_label.Create(WFText(L"IDS_ROTATE"), label_style, away, this, 0xFFFF) ||
        !rotate_left.Create(L"rotate_l", away, this, kRotateLeftId) ||
        !rotate_right.Create(L"rotate_r", away, this, kRotateRightId) || !angle.Create(-100, 0, 35, this, kAngleId))
        return FALSE;
    // The field counts tenths of a degree: 455 stands for 45.5, and the ends are -180 and 180.
    angle.SetRangeUnits(-1800, 1800, 10, 1);
    if (!flip_label.Create(WFText(L"IDS_FLIP"), label_style, away, this, 0xFFFF) ||
        !flip_h.Create(L"flip_h", away, this, kFlipHId) || !flip_v.Create(L"flip_v", away, this, kFlipVId) ||
        !tile.Create(WFText(L"IDS_WATERMARKEPANEL_TILE"), away, this, kTileId))
        return FALSE;
    id = kSpacingSliderId;
    if (!WFCreateSliderRows(&spacing, &kSpacingRow, 1, this, &id)) return FALSE;
    spacing.label.ShowWindow(SW_HIDE);  // the tile check stands in its place
    spacing.slider.SetPos(Units(defaults.tile_spacing, 10));
    // Stays off until a layer with tiling is shown; UpdateRowVisibility then decides.
    spacing.Enable(false);
    id = kOpacitySliderId;
    if (!WFCreateSliderRows(&opacity, &kOpacityRow, 1, this, &id)) return FALSE;
    opacity.slider.SetPos(std::clamp(defaults.opacity, 1, 100));
    if (!effects_label.Create(WFText(L"IDS_WATERMARKEPANEL_WATERMARK_EFFECTS"), SS_LEFT | SS_CENTERIMAGE, away, this,
                              0xFFFF) ||
        !blend_label.Create(WFText(L"IDS_WATERMARKEPANEL_BLEND_MODE"), label_style, away, this, 0xFFFF) ||
        !blend.Create(away, this, kBlendId) || !shadow.Create(this))
        return FALSE;
    for (LVCTRL::CSplitLine& line : separators)
        if (!line.Create(0, this)) return FALSE;
    static constexpr const wchar_t* kAnchorTips[9] = {L"IDS_CENTER", L"IDS_LT",     L"IDS_TOP",
                                                      L"IDS_RT",     L"IDS_RIGHT",  L"IDS_RB",
                                                      L"IDS_BOTTOM", L"IDS_LB",     L"IDS_LEFT"};
    for (int i = 0; i < 9; ++i) WFSetToolTip(anchors[i], kAnchorTips[i]);
    WFSetToolTip(rotate_left, L"IDS_ROTATE");
    WFSetToolTip(rotate_right, L"IDS_ROTATE");
    WFSetToolTip(flip_h, L"IDS_HORIZONTAL");
    WFSetToolTip(flip_v, L"IDS_VERTICAL");
    scale_mode.auto_size = blend.auto_size = 1;
    // Kept silent while the lists are filled, so that no choice is reported that the user did not
    // make.
    scale_mode.silent = blend.silent = 1;
    for (const wchar_t* key : kScaleModeKeys) scale_mode.AddString(WFText(key), 0, false);
    for (const wchar_t* key : kBlendKeys) blend.AddString(WFText(key), 0, false);
    scale_mode.silent = blend.silent = 0;
    // Must come after the lists are filled, since it selects items in them. Without a layer the
    // positions set above remain.
    UpdateRowVisibility();
    return TRUE;
}

// Adds up what LayoutChildren stacks: nine rows (size, scale, three of the grid, tile, effects,
// opacity, blend), five gaps, a margin on both sides of each separator, and the shadow block. With
// R 20, gap 4, margin 8 and metrics[14] 1 this is 180 + 20 + 32 + 2 = 234 plus S.
int CCommonWMPanel::CalcHeight(ThemeFontSet* fs) {
    const int R = fs->metrics[3], gap = fs->metrics[4], margin = fs->metrics[5];
    const WATERMARK_SETTINGS* layer = SelectedLayer();
    // The shadow block's height depends on whether the shadow is on, so a change of shadow_enable
    // calls for UpdateHeight.
    const int S = shadow.Height(layer && layer->shadow_enable, fs);
    return 9 * R + S + 5 * gap + 4 * margin + 2 * fs->metrics[14];
}

void CCommonWMPanel::LayoutChildren(int cx, int cy, ThemeFontSet* fs) {
    CBaseWMPanel::LayoutChildren(cx, cy, fs);
    const int R = fs->metrics[3], gap = fs->metrics[4], margin = fs->metrics[5], label = fs->metrics[8];
    // Labels stand left of column and controls start at it. The width never falls below 1, however
    // narrow the panel.
    const int column = margin + label + 2 * gap, right = cx - margin, widest = std::max(1, right - column);
    const WATERMARK_SETTINGS* layer = SelectedLayer();
    int y = 0;
    size_label.MoveWindow(margin, y, label, R, TRUE);
    scale_mode.MoveWindow(column, y, widest, R, TRUE);
    scale_mode.AutoSizeToText(fs, TRUE, widest);
    // The y returned by a row's Layout already includes the gap below it; it is taken off here
    // because the separator brings its own margin.
    y = scale.Layout(y + R + gap, cx) - gap;
    y = separators[0].LayoutAt(y + margin) + margin;

    position_label.MoveWindow(margin, y, label, R, TRUE);
    // Cell 5 is column 2 of row 1 and holds anchor 4, the right one.
    for (int cell = 0; cell < 9; ++cell)
        anchors[kAnchorGrid[cell]].MoveWindow(column + (cell % 3) * R, y + (cell / 3) * R, R, R, TRUE);
    // The angle field goes right of the rotate buttons. Where that leaves the labels before
    // the buttons too little room for their text, it takes the free right end of the grid's
    // second row instead, and the buttons close up to the right margin.
    const int edit_width = fs->ScaleX(35), labels_from = column + 3 * R + gap;
    const int text = std::max(rotate_label.CalcTextWidth(fs, nullptr), flip_label.CalcTextWidth(fs, nullptr));
    // Take R 20, gap 4, edit_width 35, text 50 and labels_from 140. With right at 292 the labels
    // could start at 159, so the field stays in the first row; with right at 192 they would start
    // at 59, so it moves down.
    const bool angle_below = right - edit_width - gap - 2 * R - gap - text < labels_from;
    angle.MoveWindow(right - edit_width, angle_below ? y + R : y, edit_width, R, TRUE);
    // In the example above first is 213 with the field beside the buttons, and 152 with it below
    // them.
    const int second = (angle_below ? right : right - edit_width - gap) - R, first = second - R;
    rotate_right.MoveWindow(second, y, R, R, TRUE);
    rotate_left.MoveWindow(first, y, R, R, TRUE);
    flip_h.MoveWindow(first, y + 2 * R, R, R, TRUE);
    flip_v.MoveWindow(second, y + 2 * R, R, R, TRUE);
    // Right-aligned before the buttons; cut short rather than over the grid in a panel too
    // narrow even so.
    const int room = std::max(1, first - gap - labels_from);
    // Rotate takes the first row and flip the third; the second stays free for the angle field.
    for (auto [caption, row] : {std::pair<LVCTRL::CLabel*, int>{&rotate_label, 0}, {&flip_label, 2}}) {
        caption->MoveWindow(first - gap - room, y + row * R, room, R, TRUE);
        caption->FitToText(fs, FALSE, 0, room);
    }
    y += 3 * R + gap;

    // Remembered because the tile check goes on the same row as the spacing slider, where the
    // hidden label would be.
    const int spacing_top = y;
    y = spacing.Layout(y, cx) - gap;
    tile.MoveWindow(margin, spacing_top, label, R, TRUE);
    FitCtrlToText(&tile, gap, TRUE);
    y = separators[1].LayoutAt(y + margin) + margin;

    effects_label.MoveWindow(column, y, widest, R, TRUE);
    FitCtrlToText(&effects_label, 0, TRUE);
    // Here the returned gap is kept, as the blend row follows directly.
    y = opacity.Layout(y + R + gap, cx);
    blend_label.MoveWindow(margin, y, label, R, TRUE);
    blend.MoveWindow(column, y, widest, R, TRUE);
    blend.AutoSizeToText(fs, TRUE, widest);
    shadow.Layout(y + R + gap, cx, layer && layer->shadow_enable, fs);
}

// Copies the layer's values into the controls and enables those that apply. Without a layer, or
// before the controls exist, it changes nothing.
void CCommonWMPanel::UpdateRowVisibility() {
    const WATERMARK_SETTINGS* layer = SelectedLayer();
    if (!layer || !separators[1].m_hWnd) return;
    const bool custom = layer->scale_mode == 0;
    // A stored value outside the list shows as the nearest item; the layer itself keeps its value.
    Select(scale_mode, std::clamp(layer->scale_mode, 0, 2));
    scale.slider.SetPos(Units(layer->scale, 100));
    scale.Enable(custom);
    const int degrees = std::clamp(Units(layer->rotate_angle, 10), -1800, 1800);
    // The text is rebuilt only when the tenths differ, so a refresh with the same angle leaves the
    // field alone.
    if (angle.value != degrees) {
        angle.value = degrees;
        angle.FormatValueText();
    }
    tile.SetCheck(layer->tile_enable ? 1 : 0);
    spacing.slider.SetPos(Units(layer->tile_spacing, 10));
    // Tiling and free scaling apply only in custom mode. The spacing controls also need tiling to
    // be on.
    tile.EnableWindow(custom);
    spacing.slider.EnableWindow(custom && layer->tile_enable);
    spacing.edit.EnableWindow(custom && layer->tile_enable);
    opacity.slider.SetPos(layer->opacity);
    Select(blend, std::clamp(layer->blend_mode, 0, 7));
    shadow.ShowRows(layer->shadow_enable != 0);
    shadow.SetValues(layer->shadow_enable != 0, layer->shadow);
}

// Writes one slider's or field's value into the layer, undoing the factor that UpdateRowVisibility
// applied: position 250 becomes scale 2.5. It neither refreshes the panel nor records history.
void CCommonWMPanel::OnValueChanged(CWnd* control) {
    WATERMARK_SETTINGS* layer = SelectedLayer();
    if (!layer) return;
    const UINT id = control->GetDlgCtrlID();
    if (id == kAngleId) {
        layer->rotate_angle = angle.value / 10.0;
    } else if (id == kScaleSliderId + 1) {
        layer->scale = scale.slider.position / 100.0;
    } else if (id == kSpacingSliderId + 1) {
        layer->tile_spacing = spacing.slider.position / 10.0;
    } else if (id == kOpacitySliderId + 1) {
        layer->opacity = opacity.slider.position;
    } else if (id > WFShadowControls::kCheckId && id < WFShadowControls::kFirstRowId + 8) {
        // The colour is read along with the changed row. The second call stores that row's value,
        // and its return value decides shadow_enable.
        shadow.GetValue(WFShadowControls::kColorId, layer->shadow);
        layer->shadow_enable = shadow.GetValue(id, layer->shadow) ? 1 : 0;
        // The last values are kept only while the shadow is on and only if there is a place for
        // them. That place needs room for four ints, in the order of the shadow rows.
        if (int* last = WFPanelSettings().last_shadow_values; last && layer->shadow_enable) {
            const SHADOW_SETTINGS& s = layer->shadow;
            last[0] = s.opacity, last[1] = s.offset, last[2] = s.radius, last[3] = s.angle;
        }
    }
}

// Gives the history operation for a value control, or -1 for null and for controls that OnCommand
// or OnNotify record themselves.
int CCommonWMPanel::WFGetControlOperation(CWnd* control) {
    if (!control) return -1;
    switch (control->GetDlgCtrlID()) {
    case kAngleId: return WF_OP_WM_ROTATE;
    case kScaleSliderId + 1: return WF_OP_WM_SCALE;
    case kSpacingSliderId + 1: return WF_OP_WM_TILE_SPACE;
    case kOpacitySliderId + 1: return WF_OP_WM_OPACITY;
    case WFShadowControls::kFirstRowId + 1: return WF_OP_WM_SHADOW_OPACITY;
    case WFShadowControls::kFirstRowId + 3: return WF_OP_WM_SHADOW_OFFSET;
    case WFShadowControls::kFirstRowId + 5: return WF_OP_WM_SHADOW_RADIUS;
    case WFShadowControls::kFirstRowId + 7: return WF_OP_WM_SHADOW_ANGLE;
    default: return -1;
    }
}

BOOL CCommonWMPanel::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam), code = HIWORD(wParam);
    WATERMARK_SETTINGS* layer = SelectedLayer();
    // The range test relies on the ids from the first anchor to the tile check being consecutive.
    // The angle field lies among them but reports through OnValueChanged.
    const bool ours = id == kScaleModeId || id == kBlendId || (id >= kFirstAnchorId && id <= kTileId && id != kAngleId) ||
                      id == WFShadowControls::kCheckId;
    if (!ours) return CBaseWMPanel::OnCommand(wParam, lParam);
    // The panel's own commands are swallowed when no layer is selected; the others have already
    // gone to the base class.
    if (!layer) return TRUE;
    // The layer must hold the new value before this runs, as the refresh and the history entry
    // come after the change.
    auto changed = [this](int operation, const std::wstring& description) {
        RefreshState();
        OnAdjusted();
        WFRecordChange(operation, description);
    };
    if (id == kScaleModeId || id == kBlendId) {
        if (code != CBN_SELCHANGE) return TRUE;
        LVCTRL::CMenuComboBox& combo = id == kScaleModeId ? scale_mode : blend;
        int& field = id == kScaleModeId ? layer->scale_mode : layer->blend_mode;
        const int chosen = int(combo.selected_index);
        // Choosing the current item again makes no history entry.
        if (chosen < 0 || chosen == field) return TRUE;
        field = chosen;
        // Fit and fill cover the frame: the layer goes to its centre.
        if (id == kScaleModeId && chosen != 0) {
            layer->anchor_mode = 1;
            layer->anchor_point = layer->anchor_point_wm = 0;
            layer->offset_x = layer->offset_y = 0;
        }
        changed(id == kScaleModeId ? WF_OP_WM_SIZE : WF_OP_WM_BLEND_MODE, *combo.SelectedString());
    } else if (id >= kFirstAnchorId && id < kFirstAnchorId + 9) {
        // The id's distance from the first button is the anchor index. The canvas applies it, and
        // this branch records nothing itself.
        if (canvas && canvas->m_hWnd) canvas->SetAnchor(int(id - kFirstAnchorId));
    } else if (id == kRotateLeftId || id == kRotateRightId) {
        // One wrap is enough for angles within -180 to 180: 135 turned right is 225 and becomes
        // -135, while exactly 180 or -180 stays.
        double a = layer->rotate_angle + (id == kRotateLeftId ? -90 : 90);
        if (a < -180) a += 360;
        if (a > 180) a -= 360;
        layer->rotate_angle = a;
        // Not done through changed(), because its description would be read from the angle field
        // before the refresh.
        RefreshState();
        OnAdjusted();
        WFRecordChange(WF_OP_WM_ROTATE, angle.ValueText(angle.value));
    } else if (id == kFlipHId || id == kFlipVId) {
        // Bit 1 is the horizontal flip and bit 2 the vertical one, so each toggles alone: 3 with
        // the horizontal button becomes 2.
        layer->img_orient ^= id == kFlipHId ? 1 : 2;
        changed(WF_OP_WM_FLIP, WFText(id == kFlipHId ? L"IDS_HORIZONTAL" : L"IDS_VERTICAL"));
    } else if (id == kTileId) {
        layer->tile_enable = tile.GetCheck() ? 1 : 0;
        changed(WF_OP_WM_TILE, WFText(layer->tile_enable ? L"IDS_SHOW" : L"IDS_HIDE"));
    } else if (id == WFShadowControls::kCheckId) {
        layer->shadow_enable = shadow.check.GetCheck() ? 1 : 0;
        // Called after shadow_enable is set, because CalcHeight reads it from the layer.
        UpdateHeight();
        changed(WF_OP_WM_SHADOW, WFText(layer->shadow_enable ? L"IDS_SHOW" : L"IDS_HIDE"));
    }
    return TRUE;
}

BOOL CCommonWMPanel::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
    if (!hdr || hdr->idFrom != WFShadowControls::kColorId ||
        (hdr->code != NM_LV_COLOR_CHANGED && hdr->code != NM_LV_COLOR_COMMITTED))
        return CBaseWMPanel::OnNotify(wParam, lParam, result);
    *result = 0;
    WATERMARK_SETTINGS* layer = SelectedLayer();
    if (!layer) return TRUE;
    // While a colour is being picked, each change goes to the layer and is shown without a history
    // entry. The commit adds the one entry and does not read the colour again, so it relies on a
    // change notice having stored it.
    if (hdr->code == NM_LV_COLOR_CHANGED) {
        shadow.GetValue(WFShadowControls::kColorId, layer->shadow);
        OnAdjusted();
    } else {
        WFRecordChange(WF_OP_WM_SHADOW_COLOR, std::wstring());
    }
    return TRUE;
}

}  // namespace WatermarkFrame
