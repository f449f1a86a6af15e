/*
 * Puts the editor's panels and the watermark canvas into the base main window and links them to
 * the application object. Creation goes from the centre windows and edge panels to empty mode,
 * which keeps the side panels disabled until an image is open. Commands and watermark messages are
 * passed on to the application, which holds the document and the settings. On closing, the
 * window's state is copied into the settings before the user is asked about the document.
 */
#include "app/shell/main_wnd.h"

#include "app/shell/editor_app.h"
#include "platform/window/ui_loop.h"
#include "ui/controls/color_dlg.h"

namespace LVCTRL {

// The document must exist before this window, because the panels and the canvas keep pointers into
// its histories. The tool set may be missing; the right panel then gets a null tools panel.
CMainWnd::CMainWnd(CZNLumivueApp& app)
    : wm_canvas(&app.document->wm_history.current), top_panel(&app), bottom_panel(app.settings.editor),
      left_panel(&app, &app.document->history, app.preset_manager.get(), &app.document->wm_history),
      right_panel(app.settings.editor, &app, app.tool_set ? &app.tool_set->ToolsPanel() : nullptr,
                  &app.document->wm_history.current, &wm_canvas),
      app_(app), browser_host_(app) {
    bottom_panel.browser.SetHost(&browser_host_);
    // The automation hook's "file PATH" answers the folder picker as it answers the file dialogs.
    bottom_panel.browser.folder_combo.scripted_pick = [&app](std::wstring& chosen) {
        if (app.scripted_file_path.empty()) return false;
        // The path is swapped out and cleared, so it answers one pick only; with no path set,
        // false is returned and `chosen` stays untouched.
        chosen.swap(app.scripted_file_path);
        app.scripted_file_path.clear();
        return true;
    };
    min_track[0] = 900;
    min_track[1] = 768;
    left_panel.global.LoadPresetSettings(app.settings.editor);
}

// The watermark code learns the main frame before any child exists, and OnDestroy takes it back.
// Empty mode comes last because it disables panels that must have been created first.
BOOL CMainWnd::CreateChildren(ThemeFontSet* fs, const ThemeColorTable* colors) {
    WatermarkFrame::WFSetMainFrame(m_hWnd);
    if (!CEditorMainWnd::CreateChildren(fs, colors)) return FALSE;
    SetEmptyMode(true);
    return TRUE;
}

BOOL CMainWnd::CreateCenterWnds() {
    if (!CEditorMainWnd::CreateCenterWnds()) return FALSE;
    RenderThrough(app_.document->bridge);
    display_area.main_wnd.display_fill_callback = [this] { app_.document->EnsureDevelopSource(); };
    // The canvas is added as a centre window only if its creation succeeded. SetEmptyMode finds it
    // again by this same name, so the two must match.
    return wm_canvas.Create({0, 0, 10, 10}, this, kCanvasId) && AddCenterWnd(&wm_canvas, L"wfcanvas");
}

// Creates the panel at first use and otherwise moves the existing one. A failed creation leaves
// the bar as it was. A panel that gets replaced is hidden, not destroyed, since this function
// doesn't own it.
void CMainWnd::PlacePanel(CDockableBar& bar, CDockablePanel& panel, int edge, int resizable, bool docked) {
    if (!panel.m_hWnd && !panel.Create(this, edge, resizable)) return;
    if (panel.GetParent() != this) panel.SetParent(this);
    if (CWnd* previous = bar.SetPanel(&panel); previous && previous != &panel) previous->ShowWindow(SW_HIDE);
    if (docked) bar.ShowPanel();
}

BOOL CMainWnd::CreateEdgePanels() {
    const bool* docked = app_.settings.editor.panelDocked;
    // Layout is held back while the four bars are filled, then done once below; the flag must be
    // back at 0 before RecalcLayout.
    layout_suspended = 1;
    PlacePanel(top_bar, top_panel, DOCK_TOP, 0, docked[0]);
    PlacePanel(bottom_bar, bottom_panel, DOCK_BOTTOM, 1, docked[1]);
    // The side panels are placed undocked whatever the settings say. Their bars are shown further
    // down, once the first child is chosen and the navigators are bound.
    PlacePanel(left_bar, left_panel, DOCK_LEFT, 0, false);
    PlacePanel(right_bar, right_panel, DOCK_RIGHT, 1, false);
    if (left_panel.m_hWnd) left_panel.ShowChild(0);
    if (right_panel.m_hWnd) right_panel.ShowChild(0);
    if (right_panel.global.navigator) right_panel.global.navigator->Bind(MainImageWnd());
    right_panel.regional.navigator.Bind(MainImageWnd());
    if (bottom_panel.m_hWnd) bottom_panel.RestoreFolders(app_.settings.editor.browserFolders, app_.settings.editor.lastOpenPath);
    if (docked[2]) left_bar.ShowPanel();
    if (docked[3]) right_bar.ShowPanel();
    layout_suspended = 0;
    RecalcLayout();
    return TRUE;
}

void CMainWnd::BuildMenu() {
    CEditorMainWnd::BuildMenu();
    AddEditorMenuItems(menus);
}

void CMainWnd::OpenImage(const std::wstring& path) { app_.OpenImageFile(path); }

void CMainWnd::SetEmptyMode(bool empty) {
    CEditorMainWnd::SetEmptyMode(empty);
    // An image opened in step 2 is worked on in the watermark canvas, so that one is brought to
    // the front.
    if (!empty && app_.CurrentStep() == 2) ShowCenterWnd(L"wfcanvas");
    for (CDockablePanel* panel : {static_cast<CDockablePanel*>(&left_panel), static_cast<CDockablePanel*>(&right_panel)})
        if (panel->m_hWnd) panel->EnableWindow(!empty);
}

// A negative step means that no image is open. Step 2 takes its undo position from the watermark
// history, the other steps from the edit history; without a list the base class's values stay.
MenuState CMainWnd::CurrentMenuState() {
    MenuState state = CEditorMainWnd::CurrentMenuState();
    // What the top bar and the display-area bar read, so a menu never greys what a bar
    // offers.
    state.step = app_.CurrentStep();
    state.image_open = state.step >= 0;
    state.liquify_on = app_.IsToolOn(ID_LV_TOOL_LIQUIFY);
    if (state.liquify_on && app_.tool_set) state.liquify_states = int(app_.tool_set->LiquifyStates());
    if (const ISingleSelectList* history = state.step == 2 ? app_.WatermarkHistory() : app_.EditHistory()) {
        state.history_index = static_cast<int>(history->GetCurrentIndex());
        state.history_count = static_cast<int>(history->GetCount());
    }
    state.mask_overlay = app_.MaskOverlayShown() != 0;
    return state;
}

void CMainWnd::StoreDockStates() {
    // The order top, bottom, left, right must match the indexes 0 to 3 that CreateEdgePanels
    // reads. A bar that is open but not pinned counts as undocked.
    CDockableBar* bars[4] = {&top_bar, &bottom_bar, &left_bar, &right_bar};
    for (int i = 0; i < 4; ++i) app_.settings.editor.panelDocked[i] = bars[i]->state == DOCK_BAR_PINNED;
}

// The deferral check comes before anything is changed, so a close that was put off can start again
// from the top. Panel state is stored while the windows exist, and it stays stored, with the tools
// off, even when the user then declines to close. The image is closed before the base class goes
// on with the window.
void CMainWnd::OnClose() {
    if (ColorSelection::ColorDlgOpenFlag) return;
    // A job or a modal dialog has the window: the close waits for it, then runs once.
    if (app_.DeferClose()) return;
    BringWindowToTop();
    StoreDockStates();
    if (bottom_panel.m_hWnd) app_.settings.editor.browserFolders = bottom_panel.RememberedFolders();
    left_panel.global.StorePresetSettings(app_.settings.editor);
    app_.SwitchOffOtherTools(0);
    if (!app_.ConfirmCloseDocument()) return;
    app_.CloseImage();
    CEditorMainWnd::OnClose();
}

LRESULT CMainWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WatermarkFrame::WM_LV_WF_CHANGED:
            app_.WatermarkChanged();
            return 0;
        case WatermarkFrame::WM_LV_WF_HISTORY_SELECT:
            // wParam is unsigned, so the cast lets a negative value through as such.
            app_.StepHistory(static_cast<int64_t>(wParam));
            return 0;
        default: break;
    }
    return CEditorMainWnd::WindowProc(message, wParam, lParam);
}

// The frame is withdrawn before the base class cleans up, so the watermark code no longer holds a
// window that is going away. The 0 given to the quit message isn't the process's exit code;
// ExitInstance returns that.
void CMainWnd::OnDestroy() {
    WatermarkFrame::WFSetMainFrame(nullptr);
    CEditorMainWnd::OnDestroy();
    ::PostQuitMessage(0);
}

}  // namespace LVCTRL
