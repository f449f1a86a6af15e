/*
 * Gives custom-drawn windows their shared behaviour: text measuring, creation, layout, painting,
 * pointer and focus handling, and DPI changes. OnNcCreate picks the DPI context, OnCreate then
 * builds children and lays them out, and only after that does OnSize start laying out by itself. A
 * top-level window owns the context; its children hold a pointer to it, so they see new fonts and
 * colours once the owner changes them. OnPaint sends GDI drawing through one process-wide back
 * buffer and copies the dirty rectangle to the window. Text is measured through a cached layout,
 * from which a control can size its own window.
 */
#include "ui/framework/base_wnd.h"

#include <QWidget>
#include <cmath>

#include "platform/window/cursors.h"
#include "platform/window/drop_files.h"
#include "platform/window/monitors.h"
#include "platform/window/ui_loop.h"
#include "ui/framework/framework_messages.h"

namespace LVCTRL {

namespace {

constexpr float kUnbounded = 65535.0f;

// One 96-DPI pixel in device pixels, rounded to a whole number with halves going to the even
// neighbour: 120 DPI is 1.25 and gives 1, 144 DPI is 1.5 and gives 2, 240 DPI is 2.5 and gives 2.
int UnitFor(UINT dpi) { return dpi == 96 ? 1 : static_cast<int>(std::lrint(dpi / 96.0)); }

// One back buffer for every GDI-painted window: grown to the largest painted extent,
// never shrunk. Paints do not nest; a nested paint finds it in use.
struct BackBuffer {
    CDC* target = nullptr;
    CDC memory;
    CBitmap bitmap;
    RECT rect{};
    int saved = 0;
    bool memory_made = false;

    bool Begin(CDC* dc, const RECT& r) {
        // A non-zero saved means another paint holds the buffer. Empty rectangles and those wholly
        // left of or above the origin are refused too, and End may be called only after Begin
        // returned true.
        if (!dc || saved != 0 || r.right <= r.left || r.bottom <= r.top || r.right <= 0 || r.bottom <= 0) return false;
        target = dc;
        if (!memory_made) {
            memory.CreateCompatibleDC(dc);
            memory_made = true;
        }
        BITMAP bm{};
        const bool has = bitmap.GetBitmap(&bm) > 0;
        // The bitmap must reach r.right and r.bottom, not just the rectangle's width and height,
        // because painting uses client coordinates. Each side grows on its own: an 800x600 bitmap
        // asked to hold 400x900 becomes 800x900, so alternating windows do not cause a new bitmap
        // each time.
        if (!has || bm.bmWidth < r.right || bm.bmHeight < r.bottom) {
            const int w = std::max<int>(has ? bm.bmWidth : 0, r.right), h = std::max<int>(has ? bm.bmHeight : 0, r.bottom);
            // The old bitmap is taken out of the memory DC before it is deleted, since GDI does
            // not delete a bitmap that is still selected.
            memory.SelectObject(static_cast<CBitmap*>(nullptr));
            bitmap.DeleteObject();
            bitmap.CreateCompatibleBitmap(dc, w, h);
            memory.SelectObject(&bitmap);
        }
        rect = r;
        // The saved state does double duty: it undoes whatever the paint selects, and its non-zero
        // id marks the buffer as in use until End clears it.
        saved = memory.SaveDC();
        return true;
    }
    void End() {
        target->BitBlt(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, &memory, rect.left, rect.top,
                       SRCCOPY);
        target = nullptr;
        memory.RestoreDC(saved);
        saved = 0;
    }
};

// Created on first use and never deleted, so no destructor touches drawing objects while the
// process shuts down.
BackBuffer& SharedBackBuffer() {
    static BackBuffer* buffer = new BackBuffer;
    return *buffer;
}

}  // namespace

// ---- text measuring ----

UINT CTextCtrlBase::GetDrawTextFlags() {
    // With prefix off, an ampersand is drawn and measured as a plain character. Measuring uses
    // these same flags, so an override changes the measured size as well.
    UINT flags = DT_END_ELLIPSIS | (prefix ? 0 : DT_NOPREFIX);
    return flags | (multi_line ? DT_WORDBREAK : (DT_SINGLELINE | DT_VCENTER));
}

void CTextCtrlBase::OnGetText(std::wstring&) {}

void CTextCtrlBase::GetHorzTextMargins(int margins[2], ThemeFontSet*) { margins[0] = margins[1] = 0; }
void CTextCtrlBase::GetVertTextMargins(int margins[2], ThemeFontSet*) { margins[0] = margins[1] = 0; }

// Common path of both measurements. A null text means the owner's window text, which OnGetText may
// rewrite first; the local string must live until the layout is built because text points into it.
// No font set, an empty text or a failed layout all measure as 0, so callers cannot tell failure
// from emptiness.
float CTextCtrlBase::Measure(ThemeFontSet* font_set, const float box[2], const wchar_t* text, bool height) {
    std::wstring own;
    if (!text) {
        own = owner_window ? owner_window->GetWindowText() : std::wstring();
        OnGetText(own);
        text = own.c_str();
    }
    if (!font_set || !*text) return 0;
    if (FAILED(layout_cache.UpdateLayout(text, -1, font_index, GetDrawTextFlags(), box, font_set, FALSE))) return 0;
    DWRITE_TEXT_METRICS m{};
    if (FAILED(layout_cache.layout->GetMetrics(&m))) return 0;
    return height ? m.height : m.width;
}

float CTextCtrlBase::MeasureText(ThemeFontSet* font_set, const wchar_t* text) {
    const float box[2] = {kUnbounded, kUnbounded};
    return Measure(font_set, box, text, false);
}

float CTextCtrlBase::MeasureTextInWidth(ThemeFontSet* font_set, float width, const wchar_t* text) {
    const float box[2] = {width, kUnbounded};
    return Measure(font_set, box, text, true);
}

// Adds the margins and one scaled pixel before rounding up, so the text is not cut by a fraction.
// At 96 DPI a text of 50.2 with margins 4 and 4 gives 50.2 + 8 + 1 = 59.2, thus 60. Without a font
// set the text counts as 0 and the spare pixel as 1.
int CTextCtrlBase::CalcTextWidth(ThemeFontSet* font_set, const wchar_t* text) {
    int margins[2];
    GetHorzTextMargins(margins, font_set);
    return static_cast<int>(
        std::ceil(MeasureText(font_set, text) + margins[0] + margins[1] + UnitFor(font_set ? font_set->dpi_x : 96)));
}

int CTextCtrlBase::CalcTextHeight(ThemeFontSet* font_set, float width, const wchar_t* text) {
    int margins[2];
    GetVertTextMargins(margins, font_set);
    return static_cast<int>(std::ceil(MeasureTextInWidth(font_set, width, text) + margins[0] + margins[1] +
                                      UnitFor(font_set ? font_set->dpi_y : 96)));
}

int CTextCtrlBase::FitToText(ThemeFontSet* font_set, BOOL keep_left_top, int min_size, int max_size) {
    CWnd* w = owner_window;
    if (!w || !w->m_hWnd) return 0;
    RECT r{};
    w->GetWindowRect(&r);
    // MoveWindow takes parent client coordinates for a child and screen coordinates for a
    // top-level window, so only a child's rectangle is converted.
    if (CWnd* parent = (w->GetStyle() & WS_CHILD) ? w->GetParent() : nullptr) parent->ScreenToClient(&r);
    // The minimum is tested first and therefore beats a smaller maximum: measured 50 with minimum
    // 80 and maximum 60 gives 80.
    auto fit = [&](int measured) { return measured < min_size ? min_size : std::min(measured, max_size); };
    if (multi_line) {
        const int h = fit(CalcTextHeight(font_set, static_cast<float>(r.right - r.left), nullptr));
        if (keep_left_top) r.bottom = r.top + h;
        else r.top = r.bottom - h;
        w->MoveWindow(&r, TRUE);
        return h;
    }
    const int width = fit(CalcTextWidth(font_set, nullptr));
    if (keep_left_top) r.right = r.left + width;
    else r.left = r.right - width;
    w->MoveWindow(&r, TRUE);
    return width;
}

// ---- the base window ----

CBaseWnd::CBaseWnd() : CTextCtrlBase(this) {}

// Derived parts are already gone here, so virtual calls made while the window is destroyed reach
// this class's versions at most. A derived class that needs its own DestroyChildren to run must
// have its window destroyed earlier. The tooltip is checked separately because OnDestroy skips
// DestroyChildren when creation did not finish.
CBaseWnd::~CBaseWnd() {
    if (m_hWnd) DestroyWindow();
    if (tooltip.m_hWnd) tooltip.DestroyWindow();
}

BOOL CBaseWnd::CreateWnd(DWORD style, const RECT& rect, const wchar_t* window_name, CWnd* parent, UINT id) {
    return CreateWndEx(style, 0, rect, window_name, parent, id);
}

BOOL CBaseWnd::CreateWndEx(DWORD style, DWORD ex_style, const RECT& rect, const wchar_t* window_name, CWnd* parent,
                           UINT id) {
    // Cleared before the window exists, so size messages that arrive during creation record the
    // size but do not lay out children that are not there yet.
    created = 0;
    static const wchar_t* window_class = RegisterWndClass(CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW, LoadCursor(nullptr, IDC_ARROW));
    return CreateEx(ex_style, window_class, window_name, style, rect, parent, id);
}

// Passes the request up through the CBaseWnd parents until an override handles it; 0 means that
// none did.
int CBaseWnd::SetDefaultFocus() {
    if (auto* parent = dynamic_cast<CBaseWnd*>(GetParent())) return parent->SetDefaultFocus();
    return 0;
}

void CBaseWnd::RelayoutChildren(BOOL do_it) {
    if (do_it) LayoutChildren(client_size[0], client_size[1], ContextInUse()->font_set);
}

void CBaseWnd::LayoutChildren(int, int, ThemeFontSet*) {}
void CBaseWnd::RefreshState() {}
void CBaseWnd::OnMouseEnter(UINT, CPoint) {}
void CBaseWnd::OnDpiContextChanged(const ImageProcess::ColorProfile::Profile*, WND_DPI_CONTEXT*) {}
void CBaseWnd::OnDropFiles(std::vector<std::wstring>*) {}
void CBaseWnd::GetToolTipText(UINT) {}

CWnd* CBaseWnd::GetTopLevelWnd() {
    if (!top_level) {
        CWnd* w = this;
        while (w && (w->GetStyle() & WS_CHILD)) w = w->GetParent();
        top_level = w;
    }
    return top_level;
}

// An index outside the colour table falls back to slot 18, which also covers the unset value
// 0xFFFF in a table shorter than that.
D2D1_COLOR_F CBaseWnd::BackgroundColor() {
    const ThemeColorTable& colors = ContextInUse()->monitor_info->colors;
    return colors.data[color_index >= 0 && color_index < static_cast<int64_t>(colors.colors.size()) ? color_index : 18];
}

// A child with no colour of its own takes its parent's, and a top-level window takes slot 18. The
// font index is overwritten in either case, by the parent's or by 3, so a derived class that wants
// another font must set it after calling this. FALSE makes OnCreate abandon the window.
BOOL CBaseWnd::CreateChildren(ThemeFontSet*, const ThemeColorTable*) {
    auto* parent = dynamic_cast<CBaseWnd*>(GetParent());
    if (color_index == 0xFFFF) color_index = parent && (GetStyle() & WS_CHILD) ? parent->color_index : 18;
    if (color_index == 0xFFFF) color_index = 18;
    font_index = parent && (GetStyle() & WS_CHILD) ? parent->font_index : 3;
    if (accepts_files) DragAcceptFiles(TRUE);
    if (!tooltip.Create(this, TTS_NOPREFIX)) return FALSE;
    tooltip.SendMessage(TTM_ACTIVATE, TRUE);
    // A maximum width also lets the tooltip break its text into several lines; without one it
    // shows a single line.
    tooltip.SendMessage(TTM_SETMAXTIPWIDTH, 0, GetSystemMetrics(SM_CXSCREEN));
    return TRUE;
}

void CBaseWnd::OnCreated(ThemeFontSet* font_set, const ThemeColorTable*) {
    // Keyboard-driven windows keep the input method out of their keys.
    if (focusable && detach_input_method) GetWidget()->setAttribute(Qt::WA_InputMethodEnabled, false);
    RECT r{};
    GetWindowRect(&r);
    LayoutChildren(r.right - r.left, r.bottom - r.top, font_set);
    RefreshState();
}

void CBaseWnd::DestroyChildren() {
    created = 0;
    mouse_inside = 0;
    if (tooltip.m_hWnd) tooltip.DestroyWindow();
}

void CBaseWnd::DrawGdi(CDC* dc, Gdiplus::Graphics*, int cx, int cy, ThemeFontSet* font_set,
                       const ThemeColorTable* colors) {
    // The font stays selected on return, so an override that calls this first can draw text at
    // once. OnPaint restores the DC afterwards.
    dc->SelectObject(&font_set->gdi_fonts[std::clamp(font_index, 0, 8)]);
    const int64_t slot = color_index >= 0 && color_index < static_cast<int64_t>(colors->colors.size()) ? color_index : 18;
    dc->FillSolidRect(0, 0, cx, cy, ColorFToColorRef(&colors->data[slot]));
}

void CBaseWnd::OnGetMinMaxInfo(MINMAXINFO* info) {
    CWnd::OnGetMinMaxInfo(info);
    // Windows can send this message before WM_NCCREATE, when no context has been chosen. The own
    // context is filled here so that the font set used for scaling exists.
    if (!own_context.monitor) UpdateDpiContextMonitor(&own_context, this);
    const ThemeFontSet* fs = ContextInUse()->font_set;
    info->ptMinTrackSize = {fs->ScaleX(min_track[0]), fs->ScaleY(min_track[1])};
    // The no-limit value passes through unscaled, as multiplying it would overflow an int.
    info->ptMaxTrackSize = {max_track[0] == 0x7FFFFFFF ? 0x7FFFFFFF : fs->ScaleX(max_track[0]),
                            max_track[1] == 0x7FFFFFFF ? 0x7FFFFFFF : fs->ScaleY(max_track[1])};
}

// The context has to be settled before OnCreate, which reads fonts and colours from it. A child
// stores a pointer into its top-level window or dialog rather than a copy, so that window must
// outlive it. Under a top-level window of another kind the pointer stays null and ContextInUse
// falls back to the own context.
BOOL CBaseWnd::OnNcCreate(CREATESTRUCTW* cs) {
    if (GetStyle() & WS_CHILD) {
        CWnd* top = GetTopLevelWnd();
        if (auto* base = dynamic_cast<CBaseWnd*>(top)) context_in_use = base->ContextInUse();
        else if (auto* dialog = dynamic_cast<CBaseDialog*>(top)) context_in_use = &dialog->dpi_context;
    } else {
        if (!own_context.monitor) UpdateDpiContextMonitor(&own_context, this);
        top_level = this;
        context_in_use = &own_context;
    }
    return CWnd::OnNcCreate(cs);
}

// The order matters: children first, then OnCreated with its layout, then the context message that
// hands over the monitor profile, and created last, which opens OnSize to layout. Returning -1
// makes window creation fail.
int CBaseWnd::OnCreate(CREATESTRUCTW* cs) {
    WND_DPI_CONTEXT* context = ContextInUse();
    const ThemeColorTable* colors = &context->monitor_info->colors;
    if (!CreateChildren(context->font_set, colors)) return -1;
    OnCreated(context->font_set, colors);
    SendMessage(WM_LV_DPI_CONTEXT_CHANGED, 0, reinterpret_cast<LPARAM>(context));
    created = 1;
    return CWnd::OnCreate(cs);
}

void CBaseWnd::OnEnable(BOOL enable) {
    CWnd::OnEnable(enable);
    if (GetStyle() & WS_CHILD) {
        // The veil depends on disabled ancestors too, so descendants change their look along with
        // this window and need a repaint.
        InvalidateWndTree(this);
        InvalidateRect(nullptr, FALSE);
    }
}

// Claims the background is erased without drawing it; DrawGdi fills it in the back buffer, which
// avoids a flash between erasing and painting.
BOOL CBaseWnd::OnEraseBkgnd(CDC*) { return TRUE; }

// Climbs from this window through its child ancestors and paints one veil at the first disabled
// one, however many are disabled. The top-level window itself is not tested.
void CBaseWnd::DrawVeilGdi(Gdiplus::Graphics* graphics, int cx, int cy) {
    for (CWnd* w = this; w && (w->GetStyle() & WS_CHILD); w = w->GetParent()) {
        if (w->IsWindowEnabled()) continue;
        auto* parent = dynamic_cast<CBaseWnd*>(GetParent());
        const D2D1_COLOR_F color =
            parent ? parent->own_context.monitor_info->colors.data[parent->color_index == 0xFFFF ? 18 : parent->color_index]
                   : BackgroundColor();
        DWORD argb = 0;
        ColorFToARGB(&color, &argb);
        // Keeps the red, green and blue bits and replaces alpha with 0x80, about half: 0xFF203040
        // becomes 0x80203040.
        Gdiplus::SolidBrush veil_brush(Gdiplus::Color((argb & 0x00FFFFFF) | 0x80000000u));
        graphics->FillRectangle(&veil_brush, Gdiplus::RectF{0, 0, static_cast<float>(cx), static_cast<float>(cy)});
        return;
    }
}

void CBaseWnd::OnPaint() {
    RECT client{};
    GetClientRect(&client);
    WND_DPI_CONTEXT* context = GetWndDpiContext(this);
    PAINTSTRUCT ps{};
    CDC* dc = BeginPaint(&ps);
    // A pending erase or an empty paint rectangle means the whole client area is repainted.
    // Otherwise only the dirty part is copied to the window, although DrawGdi still gets the full
    // client size.
    const RECT rect = ps.fErase || CRect(ps.rcPaint).IsRectEmpty() ? client : ps.rcPaint;
    BackBuffer& buffer = SharedBackBuffer();
    const bool begun = buffer.Begin(dc, rect);
    if (buffer.memory_made) {
        Gdiplus::Graphics graphics(&buffer.memory);
        const int saved = buffer.memory.SaveDC();
        const Gdiplus::GraphicsState state = graphics.Save();
        DrawGdi(&buffer.memory, &graphics, client.right, client.bottom, context->font_set, &context->monitor_info->colors);
        graphics.Restore(state);
        buffer.memory.RestoreDC(saved);
        // Drawn after both states are restored, so a clip or transform left by DrawGdi cannot
        // shift or cut the veil. The block then ends, which finishes with GDI+ before End copies
        // the buffer.
        if (veil) DrawVeilGdi(&graphics, client.right, client.bottom);
    }
    if (begun) buffer.End();
    EndPaint(&ps);
}

HBRUSH CBaseWnd::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctl_color) {
    if (ctl_color != CTLCOLOR_STATIC) return CWnd::OnCtlColor(dc, wnd, ctl_color);
    const D2D1_COLOR_F background = BackgroundColor();
    const COLORREF color = ColorFToColorRef(&background);
    if (dc) {
        dc->SetBkColor(color);
        dc->SetBkMode(TRANSPARENT);
    }
    // The brush is a member because the caller uses it after this returns; it is rebuilt only when
    // the theme or monitor colour has changed.
    if (!static_brush.IsCreated() || static_brush.Color() != color) static_brush.CreateSolidBrush(color);
    return &static_brush;
}

void CBaseWnd::OnSetFocus(CWnd* old_focus) {
    CWnd::OnSetFocus(old_focus);
    if (focusable) InvalidateRect(nullptr, FALSE);
}

void CBaseWnd::OnKillFocus(CWnd* new_focus) {
    CWnd::OnKillFocus(new_focus);
    if (focusable) InvalidateRect(nullptr, FALSE);
}

void CBaseWnd::OnMouseMove(UINT flags, CPoint point) {
    CWnd::OnMouseMove(flags, point);
    // Leave tracking is one-shot in Windows, so it is requested again on each entry, and
    // mouse_inside keeps OnMouseEnter to one call per visit.
    if (!mouse_inside) {
        TRACKMOUSEEVENT track{sizeof(track), TME_LEAVE, m_hWnd, 0};
        TrackMouseEvent(&track);
        mouse_inside = 1;
        OnMouseEnter(flags, point);
    }
    last_mouse = point;
}

void CBaseWnd::OnMouseLeave() {
    CWnd::OnMouseLeave();
    // Resetting the position lets the first move after re-entry through, even at the old spot;
    // PreTranslateMessage would otherwise drop it as a repeat.
    last_mouse = {0x7FFFFFFF, 0x7FFFFFFF};
    mouse_inside = 0;
}

void CBaseWnd::OnLButtonDown(UINT flags, CPoint point) {
    CWnd::OnLButtonDown(flags, point);
    if (focusable) SetFocus();
    else SetDefaultFocus();
}

BOOL CBaseWnd::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    auto* hdr = reinterpret_cast<NMHDR*>(lParam);
    if (hdr && hdr->code == TTN_NEEDTEXTW) {
        auto* disp = reinterpret_cast<NMTTDISPINFOW*>(lParam);
        // With TTF_IDISHWND the sender's id is a window handle, which is turned into that window's
        // control id, or 0 when no window is found.
        const UINT id = (disp->uFlags & TTF_IDISHWND)
                            ? static_cast<UINT>(CWnd::FromHandle(reinterpret_cast<HWND>(hdr->idFrom))
                                                    ? CWnd::FromHandle(reinterpret_cast<HWND>(hdr->idFrom))->GetDlgCtrlID()
                                                    : 0)
                            : static_cast<UINT>(hdr->idFrom);
        GetToolTipText(id);
        // The tooltip receives a pointer into tooltip_text, so GetToolTipText must leave its text
        // in that member and not in a local string.
        disp->lpszText = tooltip_text.data();
        *result = 0;
        return TRUE;
    }
    if (hdr && hdr->code == TTN_SHOW) {
        *result = 0;
        if (tooltip.m_hWnd)
            tooltip.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(&ContextInUse()->font_set->gdi_fonts[5]), TRUE);
        return TRUE;
    }
    return CWnd::OnNotify(wParam, lParam, result);
}

void CBaseWnd::OnWindowPosChanged(WINDOWPOS* pos) {
    CWnd::OnWindowPosChanged(pos);
    if (GetStyle() & WS_CHILD) return;
    // Only the top-level window watches for a monitor change; children share its context and learn
    // of the change from the posted message.
    if (UpdateDpiContextMonitor(&own_context, this)) PostDpiContextChangedToTree(this, &own_context);
}

void CBaseWnd::OnSize(UINT type, int cx, int cy) {
    CWnd::OnSize(type, cx, cy);
    ThemeFontSet* fs = ContextInUse()->font_set;
    const bool top = !(GetStyle() & WS_CHILD);
    // A recorded size of 0x0 stands for "not sized yet". The handler returns without recording,
    // because WM_DPICHANGED resizes the window and a nested OnSize does the rest with the new font
    // set. At 144 DPI with a 96-DPI font set, cx 800 becomes 1200.
    if (top && (type == SIZE_RESTORED || type == SIZE_MAXIMIZED) && client_size[0] == 0 && client_size[1] == 0) {
        // The first size of a top-level window: on a monitor of another DPI it rescales first.
        int dx = 96, dy = 96;
        GetMonitorDpi(MonitorFromWindow(m_hWnd, MONITOR_DEFAULTTONEAREST), &dx, &dy);
        if (static_cast<UINT>(dx) != fs->dpi_x || static_cast<UINT>(dy) != fs->dpi_y) {
            RECT r{};
            GetWindowRect(&r);
            RECT suggested{r.left, r.top, r.left + static_cast<LONG>(std::lrint(cx * double(dx) / fs->dpi_x)),
                           r.top + static_cast<LONG>(std::lrint(cy * double(dy) / fs->dpi_y))};
            SendMessage(WM_DPICHANGED, MAKEWPARAM(static_cast<WORD>(dx), static_cast<WORD>(dy)),
                        reinterpret_cast<LPARAM>(&suggested));
            if (type == SIZE_MAXIMIZED) {
                ShowWindow(SW_RESTORE);
                ShowWindow(SW_MAXIMIZE);
            }
            return;
        }
    }
    // Recorded even before creation ends or while minimised, whereas layout waits for a usable
    // size. A child lays itself out before it notifies its parent, so the parent sees the finished
    // result.
    client_size[0] = cx;
    client_size[1] = cy;
    if (type != SIZE_MINIMIZED && cx > 0 && cy > 0 && created) {
        LayoutChildren(cx, cy, fs);
        if (!top)
            if (CWnd* parent = GetParent()) {
                NMHDR hdr{m_hWnd, static_cast<UINT_PTR>(GetDlgCtrlID()), NM_LV_SIZE_CHANGED};
                parent->SendMessage(WM_NOTIFY, hdr.idFrom, reinterpret_cast<LPARAM>(&hdr));
            }
    }
}

void CBaseWnd::OnDestroy() {
    if (created) DestroyChildren();
    own_context.Reset();
    CWnd::OnDestroy();
}

void CBaseWnd::OnDropFiles(HDROP drop) {
    if (!accepts_files) return CWnd::OnDropFiles(drop);
    std::vector<std::wstring> paths;
    paths.reserve(10);
    const UINT count = DragQueryFile(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
        // With no buffer the call returns the length without the terminator, hence the extra
        // character that is trimmed afterwards. A path whose second query disagrees with the first
        // is skipped.
        const UINT length = DragQueryFile(drop, i, nullptr, 0);
        if (length == 0) continue;
        std::wstring path(length + 1, L'\0');
        if (DragQueryFile(drop, i, path.data(), length + 1) != length) continue;
        path.resize(length);
        paths.push_back(std::move(path));
    }
    // The drop handle is released before the handler runs, which is possible because the paths
    // have been copied.
    DragFinish(drop);
    if (!paths.empty()) OnDropFiles(&paths);
}

// The new DPI and font set go into the own context before the window is resized, since the
// resulting OnSize lays out from them. While dpi_change is 1, WM_LV_QUERY_DPI_CHANGING reports the
// change in progress. The return value is 1 when the DPI is already current and 0 otherwise.
LRESULT CBaseWnd::OnDpiChanged(WPARAM wParam, LPARAM lParam) {
    const UINT dx = LOWORD(wParam), dy = HIWORD(wParam);
    if (dx == own_context.dpi_x && dy == own_context.dpi_y) return 1;
    own_context.dpi_x = dx;
    own_context.dpi_y = dy;
    own_context.font_set = GetThemeFontSet(dx, dy);
    dpi_change = 1;
    SetTooltipFontForTree(this, own_context.font_set);
    RECT current{};
    GetWindowRect(&current);
    if (const auto* suggested = reinterpret_cast<const RECT*>(lParam)) {
        SetWindowPos(nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        // If the window already had the suggested rectangle, no size message follows, so the
        // layout for the new fonts is done directly.
        if (EqualRect(current, *suggested)) LayoutChildren(client_size[0], client_size[1], own_context.font_set);
    }
    dpi_change = 0;
    return 0;
}

LRESULT CBaseWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_SETTEXT: {
        const LRESULT r = CWnd::WindowProc(message, wParam, lParam);
        InvalidateRect(nullptr, FALSE);
        return r;
    }
    case WM_HELP: return 0;
    case WM_DPICHANGED: return OnDpiChanged(wParam, lParam);
    case WM_LV_DEFERRED_REPAINT: {
        // However many were queued, one repaint.
        MSG m;
        while (PeekMessage(&m, m_hWnd, WM_LV_DEFERRED_REPAINT, WM_LV_DEFERRED_REPAINT, PM_REMOVE)) {
        }
        if (IsWindowVisible()) InvalidateRect(nullptr, FALSE);
        return 0;
    }
    case WM_LV_QUERY_DPI_CHANGING:
        if (lParam) *reinterpret_cast<int*>(lParam) = dpi_change;
        return 0;
    case WM_LV_DPI_CONTEXT_CHANGED: {
        auto* context = reinterpret_cast<WND_DPI_CONTEXT*>(lParam);
        if (context) OnDpiContextChanged(&context->monitor_info->profile, context);
        InvalidateRect(nullptr, FALSE);
        return 0;
    }
    default: return CWnd::WindowProc(message, wParam, lParam);
    }
}

// Handles Tab where no dialog does. It climbs through control-parent containers to the outermost
// one, so Tab can cross nested panels, and leaves the key to the default path if that is a
// CDialog. Otherwise the key is consumed even when there is no next control. Entering a
// single-line edit selects its text.
BOOL CBaseWnd::PreTranslateMessage(MSG* msg) {
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_TAB) {
        CWnd* base = focusable ? GetParent() : this;
        while (base && (base->GetStyle() & WS_CHILD) && (base->GetExStyle() & WS_EX_CONTROLPARENT)) base = base->GetParent();
        if (base && !dynamic_cast<CDialog*>(base)) {
            CWnd* next = base->GetNextDlgTabItem(CWnd::FromHandle(msg->hwnd), (GetKeyState(VK_SHIFT) & 0x8000) != 0);
            if (next) {
                next->SetFocus();
                if (dynamic_cast<CEdit*>(next) && !(next->GetStyle() & ES_MULTILINE)) {
                    next->SendMessage(EM_SETSEL, 0, -1);
                    next->SendMessage(EM_SCROLLCARET);
                }
            }
            return TRUE;
        }
        return CWnd::PreTranslateMessage(msg);
    }
    if (msg->message == WM_MOUSEMOVE && msg->hwnd == m_hWnd) {
        // The tooltip sees the move before repeats are dropped, so its timing does not depend on
        // the filter. OnMouseMove later stores the position compared here.
        if (tooltip.m_hWnd) tooltip.SendMessage(TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(msg));
        // Repeated moves without movement go no further.
        if (GET_X_LPARAM(msg->lParam) == last_mouse.x && GET_Y_LPARAM(msg->lParam) == last_mouse.y) return TRUE;
        return FALSE;
    }
    return CWnd::PreTranslateMessage(msg);
}

// The old opacity must be read before the layered style and new opacity are applied. A window
// without that style counts as 100; one already at 179/255 returns 70, from 70.2 rounded.
int ShowWndTranslucent(CWnd* wnd) {
    if (!wnd || !wnd->m_hWnd) return 0;
    int opacity = 0;
    QWidget* frame = wnd->GetFrameWidget();
    if (wnd->IsWindowVisible()) {
        const long alpha = std::lrint(frame->windowOpacity() * 255.0);
        opacity = (wnd->GetExStyle() & WS_EX_LAYERED) ? static_cast<int>(std::lrint(alpha * 100.0 / 255.0)) : 100;
    }
    wnd->ModifyStyleEx(0, WS_EX_LAYERED);
    frame->setWindowOpacity(179 / 255.0);
    wnd->ShowWindow((wnd->GetStyle() & WS_MAXIMIZE) ? SW_SHOWMAXIMIZED : SW_SHOW);
    return opacity;
}

}  // namespace LVCTRL
