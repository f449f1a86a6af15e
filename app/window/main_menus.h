// The menu bar of the main window: File, Edit, View and Help with the adjustments
// submenu. The fixed items are built once; enabling, checking and the items of the
// current edit step are set each time a popup opens. Texts come from the dictionary,
// shortcut texts from the shortcut table (accelerators.h).
#pragma once

#include <string>
#include <vector>

#include "platform/window/menu.h"
#include "platform/window/wnd_constants.h"

namespace LVCTRL {

enum MainPopup { POPUP_FILE, POPUP_EDIT, POPUP_VIEW, POPUP_HELP, POPUP_SLOTS = 10 };

struct MainMenus {
    CMenu bar;
    CMenu popups[POPUP_SLOTS];  // File, Edit, View, Help and spare slots
    CMenu recent;               // inside File
    CMenu adjustments;          // inside Edit, in the global step
};

// What the popups show, read when one opens.
struct MenuState {
    int step = -1;  // -1 no image, 0 global, 1 regional, 2 watermark and frame
    bool image_open = false;
    bool display_area_current = true;  // the centre shows the image display area (not the canvas)
    bool view_layout_enabled = false;  // the display-area bar and its layout buttons
    bool view_zoom_enabled = false;    // the display-area bar and its fit button
    int view_mode = 0;                 // 0 single, 1 left-right, 2 top-bottom
    bool liquify_on = false;
    int liquify_states = 0;       // stroke states the liquify tool holds
    int history_index = -1;       // the current record of the step's history; -1 none
    int history_count = 0;
    int clipping_flags = 0;       // bit 0 shadows, bit 1 highlights
    bool mask_overlay = false;
};

// The base items: File, Edit (undo, redo), View (layouts and zoom), Help.
void BuildBaseMenu(MainMenus& menus, const std::wstring& app_name);
// The editor's items: the steps in Edit, the clipping, panel and metadata items in View,
// and the adjustments popup.
void AddEditorMenuItems(MainMenus& menus);

// WM_INITMENUPOPUP: the rules for whichever of the popups `popup` is.
void InitMenuPopup(MainMenus& menus, CMenu* popup, const MenuState& state);
// The recent-files popup: one item per entry (the full path), ids from 1100; items past
// the last entry are deleted.
void FillRecentPopup(CMenu& popup, const std::vector<std::wstring>& entries);

}  // namespace LVCTRL
