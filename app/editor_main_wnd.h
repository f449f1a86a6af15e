// The editor's one top-level window, base part: a panel host (four dock bars around the
// centre) with the menu bar, the placeholder of the empty editor with its "Open" area,
// command forwarding to the application, dropped files and the start-up file.
#pragma once

#include <string>

#include "app/main_menus.h"
#include "app/placeholder_wnd.h"
#include "ui/controls/panel_host.h"

namespace LVCTRL {

// The main window opens the first path of the application's start-up list.
inline constexpr UINT WM_LV_OPEN_STARTUP_FILES = 0x429;
inline constexpr UINT WM_LV_SHOW_SHADOW_CLIPPING = 0x41A;
inline constexpr UINT WM_LV_SHOW_HIGHLIGHT_CLIPPING = 0x41B;

class CEditorMainWnd : public CPanelHost {
public:
    static constexpr UINT kCentreId = 1008;       // the image display area
    static constexpr UINT kPlaceholderId = 1009;

    CPlaceholderWnd placeholder;  // the centre while no photo is open
    MainMenus menus;
    int empty_mode = 1;
    int clipping_flags = 0;

    CEditorMainWnd();

    // Hidden top-level window "PanelHost" at the rectangle (screen pixels).
    virtual BOOL CreateMainWnd(const RECT& rect);
    virtual void SetEmptyMode(bool empty);
    virtual void BuildMenu();
    // Opens the photo, or asks for one with the open dialog when the path is empty.
    virtual void OpenImage(const std::wstring&) {}
    void SetClippingFlags(int flags);
    // What the popups show (the editor overrides it with its document's state).
    virtual MenuState CurrentMenuState();

    BOOL CreateChildren(ThemeFontSet* font_set, const ThemeColorTable* colors) override;
    BOOL CreateCenterWnds() override;
    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnInitMenuPopup(CMenu* popup, UINT index, BOOL system_menu) override;
    void OnSetFocus(CWnd* old_focus) override;
    void OnWindowPosChanged(WINDOWPOS* pos) override;
    using CBaseWnd::OnDropFiles;
    void OnDropFiles(std::vector<std::wstring>* paths) override;
    // The four dock panels (those that exist) enabled or not.
    void EnableDockPanels(bool enable);
};

}  // namespace LVCTRL
