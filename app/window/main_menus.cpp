/*
 * Builds the menu bar and brings each popup up to date as it opens. BuildBaseMenu must come first,
 * since AddEditorMenuItems appends to the popups it creates. From then on InitMenuPopup picks the
 * rules for the opening popup and applies the MenuState to it. The Edit and View popups have a
 * fixed head and a tail that depends on the step; the tail is cut off and rebuilt on each opening.
 * FillRecentPopup works separately, on the list of recent files.
 */
#include "app/window/main_menus.h"

#include "app/window/accelerators.h"
#include "app/window/command_ids.h"
#include "ui/framework/language_files.h"
#include "utils/dictionary.h"

namespace LVCTRL {

namespace {

std::wstring Text(const wchar_t* key) { return localization::dictionary::LookupText(key); }

// The shortcut text is looked up by command id, so an item shows the key that the shortcut table
// holds for that same command.
void Item(CMenu& menu, const wchar_t* key, WORD id, bool ellipsis = false) {
    const std::wstring accel = AcceleratorText(id);
    menu.AppendMenu(MF_STRING, id, FormatMenuTextWithAccel(Text(key), accel.c_str(), ellipsis).c_str());
}

// For texts put together by the caller rather than read from a single dictionary key.
void ItemText(CMenu& menu, const std::wstring& text, WORD id) {
    const std::wstring accel = AcceleratorText(id);
    menu.AppendMenu(MF_STRING, id, FormatMenuTextWithAccel(text, accel.c_str(), FALSE).c_str());
}

void Separator(CMenu& menu) { menu.AppendMenu(MF_SEPARATOR); }

// One item of a list: a text key, its command and whether it opens a dialog; no key: a
// separator.
struct ItemDef {
    const wchar_t* key = nullptr;
    WORD id = 0;
    bool ellipsis = false;
};

// An empty {} in the list has a null key and so becomes a separator.
void Items(CMenu& menu, std::initializer_list<ItemDef> items) {
    for (const ItemDef& item : items) {
        if (item.key) Item(menu, item.key, item.id, item.ellipsis);
        else Separator(menu);
    }
}

std::wstring Title(const wchar_t* key) { return L"  " + Text(key) + L"  "; }

// With English texts, left and right would give "Before|After  Left|Right".
std::wstring BeforeAfter(const wchar_t* first, const wchar_t* second) {
    return Text(L"IDS_BEFORE") + L"|" + Text(L"IDS_AFTER") + L"  " + Text(first) + L"|" + Text(second);
}

// Covers every id from first to last, both included, so it relies on the order of the values in
// command_ids.h: a command whose id falls inside a range is switched with it. An id that is not in
// the menu is simply not found.
void Enable(CMenu& menu, UINT first, UINT last, bool enable) {
    for (UINT id = first; id <= last; ++id) menu.EnableMenuItem(id, MF_BYCOMMAND | (enable ? MF_ENABLED : MF_GRAYED));
}

// Removes every item after the one with the id.
void TrimAfter(CMenu& menu, UINT id) {
    int keep = -1;
    // Separators and submenus do not carry a command id, so they can't be taken for the anchor. If
    // the id is absent, keep stays -1 and nothing is removed.
    for (int i = 0; i < menu.GetMenuItemCount(); ++i)
        if (menu.GetMenuItemID(i) == id) keep = i;
    // RemoveMenu detaches a submenu without destroying it, unlike DeleteMenu. InitEdit depends on
    // this, because it appends the same adjustments popup again the next time. Removing at keep +
    // 1 works repeatedly because the later items move up.
    if (keep < 0) return;
    while (menu.GetMenuItemCount() > keep + 1) menu.RemoveMenu(static_cast<UINT>(keep + 1), MF_BYPOSITION);
}

void InitFile(CMenu& file, const MenuState& s) { Enable(file, ID_LV_FILE_SAVE, ID_LV_FILE_CLOSE, s.image_open); }

void InitEdit(MainMenus& menus, const MenuState& s) {
    CMenu& edit = menus.popups[POPUP_EDIT];
    // Undo and redo start out grey so that the early return below, with no image open, leaves them
    // that way.
    Enable(edit, ID_LV_EDIT_UNDO, ID_LV_EDIT_REDO, false);
    // Step -1 (no image) is shown as step 0, which keeps the marked id inside the radio range.
    edit.CheckMenuRadioItem(ID_LV_STEP_GLOBAL, ID_LV_STEP_WATERMARK,
                            ID_LV_STEP_GLOBAL + static_cast<UINT>(s.step < 0 ? 0 : s.step), MF_BYCOMMAND);
    Enable(edit, ID_LV_STEP_GLOBAL, ID_LV_STEP_WATERMARK, s.image_open);
    // Drops what the previous opening added. Without this the step's items would pile up, and
    // those of another step would remain.
    TrimAfter(edit, ID_LV_STEP_WATERMARK);
    if (!s.image_open) return;
    Separator(edit);
    if (s.step == 0) {
        Items(edit, {{L"IDS_TOOLTIP_ROTATE_CCW", ID_LV_TOOL_ROTATE_LEFT},
                     {L"IDS_TOOLTIP_ROTATE_CW", ID_LV_TOOL_ROTATE_RIGHT},
                     {L"IDS_FLIPH", ID_LV_TOOL_FLIP_HORIZONTAL},
                     {L"IDS_FLIPV", ID_LV_TOOL_FLIP_VERTICAL},
                     {L"IDS_RESIZE", ID_LV_TOOL_RESIZE, true},
                     {}});
        // With MF_POPUP the id argument carries the submenu's handle. The popup is filled once in
        // AddEditorMenuItems and only attached here.
        edit.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(menus.adjustments.GetSafeHmenu()),
                        Text(L"IDS_MENU_ADJUSTMENTS").c_str());
        Item(edit, L"IDS_TOOLTIP_WHITE_BALANCE_SELECTOR", ID_LV_WB_PICKER);
        ItemText(edit, Text(L"IDS_WHITEBALANCE") + L"(" + Text(L"IDS_AUTO") + L")", ID_LV_AUTO_WB);
        Items(edit, {{L"IDS_OPERATION_RESET_GLOBAL_SLIDERS", ID_LV_RESET_ALL},
                     {L"IDS_OPERATION_APPLY_SLIDERS", ID_LV_APPLY_ADJUSTMENTS},
                     {},
                     {L"IDS_TOOLTIP_CROP", ID_LV_TOOL_CROP},
                     {L"IDS_TOOLTIP_STRAIGHTEN", ID_LV_TOOL_STRAIGHTEN},
                     {L"IDS_TOOLTIP_LENS_CORRECT", ID_LV_TOOL_LENS},
                     {L"IDS_TOOLTIP_REDEYE", ID_LV_TOOL_REDEYE},
                     {L"IDS_TOOLTIP_BLEMISH", ID_LV_TOOL_BLEMISH},
                     {L"IDS_TOOLTIP_CLONE", ID_LV_TOOL_CLONE},
                     {L"IDS_TOOLTIP_LIQUIFY", ID_LV_TOOL_LIQUIFY}});
    } else if (s.step == 1) {
        // Reset and apply use the same command ids as in the global step; only the reset text
        // differs.
        Items(edit, {{L"IDS_TOOLTIP_ADD_MASK", ID_LV_MASK_NEW},
                     {L"IDS_FEATHER", ID_LV_MASK_FEATHER, true},
                     {},
                     {L"IDS_OPERATION_RESET_MASK_SLIDERS", ID_LV_RESET_ALL},
                     {L"IDS_OPERATION_APPLY_SLIDERS", ID_LV_APPLY_ADJUSTMENTS},
                     {},
                     {L"IDS_TOOLTIP_GRADIENT", ID_LV_TOOL_GRADIENT},
                     {L"IDS_BRUSH", ID_LV_TOOL_BRUSH},
                     {L"IDS_TOOLTIP_LASSO", ID_LV_TOOL_LASSO},
                     {L"IDS_TOOLTIP_QUICKSELECT", ID_LV_TOOL_QUICKSELECT}});
    }
    bool undo = false, redo = false;
    // While liquify is on, its own stroke states decide instead of the history, and undo and redo
    // are enabled together once there is more than one state.
    if (s.step <= 1 && s.liquify_on) {
        undo = redo = s.liquify_states > 1;
    } else {
        // With three records, index 0 allows only redo, index 1 allows both, and index 2 allows
        // only undo because 2 + 1 is not below 3. Index -1 allows neither.
        undo = s.history_index >= 1;
        redo = s.history_index != -1 && s.history_index + 1 < s.history_count;
    }
    Enable(edit, ID_LV_EDIT_UNDO, ID_LV_EDIT_UNDO, undo);
    Enable(edit, ID_LV_EDIT_REDO, ID_LV_EDIT_REDO, redo);
}

void InitViewBase(CMenu& view, const MenuState& s) {
    // Without the image display area, layout and zoom commands are greyed as one range, and the
    // radio mark stays where it was.
    if (!s.display_area_current) {
        Enable(view, ID_LV_VIEW_SINGLE, ID_LV_VIEW_ZOOM_OUT, false);
        return;
    }
    // Any mode other than 1 or 2 counts as the single view.
    const UINT checked = s.view_mode == 1 ? ID_LV_VIEW_BEFORE_AFTER_LR
                         : s.view_mode == 2 ? ID_LV_VIEW_BEFORE_AFTER_TB
                                            : ID_LV_VIEW_SINGLE;
    view.CheckMenuRadioItem(ID_LV_VIEW_SINGLE, ID_LV_VIEW_BEFORE_AFTER_TB, checked, MF_BYCOMMAND);
    Enable(view, ID_LV_VIEW_SINGLE, ID_LV_VIEW_BEFORE_AFTER_TB, s.view_layout_enabled);
    Enable(view, ID_LV_VIEW_FIT, ID_LV_VIEW_ZOOM_OUT, s.view_zoom_enabled);
}

void InitViewEditor(CMenu& view, const MenuState& s) {
    // The mask overlay item exists only in the regional step, so it is removed first and added
    // again below; otherwise each opening would add another one.
    TrimAfter(view, ID_LV_EDIT_METADATA);
    if (s.step == 1) {
        Separator(view);
        Item(view, L"IDS_MENU_SHOW_MASK_OVERLAY", ID_LV_VIEW_MASK_OVERLAY);
    }
    Enable(view, ID_LV_VIEW_CLIPPING, ID_LV_VIEW_CLIP_HIGHLIGHTS, s.step == 0 || s.step == 1);
    // Each bit has its own check mark: flags 3 check both items, flags 2 only the highlights.
    view.CheckMenuItem(ID_LV_VIEW_CLIP_SHADOWS, MF_BYCOMMAND | ((s.clipping_flags & 1) ? MF_CHECKED : MF_UNCHECKED));
    view.CheckMenuItem(ID_LV_VIEW_CLIP_HIGHLIGHTS,
                       MF_BYCOMMAND | ((s.clipping_flags & 2) ? MF_CHECKED : MF_UNCHECKED));
    Enable(view, ID_LV_EDIT_METADATA, ID_LV_EDIT_METADATA, s.step >= 0);
    if (s.step == 1)
        view.CheckMenuItem(ID_LV_VIEW_MASK_OVERLAY, MF_BYCOMMAND | (s.mask_overlay ? MF_CHECKED : MF_UNCHECKED));
}

}  // namespace

void BuildBaseMenu(MainMenus& menus, const std::wstring& app_name) {
    // Only the first four of the ten slots get a menu; the spare ones stay without one.
    for (int i = 0; i <= POPUP_HELP; ++i) menus.popups[i].CreatePopupMenu();
    menus.recent.CreatePopupMenu();

    CMenu& file = menus.popups[POPUP_FILE];
    Item(file, L"IDS_OPEN", ID_LV_FILE_OPEN, true);
    // The recent popup is attached while still empty; FillRecentPopup supplies its items.
    file.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(menus.recent.GetSafeHmenu()),
                    Text(L"IDS_MENUITEM_OPEN_RECENT").c_str());
    Item(file, L"IDS_SAVE", ID_LV_FILE_SAVE);
    Item(file, L"IDS_SAVEAS", ID_LV_FILE_SAVE_AS, true);
    Item(file, L"IDS_CLOSE", ID_LV_FILE_CLOSE);
    Separator(file);
    Item(file, L"IDS_BATCH", ID_LV_FILE_BATCH, true);
    Separator(file);
    ItemText(file, localization::dictionary::LookupFormat(L"IDS_MENUITEM_QUIT_APP", {app_name}), ID_LV_FILE_QUIT);

    CMenu& edit = menus.popups[POPUP_EDIT];
    Item(edit, L"IDS_UNDO", ID_LV_EDIT_UNDO);
    Item(edit, L"IDS_REDO", ID_LV_EDIT_REDO);

    CMenu& view = menus.popups[POPUP_VIEW];
    Item(view, L"IDS_IDAPANEL_TIP_SINGLE_VIEW", ID_LV_VIEW_SINGLE);
    ItemText(view, BeforeAfter(L"IDS_LEFT", L"IDS_RIGHT"), ID_LV_VIEW_BEFORE_AFTER_LR);
    ItemText(view, BeforeAfter(L"IDS_TOP", L"IDS_BOTTOM"), ID_LV_VIEW_BEFORE_AFTER_TB);
    Separator(view);
    Item(view, L"IDS_IDAPANEL_TIP_FIT", ID_LV_VIEW_FIT);
    Item(view, L"IDS_IDAPANEL_TIP_FILL", ID_LV_VIEW_FILL);
    Item(view, L"IDS_IDAPANEL_TIP_1_1", ID_LV_VIEW_ACTUAL_SIZE);
    Item(view, L"IDS_IDAPANEL_TIP_ZOOM_IN", ID_LV_VIEW_ZOOM_IN);
    Item(view, L"IDS_IDAPANEL_TIP_ZOOM_OUT", ID_LV_VIEW_ZOOM_OUT);

    CMenu& help = menus.popups[POPUP_HELP];
    Item(help, L"IDS_HELP", ID_LV_HELP, true);
    Separator(help);
    Item(help, L"IDS_ABOUT", ID_LV_ABOUT, true);

    // The order must match the MainPopup enum, since the same index selects the title and the
    // popup.
    const wchar_t* titles[] = {L"IDS_MENUITEM_FILE", L"IDS_MENUITEM_EDIT", L"IDS_MENUITEM_VIEW", L"IDS_MENUITEM_HELP"};
    for (int i = 0; i <= POPUP_HELP; ++i)
        menus.bar.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(menus.popups[i].GetSafeHmenu()),
                             Title(titles[i]).c_str());
}

void AddEditorMenuItems(MainMenus& menus) {
    CMenu& edit = menus.popups[POPUP_EDIT];
    Separator(edit);
    Item(edit, L"IDS_STEP_GLOBAL", ID_LV_STEP_GLOBAL);
    Item(edit, L"IDS_STEP_REGIONAL", ID_LV_STEP_REGIONAL);
    // This must remain the last fixed item of Edit: InitEdit trims everything after it whenever
    // the popup opens.
    Item(edit, L"IDS_STEP_WATERMARK", ID_LV_STEP_WATERMARK);

    CMenu& view = menus.popups[POPUP_VIEW];
    Separator(view);
    Item(view, L"IDS_MENU_SHOWHIDE_CLIPWARN", ID_LV_VIEW_CLIPPING);
    Item(view, L"IDS_TOOLTIP_SHOW_SHADOW_CLIPPING", ID_LV_VIEW_CLIP_SHADOWS);
    Item(view, L"IDS_TOOLTIP_SHOW_HIGHLIGHT_CLIPPING", ID_LV_VIEW_CLIP_HIGHLIGHTS);
    Separator(view);
    Item(view, L"IDS_MENU_TOGGLE_SIDE_PANELS", ID_LV_VIEW_TOGGLE_SIDE_PANELS);
    Item(view, L"IDS_MENU_TOGGLE_ALL_PANELS", ID_LV_VIEW_TOGGLE_ALL_PANELS);
    Separator(view);
    // The same holds for View, where InitViewEditor trims after the metadata item.
    Item(view, L"IDS_METADATA", ID_LV_EDIT_METADATA, true);

    menus.adjustments.CreatePopupMenu();
    const wchar_t* panels[] = {L"IDS_BASICPANEL_TITLE",      L"IDS_LEVELSPANEL_TITLE",   L"IDS_CURVESPANEL_TITLE",
                               L"IDS_COLORPANEL_TITLE",      L"IDS_SPLITTONEPANEL_TITLE", L"IDS_DETAILSPANEL_TITLE",
                               L"IDS_EFFECTSPANEL_TITLE",    L"IDS_COLORCORRECTPANEL_TITLE"};
    // The position in the array sets the command: the colour panel, at index 3, gets
    // ID_LV_SUBPANEL_FIRST + 3. Reordering the titles would therefore make them open other panels.
    for (WORD i = 0; i < 8; ++i) Item(menus.adjustments, panels[i], static_cast<WORD>(ID_LV_SUBPANEL_FIRST + i));
}

void InitMenuPopup(MainMenus& menus, CMenu* popup, const MenuState& state) {
    if (!popup) return;
    // Menus are compared by handle, because the CMenu passed in need not be the object stored in
    // MainMenus. A popup that matches none of the three, such as Help, is left as it is.
    if (popup->GetSafeHmenu() == menus.popups[POPUP_FILE].GetSafeHmenu()) {
        InitFile(*popup, state);
    } else if (popup->GetSafeHmenu() == menus.popups[POPUP_EDIT].GetSafeHmenu()) {
        InitEdit(menus, state);
    } else if (popup->GetSafeHmenu() == menus.popups[POPUP_VIEW].GetSafeHmenu()) {
        InitViewBase(*popup, state);
        InitViewEditor(*popup, state);
    }
}

void FillRecentPopup(CMenu& popup, const std::vector<std::wstring>& entries) {
    for (size_t i = 0; i < entries.size(); ++i) {
        const UINT id = ID_LV_RECENT_FIRST + static_cast<UINT>(i);
        // Existing items are rewritten in place and only the missing ones appended, so the id
        // always follows the position in the list.
        if (static_cast<int>(i) < popup.GetMenuItemCount())
            popup.ModifyMenu(static_cast<UINT>(i), MF_BYPOSITION | MF_STRING, id, entries[i].c_str());
        else
            popup.AppendMenu(MF_STRING, id, entries[i].c_str());
    }
    // With five items and three entries, position 3 is deleted twice, as the item behind it moves
    // up. An empty list empties the popup.
    while (popup.GetMenuItemCount() > static_cast<int>(entries.size()))
        popup.DeleteMenu(static_cast<UINT>(entries.size()), MF_BYPOSITION);
}

}  // namespace LVCTRL
