// The bases of every option panel. A sub-panel knows the height it needs, resizes itself
// when its content changes (the hosts follow through the size notification), may show a
// help button in a corner and up to three command buttons (Apply, Reset, Cancel, or Close),
// and tells its parent WM_LV_SUBPANEL_DONE when the user is done with it. The adjusting
// sub-panel turns its slider rows' and value edits' messages into begin / change / end calls.
#pragma once

#include <vector>

#include "ui/controls/buttons.h"
#include "ui/controls/image_button.h"
#include "ui/controls/split_line.h"
#include "ui/framework/d2d_window.h"

namespace LVCTRL {

constexpr UINT ID_LV_SUBPANEL_RESET = 2000;
constexpr UINT ID_LV_SUBPANEL_APPLY = 2001;
constexpr UINT ID_LV_SUBPANEL_CANCEL = 2002;
constexpr UINT ID_LV_SUBPANEL_CLOSE = 2003;
constexpr UINT ID_LV_SUBPANEL_HELP = 2004;

enum SUBPANEL_HELP_CORNER { HELP_CORNER_NONE, HELP_CORNER_TOP_LEFT, HELP_CORNER_TOP_RIGHT, HELP_CORNER_BOTTOM_LEFT,
                            HELP_CORNER_BOTTOM_RIGHT };

// What a panel knows of the on-image tool it edits: the flag its Cancel command sets.
// The image window's tool base derives from it, so that the panel needs no image window.
class ISubPanelTool {
public:
    virtual ~ISubPanelTool() = default;
    int cancelled = 0;
};

class CSubPanel;
using SubPanelHelpFunc = void (*)(CSubPanel* panel);
// The application's help for a panel (the function a panel with a help corner calls).
void SetSubPanelHelpFunc(SubPanelHelpFunc func);

class CSubPanel : public CD2DBaseWnd {
public:
    CTextPushButton command_buttons[4];  // Reset, Apply, Cancel, Close (ids 2000-2003)
    CImagePushButton help_button;
    CSplitVLine separators[2];
    std::vector<UINT> button_list;  // filled by the derived panel before Create, at most 3 ids
    int help_corner = HELP_CORNER_NONE;
    SubPanelHelpFunc help_callback = nullptr;

    // Hidden child "SubPanel", control id 1000, as high as CalcHeight at the parent's DPI.
    virtual BOOL Create(int x, int y, int width, int reserved, CWnd* parent);
    virtual int GetHeight();
    // The height the panel needs at the font set's DPI.
    virtual int CalcHeight(ThemeFontSet* font_set);
    virtual void UpdateControls() {}
    // Resizes the outermost sub-panel to its height, or repaints when it is right; from
    // another thread it posts WM_LV_UPDATE_HEIGHT instead.
    virtual void UpdateHeight();
    virtual ISubPanelTool* GetTool() { return nullptr; }
    virtual void OnCancelPanel();

    BOOL CreateChildren(ThemeFontSet* font_set, const ThemeColorTable* colors) override;
    // Places the help button; derived panels call it first.
    void LayoutChildren(int cx, int cy, ThemeFontSet* font_set) override;

    // The command buttons in one row at y ending at `right`, each fitted to its text, with
    // separators between; reversed takes the list from its last id.
    void LayoutCommandButtons(int y, int right, BOOL reversed);
    void ShowHelpButton();
    void NotifyParentClose();

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    BOOL CreateHelpButton();
};

class CAdjustSubPanel : public CSubPanel {
public:
    int adjusting = 0;
    int start_value = 0;  // the control's value when the adjustment began, in its units

    // Row visibility, then the height when it no longer fits.
    void RefreshState() override;

    virtual void UpdateRowVisibility() {}
    virtual void OnValueChanged(CWnd* /*control*/) {}
    virtual void OnAdjusted() {}
    virtual void OnBeginAdjust(CWnd* /*control*/) {}
    virtual void OnEndAdjust(CWnd* /*control*/, int /*changed*/) {}

protected:
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    void OnHScroll(UINT code, UINT pos, CWnd* scroll_bar) override;

private:
    void Begin(CWnd* control, int value);
    void End(CWnd* control, int value);
    void Change(CWnd* control);
};

}  // namespace LVCTRL
