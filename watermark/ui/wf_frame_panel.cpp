/*
 * Hosts one child panel per frame type and shows the one that model->frame.type selects, with the
 * outline and shadow controls below it. Buttons and checks come in through OnCommand, colour
 * swatches through OnNotify and slider rows through OnValueChanged, and each writes to the frame
 * settings. UpdateRowVisibility carries the data back, from the settings to the controls.
 * CalcHeight and LayoutChildren walk the same rows, so a row added to one has to go into the
 * other.
 */
#include "watermark/ui/wf_frame_panel.h"

#include <algorithm>

#include "imageprocess/builtin_profiles.h"
#include "ui/controls/graph_messages.h"
#include "ui/framework/layout_helpers.h"
#include "watermark/history/wf_operations.h"
#include "watermark/ui/wf_history_panel.h"

namespace WatermarkFrame {

namespace {

CFramePanel* g_frame_panel = nullptr;

// The range starts at 1: the outline is turned off by its own check, not by a zero width.
constexpr WF_ROW_RANGE kWidthRow = {L"IDS_WIDTH", 1, 100, 5, 1};

}  // namespace

CFramePanel* WFFramePanel() { return g_frame_panel; }

// Both part panels get the same model pointer, so they and this panel edit one set of frame
// settings. The model must outlive them.
CFramePanel::CFramePanel(WF_SETTINGS* model) : CBaseFramePanel(model), simple(model), image(model) {
    g_frame_panel = this;
}

CFramePanel::~CFramePanel() {
    // A panel created later may already have taken the pointer, and it must stay registered when
    // the older one goes.
    if (g_frame_panel == this) g_frame_panel = nullptr;
}

BOOL CFramePanel::CreateChildren(ThemeFontSet* fs, const ThemeColorTable* colors) {
    if (!CBaseFramePanel::CreateChildren(fs, colors)) return FALSE;
    // Children are made left of the client area, from x = -100 to -10, so nothing shows in a wrong
    // place before LayoutChildren moves it.
    const RECT away{-100, 0, -10, 10};
    const DWORD label_style = SS_LEFT | SS_CENTERIMAGE;
    const std::wstring type_text = std::wstring(WFText(L"IDS_TYPE")) + L":";
    if (!type_label.Create(type_text.c_str(), label_style, away, this, 0xFFFF) ||
        !simple_button.Create(WFText(L"IDS_FRAMEPANEL_SIMPLE"), away, this, kSimpleId) ||
        !image_button.Create(WFText(L"IDS_IMAGE"), away, this, kImageId))
        return FALSE;
    for (LVCTRL::CSplitLine& line : separators)
        if (!line.Create(0, this)) return FALSE;
    // A Windows radio group runs from one WS_GROUP control to the next in creation order. The
    // style here and on the first separator closes the group around the two type buttons.
    simple_button.ModifyStyle(0, WS_GROUP);
    separators[0].ModifyStyle(0, WS_GROUP);
    // Both parts are made whatever the type is, so changing the type only has to hide one and show
    // the other.
    if (!simple.Create(0, 0, client_size[0], 0, this) || !image.Create(0, 0, client_size[0], 0, this)) return FALSE;
    if (!effects_label.Create(WFText(L"IDS_FRAMEPANEL_PHOTO_EFFECTS"), label_style, away, this, 0xFFFF) ||
        !outline_check.Create(WFText(L"IDS_OUTLINE"), away, this, kOutlineId) ||
        !outline_color.Create(away, this, kOutlineColorId,
                              &ImageProcess::ColorProfile::GetBuiltinProfile(
                                  ImageProcess::ColorProfile::BUILTIN_PROFILE_SRGB)))
        return FALSE;
    outline_color.opens_dialog = 1;
    // The row takes two ids, 1008 and 1009, and the handlers below test for both.
    UINT id = kWidthSliderId;
    if (!WFCreateSliderRows(&width, &kWidthRow, 1, this, &id)) return FALSE;
    if (!shadow.Create(this)) return FALSE;
    UpdateRowVisibility();
    return TRUE;
}

int CFramePanel::CalcHeight(ThemeFontSet* fs) {
    const int R = fs->metrics[3], gap = fs->metrics[4], margin = fs->metrics[5];
    const FRAME_SETTINGS& f = model->frame;
    CBaseFramePanel& part = f.type == 1 ? static_cast<CBaseFramePanel&>(image) : simple;
    // A margin, the one-pixel line and another margin: a margin of 10 gives 21.
    const int separator = 2 * margin + 1;
    int h = margin + R + gap;                  // type row
    h += separator + part.CalcHeight(fs);      // the type's part
    h += separator + 2 * R + gap;              // effects label, outline
    // The height depends on the outline and shadow flags, so a change to either needs
    // UpdateHeight, as in OnCommand.
    if (f.photo_outline_enable) h += R + gap;  // width row
    h += separator + shadow.Height(f.shadow_enable != 0, fs) + margin;
    return h;
}

void CFramePanel::LayoutChildren(int cx, int cy, ThemeFontSet* fs) {
    CBaseFramePanel::LayoutChildren(cx, cy, fs);
    const int R = fs->metrics[3], gap = fs->metrics[4], margin = fs->metrics[5], swatch = fs->metrics[6];
    const FRAME_SETTINGS& f = model->frame;
    int y = margin;
    type_label.MoveWindow(margin, y, fs->metrics[8], R, TRUE);
    LayoutCheckPairLeft(&simple_button, &image_button, y, margin + fs->metrics[8] + gap);
    y += R;
    // No margin is added below this line, unlike at the other separators: the image part begins
    // its own rows a margin down.
    y = separators[0].LayoutAt(y + margin);
    CBaseFramePanel& part = f.type == 1 ? static_cast<CBaseFramePanel&>(image) : simple;
    const int part_height = part.CalcHeight(fs);
    part.MoveWindow(0, y, cx, part_height, TRUE);
    y += part_height;
    y = separators[1].LayoutAt(y + margin) + margin;
    effects_label.MoveWindow(margin, y, std::max(1, cx - 2 * margin), R, TRUE);
    y += R + gap;
    // Leaves room for the swatch: with cx 300, margin 10 and swatch 40 the check spans 10 to 240
    // and the swatch 250 to 290. The lower limit of 1 keeps the width positive in a very narrow
    // panel.
    outline_check.MoveWindow(margin, y, std::max(1, cx - 3 * margin - swatch), R, TRUE);
    outline_color.MoveWindow(cx - margin - swatch, y, swatch, R, TRUE);
    y += R;
    // The gap goes above the row here, and the one counted below it is taken off again, so y ends
    // at the row's bottom edge with or without the row.
    if (f.photo_outline_enable) y = width.Layout(y + gap, cx) - gap;
    y = separators[2].LayoutAt(y + margin) + margin;
    shadow.Layout(y, cx, f.shadow_enable != 0, fs);
}

void CFramePanel::UpdateRowVisibility() {
    if (!outline_color.m_hWnd) return;
    const FRAME_SETTINGS& f = model->frame;
    (f.type == 1 ? image_button : simple_button).SetCheck(1);
    CBaseFramePanel& shown = f.type == 1 ? static_cast<CBaseFramePanel&>(image) : simple;
    CBaseFramePanel& hidden = f.type == 1 ? static_cast<CBaseFramePanel&>(simple) : image;
    // The old part is hidden first and the new one gets its values before it is shown, so the two
    // never overlap and no stale values appear.
    hidden.ShowWindow(SW_HIDE);
    shown.UpdateRowVisibility();
    shown.ShowWindow(SW_SHOW);
    const bool outline = f.photo_outline_enable != 0;
    // The swatch's enabled state serves as the memory of the last outline flag, so the width row
    // is shown or hidden only when the flag changes.
    if (bool(outline_color.IsWindowEnabled()) != outline) {
        width.Show(outline);
        outline_color.EnableWindow(outline);
    }
    outline_check.SetCheck(outline ? 1 : 0);
    // The setting holds red in the higher byte and COLORREF holds it in the lowest: 0xFF112233
    // becomes RGB(0x11, 0x22, 0x33), which is 0x00332211.
    const uint32_t c = f.photo_outline_color;
    outline_color.SetColor(RGB((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF));
    width.slider.SetPos(f.photo_outline_width);
    shadow.ShowRows(f.shadow_enable != 0);
    shadow.SetValues(f.shadow_enable != 0, f.shadow);
}

void CFramePanel::OnValueChanged(CWnd* control) {
    const UINT id = control->GetDlgCtrlID();
    FRAME_SETTINGS& f = model->frame;
    if (id == kWidthSliderId || id == kWidthSliderId + 1) {
        f.photo_outline_width = width.slider.position;
    } else if (id > WFShadowControls::kCheckId) {
        f.shadow_enable = shadow.GetValue(id, f.shadow) ? 1 : 0;
    }
}

int CFramePanel::WFGetControlOperation(CWnd* control) {
    if (!control) return -1;
    const UINT id = control->GetDlgCtrlID();
    if (id == kWidthSliderId || id == kWidthSliderId + 1) return WF_OP_PHOTO_OUTLINE_WIDTH;
    // Eight ids make four rows of two, so the first id plus 5 gives 5 / 2 = 2, the second
    // operation after the opacity one. The operation values must follow the order of the rows.
    if (id >= WFShadowControls::kFirstRowId && id < WFShadowControls::kFirstRowId + 8)
        return WF_OP_PHOTO_SHADOW_OPACITY + int(id - WFShadowControls::kFirstRowId) / 2;
    return -1;
}

BOOL CFramePanel::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    FRAME_SETTINGS& f = model->frame;
    switch (id) {
    case kSimpleId:
    case kImageId: {
        const int before = f.type;
        f.type = id == kImageId ? 1 : 0;
        UpdateHeight();
        UpdateRowVisibility();
        // Runs after the image part is on show. If the user cancels with no picture set,
        // ChooseFrameImage puts the type back to 0.
        if (f.type == 1 && f.image_file.empty()) image.ChooseFrameImage();
        RefreshState();
        OnAdjusted();
        // Compares the type as it stands after the choice, so a cancelled switch from simple to
        // image leaves no history step. A picture chosen on the way belongs to this one step.
        if (f.type != before) WFRecordChange(WF_OP_FRAME_TYPE, WFText(f.type == 1 ? L"IDS_IMAGE" : L"IDS_FRAMEPANEL_SIMPLE"));
        return TRUE;
    }
    case kOutlineId:
        f.photo_outline_enable = outline_check.GetCheck() ? 1 : 0;
        UpdateHeight();
        RefreshState();
        OnAdjusted();
        WFRecordChange(WF_OP_PHOTO_OUTLINE, std::wstring());
        return TRUE;
    case WFShadowControls::kCheckId:
        f.shadow_enable = shadow.check.GetCheck() ? 1 : 0;
        UpdateHeight();
        RefreshState();
        OnAdjusted();
        WFRecordChange(WF_OP_PHOTO_SHADOW, std::wstring());
        return TRUE;
    default: return CBaseFramePanel::OnCommand(wParam, lParam);
    }
}

BOOL CFramePanel::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
    if (hdr && (hdr->idFrom == kOutlineColorId || hdr->idFrom == WFShadowControls::kColorId) &&
        (hdr->code == NM_LV_COLOR_CHANGED || hdr->code == NM_LV_COLOR_COMMITTED)) {
        const bool outline = hdr->idFrom == kOutlineColorId;
        FRAME_SETTINGS& f = model->frame;
        // The top byte is forced to 0xFF, so the outline colour is stored as opaque.
        if (outline) f.photo_outline_color = 0xFF000000u | outline_color.color;
        else shadow.GetValue(WFShadowControls::kColorId, f.shadow);
        OnAdjusted();
        // Both notifications update the design, but only the committed colour becomes a history
        // step.
        if (hdr->code == NM_LV_COLOR_COMMITTED)
            WFRecordChange(outline ? WF_OP_PHOTO_OUTLINE_COLOR : WF_OP_PHOTO_SHADOW_COLOR, std::wstring());
        *result = 0;
        return TRUE;
    }
    return CBaseFramePanel::OnNotify(wParam, lParam, result);
}

}  // namespace WatermarkFrame
