/*
 * Builds and lays out the main window's top bar, paints its icon and turns button presses into
 * calls on the host. CreateChildren makes the controls from the button tables, and LayoutChildren
 * gives them their places, measuring the captions as it goes. UpdateButtons reads the step, the
 * document state and the histories from the host; the panel keeps no copy of them, so it has to
 * run again whenever one changes. A timer asks for a newer version until ShowVersionLink finds
 * one.
 */
#include "editor/panels/top_panel.h"

#include <algorithm>

#include "editor/panels/panel_tips.h"
#include "editor/panels/top_panel_buttons.h"
#include "ui/framework/language_files.h"
#include "ui/framework/layout_helpers.h"
#include "utils/dictionary.h"

namespace {

std::wstring ButtonTip(const TOP_PANEL_BUTTON& b) {
    const std::wstring tip = ShortcutTip(b.shortcut, b.tip_key);
    return b.ellipsis ? AppendEllipsis(tip) : tip;
}

}  // namespace

CTopPanel::CTopPanel(IEditorHost* host) : host(host) {}

int CTopPanel::GetDefaultSize(ThemeFontSet* fs) { return fs->metrics[3] + fs->ScaleY(30) + fs->ScaleY(10); }

BOOL CTopPanel::CreateChildren(ThemeFontSet* fs, const ThemeColorTable* colors) {
    if (!CDockablePanel::CreateChildren(fs, colors)) return FALSE;
    font_index = 0;
    icon_image = GetIconImage(L"toppanel_icon");
    // The text controls start left of the visible area: their widths depend on the captions, so
    // LayoutChildren measures and places them.
    const RECT away{-100, 0, -10, 10};
    for (int i = 0; i < kImageButtons; ++i) {
        const TOP_PANEL_BUTTON& b = kTopPanelImageButtons[i];
        if (!image_buttons[i].Create(b.name, {0, 0, fs->ScaleX(32), fs->ScaleY(22)}, this, b.id)) return FALSE;
        SetControlTip(&image_buttons[i], ButtonTip(b));
    }
    if (!batch_button.Create(AppendEllipsis(localization::dictionary::LookupText(kTopPanelBatchButton.name)).c_str(),
                             away, this, kBatchId) ||
        !version_link.Create(L"", away, this, kLinkId))
        return FALSE;
    version_link.ShowWindow(SW_HIDE);
    batch_button.font_index = 5;
    version_link.font_index = 3;
    for (int i = 0; i < 3; ++i) {
        const TOP_PANEL_BUTTON& b = kTopPanelStepButtons[i];
        if (!step_buttons[i].Create(localization::dictionary::LookupText(b.name), away, this, b.id)) return FALSE;
        SetControlTip(&step_buttons[i], ButtonTip(b));
    }
    for (LVCTRL::CSplitVLine& line : separators)
        if (!line.Create(this, fs->ScaleY(24), -10, 0)) return FALSE;
    // Tried at once, so that a version already known shows without waiting for the first tick; the
    // timer then asks every 5 seconds until a tick succeeds.
    ShowVersionLink();
    UpdateButtons();
    SetTimer(kVersionTimer, kVersionPeriod, nullptr);
    return TRUE;
}

void CTopPanel::LayoutChildren(int cx, int cy, ThemeFontSet* fs) {
    CDockablePanel::LayoutChildren(cx, cy, fs);
    // At a scale of 1 the margin o is 18 - 2 - 1 = 15, so the icon spans x 15 to 47 and the first
    // image button starts at 47 + g6.
    const int o = fs->ScaleX(18) - fs->ScaleX(2) - fs->ScaleX(1), g6 = fs->metrics[5];
    const int bottom = cy - fs->ScaleY(10);
    const int icon = fs->ScaleX(32);
    icon_rect = {o, bottom - fs->ScaleY(32), o + icon, bottom};
    int x = icon_rect.right + g6;
    const int bw = fs->ScaleX(32), bh = fs->ScaleY(22);
    for (LVCTRL::CImagePushButton& b : image_buttons) {
        b.MoveWindow(x, bottom - bh, bw, bh, TRUE);
        x += bw;
    }
    const int u = fs->metrics[12];
    batch_button.MoveWindow(x + g6, bottom - u, 4 * u, u, TRUE);
    // The fitted width counts only above 4 * u, so a short caption leaves the button at that
    // minimum.
    const int batch_width = std::max(FitCtrlToText(&batch_button, 2 * g6, TRUE), 4 * u);
    batch_button.MoveWindow(x + g6, bottom - u, batch_width, u, TRUE);
    // The step buttons from the right edge, separators between them.
    const int sh = fs->ScaleY(24), s = std::max(1, fs->ScaleX(1));
    int r = cx - o;
    for (int i = 2; i >= 0; --i) {
        step_buttons[i].MoveWindow(r - 10, bottom - sh, 10, sh, TRUE);
        const int w = FitCtrlToText(&step_buttons[i], 2 * g6, TRUE);
        step_buttons[i].MoveWindow(r - w, bottom - sh, w, sh, TRUE);
        r -= w;
        if (i > 0) {
            // The row grows leftwards and r is the right edge still free. With g6 = 6 and s = 1
            // the line takes r - 7 to r - 6 and the next button ends at r - 13, which leaves 6 on
            // both sides of the line.
            separators[i - 1].MoveWindow(r - g6 - s, bottom - sh, s, sh, TRUE);
            r -= 2 * g6 + s;
        }
    }
    const int link_bottom = bottom - sh;
    version_link.MoveWindow(cx - o - 10, 0, 10, link_bottom, TRUE);
    const int lw = FitCtrlToText(&version_link, g6, TRUE);
    version_link.MoveWindow(cx - o - lw, 0, lw, link_bottom, TRUE);
}

HRESULT CTopPanel::CreateDeviceResources() {
    const HRESULT hr = CDockablePanel::CreateDeviceResources();
    return FAILED(hr) ? hr : icon_renderer.CreateResources(effect_context);
}

void CTopPanel::DiscardDeviceResources() {
    // Released in the reverse of the creation order: the icon's resources before the base's.
    icon_renderer.ReleaseResources();
    CDockablePanel::DiscardDeviceResources();
}

void CTopPanel::OnMonitorProfileChanged(CWICColorContext* monitor_context) {
    CDockablePanel::OnMonitorProfileChanged(monitor_context);
    icon_renderer.SetMonitor(monitor_context);
}

void CTopPanel::OnRender(platform::paint::D2DRenderTarget* dc, int cx, int cy, const RECT* update,
                         ThemeFontSet* fs, const ThemeColorTable* colors) {
    CDockablePanel::OnRender(dc, cx, cy, update, fs, colors);
    if (!icon_image) return;
    const D2D1_MATRIX_3X2_F saved = dc->GetTransform();
    // SetTransform replaces the target's matrix instead of adding to it, so the saved one must be
    // put back for whatever is drawn next.
    dc->SetTransform(D2D1::Matrix3x2F::Translation(static_cast<float>(icon_rect.left), static_cast<float>(icon_rect.top)));
    icon_renderer.Draw(dc, icon_image, static_cast<int>(fs->dpi_x), icon_rect.right - icon_rect.left,
                       icon_rect.bottom - icon_rect.top, 0);
    dc->SetTransform(saved);
}

void CTopPanel::UpdateButtons() {
    if (!m_hWnd) return;
    const int step = host->CurrentStep();
    image_buttons[0].EnableWindow(TRUE);
    image_buttons[1].EnableWindow(step != -1 && host->DocumentModified());
    image_buttons[2].EnableWindow(step != -1);
    // For a step outside -1 to 2, undo and redo keep their last state.
    if (step >= -1 && step <= 2) {
        bool undo = false, redo = false;
        // While this tool is on, outside step 2, one answer drives both buttons and the edit
        // history is not asked.
        if (step != 2 && host->IsToolOn(kLiquifyCommand)) {
            undo = redo = host->LiquifyHasChanges();
        } else if (const ISingleSelectList* list = step == 2 ? host->WatermarkHistory() : host->EditHistory()) {
            const int64_t index = list->GetCurrentIndex();
            // Undo needs an entry before the current one, redo one after it. Of 3 entries, index 1
            // enables both and index 2 only undo; index -1 or a null list enables neither.
            undo = index >= 1;
            redo = index != -1 && index + 1 < list->GetCount();
        }
        image_buttons[3].EnableWindow(undo);
        image_buttons[4].EnableWindow(redo);
    }
    for (int i : {5, 6}) image_buttons[i].EnableWindow(TRUE);
    batch_button.EnableWindow(TRUE);
    version_link.EnableWindow(TRUE);
    for (int i = 0; i < 3; ++i) {
        step_buttons[i].EnableWindow(step >= 0);
        if (step >= 0) step_buttons[i].SetCheck(i == step);
    }
}

bool CTopPanel::ShowVersionLink() {
    std::wstring text;
    if (!host->NewVersionText(text)) return false;
    version_link.SetWindowText(text);
    SetControlTip(&version_link, text);
    // The new text changes the width, so the right edge is kept and the left one moves. When
    // CreateChildren calls this the link is still off-screen, and the next layout places it.
    RECT r{};
    version_link.GetWindowRect(&r);
    ScreenToClient(&r);
    const int w = FitCtrlToText(&version_link, ContextInUse()->font_set->metrics[5], TRUE);
    version_link.MoveWindow(r.right - w, r.top, w, r.bottom - r.top, TRUE);
    version_link.ShowWindow(SW_SHOW);
    return true;
}

void CTopPanel::OnTimer(UINT_PTR id) {
    if (id != kVersionTimer) return CDockablePanel::OnTimer(id);
    if (ShowVersionLink()) KillTimer(kVersionTimer);
}

BOOL CTopPanel::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    for (const TOP_PANEL_BUTTON& b : kTopPanelImageButtons)
        if (b.id == id) {
            host->SendCommand(b.command);
            return TRUE;
        }
    if (id == kBatchId) {
        host->SendCommand(kTopPanelBatchButton.command);
        return TRUE;
    }
    if (id == kLinkId) {
        host->OpenDownloadPage();
        return TRUE;
    }
    if (id >= kFirstStepId && id < kFirstStepId + 3) {
        // Ids 1010 to 1012 map to steps 0 to 2. UpdateButtons takes the checks from the host's
        // current step, not from the press, so the buttons show the step really in use.
        host->SwitchEditStep(static_cast<int>(id - kFirstStepId));
        UpdateButtons();
        return TRUE;
    }
    return CDockablePanel::OnCommand(wParam, lParam);
}
