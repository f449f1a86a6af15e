// The base of every custom-drawn window: a DPI context shared by the window tree, a
// colour index and a font index into the theme, GDI and GDI+ painting through one
// shared back buffer, a tooltip, pointer enter/leave, Tab navigation outside dialogs,
// dropped files, track sizes in 96-DPI pixels and a veil while disabled. The second
// base measures the window's own text through a cached text layout.
#pragma once

#include <string>
#include <vector>

#include "platform/paint/gdiplus.h"
#include "ui/framework/base_dialog.h"
#include "ui/framework/dpi_context.h"
#include "ui/framework/text_layout_cache.h"

namespace LVCTRL {

class CTextCtrlBase {
public:
    CWnd* owner_window;   // the window whose text is measured when no text is given
    int multi_line = 0;   // wraps at word breaks instead of one centred line
    int font_index = 3;   // 0-8 into the font set
    int prefix = 0;       // an ampersand marks a mnemonic
    CTextLayoutCache layout_cache;

    explicit CTextCtrlBase(CWnd* owner) : owner_window(owner) {}
    virtual ~CTextCtrlBase() = default;

    virtual UINT GetDrawTextFlags();
    // A control may change its window text before it is measured.
    virtual void OnGetText(std::wstring& text);
    virtual void GetHorzTextMargins(int margins[2], ThemeFontSet* font_set);
    virtual void GetVertTextMargins(int margins[2], ThemeFontSet* font_set);
    // ceil(measured + margins + d), d = 1 at 96 DPI, else DPI / 96 rounded.
    virtual int CalcTextWidth(ThemeFontSet* font_set, const wchar_t* text);
    virtual int CalcTextHeight(ThemeFontSet* font_set, float width, const wchar_t* text);

    // The layout's width without trailing blanks (null text: the owner's text); 0 for
    // an empty text, without making a layout.
    float MeasureText(ThemeFontSet* font_set, const wchar_t* text);
    // The layout's height in the given width.
    float MeasureTextInWidth(ThemeFontSet* font_set, float width, const wchar_t* text);
    // Sizes the owner window to its text (height when multi-line, else width), at
    // least min_size and at most max_size (the minimum wins), keeping the left/top or
    // the right/bottom edge. Returns the new size.
    int FitToText(ThemeFontSet* font_set, BOOL keep_left_top, int min_size, int max_size);

private:
    float Measure(ThemeFontSet* font_set, const float box[2], const wchar_t* text, bool height);
};

class CBaseWnd : public CWnd, public CTextCtrlBase {
public:
    CToolTipCtrlEx tooltip;
    int created = 0;
    int64_t color_index = 0xFFFF;  // background slot; 0xFFFF: unset
    CBrush static_brush;
    int veil = 0;
    int mouse_inside = 0;
    int focusable = 0;
    int detach_input_method = 1;
    int accepts_files = 0;
    CWnd* top_level = nullptr;
    WND_DPI_CONTEXT own_context;
    WND_DPI_CONTEXT* context_in_use = nullptr;
    int dpi_change = 0;
    int min_track[2] = {1, 1};                    // 96-DPI pixels
    int max_track[2] = {0x7FFFFFFF, 0x7FFFFFFF};  // 0x7FFFFFFF: no limit
    int client_size[2] = {0, 0};
    POINT last_mouse{0x7FFFFFFF, 0x7FFFFFFF};
    std::wstring tooltip_text;

    CBaseWnd();
    ~CBaseWnd() override;

    virtual BOOL CreateWnd(DWORD style, const RECT& rect, const wchar_t* window_name, CWnd* parent, UINT id);
    virtual BOOL CreateWndEx(DWORD style, DWORD ex_style, const RECT& rect, const wchar_t* window_name, CWnd* parent,
                             UINT id);
    virtual int SetDefaultFocus();
    virtual void RelayoutChildren(BOOL do_it);
    virtual void LayoutChildren(int cx, int cy, ThemeFontSet* font_set);
    virtual void RefreshState();
    virtual BOOL CreateChildren(ThemeFontSet* font_set, const ThemeColorTable* colors);
    virtual void OnCreated(ThemeFontSet* font_set, const ThemeColorTable* colors);
    virtual void DestroyChildren();
    virtual void OnMouseEnter(UINT flags, CPoint point);
    virtual void OnDpiContextChanged(const ImageProcess::ColorProfile::Profile* monitor_profile, WND_DPI_CONTEXT* context);
    virtual void DrawGdi(CDC* dc, Gdiplus::Graphics* graphics, int cx, int cy, ThemeFontSet* font_set,
                         const ThemeColorTable* colors);
    using CWnd::OnDropFiles;
    virtual void OnDropFiles(std::vector<std::wstring>* paths);
    virtual void GetToolTipText(UINT id);

    // The nearest ancestor-or-self without WS_CHILD (cached).
    CWnd* GetTopLevelWnd();
    // The context in use, or the own context when none is.
    WND_DPI_CONTEXT* ContextInUse() { return context_in_use ? context_in_use : &own_context; }
    // The background colour in the colours of the window's monitor.
    D2D1_COLOR_F BackgroundColor();

    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnGetMinMaxInfo(MINMAXINFO* info) override;
    BOOL OnNcCreate(CREATESTRUCTW* cs) override;
    int OnCreate(CREATESTRUCTW* cs) override;
    void OnEnable(BOOL enable) override;
    BOOL OnEraseBkgnd(CDC* dc) override;
    void OnPaint() override;
    HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctl_color) override;
    void OnSetFocus(CWnd* old_focus) override;
    void OnKillFocus(CWnd* new_focus) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnMouseLeave() override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    void OnWindowPosChanged(WINDOWPOS* pos) override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnDestroy() override;
    void OnDropFiles(HDROP drop) override;

    // The veil of a disabled child: its parent's background at half opacity.
    void DrawVeilGdi(Gdiplus::Graphics* graphics, int cx, int cy);

private:
    LRESULT OnDpiChanged(WPARAM wParam, LPARAM lParam);
};

// The window's opacity in percent (0 when not a visible window), then it is shown
// layered at 179/255.
int ShowWndTranslucent(CWnd* wnd);

}  // namespace LVCTRL
