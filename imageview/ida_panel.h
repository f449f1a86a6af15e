// LVCTRL::CIDAPanel: the bar along the bottom of the image display area. It picks
// the area's layout (single, before/after side by side or stacked), shows and sets the
// main window's zoom (fit, fill, 1:1, a step from a menu, in and out) and has a button
// that shows the unedited image while it is held. It follows the main window as a
// navigator control. UI thread only.
#pragma once

#include <string>

#include "imageview/navigator_ctrl.h"
#include "platform/window/menu.h"
#include "ui/controls/buttons.h"
#include "ui/controls/check_buttons.h"
#include "ui/controls/label.h"

namespace LVCTRL {

class CImageWnd;

// A layout button: a frame icon, split in two halves for kinds 1 (left and right)
// and 2 (top and bottom).
class CIDARadioButton : public CCheckButton {
public:
    int icon_kind;
    explicit CIDARadioButton(int kind);
    void OnRender(platform::paint::D2DRenderTarget* dc, int cx, int cy, const RECT* update, ThemeFontSet* font_set,
                  const ThemeColorTable* colors) override;
};

// A glyph button: kind 0 the scale selector (two triangles), 1 plus, 2 minus.
class CIDAPushButton : public CBaseButton {
public:
    int glyph_kind;
    std::wstring tip;
    explicit CIDAPushButton(int kind);
    void OnRender(platform::paint::D2DRenderTarget* dc, int cx, int cy, const RECT* update, ThemeFontSet* font_set,
                  const ThemeColorTable* colors) override;
};

// Shows the target window's unedited image while the left button is held on it.
class CShowBeforeButton : public CPushButton {
public:
    int held = 0;  // drawn pressed; also set while the window shows the unedited image by other means
    CImageWnd* target = nullptr;
    void SetHeld(int on);

protected:
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    void OnCaptureChanged(CWnd* wnd) override;
    void OnRender(platform::paint::D2DRenderTarget* dc, int cx, int cy, const RECT* update, ThemeFontSet* font_set,
                  const ThemeColorTable* colors) override;

private:
    void EndShowing();
};

class CIDAPanel : public CD2DBaseWnd, public INavigatorCtrl {
public:
    enum : UINT {
        ID_SINGLE = 1000, ID_LEFT_RIGHT = 1001, ID_TOP_BOTTOM = 1002, ID_FIT = 1003, ID_FILL = 1004,
        ID_ONE_TO_ONE = 1005, ID_STEP = 1006, ID_SELECT_SCALE = 1007, ID_ZOOM_IN = 1008, ID_ZOOM_OUT = 1009,
        ID_SHOW_BEFORE = 1010,
    };
    // Ids of the scale menu's entries: first + step index.
    enum : UINT { ID_FIRST_SCALE = 100 };

    CIDARadioButton layout_buttons[3]{CIDARadioButton(0), CIDARadioButton(1), CIDARadioButton(2)};
    CLabel zoom_label;
    CTextRadioButton fit_radio, fill_radio, one_to_one_radio, step_radio;
    CIDAPushButton select_button{0}, zoom_in_button{1}, zoom_out_button{2};
    CShowBeforeButton show_before;
    CMenu scale_menu;
    int step_index = 6;

    CIDAPanel();

    // A child across the parent's width and 36 pixels (at 96 DPI) high at its bottom.
    BOOL Create(CWnd* parent, UINT id);
    // Checks the layout button of the view mode (0-2).
    void CheckViewMode(int mode);
    // Opens the scale menu over the selector and applies the choice (TPM_RETURNCMD).
    void ChooseScale();
    // Applies a scale menu entry (ID_FIRST_SCALE + step): the step radio shows it and
    // the bound window goes to that step.
    void ApplyScaleChoice(UINT id);

    void NotifyImageChanged(int new_image, int immediate) override;
    void NotifyViewChanged(const float view[4], int width, int height, int zoom_mode, int step) override;
    void SetDisabled(int disabled) override;
    void NotifyShowOriginal(int shown) override;

    void LayoutChildren(int cx, int cy, ThemeFontSet* font_set) override;

protected:
    BOOL CreateChildren(ThemeFontSet* font_set, const ThemeColorTable* colors) override;
    void DestroyChildren() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void SetStepCaption();
};

}  // namespace LVCTRL
