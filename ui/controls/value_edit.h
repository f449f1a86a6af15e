// The numeric field beside each slider: it shows the value with the range's decimals
// ("+" before positive values when the range also allows negative ones), takes a typed
// value, steps it with the arrow keys and the wheel, and leaves editing with Enter or
// Escape. An outer Direct2D window draws a one-pixel frame around an inner standard edit
// that does the typing. The parent gets WM_NOTIFY NM_LV_VALUE_SETFOCUS (111),
// NM_LV_VALUE_CHANGED (112, typed or stepped) and NM_LV_VALUE_KILLFOCUS (113); a value
// that came from a linked control is not reported.
#pragma once

#include <string>

#include "platform/window/wheel_notches.h"
#include "ui/controls/connected_ctrl.h"
#include "ui/controls/control_messages.h"
#include "ui/controls/unit_range.h"
#include "ui/framework/d2d_window.h"

namespace LVCTRL {

// NM_LV_VALUEEDIT_STEP: an arrow key (wheel 0) or a wheel notch (wheel 1).
struct VALUE_STEP_NMHDR {
    NMHDR hdr;
    int up;
    int wheel;
};

// The inner edit: tells the value edit of hover, steps and Enter or Escape; the first
// click into it selects the whole text instead of placing the caret.
class CValueEditCtrl : public CEditDef {
public:
    int tracking = 0;  // the pointer is inside

    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnMouseLeave() override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnKeyDown(UINT key, UINT repeat, UINT flags) override;
    void OnChar(UINT ch, UINT repeat, UINT flags) override;
    BOOL OnMouseWheel(UINT flags, short delta, CPoint point) override;

private:
    platform::window::WheelNotches wheel_;  // one step a notch, from touchpads too
    void Tell(UINT code);
    void TellStep(int up, int wheel);
};

class CValueEdit : public CD2DBaseWnd, public IConnectedCtrl, public CUnitRange {
public:
    static constexpr UINT kInnerEditId = 1000;

    CValueEditCtrl inner_edit;
    CBrush focus_brush;   // theme colour 23, while editing
    CBrush hot_brush;     // theme colour 22, while highlighted
    CBrush normal_brush;  // the control's own colour
    int value = 0;        // always within the range; owners that write it call FormatValueText
    int updating_text = 0;  // the control writes its own text: the change it causes is ignored
    std::wstring text = L"0";

    CValueEdit();
    ~CValueEdit() override;

    // Extended style WS_EX_CONTROLPARENT, 16 pixels high until the owner's layout.
    virtual BOOL Create(int x, int y, int width, CWnd* parent, UINT id);
    void SetRange(double minimum, double maximum, double step, unsigned decimals);
    void SetRangeUnits(int minimum, int maximum, unsigned step, unsigned decimals);
    // The text of the value into the inner edit, selected whole; tells the linked controls.
    void FormatValueText();
    // The text FormatValueText shows for a value of this range.
    std::wstring ValueText(int value) const;

    BOOL CreateChildren(ThemeFontSet* font_set, const ThemeColorTable* colors) override;
    void LayoutChildren(int cx, int cy, ThemeFontSet* font_set) override;
    int OnConnectedNotify(IConnectedCtrl* source, int code, int* value) override;
    void SetHot(int on) override;

protected:
    BOOL OnSetCursor(CWnd* wnd, UINT hit_test, UINT message) override;
    void OnEnable(BOOL enable) override;
    HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctl_color) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    void OnDestroy() override;

private:
    void OnTextChanged();
    void OnStep(const VALUE_STEP_NMHDR* step);
    void OnEditingStarted();
    void OnEditingEnded();
    void NotifyParent(UINT code);
    void SetColorIndex(int64_t index);
    int destroying_ = 0;
};

}  // namespace LVCTRL
