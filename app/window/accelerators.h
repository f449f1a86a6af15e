// The editor's keyboard shortcuts: one table that gives both the keys the application
// translates into commands (per edit step) and the shortcut texts of the menus, and the
// rule that decides whether a key press may be translated at all.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/win_types.h"

namespace LVCTRL {

// Modifier flags of an entry (the values of the Windows ACCEL record).
inline constexpr BYTE kAccelShift = 0x04, kAccelControl = 0x08, kAccelAlt = 0x10;

struct AccelEntry {
    BYTE modifiers;  // kAccelShift | kAccelControl | kAccelAlt
    WORD key;        // virtual key
    WORD command;
};

// When an entry exists: `step` is the edit step (-1 no image, 0 global, 1 regional,
// 2 watermark and frame).
enum class AccelWhen : uint8_t {
    ALWAYS,
    IMAGE_OPEN,
    GLOBAL_OR_REGIONAL,
    GLOBAL,
    REGIONAL,
    MENU_TEXT_ONLY,  // shown in a menu, handled elsewhere (the window manager, the image window)
};

// The keys of the step, in table order (common keys, the image keys, the step's keys).
std::vector<AccelEntry> BuildAcceleratorTable(int step);

// "Ctrl+Shift+S": the menu text of the command's first key in the table, whatever the
// step (menus name the key even while it does nothing); empty for a command without one.
std::wstring AcceleratorText(WORD command);

// The command of the entry that matches the key with exactly these modifiers; 0 for none.
WORD MatchAccelerator(const std::vector<AccelEntry>& table, UINT key, BYTE modifiers);

// Whether a key message may become a command: a key down or system key down, the main
// window enabled (no modal dialog, no running job), no pointer button held (a drag is
// never cut by a shortcut), and a plain key down only when the focus is not in a text
// field (Ctrl+Z there undoes the typing, not the photo).
bool MayTranslateAccelerator(UINT message, bool main_enabled, bool button_down, bool text_field_focused);

// The focus is in a control that takes typed text (line, text and number fields, an
// editable combo box). Decided by the focus widget itself, whatever its class is called.
bool TextFieldHasFocus();
// Any of the five pointer buttons is down.
bool PointerButtonDown();
// The modifier flags held now.
BYTE HeldModifiers();

}  // namespace LVCTRL
