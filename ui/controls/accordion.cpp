/*
 * Builds a stack of titled sections that open and close on a click, with an optional on/off switch
 * in each title. The host owns the title panels; each holds a collapsible part, and the part shows
 * one current child panel. Size changes travel upwards: the part resizes itself and notifies its
 * title, the title fits itself around the part and notifies the host, and the host moves the
 * sections below. Every level must finish its own resizing before it notifies, because the next
 * one measures the window it was told about.
 */
#include "ui/controls/accordion.h"

#include <algorithm>

#include "ui/controls/draw_helpers.h"
#include "ui/controls/panel_messages.h"
#include "ui/controls/panel_support.h"
#include "utils/dictionary.h"

namespace LVCTRL {

namespace {

constexpr DWORD kChildStyle = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
// Control ids of the sections: the section at index i has id 1000 + i. The host's OnNotify turns
// an id in this range back into the index.
constexpr UINT kFirstSection = 1000, kLastSection = 1100;

D2D1_RECT_F ToRectF(const RECT& r) {
    return {static_cast<float>(r.left), static_cast<float>(r.top), static_cast<float>(r.right),
            static_cast<float>(r.bottom)};
}

// Sends a bare notification header to the parent. It has to be SendMessage, as the header lives on
// this stack frame; it also means the parent has finished its layout when the call returns.
void SendHeader(CWnd* from, UINT code) {
    CWnd* parent = from->GetParent();
    if (!parent) return;
    NMHDR hdr{from->m_hWnd, static_cast<UINT_PTR>(from->GetDlgCtrlID()), code};
    parent->SendMessage(WM_NOTIFY, hdr.idFrom, reinterpret_cast<LPARAM>(&hdr));
}

}  // namespace

// ---- the collapsible part ----

BOOL CCollapsibleWnd::Create(int y, CWnd* parent) {
    // Starts with zero height across the parent's full width; Expand gives it its real height. The
    // id 1000 is the one the title panel checks for in OnNotify.
    if (!parent || !parent->m_hWnd) return FALSE;
    RECT client{};
    parent->GetClientRect(&client);
    return CreateWndEx(kChildStyle, WS_EX_CONTROLPARENT, {0, y, client.right, y}, L"CollapsibleWnd", parent, 1000);
}

BOOL CCollapsibleWnd::CreateChildren(ThemeFontSet* font_set, const ThemeColorTable* colors) {
    if (!CD2DBaseWnd::CreateChildren(font_set, colors)) return FALSE;
    return line.Create(0, this);
}

// Returns null when there is no current child, so callers test the result and not the index.
CSubPanel* CCollapsibleWnd::CurrentChild() const {
    return current >= 0 && current < static_cast<int>(children.size()) ? children[current] : nullptr;
}

// Adds a panel and returns its index, or -1 on failure. The first child becomes current and is
// shown if the part is open; later ones are hidden and disabled. A panel already in the list is
// taken out first and goes to the end, so its index may change. Its window is destroyed and
// created anew, but the object is not deleted here.
int CCollapsibleWnd::AddChild(CSubPanel* panel) {
    if (!panel) return -1;
    if (auto it = std::find(children.begin(), children.end(), panel); it != children.end()) {
        const int index = static_cast<int>(it - children.begin());
        if (panel->m_hWnd) panel->DestroyWindow();
        children.erase(it);
        if (index == current) current = -1;
        else if (index < current) --current;
    }
    // Makes OnNotify ignore size changes the panel reports while its window is being created.
    in_layout = 1;
    if (panel->m_hWnd) panel->DestroyWindow();
    RECT client{};
    GetClientRect(&client);
    ThemeFontSet* fs = ContextInUse()->font_set;
    if (!panel->Create(0, fs->metrics[14], client.right, 0, this)) {
        in_layout = 0;
        return -1;
    }
    if (current < 0) current = 0;
    children.push_back(panel);
    if (children.size() > 1) {
        panel->ShowWindow(SW_HIDE);
        panel->EnableWindow(FALSE);
    } else if (!collapsed) {
        Expand();
    }
    in_layout = 0;
    return static_cast<int>(children.size()) - 1;
}

// Sets the height to fit the current child: its top offset, the child's height and two pixel
// units. Does nothing without a child window. Calling it on an open part is allowed and simply
// fits it again.
void CCollapsibleWnd::Expand() {
    CSubPanel* child = CurrentChild();
    if (!m_hWnd || !child || !child->m_hWnd) return;
    ThemeFontSet* fs = ContextInUse()->font_set;
    const RECT own = RectInParent(this), r = RectInParent(child);
    const int top = fs->metrics[14], p = PixelAt(fs->dpi_x);
    ResizeWindow(this, own.right - own.left, top + 2 * p + (r.bottom - r.top));
    MoveWindowTo(child, r.left, top);
    child->ShowWindow(SW_SHOW);
    // Must be set before the notification, because the title panel reads it while handling the
    // message to choose the triangle's shape.
    collapsed = 0;
    NotifyParent(NM_LV_EXPANDED);
}

// Shrinks the part to zero height and hides the child. The child keeps its own height, from which
// Expand later works out the size again.
void CCollapsibleWnd::Collapse() {
    if (!m_hWnd) return;
    const RECT own = RectInParent(this);
    ResizeWindow(this, own.right - own.left, 0);
    if (CSubPanel* child = CurrentChild(); child && child->m_hWnd) child->ShowWindow(SW_HIDE);
    collapsed = 1;
    NotifyParent(NM_LV_COLLAPSED);
}

void CCollapsibleWnd::NotifyParent(UINT code) { SendHeader(this, code); }

void CCollapsibleWnd::OnSize(UINT type, int cx, int cy) {
    CD2DBaseWnd::OnSize(type, cx, cy);
    CSubPanel* child = CurrentChild();
    if (!child || !child->m_hWnd) return;
    line.LayoutAt();
    const RECT r = RectInParent(child);
    // Only the width is passed on to the child. Stopping when it already matches avoids a needless
    // resize and the notifications that could follow it.
    if (r.right - r.left == cx) return;
    // The resize below may make the child report a new size; the flag keeps OnNotify from
    // answering that with another Expand in the middle of this one.
    in_layout = 1;
    ResizeWindow(child, cx, r.bottom - r.top);
    in_layout = 0;
}

BOOL CCollapsibleWnd::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
    if (hdr && hdr->code == NM_LV_SIZE_CHANGED && hdr->idFrom == 1000) {
        *result = 0;
        CSubPanel* child = CurrentChild();
        if (in_layout || !child || !child->m_hWnd || hdr->hwndFrom != child->m_hWnd) return TRUE;
        // The child has changed its height by itself. Running the current state again fits the
        // part and, through its notification, lets the title and the host adjust as well.
        if (collapsed) Collapse();
        else Expand();
        return TRUE;
    }
    return CD2DBaseWnd::OnNotify(wParam, lParam, result);
}

// ---- the title panel ----

CAccordionTitlePanel::CAccordionTitlePanel(int left, int with_switch) : has_switch(with_switch) {
    left_side = left;
    color_index = 20;
}

BOOL CAccordionTitlePanel::CreateTitle(int y, const wchar_t* title, CWnd* parent, UINT id) {
    if (!parent || !parent->m_hWnd) return FALSE;
    created = 0;
    RECT client{};
    parent->GetClientRect(&client);
    // At first the panel is just as high as its title row; FitToContent adds the height of the
    // part later.
    const int t = GetWndDpiContext(parent)->font_set->metrics[10];
    return CreateWndEx(kChildStyle, WS_EX_CONTROLPARENT, {0, y, client.right, y + t},
                       title ? title : L"CAccordionTitlePanel", parent, id);
}

BOOL CAccordionTitlePanel::CreateChildren(ThemeFontSet* font_set, const ThemeColorTable* colors) {
    if (!CFixedHeightPanel::CreateChildren(font_set, colors)) return FALSE;
    if (!part.Create(font_set->metrics[10], this)) return FALSE;
    // The tooltip asks for its text each time through the callback, so GetToolTipText can follow
    // the switch's state. Tool id 1 is used again in LayoutChildren to move the rectangle.
    if (has_switch && tooltip.m_hWnd) tooltip.AddTool(this, LPSTR_TEXTCALLBACKW, &switch_rect, 1);
    return TRUE;
}

// Places the triangle at one end of the title, the switch at the other and the text between. With
// left_side set, cx = 300, p = 1, m = 8, t = 30 and scaling that changes nothing, the open
// triangle starts at x = 9, y = 12, the switch at x = 267, and the text runs from 27 to 259.
void CAccordionTitlePanel::LayoutChildren(int cx, int, ThemeFontSet* fs) {
    const int p = PixelAt(fs->dpi_x), t = fs->metrics[10], m = fs->metrics[5];
    title_rect = {p, 2 * p, cx - p, t};
    const bool open = !part.collapsed;
    const int tw = fs->ScaleY(open ? 10 : 8), th = fs->ScaleY(open ? 8 : 10);
    const int tx = left_side ? m + p : cx - tw - (m + p), ty = p + (t - th) / 2;
    triangle = {tx, ty, tx + tw, ty + th};
    const int sw = fs->ScaleX(24), sh = fs->ScaleY(12);
    const int sx = left_side ? cx - sw - (m + p) : m + p, sy = 2 * p + (t - sh) / 2;
    switch_rect = has_switch ? RECT{sx, sy, sx + sw, sy + sh} : RECT{};
    text_rect = {title_rect.left, 0, title_rect.right, title_rect.bottom};
    // The text keeps clear of the triangle's longer side in both states, so it does not shift when
    // the triangle changes between 10 x 8 and 8 x 10.
    const int ten = fs->ScaleY(10);
    if (left_side) {
        text_rect.left = tx + ten + m;
        if (has_switch) text_rect.right = sx - m;
    } else {
        if (has_switch) text_rect.left = switch_rect.right + m;
        text_rect.right = triangle.right - ten - m;
    }
    // The part keeps its position and height here and only takes the new width; its OnSize hands
    // that on to the child.
    if (part.m_hWnd) {
        const RECT r = RectInParent(&part);
        part.SetWindowPos(nullptr, p, r.top, cx - 2 * p, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    if (has_switch && tooltip.m_hWnd) tooltip.SetToolRect(this, 1, &switch_rect);
}

void CAccordionTitlePanel::GetToolTipText(UINT) {
    tooltip_text = localization::dictionary::LookupText(switch_on ? L"IDS_TURN_OFF" : L"IDS_TURN_ON");
}

void CAccordionTitlePanel::RepaintTitle() {
    if (m_hWnd && IsWindowVisible()) InvalidateRect(&title_rect, FALSE);
}

// Stores the state, repaints and enables or disables the current child. With notify set, the child
// is also sent the matching message, which happens for a click but not for a switch message from
// outside.
void CAccordionTitlePanel::SetSwitch(int on, int notify) {
    switch_on = on;
    RepaintTitle();
    CSubPanel* sub = part.CurrentChild();
    if (sub && sub->m_hWnd) {
        sub->EnableWindow(on);
        if (notify) sub->SendMessage(on ? WM_LV_TITLE_SWITCH_ON : WM_LV_TITLE_SWITCH_OFF);
    }
}

// Puts the part directly under the title row and makes this panel just high enough for both. With
// a title of 30, a part of 100 and a scaled margin of 2 the height is 132; with the part collapsed
// it is 32.
void CAccordionTitlePanel::FitToContent() {
    if (!m_hWnd || !part.m_hWnd) return;
    ThemeFontSet* fs = ContextInUse()->font_set;
    const RECT r = RectInParent(&part), own = RectInParent(this);
    MoveWindowTo(&part, r.left, fs->metrics[10]);
    ResizeWindow(this, own.right - own.left, fs->metrics[10] + (r.bottom - r.top) + fs->ScaleY(2));
    // The triangle turns with the part.
    LayoutChildren(own.right - own.left, client_size[1], fs);
    RepaintTitle();
}

LRESULT CAccordionTitlePanel::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_LV_TITLE_SWITCH_ON || message == WM_LV_TITLE_SWITCH_OFF) {
        // Lets other code set the switch by message. Passing 0 keeps the same message from being
        // sent on to the child.
        SetSwitch(message == WM_LV_TITLE_SWITCH_ON, 0);
        return 0;
    }
    return CFixedHeightPanel::WindowProc(message, wParam, lParam);
}

BOOL CAccordionTitlePanel::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
    if (hdr && hdr->idFrom == 1000 && hdr->hwndFrom == part.m_hWnd &&
        (hdr->code == NM_LV_EXPANDED || hdr->code == NM_LV_COLLAPSED)) {
        *result = 0;
        // Has to come before SendHeader: the host reads this panel's bottom edge to place the
        // sections under it.
        FitToContent();
        SendHeader(this, hdr->code == NM_LV_EXPANDED ? NM_LV_TITLE_EXPANDED : NM_LV_TITLE_COLLAPSED);
        return TRUE;
    }
    return CFixedHeightPanel::OnNotify(wParam, lParam, result);
}

void CAccordionTitlePanel::OnMouseMove(UINT flags, CPoint point) {
    CFixedHeightPanel::OnMouseMove(flags, point);
    // Hover state is frozen during a press, so dragging over the other area does not highlight it.
    if (title_pressed || switch_pressed) return;
    const bool in_title = CRect(title_rect).PtInRect(point);
    const bool on_switch = in_title && has_switch && CRect(switch_rect).PtInRect(point);
    // At most one of the two is set: over the switch, the rest of the title is not highlighted.
    // Repainting only on a change avoids redrawing with every mouse move.
    const int th = in_title && !on_switch, sh = on_switch;
    if (th != title_hover || sh != switch_hover) {
        title_hover = th;
        switch_hover = sh;
        RepaintTitle();
    }
}

void CAccordionTitlePanel::OnMouseLeave() {
    CFixedHeightPanel::OnMouseLeave();
    title_hover = switch_hover = 0;
    RepaintTitle();
}

void CAccordionTitlePanel::OnLButtonDown(UINT flags, CPoint point) {
    CFixedHeightPanel::OnLButtonDown(flags, point);
    // The switch lies inside the title rectangle, so it has to be tested first, or a click on it
    // would fold the section.
    if (has_switch && CRect(switch_rect).PtInRect(point)) switch_pressed = 1;
    else if (CRect(title_rect).PtInRect(point)) title_pressed = 1;
    else return;
    // With the mouse captured, the release arrives here even outside the window, and OnLButtonUp
    // can treat it as a cancelled click.
    SetCapture();
}

void CAccordionTitlePanel::OnLButtonUp(UINT flags, CPoint point) {
    CFixedHeightPanel::OnLButtonUp(flags, point);
    if (switch_pressed) {
        // ReleaseCapture leads to OnCaptureChanged, which clears both flags; by then the branch is
        // already chosen. The action happens only if the button is released over the area where it
        // was pressed.
        switch_pressed = 0;
        ReleaseCapture();
        if (CRect(switch_rect).PtInRect(point)) SetSwitch(!switch_on, 1);
        else RepaintTitle();
    } else if (title_pressed) {
        title_pressed = 0;
        ReleaseCapture();
        if (!CRect(title_rect).PtInRect(point)) return RepaintTitle();
        // Nothing is laid out here: Expand and Collapse notify this panel, and its OnNotify does
        // the fitting.
        if (part.collapsed) part.Expand();
        else part.Collapse();
    }
}

void CAccordionTitlePanel::OnCaptureChanged(CWnd* wnd) {
    CFixedHeightPanel::OnCaptureChanged(wnd);
    // Also covers capture lost to another window in the middle of a press; a later button release
    // then does nothing.
    title_pressed = switch_pressed = 0;
    RepaintTitle();
}

void CAccordionTitlePanel::OnRender(platform::paint::D2DRenderTarget* dc, int cx, int cy, const RECT* update,
                                    ThemeFontSet* fs, const ThemeColorTable* colors) {
    CFixedHeightPanel::OnRender(dc, cx, cy, update, fs, colors);
    DrawPanelBackground(this, dc, cx, cy, colors->data[19], colors->data[color_index]);
    const D2D1_COLOR_F text_color = colors->data[title_hover ? 42 : 41];
    brush->SetColor(text_color);
    const std::wstring title = GetWindowText();
    const D2D1_RECT_F text_box = ToRectF(text_rect);
    const UINT flags = DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX | (left_side ? DT_LEFT : DT_RIGHT);
    DrawShadowedText(&title_layout, dc, title.c_str(), 2, flags, &text_box, brush.get(), fs, colors);
    // The brush was handed to the text drawing, so its colour is set again before the triangle is
    // filled.
    brush->SetColor(text_color);
    FillArrowTriangle(dc, brush.get(), ToRectF(triangle), part.collapsed ? (left_side ? 1 : 0) : 3);
    if (!has_switch) return;
    const RECT inner = DrawSunkenFrame(this, dc, switch_rect);
    // The knob takes 11/20 of the inner width, slightly more than half: for 22 it is 12 wide. On,
    // it sits at the left and hides the coloured half, which is 11 wide; off, it sits at the right
    // and leaves 10 of those visible.
    const int iw = inner.right - inner.left, knob_w = iw * 11 / 20;
    const float top = static_cast<float>(inner.top), bottom = static_cast<float>(inner.bottom);
    brush->SetColor(colors->data[26]);
    dc->FillRectangle({static_cast<float>(inner.left), top, static_cast<float>(inner.left + iw / 2), bottom}, *brush);
    const int kx = switch_on ? inner.left : inner.right - knob_w;
    const D2D1_RECT_F knob{static_cast<float>(kx), top, static_cast<float>(kx + knob_w), bottom};
    brush->SetColor(colors->data[41]);
    dc->FillRectangle(knob, *brush);
    if (switch_hover || switch_pressed) {
        // A copy of the colour at half opacity tints the knob while the mouse is over the switch
        // or pressing it.
        D2D1_COLOR_F half = colors->data[1];
        half.a = 0.5f;
        brush->SetColor(half);
        dc->FillRectangle(knob, *brush);
    }
    const float u = 1.0f;
    // One-unit lines along the edges give the knob a raised look: one colour for top and left,
    // another for bottom and right.
    brush->SetColor(colors->data[29]);
    dc->FillRectangle({knob.left, knob.top, knob.right, knob.top + u}, *brush);
    dc->FillRectangle({knob.left, knob.top, knob.left + u, knob.bottom}, *brush);
    brush->SetColor(colors->data[36]);
    dc->FillRectangle({knob.left, knob.bottom - u, knob.right, knob.bottom}, *brush);
    dc->FillRectangle({knob.right - u, knob.top, knob.right, knob.bottom}, *brush);
    if (switch_on) {
        brush->SetColor(colors->data[37]);
        dc->FillRectangle({knob.right, knob.top, knob.right + u, knob.bottom}, *brush);
        brush->SetColor(colors->data[36]);
        dc->FillRectangle({knob.right + u, knob.top, knob.right + 2 * u, knob.bottom}, *brush);
    }
}

// ---- the host ----

BOOL CAccordionPanelHost::CreateChildren(ThemeFontSet* font_set, const ThemeColorTable* colors) {
    if (!CFixedHeightPanel::CreateChildren(font_set, colors)) return FALSE;
    color_index = 19;
    SetWindowText(L"AccordionPanelHost");
    return TRUE;
}

int CAccordionPanelHost::AddPanel(CSubPanel* panel, const wchar_t* title, int has_switch,
                                  CAccordionTitlePanel* title_panel) {
    // Takes ownership before the first check, so a title_panel passed in is deleted even if the
    // function returns -1. The content panel is not owned here.
    std::unique_ptr<CAccordionTitlePanel> section(title_panel ? title_panel
                                                              : new CAccordionTitlePanel(left_side, has_switch));
    if (!m_hWnd) return -1;
    const UINT id = kFirstSection + static_cast<UINT>(sections.size());
    // The new section starts at the summed height of the existing ones, which is directly below
    // the last.
    if (!section->CreateTitle(GetPanelsHeight(), title, this, id)) return -1;
    if (section->part.AddChild(panel) < 0) {
        section->DestroyWindow();
        return -1;
    }
    RECT client{};
    GetClientRect(&client);
    section->SetPanelWidth(client.right);
    sections.push_back(std::move(section));
    const int index = static_cast<int>(sections.size()) - 1;
    // While AddChild ran, the section was not yet in the list, so a notification from it could not
    // be matched to an entry. The host's height is therefore set here, once the section has been
    // added.
    RestackFrom(index);
    sections[index]->part.Expand();
    return index;
}

int CAccordionPanelHost::GetPanelsHeight() const {
    int h = 0;
    for (const auto& s : sections) {
        const RECT r = RectInParent(s.get());
        h += r.bottom - r.top;
    }
    return h;
}

// Moves the sections after index, starting from its bottom edge, and sets the host's height to the
// end of the stack. If the first of three 32-high sections has grown to 132, the other two are
// stacked from y = 132. An index of -1 restacks everything from 0.
void CAccordionPanelHost::RestackFrom(int index) {
    int y = 0;
    if (index >= 0 && index < static_cast<int>(sections.size())) y = RectInParent(sections[index].get()).bottom;
    std::vector<CWnd*> below;
    for (size_t i = static_cast<size_t>(std::max(index + 1, 0)); i < sections.size(); ++i) below.push_back(sections[i].get());
    SetWindowHeight(this, StackVertically(below, y));
}

void CAccordionPanelHost::LayoutChildren(int cx, int cy, ThemeFontSet*) {
    // The host's height always follows its sections. A different height given from outside is
    // replaced by their sum; widths are passed on only when the heights agree.
    if (cy == GetPanelsHeight()) {
        for (auto& s : sections) s->SetPanelWidth(cx);
    } else {
        ResizeWindow(this, cx, GetPanelsHeight());
    }
    // After a change of DPI the content panels may need other heights. The message is posted, so
    // they deal with it after the current layout is done.
    if (IsDpiChanging(this))
        for (auto& s : sections)
            if (CSubPanel* sub = s->part.CurrentChild(); sub && sub->m_hWnd) sub->PostMessage(WM_LV_UPDATE_HEIGHT);
}

BOOL CAccordionPanelHost::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
    if (hdr && (hdr->code == NM_LV_TITLE_EXPANDED || hdr->code == NM_LV_TITLE_COLLAPSED) &&
        hdr->idFrom >= kFirstSection && hdr->idFrom <= kLastSection) {
        *result = 0;
        // The id gives the index because sections are only appended and are cleared together,
        // never removed one by one.
        RestackFrom(static_cast<int>(hdr->idFrom - kFirstSection));
        return TRUE;
    }
    return CFixedHeightPanel::OnNotify(wParam, lParam, result);
}

void CAccordionPanelHost::DestroyChildren() {
    // The windows are destroyed first, while their objects still exist; clearing the list then
    // deletes the title panels.
    for (auto& s : sections)
        if (s->m_hWnd) s->DestroyWindow();
    sections.clear();
    CFixedHeightPanel::DestroyChildren();
}

}  // namespace LVCTRL
