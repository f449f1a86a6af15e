// The editor's main window: the base window with the editor's four dock panels, its menu
// items per edit step and the close sequence.
#pragma once

#include "app/window/edge_panels.h"
#include "app/shell/browser_host.h"
#include "app/shell/editor_main_wnd.h"
#include "editor/panels/top_panel.h"
#include "watermark/ui/wf_canvas.h"

namespace LVCTRL {

class CZNLumivueApp;

class CMainWnd : public CEditorMainWnd {
public:
    // The watermark step's centre (the display area stands in the other steps); made
    // before the right panel, whose watermark page edits what it shows.
    WatermarkFrame::CWFCanvas wm_canvas;
    static constexpr UINT kCanvasId = 1010;
    CTopPanel top_panel;
    CBottomPanel bottom_panel;
    CLeftPanel left_panel;
    CRightPanel right_panel;

    explicit CMainWnd(CZNLumivueApp& app);

    BOOL CreateChildren(ThemeFontSet* font_set, const ThemeColorTable* colors) override;
    BOOL CreateCenterWnds() override;
    BOOL CreateEdgePanels() override;
    void BuildMenu() override;
    void OpenImage(const std::wstring& path) override;
    void SetEmptyMode(bool empty) override;
    MenuState CurrentMenuState() override;
    // The four bars' docked states into the settings (the close sequence, session end).
    void StoreDockStates();

protected:
    // The watermark step's notices: a recorded change, a history row clicked.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnClose() override;
    void OnDestroy() override;

private:
    // Puts the panel into its bar and docks it when the setting says so.
    void PlacePanel(CDockableBar& bar, CDockablePanel& panel, int edge, int resizable, bool docked);

    CZNLumivueApp& app_;
    CBrowserHost browser_host_;
};

}  // namespace LVCTRL
