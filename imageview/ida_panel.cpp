/*
 * Turns clicks on the bar into zoom calls on the bound image window and view-mode calls on the
 * parent display area, and follows that window back through the navigator notifications. OnCommand
 * carries the requests out; the Notify methods bring the radios, enabled states and held button
 * into line. step_index is shared by the step radio's caption, the menu's check mark and the zoom
 * requests, so both directions update it. A new step caption can have another width, so the bar is
 * laid out again after it changes. Until the bar has a window the notifications do nothing.
 */
#include "imageview/ida_panel.h"

#include <algorithm>
#include <cmath>

#include "imageview/display_area.h"
#include "imageview/image_wnd.h"
#include "ui/controls/control_support.h"
#include "ui/controls/dialog_controls.h"
#include "ui/controls/draw_helpers.h"
#include "ui/framework/dpi_context.h"

namespace LVCTRL {

namespace {

// Valid step indexes are 0 to 12, so the scale menu's ids run from 100 to 112.
constexpr int kStepCount = 13;

// Shared by Create and LayoutChildren, so that the vertical centring of the controls agrees with
// the height the bar was given.
int BarHeight(const ThemeFontSet* fs) { return fs->ScaleY(36); }

D2D1_RECT_F RectF(float l, float t, float r, float b) { return {l, t, r, b}; }

// "Before|After  Left|Right": two pairs of texts.
std::wstring PairTip(const wchar_t* a, const wchar_t* b, const wchar_t* c, const wchar_t* d) {
    return DictText(a) + L"|" + DictText(b) + L"  " + DictText(c) + L"|" + DictText(d);
}

}  // namespace

// ---- the layout button ----

CIDARadioButton::CIDARadioButton(int kind) : CCheckButton(1, 1, 0), icon_kind(kind) { veil = 1; }

void CIDARadioButton::OnRender(platform::paint::D2DRenderTarget* dc, int cx, int cy, const RECT* update,
                               ThemeFontSet* font_set, const ThemeColorTable* colors) {
    CCheckButton::OnRender(dc, cx, cy, update, font_set, colors);
    const int s = Unit();
    // In a client of 45 x 28, r is 11 (0.4 * 28 = 11.2), which makes the icon 22 wide and 16 high
    // (0.75 * 11 = 8.25, rounded to 8, twice) and puts its corner at 11, 6.
    const int r = int(std::lround(0.4 * std::min(cx, cy)));
    const int w = 2 * r, h = 2 * int(std::lround(0.75 * r));
    const float x = float((cx - w) / 2), y = float((cy - h) / 2);
    const auto icon = [&](float dx, int color) {
        brush->SetColor(colors->data[color]);
        // The stroke lies inside the rectangle so that it stays on whole pixels.
        const float half = s / 2.0f;
        dc->DrawRectangle(RectF(x + dx + half, y + dx + half, x + dx + w - half, y + dx + h - half), *brush, float(s));
        // The integer divisions keep the divider on whole pixels: with w 22 and s 1 it runs from
        // 10 to 11, with s 2 from 10 to 12.
        if (icon_kind == 1) dc->FillRectangle(RectF(x + dx + (w - s) / 2, y + dx, x + dx + (w + s) / 2, y + dx + h), *brush);
        if (icon_kind == 2) dc->FillRectangle(RectF(x + dx, y + dx + (h - s) / 2, x + dx + w, y + dx + (h + s) / 2), *brush);
    };
    const bool plain = !checked && !mouse_inside;
    // The offset copy is painted first, s pixels right and down, so that the icon itself covers
    // the overlap. A checked button or one under the pointer has no such copy.
    if (plain) icon(float(s), 37);
    icon(0, checked ? 43 : mouse_inside ? 42 : 41);
}

// ---- the glyph buttons ----

CIDAPushButton::CIDAPushButton(int kind) : CBaseButton(1), glyph_kind(kind) { veil = 1; }

void CIDAPushButton::OnRender(platform::paint::D2DRenderTarget* dc, int cx, int cy, const RECT* update,
                              ThemeFontSet* font_set, const ThemeColorTable* colors) {
    CBaseButton::OnRender(dc, cx, cy, update, font_set, colors);
    const int s = Unit();
    const auto glyph = [&](int shift, int color) {
        brush->SetColor(colors->data[color]);
        const float d = float(shift);
        if (glyph_kind == 0) {
            // With cy 30 each triangle is 11 wide and 5 high; the upper one spans 7 to 12 and the
            // lower one 14 to 19. The width is odd for every cy, which leaves a single middle
            // column for the tip.
            const int tw = 2 * (cy / 6) + 1, th = cy / 6;
            const float left = float((cx - tw) / 2) + d;
            const float apex = float(7 * cy / 30) + d, base = float(cy / 6 + 14 * cy / 30) + d;
            FillArrowTriangle(dc, brush.get(), RectF(left, apex, left + tw, apex + th), 2);
            FillArrowTriangle(dc, brush.get(), RectF(left, base - th, left + tw, base), 3);
            return;
        }
        const int length = (3 * std::min(cx, cy) + 2) / 5;
        int thick = length / 10;
        // An odd thickness is raised to the next even one, so that half of it is a whole number of
        // pixels on each side of the centre. For a 28 x 28 button the length is 17 and the
        // thickness goes from 1 to 2.
        thick += thick % 2;
        const float mx = cx / 2.0f + d, my = cy / 2.0f + d;
        dc->FillRectangle(RectF(mx - length / 2.0f, my - thick / 2.0f, mx + length / 2.0f, my + thick / 2.0f), *brush);
        if (glyph_kind == 1)
            dc->FillRectangle(RectF(mx - thick / 2.0f, my - length / 2.0f, mx + thick / 2.0f, my + length / 2.0f), *brush);
    };
    const bool plain = !pressed && !mouse_inside;
    if (plain) glyph(s, 37);
    // The pressed selector sinks to where its offset copy was drawn; plus and minus stay in place
    // and show the press by colour alone.
    glyph(glyph_kind == 0 && pressed ? s : 0, pressed ? 43 : mouse_inside ? 42 : 41);
}

// ---- the show-before button ----

void CShowBeforeButton::SetHeld(int on) {
    // Compares truth values, so repeating a state paints nothing. Without a window the state is
    // still stored and the first paint picks it up.
    if ((held != 0) == (on != 0)) return;
    held = on ? 1 : 0;
    if (m_hWnd) InvalidateRect(nullptr, FALSE);
}

void CShowBeforeButton::OnLButtonDown(UINT flags, CPoint point) {
    if (target) target->SetShowUnedited(1);
    SetHeld(1);
    CPushButton::OnLButtonDown(flags, point);  // takes the capture
}

// Ends the view when the capture goes away without a button release. held is cleared before the
// target is called, so a nested call returns at once.
void CShowBeforeButton::EndShowing() {
    if (!held) return;
    SetHeld(0);
    if (target) target->SetShowUnedited(0);
}

void CShowBeforeButton::OnLButtonUp(UINT flags, CPoint point) {
    // Released anywhere: the unedited view ends as it began, with the press.
    const bool was_held = held != 0;
    // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED: OnCaptureChanged then reaches
    // EndShowing with held at 0, and the target is told once, from here.
    SetHeld(0);
    if (GetCapture() == this) ReleaseCapture();
    if (was_held && target) target->SetShowUnedited(0);
    CPushButton::OnLButtonUp(flags, point);
}

void CShowBeforeButton::OnCaptureChanged(CWnd* wnd) {
    CPushButton::OnCaptureChanged(wnd);
    if (wnd != this) EndShowing();
}

void CShowBeforeButton::OnRender(platform::paint::D2DRenderTarget* dc, int cx, int cy, const RECT* update,
                                 ThemeFontSet* font_set, const ThemeColorTable* colors) {
    // Drawn as pressed while held, whoever holds it.
    const int own = pressed;
    // The base class paints from pressed, so held is lent to it for this one call; the button's
    // own click state is put back afterwards.
    pressed = held;
    CPushButton::OnRender(dc, cx, cy, update, font_set, colors);
    pressed = own;
}

// ---- the bar ----

CIDAPanel::CIDAPanel() : CD2DBaseWnd(0) {
    for (CTextRadioButton* r : {&fit_radio, &fill_radio, &one_to_one_radio, &step_radio}) r->veil = 1;
    show_before.veil = 1;
}

BOOL CIDAPanel::Create(CWnd* parent, UINT id) {
    RECT r{0, 0, 0, 0};
    if (parent && parent->m_hWnd) {
        RECT client{};
        parent->GetClientRect(&client);
        // At 96 DPI a parent client of 800 x 600 gives the rectangle 0, 564, 800, 600. Without a
        // parent window the rectangle stays empty.
        const int h = BarHeight(GetWndDpiContext(parent)->font_set);
        r = {0, client.bottom - h, client.right, client.bottom};
    }
    return CreateWndEx(WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, r, L"IDAPanel", parent, id);
}

BOOL CIDAPanel::CreateChildren(ThemeFontSet* font_set, const ThemeColorTable* colors) {
    if (!CD2DBaseWnd::CreateChildren(font_set, colors)) return FALSE;
    color_index = 20;
    font_index = 2;
    // A placeholder for creation only; LayoutChildren gives the controls their real places.
    const RECT none{0, 0, 1, 1};
    const std::wstring tips[3] = {DictText(L"IDS_IDAPANEL_TIP_SINGLE_VIEW"),
                                  PairTip(L"IDS_BEFORE", L"IDS_AFTER", L"IDS_LEFT", L"IDS_RIGHT"),
                                  PairTip(L"IDS_BEFORE", L"IDS_AFTER", L"IDS_TOP", L"IDS_BOTTOM")};
    for (int i = 0; i < 3; ++i) {
        // The button's index is also its view mode, which OnCommand gets back by subtracting
        // ID_SINGLE.
        if (!layout_buttons[i].Create(L"", none, this, ID_SINGLE + i)) return FALSE;
        layout_buttons[i].SetToolTipText(tips[i].c_str());
    }
    if (!zoom_label.Create((DictText(L"IDS_IDAPANEL_ZOOM") + L":").c_str(), kLabelStyle, none, this, 0xFFFF))
        return FALSE;
    const struct {
        CTextRadioButton* radio;
        std::wstring caption;
        const wchar_t* tip;
        UINT id;
    } radios[] = {{&fit_radio, CImageWnd::GetZoomLabel(ImgView::ZOOM_FIT, 0), L"IDS_IDAPANEL_TIP_FIT", ID_FIT},
                  {&fill_radio, CImageWnd::GetZoomLabel(ImgView::ZOOM_FILL, 0), L"IDS_IDAPANEL_TIP_FILL", ID_FILL},
                  {&one_to_one_radio, L"1:1", L"IDS_IDAPANEL_TIP_1_1", ID_ONE_TO_ONE},
                  {&step_radio, CImageWnd::GetZoomLabel(ImgView::ZOOM_STEP, step_index), nullptr, ID_STEP}};
    for (const auto& r : radios) {
        if (!r.radio->Create(r.caption.c_str(), none, this, r.id)) return FALSE;
        if (r.tip) r.radio->SetToolTipText(DictText(r.tip).c_str());
    }
    const struct {
        CIDAPushButton* button;
        const wchar_t* tip;
        UINT id;
    } pushes[] = {{&select_button, L"IDS_IDAPANEL_TIP_SELECT_SCALE", ID_SELECT_SCALE},
                  {&zoom_in_button, L"IDS_IDAPANEL_TIP_ZOOM_IN", ID_ZOOM_IN},
                  {&zoom_out_button, L"IDS_IDAPANEL_TIP_ZOOM_OUT", ID_ZOOM_OUT}};
    for (const auto& p : pushes) {
        if (!p.button->Create(L"", none, this, p.id)) return FALSE;
        p.button->tip = DictText(p.tip);
        if (p.button->tooltip.m_hWnd) p.button->tooltip.AddTool(p.button, p.button->tip.c_str(), &none, 1);
    }
    if (!show_before.Create(DictText(L"IDS_IDAPANEL_SHOWBEFORE").c_str(), none, this, ID_SHOW_BEFORE)) return FALSE;
    if (show_before.tooltip.m_hWnd)
        show_before.tooltip.AddTool(&show_before, DictText(L"IDS_IDAPANEL_TIP_SHOWBEFORE").c_str(), &none, 1);
    if (!scale_menu.CreatePopupMenu()) return FALSE;
    for (int i = 0; i < kStepCount; ++i)
        scale_menu.AppendMenu(MF_STRING, ID_FIRST_SCALE + i, CImageWnd::GetZoomLabel(ImgView::ZOOM_STEP, i).c_str());
    // Nothing to compare or show before a photo with its source is shown.
    for (CWnd* w : {static_cast<CWnd*>(&layout_buttons[0]), static_cast<CWnd*>(&layout_buttons[1]),
                    static_cast<CWnd*>(&layout_buttons[2]), static_cast<CWnd*>(&show_before)})
        w->EnableWindow(FALSE);
    return TRUE;
}

void CIDAPanel::DestroyChildren() {
    // The handle is still null when CreateChildren stopped before making the menu.
    if (scale_menu.m_hMenu) scale_menu.DestroyMenu();
    CD2DBaseWnd::DestroyChildren();
}

// Measures the captions first, then sets the layout buttons from the left end and the zoom
// controls from the right end inwards. The show-before button takes the width left between the two
// groups.
void CIDAPanel::LayoutChildren(int cx, int cy, ThemeFontSet* fs) {
    CD2DBaseWnd::LayoutChildren(cx, cy, fs);
    // This is the last child window CreateChildren makes, so its handle tells that the others
    // exist too.
    if (!show_before.m_hWnd) return;
    const int c = fs->metrics[10], m0 = fs->metrics[5];
    const int layout_w = c * 5 / 4, selector_w = c / 2;
    const int h = BarHeight(fs), m = (h - c) / 2, reserved = fs->ScaleX(300);
    const auto fitted = [&](CBaseWnd& w) {
        w.MoveWindow(0, m, 0, c, FALSE);
        return w.FitToText(fs, TRUE, 0, 0xFFFF);
    };
    const int label_w = fitted(zoom_label), fit_w = fitted(fit_radio), fill_w = fitted(fill_radio);
    const int one_w = fitted(one_to_one_radio), step_w = fitted(step_radio);
    // With c 28, m 4, m0 8, 300 reserved and captions of 250 in all, the fixed parts take 757. A
    // bar 957 wide has 200 to spare, so both groups move 100 inwards; a bar narrower than 757 gets
    // no shift.
    const int spare = cx - 2 * m0 - 2 * m - reserved -
                      (label_w + fit_w + fill_w + one_w + step_w + selector_w + 3 * layout_w + 2 * c + m0);
    const int shift = spare >= 1 ? spare / 2 : 0;
    int left = m + shift;
    for (CIDARadioButton& b : layout_buttons) {
        b.MoveWindow(left, m, layout_w, c, TRUE);
        left += layout_w;
    }
    int right = cx - m - shift;
    // Moves the right edge in before placing, so the calls below run from the bar's right end to
    // the left, the reverse of reading order.
    const auto place = [&](CWnd& w, int width) {
        right -= width;
        w.MoveWindow(right, m, width, c, TRUE);
    };
    place(zoom_out_button, c);
    place(zoom_in_button, c);
    place(select_button, selector_w);
    place(step_radio, step_w);
    place(one_to_one_radio, one_w);
    place(fill_radio, fill_w);
    place(fit_radio, fit_w);
    right -= m0;
    place(zoom_label, label_w);
    const int show_left = left + m0;
    // On a narrow bar the two groups can meet or overlap; the width then stops at 0 instead of
    // going negative.
    show_before.MoveWindow(show_left, m, std::max(0, right - m0 - show_left), c, TRUE);
    // The tooltips were registered with the placeholder rectangle under tool id 1; they get the
    // buttons' real client area here, after the move.
    for (CIDAPushButton* b : {&select_button, &zoom_in_button, &zoom_out_button})
        if (b->tooltip.m_hWnd) {
            RECT client{};
            b->GetClientRect(&client);
            b->tooltip.SetToolRect(b, 1, &client);
        }
}

void CIDAPanel::CheckViewMode(int mode) {
    if (mode >= 0 && mode < 3 && layout_buttons[mode].m_hWnd) layout_buttons[mode].SetCheck(1);
}

// Changes the text only. Callers run RelayoutChildren afterwards, because the radio's width and
// all places to its left depend on the caption.
void CIDAPanel::SetStepCaption() {
    step_radio.SetWindowText(CImageWnd::GetZoomLabel(ImgView::ZOOM_STEP, step_index).c_str());
    step_radio.InvalidateRect(nullptr, FALSE);
}

void CIDAPanel::ChooseScale() {
    if (!scale_menu.m_hMenu || !select_button.m_hWnd) return;
    for (int i = 0; i < kStepCount; ++i)
        scale_menu.CheckMenuItem(ID_FIRST_SCALE + i, MF_BYCOMMAND | (i == step_index ? MF_CHECKED : MF_UNCHECKED));
    RECT r{};
    select_button.GetWindowRect(&r);
    // TPM_BOTTOMALIGN puts the menu's lower edge at the selector's top, so it opens upwards from
    // the bar. TPM_RETURNCMD hands the id back here instead of sending WM_COMMAND; a dismissed
    // menu gives 0, which the range test below turns away.
    const UINT id = UINT(scale_menu.TrackPopupMenu(
        TPM_LEFTALIGN | TPM_BOTTOMALIGN | TPM_VERPOSANIMATION | TPM_RETURNCMD, r.left, r.top, this));
    if (id >= ID_FIRST_SCALE && id < ID_FIRST_SCALE + kStepCount) ApplyScaleChoice(id);
}

void CIDAPanel::ApplyScaleChoice(UINT id) {
    // Set first because the caption and the zoom request both read it: id 106 gives step 6. When
    // SetZoom reports the view back, NotifyViewChanged finds the step unchanged and skips a second
    // layout.
    step_index = int(id - ID_FIRST_SCALE);
    step_radio.SetCheck(1);
    SetStepCaption();
    RelayoutChildren(TRUE);
    // Sent even when the step is shown already: the window may have been scrolled away from it.
    if (imageWnd) imageWnd->SetZoom(ImgView::ZOOM_STEP, &step_index, nullptr);
    SetDefaultFocus();
}

BOOL CIDAPanel::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    switch (id) {
    case ID_SINGLE:
    case ID_LEFT_RIGHT:
    case ID_TOP_BOTTOM:
        // Under a parent of another type the layout buttons have no effect.
        if (auto* area = dynamic_cast<CImageDisplayArea*>(GetParent())) area->SetViewMode(int(id - ID_SINGLE));
        return TRUE;
    case ID_FIT:
    case ID_FILL:
    case ID_ONE_TO_ONE:
    case ID_STEP:
        if (imageWnd) {
            // The mode is the distance from ID_FIT, so these four ids must stay in the order of
            // the ZOOM_ constants: ID_STEP gives 1006 - 1003 = 3.
            const int mode = int(id - ID_FIT);
            imageWnd->SetZoom(mode, mode == ImgView::ZOOM_STEP ? &step_index : nullptr, nullptr);
        }
        SetDefaultFocus();
        return TRUE;
    case ID_SELECT_SCALE: ChooseScale(); return TRUE;
    case ID_ZOOM_IN:
    case ID_ZOOM_OUT:
        if (imageWnd) imageWnd->ZoomStep(id == ID_ZOOM_IN, nullptr);
        SetDefaultFocus();
        return TRUE;
    // Nothing is left to do for the click, since the button's mouse handlers switch the view on
    // press and release.
    case ID_SHOW_BEFORE: return TRUE;
    default: return CD2DBaseWnd::OnCommand(wParam, lParam);
    }
}

// ---- following the main window ----

void CIDAPanel::NotifyImageChanged(int, int) {
    if (!m_hWnd) return;
    const BOOL enable = imageWnd && imageWnd->source_image ? TRUE : FALSE;
    show_before.EnableWindow(enable);
    // Only a button whose state differs is switched, so a run of image updates leaves the layout
    // buttons alone.
    for (CIDARadioButton& b : layout_buttons)
        if ((b.IsWindowEnabled() != FALSE) != (enable != FALSE)) b.EnableWindow(enable);
}

void CIDAPanel::NotifyViewChanged(const float*, int, int, int zoom_mode, int step) {
    if (!m_hWnd) return;
    switch (zoom_mode) {
    case ImgView::ZOOM_FIT: fit_radio.SetCheck(1); break;
    case ImgView::ZOOM_FILL: fill_radio.SetCheck(1); break;
    case ImgView::ZOOM_ONE_TO_ONE: one_to_one_radio.SetCheck(1); break;
    case ImgView::ZOOM_STEP:
        // A step without a menu entry leaves the radios and the caption as they are.
        if (step < 0 || step >= kStepCount) break;
        if (step != step_index) {
            step_index = step;
            SetStepCaption();
            RelayoutChildren(TRUE);
        }
        step_radio.SetCheck(1);
        break;
    default: break;
    }
}

void CIDAPanel::SetDisabled(int disabled) {
    if (!m_hWnd) return;
    const BOOL enable = disabled ? FALSE : TRUE;
    // The layout buttons come back only with something to compare.
    const BOOL layouts = enable && imageWnd && imageWnd->source_image ? TRUE : FALSE;
    for (CIDARadioButton& b : layout_buttons) b.EnableWindow(layouts);
    for (CWnd* w : {static_cast<CWnd*>(&fit_radio),
                    static_cast<CWnd*>(&fill_radio), static_cast<CWnd*>(&one_to_one_radio),
                    static_cast<CWnd*>(&step_radio), static_cast<CWnd*>(&select_button),
                    static_cast<CWnd*>(&zoom_in_button), static_cast<CWnd*>(&zoom_out_button)})
        w->EnableWindow(enable);
}

void CIDAPanel::NotifyShowOriginal(int shown) {
    // SetHeld ignores a state the button already has, so a notice that follows the button's own
    // press causes no extra paint.
    if (m_hWnd) show_before.SetHeld(shown);
}

}  // namespace LVCTRL
