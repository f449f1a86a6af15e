// Menus: menu bars of top-level windows and popup menus, over QMenuBar and QMenu.
// A menu is a list of items (command, separator, popup) kept here; Qt's menus are
// built from it whenever one opens, after the owner window got WM_INITMENUPOPUP,
// so the owner can change items just before they show. A chosen command reaches the
// owner as WM_COMMAND (posted). UI thread only.
#pragma once

#include <string>

#include "platform/window/wnd_types.h"

class CWnd;

class CMenu {
public:
    HMENU m_hMenu = nullptr;

    CMenu() = default;
    // Destroys the menu it holds (and its popups).
    ~CMenu();
    CMenu(const CMenu&) = delete;
    CMenu& operator=(const CMenu&) = delete;

    // The object attached to a menu (or one kept for it); null for no menu.
    static CMenu* FromHandle(HMENU menu);
    HMENU GetSafeHmenu() const { return m_hMenu; }
    BOOL CreateMenu();
    BOOL CreatePopupMenu();
    BOOL DestroyMenu();
    BOOL Attach(HMENU menu);
    HMENU Detach();

    // MF_STRING (text), MF_SEPARATOR, MF_POPUP (id_or_popup is the popup's HMENU, which
    // the menu then owns), with MF_GRAYED/MF_DISABLED, MF_CHECKED, MF_RADIOCHECK.
    BOOL AppendMenu(UINT flags, UINT_PTR id_or_popup = 0, const wchar_t* text = nullptr);
    // Before the item at the position (MF_BYPOSITION) or with the id; at the end when none.
    BOOL InsertMenu(UINT position, UINT flags, UINT_PTR id_or_popup = 0, const wchar_t* text = nullptr);
    BOOL ModifyMenu(UINT position, UINT flags, UINT_PTR id_or_popup = 0, const wchar_t* text = nullptr);
    // Removes an item; a popup of it lives on (RemoveMenu) or is destroyed (DeleteMenu).
    BOOL RemoveMenu(UINT position, UINT flags);
    BOOL DeleteMenu(UINT position, UINT flags);
    // Previous check state (MF_CHECKED or MF_UNCHECKED), or -1 for no such item.
    UINT CheckMenuItem(UINT id_or_position, UINT check);
    BOOL CheckMenuRadioItem(UINT first, UINT last, UINT item, UINT flags);
    // Previous state (MF_GRAYED etc.), or -1 for no such item.
    UINT EnableMenuItem(UINT id_or_position, UINT enable);
    // The item's flags; for a popup the item count in the high byte; -1 for none.
    UINT GetMenuState(UINT id_or_position, UINT flags) const;
    int GetMenuItemCount() const;
    // 0 for a separator, -1 for a popup or a position out of range.
    UINT GetMenuItemID(int position) const;
    CMenu* GetSubMenu(int position) const;
    int GetMenuString(UINT id_or_position, std::wstring& text, UINT flags) const;
    BOOL SetDefaultItem(UINT item, BOOL by_position = FALSE);

    // Shows the popup with its top-left corner at the screen point (TPM_ alignments
    // move it), after capture is released and the owner got WM_INITMENUPOPUP. With
    // TPM_RETURNCMD returns the chosen id (0 when dismissed) and sends nothing; else
    // posts WM_COMMAND of the chosen id to the owner and returns TRUE.
    BOOL TrackPopupMenu(UINT flags, int x, int y, CWnd* owner, const RECT* rect = nullptr);
};

namespace platform::window {
// Builds the Qt menu bar of a window from its menu (called by CWnd::SetMenu/DrawMenuBar).
void BuildMenuBar(CWnd* owner, CMenu* menu);
}
