// The shortcut table and its matching; see accelerators.h.
#include "app/window/accelerators.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

#include "app/window/command_ids.h"
#include "platform/window/wnd.h"
#include "ui/framework/language_files.h"

namespace LVCTRL {

namespace {

// One row of the table: the entry that callers receive, and the condition under which it exists.
// BuildAcceleratorTable evaluates the condition and copies out the entry alone.
struct AccelDef {
    AccelEntry entry;
    AccelWhen when;
};

constexpr BYTE C = kAccelControl, S = kAccelShift, A = kAccelAlt;
// The virtual key of a letter or digit equals its character code, for letters only in capitals:
// Key('O') is the O key, while a small 'o' has the code of the number pad's divide key.
constexpr WORD Key(char c) { return static_cast<WORD>(c); }
// Function keys have consecutive codes, so F4 is three above F1; likewise VK_F1 + 1 and VK_F1 + 2
// in the table are F2 and F3.
constexpr WORD kVkF4 = VK_F1 + 3;

// clang-format off
constexpr AccelDef kTable[] = {
    {{C, Key('O'), ID_LV_FILE_OPEN}, AccelWhen::ALWAYS},
    {{0, VK_F1, ID_LV_HELP}, AccelWhen::ALWAYS},
    {{0, VK_TAB, ID_LV_VIEW_TOGGLE_SIDE_PANELS}, AccelWhen::ALWAYS},
    {{S, VK_TAB, ID_LV_VIEW_TOGGLE_ALL_PANELS}, AccelWhen::ALWAYS},
    {{C, Key('S'), ID_LV_FILE_SAVE}, AccelWhen::IMAGE_OPEN},
    {{C | S, Key('S'), ID_LV_FILE_SAVE_AS}, AccelWhen::IMAGE_OPEN},
    {{C, Key('Z'), ID_LV_EDIT_UNDO}, AccelWhen::IMAGE_OPEN},
    {{C, Key('Y'), ID_LV_EDIT_REDO}, AccelWhen::IMAGE_OPEN},
    {{0, VK_F1 + 1, ID_LV_STEP_GLOBAL}, AccelWhen::IMAGE_OPEN},
    {{0, VK_F1 + 2, ID_LV_STEP_REGIONAL}, AccelWhen::IMAGE_OPEN},
    {{0, kVkF4, ID_LV_STEP_WATERMARK}, AccelWhen::IMAGE_OPEN},
    {{0, Key('Z'), ID_LV_VIEW_CLIPPING}, AccelWhen::GLOBAL_OR_REGIONAL},
    {{C, Key('R'), ID_LV_TOOL_RESIZE}, AccelWhen::GLOBAL},
    {{0, Key('L'), ID_LV_TOOL_ROTATE_LEFT}, AccelWhen::GLOBAL},
    {{0, Key('R'), ID_LV_TOOL_ROTATE_RIGHT}, AccelWhen::GLOBAL},
    {{0, Key('H'), ID_LV_TOOL_FLIP_HORIZONTAL}, AccelWhen::GLOBAL},
    {{0, Key('V'), ID_LV_TOOL_FLIP_VERTICAL}, AccelWhen::GLOBAL},
    {{0, Key('C'), ID_LV_TOOL_CROP}, AccelWhen::GLOBAL},
    {{0, Key('S'), ID_LV_TOOL_STRAIGHTEN}, AccelWhen::GLOBAL},
    {{0, Key('N'), ID_LV_TOOL_LENS}, AccelWhen::GLOBAL},
    {{0, Key('E'), ID_LV_TOOL_REDEYE}, AccelWhen::GLOBAL},
    {{0, Key('B'), ID_LV_TOOL_BLEMISH}, AccelWhen::GLOBAL},
    {{0, Key('O'), ID_LV_TOOL_CLONE}, AccelWhen::GLOBAL},
    {{0, Key('Q'), ID_LV_TOOL_LIQUIFY}, AccelWhen::GLOBAL},
    {{0, Key('W'), ID_LV_WB_PICKER}, AccelWhen::GLOBAL},
    {{C, Key('W'), ID_LV_AUTO_WB}, AccelWhen::GLOBAL},
    {{0, Key('1'), ID_LV_SUBPANEL_FIRST + 0}, AccelWhen::GLOBAL},
    {{0, Key('2'), ID_LV_SUBPANEL_FIRST + 1}, AccelWhen::GLOBAL},
    {{0, Key('3'), ID_LV_SUBPANEL_FIRST + 2}, AccelWhen::GLOBAL},
    {{0, Key('4'), ID_LV_SUBPANEL_FIRST + 3}, AccelWhen::GLOBAL},
    {{0, Key('5'), ID_LV_SUBPANEL_FIRST + 4}, AccelWhen::GLOBAL},
    {{0, Key('6'), ID_LV_SUBPANEL_FIRST + 5}, AccelWhen::GLOBAL},
    {{0, Key('7'), ID_LV_SUBPANEL_FIRST + 6}, AccelWhen::GLOBAL},
    {{0, Key('8'), ID_LV_SUBPANEL_FIRST + 7}, AccelWhen::GLOBAL},
    {{0, VK_NUMPAD0 + 1, ID_LV_SUBPANEL_FIRST + 0}, AccelWhen::GLOBAL},
    {{0, VK_NUMPAD0 + 2, ID_LV_SUBPANEL_FIRST + 1}, AccelWhen::GLOBAL},
    {{0, VK_NUMPAD0 + 3, ID_LV_SUBPANEL_FIRST + 2}, AccelWhen::GLOBAL},
    {{0, VK_NUMPAD0 + 4, ID_LV_SUBPANEL_FIRST + 3}, AccelWhen::GLOBAL},
    {{0, VK_NUMPAD0 + 5, ID_LV_SUBPANEL_FIRST + 4}, AccelWhen::GLOBAL},
    {{0, VK_NUMPAD0 + 6, ID_LV_SUBPANEL_FIRST + 5}, AccelWhen::GLOBAL},
    {{0, VK_NUMPAD0 + 7, ID_LV_SUBPANEL_FIRST + 6}, AccelWhen::GLOBAL},
    {{0, VK_NUMPAD0 + 8, ID_LV_SUBPANEL_FIRST + 7}, AccelWhen::GLOBAL},
    {{0, Key('G'), ID_LV_TOOL_GRADIENT}, AccelWhen::REGIONAL},
    {{0, Key('B'), ID_LV_TOOL_BRUSH}, AccelWhen::REGIONAL},
    {{0, Key('L'), ID_LV_TOOL_LASSO}, AccelWhen::REGIONAL},
    {{0, Key('Q'), ID_LV_TOOL_QUICKSELECT}, AccelWhen::REGIONAL},
    {{0, Key('X'), ID_LV_VIEW_MASK_OVERLAY}, AccelWhen::REGIONAL},
    {{C, Key('N'), ID_LV_MASK_NEW}, AccelWhen::REGIONAL},
    {{C, Key('F'), ID_LV_MASK_FEATHER}, AccelWhen::REGIONAL},
    // Named in the menus only: the window manager closes on Alt+F4, the image window zooms.
    {{A, kVkF4, ID_LV_FILE_QUIT}, AccelWhen::MENU_TEXT_ONLY},
    {{0, VK_ADD, ID_LV_VIEW_ZOOM_IN}, AccelWhen::MENU_TEXT_ONLY},
    {{0, VK_SUBTRACT, ID_LV_VIEW_ZOOM_OUT}, AccelWhen::MENU_TEXT_ONLY},
};
// clang-format on

bool Present(AccelWhen when, int step) {
    switch (when) {
        case AccelWhen::ALWAYS: return true;
        // Step -1 (no image) fails here; the global, regional and watermark steps pass.
        case AccelWhen::IMAGE_OPEN: return step >= 0;
        case AccelWhen::GLOBAL_OR_REGIONAL: return step == 0 || step == 1;
        case AccelWhen::GLOBAL: return step == 0;
        case AccelWhen::REGIONAL: return step == 1;
        // False for every step keeps these rows out of the built tables, while AcceleratorText,
        // which does not ask for the step, still finds them.
        case AccelWhen::MENU_TEXT_ONLY: return false;
    }
    return false;
}

}  // namespace

// The result holds for one step only, since a key can change its command: B is the blemish tool at
// step 0 and the brush at step 1. Rows that share a key and modifiers need conditions that never
// hold together, or the later row could not be reached. Step -1 yields just the four ALWAYS rows.
std::vector<AccelEntry> BuildAcceleratorTable(int step) {
    std::vector<AccelEntry> table;
    for (const AccelDef& def : kTable)
        if (Present(def.when, step)) table.push_back(def.entry);
    return table;
}

// Row order matters here: a subpanel command has a digit row and a number pad row, and the menu
// names the digit because its row comes first.
std::wstring AcceleratorText(WORD command) {
    for (const AccelDef& def : kTable) {
        if (def.entry.command != command) continue;
        // The modifiers found are packed to the front and unused places stay 0. Save As gives
        // VK_CONTROL, VK_SHIFT; F1 gives 0, 0. The order of the tests fixes the order in which
        // they are passed on.
        UINT mods[3] = {0, 0, 0};
        int n = 0;
        if (def.entry.modifiers & kAccelControl) mods[n++] = VK_CONTROL;
        if (def.entry.modifiers & kAccelShift) mods[n++] = VK_SHIFT;
        if (def.entry.modifiers & kAccelAlt) mods[n++] = VK_MENU;
        // FormatShortcutText takes two modifiers; no entry has three.
        return FormatShortcutText(def.entry.key, mods[0], mods[1]);
    }
    return {};
}

// Equality, not a bit test, keeps Ctrl+Shift+Z from acting as Ctrl+Z. As 0 reports no match, no
// entry may use 0 as its command.
WORD MatchAccelerator(const std::vector<AccelEntry>& table, UINT key, BYTE modifiers) {
    for (const AccelEntry& e : table)
        if (e.key == key && e.modifiers == modifiers) return e.command;
    return 0;
}

// The text field test applies to WM_KEYDOWN alone, so even Ctrl+S is not translated while typing.
// WM_SYSKEYDOWN, sent for keys pressed with Alt, skips that test but still needs the enabled
// window and released buttons.
bool MayTranslateAccelerator(UINT message, bool main_enabled, bool button_down, bool text_field_focused) {
    if (message == WM_KEYDOWN) {
        if (text_field_focused) return false;
    } else if (message != WM_SYSKEYDOWN) {
        return false;
    }
    return main_enabled && !button_down;
}

// qobject_cast also accepts derived classes, so a subclass of a Qt field counts as one. Without a
// focus widget the answer is false and shortcuts stay available.
bool TextFieldHasFocus() {
    QWidget* focus = QApplication::focusWidget();
    if (!focus) return false;
    if (qobject_cast<QLineEdit*>(focus) || qobject_cast<QTextEdit*>(focus) || qobject_cast<QPlainTextEdit*>(focus) ||
        qobject_cast<QAbstractSpinBox*>(focus))
        return true;
    // A combo box that only offers its list takes no typed text, so it does not block shortcuts.
    if (auto* combo = qobject_cast<QComboBox*>(focus)) return combo->isEditable();
    return false;
}

bool PointerButtonDown() {
    // The high bit of GetKeyState means held down; the low bit is the toggle state and must be
    // masked out.
    for (int vk : {VK_LBUTTON, VK_RBUTTON, VK_MBUTTON, VK_XBUTTON1, VK_XBUTTON2})
        if (GetKeyState(vk) & 0x8000) return true;
    return false;
}

// Uses the same flags as AccelEntry::modifiers, so the result can be compared directly by
// MatchAccelerator: Ctrl and Shift together give 0x08 | 0x04 = 0x0C.
BYTE HeldModifiers() {
    BYTE held = 0;
    if (GetKeyState(VK_CONTROL) & 0x8000) held |= kAccelControl;
    if (GetKeyState(VK_SHIFT) & 0x8000) held |= kAccelShift;
    if (GetKeyState(VK_MENU) & 0x8000) held |= kAccelAlt;
    return held;
}

}  // namespace LVCTRL
