/*
 * Builds the clone tool's option rows and keeps them and the tool's settings in step. Values flow
 * two ways: UpdateControls loads the tool's state into the controls, while slider and edit events
 * go through WriteSettings into the tool's current settings and then UpdateBrushSize. The updating
 * flag separates the two directions, so a load in progress is not written back. Mode and the
 * aligned flag bypass WriteSettings and are set straight from OnCommand. Without a tool, loading
 * and writing do nothing.
 */
#include "imageview/tools/clone_panel.h"

#include <algorithm>

#include "ui/controls/control_messages.h"
#include "ui/controls/slider_row.h"
#include "ui/framework/layout_helpers.h"
#include "utils/dictionary.h"

namespace LVCTRL {

namespace {
constexpr UINT kAlignedId = 1000, kCloneId = 1001, kHealId = 1002, kFirstSliderId = 1003;
constexpr const wchar_t* kRowKeys[3] = {L"IDS_SIZE", L"IDS_HARDNESS", L"IDS_OPACITY"};
constexpr int kRowMinimum[3] = {1, 0, 1};
}  // namespace

CClonePanel::CClonePanel() { button_list = {ID_LV_SUBPANEL_CLOSE}; }

BOOL CClonePanel::CreateChildren(ThemeFontSet* fs, const ThemeColorTable* colors) {
    if (!CSubPanel::CreateChildren(fs, colors)) return FALSE;
    // The children start outside the visible area, at x from -100 to -10, and stay there until
    // LayoutChildren places them.
    const auto text = [](const wchar_t* key) { return localization::dictionary::LookupText(key); };
    const RECT away{-100, 0, -10, 10};
    if (!clone_radio.Create(text(L"IDS_CLONE"), away, this, kCloneId) ||
        !heal_radio.Create(text(L"IDS_HEAL"), away, this, kHealId) ||
        !aligned_check.Create(text(L"IDS_IWT_CLONE_ALIGNED"), away, this, kAlignedId))
        return FALSE;
    // WS_GROUP on the first radio button opens the group and on the check box ends it, so only
    // clone and heal belong together.
    clone_radio.ModifyStyle(0, WS_GROUP);
    aligned_check.ModifyStyle(0, WS_GROUP);
    UINT id = kFirstSliderId;
    // OnNotify relies on two ids per row, the slider's and then the edit's, handed out in rows
    // order.
    for (int i = 0; i < 3; ++i) {
        Row& r = rows[i];
        if (!CreateSliderRow(&r.label, &r.slider, &r.edit, text(kRowKeys[i]), this, &id)) return FALSE;
        SetSliderRowRange(&r.slider, &r.edit, kRowMinimum[i], 100, 5, 0);
    }
    if (!separator.Create(0, this)) return FALSE;
    UpdateControls();
    return TRUE;
}

int CClonePanel::CalcHeight(ThemeFontSet* fs) {
    // Must change together with LayoutChildren, which spends the same row, gap and margin metrics.
    return 5 * fs->metrics[3] + 3 * fs->metrics[4] + 4 * fs->metrics[5] + fs->metrics[14];
}

void CClonePanel::LayoutChildren(int cx, int cy, ThemeFontSet* fs) {
    CSubPanel::LayoutChildren(cx, cy, fs);
    // The separator is created last, so its window handle shows that the other children exist.
    if (!separator.m_hWnd) return;
    const int row = fs->metrics[3], gap = fs->metrics[4], m = fs->metrics[5];
    // The two radio buttons and the check, each fitted to its text, right-aligned.
    int right = cx - m;
    // Works from right to left. With cx 300, m 10 and gap 4, an aligned check 80 wide spans 210 to
    // 290, and the heal button then ends at 202.
    for (CWnd* w : {static_cast<CWnd*>(&aligned_check), static_cast<CWnd*>(&heal_radio),
                    static_cast<CWnd*>(&clone_radio)}) {
        w->MoveWindow(0, m, std::max(1, cx - 2 * m), row, TRUE);
        FitCtrlToText(w, 0, TRUE);
        RECT fitted{};
        w->GetClientRect(&fitted);
        const int width = fitted.right - fitted.left;
        w->MoveWindow(right - width, m, width, row, TRUE);
        right -= width + (w == &aligned_check ? 2 * gap : 0);
    }
    int y = m + row + gap;
    for (Row& r : rows) y = LayoutSliderRow(&r.label, &r.slider, &r.edit, y, cx);
    y = separator.LayoutAt(y - gap + m) + m;
    LayoutCommandButtons(y, cx - m, TRUE);
}

void CClonePanel::UpdateControls() {
    if (!tool || !m_hWnd) return;
    updating = 1;
    aligned_check.SetCheck(tool->aligned ? 1 : 0);
    if (tool->mode == IMGWND_TOOL::CLONE_MODE_HEAL) heal_radio.SetCheck(1);
    else clone_radio.SetCheck(1);
    const IMGWND_TOOL::CBrushTool::BRUSHINFO& s = *tool->current;
    rows[0].slider.SetPos(s.size);
    // Hardness is feather reversed: feather 20 shows as 81, and WriteSettings turns 81 back into
    // 20. Feather 0 would give 101, hence the cap at 100.
    rows[1].slider.SetPos(std::min(100, 101 - s.feather));
    rows[2].slider.SetPos(s.opacity);
    updating = 0;
}

void CClonePanel::WriteSettings() {
    if (!tool || updating) return;
    IMGWND_TOOL::CBrushTool::BRUSHINFO& s = *tool->current;
    s.size = rows[0].slider.position;
    // Hardness 0 gives 101, which the clamp brings down to feather 100.
    s.feather = std::clamp(101 - rows[1].slider.position, 0, 100);
    s.opacity = rows[2].slider.position;
    tool->UpdateBrushSize();
}

void CClonePanel::OnHScroll(UINT, UINT, CWnd* scroll_bar) {
    for (Row& r : rows)
        if (scroll_bar == &r.slider) WriteSettings();
}

BOOL CClonePanel::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
    const bool edit = hdr && (hdr->idFrom == kFirstSliderId + 1 || hdr->idFrom == kFirstSliderId + 3 ||
                              hdr->idFrom == kFirstSliderId + 5);
    if (edit && (hdr->code == NM_LV_VALUE_CHANGED || hdr->code == NM_LV_VALUE_KILLFOCUS)) {
        // Maps an edit id to its row by integer division: 1006 - 1003 = 3, and 3 / 2 = 1, the
        // hardness row.
        Row& r = rows[(hdr->idFrom - kFirstSliderId) / 2];
        // The slider must hold the typed value before WriteSettings reads it. The flag blocks a
        // write during SetPos and has to be cleared again, or the explicit call below would return
        // early.
        updating = 1;
        r.slider.SetPos(r.edit.value);
        updating = 0;
        WriteSettings();
        *result = 0;
        return TRUE;
    }
    return CSubPanel::OnNotify(wParam, lParam, result);
}

BOOL CClonePanel::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (!tool) return CSubPanel::OnCommand(wParam, lParam);
    switch (LOWORD(wParam)) {
    case kCloneId:
    // Both ids read the heal button's check state, so it does not matter which of the two sent the
    // command.
    case kHealId: tool->mode = heal_radio.GetCheck() ? IMGWND_TOOL::CLONE_MODE_HEAL : IMGWND_TOOL::CLONE_MODE_CLONE; return TRUE;
    case kAlignedId: tool->aligned = aligned_check.GetCheck() ? 1 : 0; return TRUE;
    default: return CSubPanel::OnCommand(wParam, lParam);
    }
}

LRESULT CClonePanel::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != WM_LV_TOOL_NOTICE) return CSubPanel::WindowProc(message, wParam, lParam);
    if (wParam != IMGWND_TOOL::BRUSH_NOTICE_SETTINGS) return 1;  // the application's callback sees the rest
    UpdateControls();
    return 0;
}

}  // namespace LVCTRL
