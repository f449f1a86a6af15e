// The base of every dialog (a per-monitor DPI context with its font set, a tooltip,
// relayout on size and DPI changes, placement from a size saved in 96-DPI pixels) and
// the thin control classes every dialog builds from, with the bounded-integer edit.
#pragma once

#include "platform/window/controls.h"
#include "platform/window/dialog.h"
#include "platform/window/file_dialog.h"
#include "platform/window/tooltip.h"
#include "platform/window/wheel_notches.h"
#include "ui/framework/dpi_context.h"

namespace LVCTRL {

class CToolTipCtrlEx : public CToolTipCtrl {};
class CStaticDef : public CStatic {};
class CButtonDef : public CButton {};
class CGroupBox : public CButtonDef {};
class CComboBoxDef : public CComboBox {};
class CEditDef : public CEdit {};

// An edit for a bounded integer once SetMaxValue was called; a plain edit before.
class CEditEx : public CEditDef {
public:
    int numeric = 0;
    int value = 0;
    int min_value = 0;
    int max_value = 0;

    // Range 0..max; the text limit fits the longer of 0 and max; digits only.
    void SetMaxValue(int max);
    // Shows the value (selecting it all when focused).
    void ShowValue();
    BOOL PreTranslateMessage(MSG* msg) override;
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

protected:
    UINT OnGetDlgCode() override;
    void OnKeyDown(UINT key, UINT repeat, UINT flags) override;
    BOOL OnMouseWheel(UINT flags, short delta, CPoint point) override;

private:
    void Step(int by);
    platform::window::WheelNotches wheel_;  // one step per notch, touchpads too
};

// An open dialog for several files at once (no limit on the length of the selection).
class CFileDialogEx : public CFileDialog {
public:
    CFileDialogEx(BOOL open, const wchar_t* default_ext, const wchar_t* file_name, DWORD flags, const wchar_t* filter,
                  CWnd* parent);
};

class CBaseDialog : public CDialog {
public:
    BOOL dpi_change = FALSE;
    WND_DPI_CONTEXT dpi_context;
    // The last normal placement in 96-DPI pixels; the owner may fill and read them.
    BOOL saved_maximized = FALSE;
    int saved_left = 0, saved_top = 0, saved_width = 0, saved_height = 0;
    BOOL placing = FALSE;
    CToolTipCtrlEx tooltip;

    CBaseDialog(UINT template_id, CWnd* parent);
    // LayoutControls with the client size and the font set, then a repaint.
    void Relayout();
    // Sized from the saved size at the monitor's DPI (kept within the work area),
    // centred on the parent and shown; 0 (placement unchanged) without a saved size.
    BOOL ShowWithSavedSize();
    virtual void LayoutControls(int cx, int cy, ThemeFontSet* font_set);

    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnGetMinMaxInfo(MINMAXINFO* info) override;
    BOOL OnNcCreate(CREATESTRUCTW* cs) override;
    void OnDestroy() override;
    void OnWindowPosChanged(WINDOWPOS* pos) override;
    void OnSize(UINT type, int cx, int cy) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
};

}  // namespace LVCTRL
