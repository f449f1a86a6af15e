// The stepper of the batch dialogs: five standard push buttons, "<<" "<" reset ">" ">>",
// that move an integer value by one or two steps within a range or back to its default.
// Only the buttons that can act are enabled; after every press the parent gets
// WM_COMMAND (the stepper's id, BN_CLICKED) and reads the value.
#pragma once

#include "ui/framework/base_wnd.h"

namespace LVCTRL {

class CWinPlayerCtrl : public CBaseWnd {
public:
    static constexpr UINT kFirstButton = 1000;  // ids 1000 .. 1004, left to right

    CButtonDef buttons[5];
    int value = 0;
    int minimum = -100;
    int maximum = 100;
    int default_value = 0;
    int step = 5;

    // Window name "WinPlayerCtrl", extended style WS_EX_CONTROLPARENT.
    virtual BOOL Create(const RECT& rect, CWnd* parent, UINT id);
    // Reset while the value is not the default, the minus buttons above the minimum, the
    // plus buttons below the maximum; all off while the stepper is disabled.
    void UpdateButtonStates();

    BOOL CreateChildren(ThemeFontSet* font_set, const ThemeColorTable* colors) override;
    void LayoutChildren(int cx, int cy, ThemeFontSet* font_set) override;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnEnable(BOOL enable) override;
};

}  // namespace LVCTRL
