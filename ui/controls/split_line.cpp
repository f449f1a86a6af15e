/*
 * Paints separators as two flat halves in two theme colours. The horizontal line starts at one
 * pixel by one and gets its real rectangle from LayoutAt, which CreateChildren calls and a panel's
 * layout can call again. The vertical line has no layout of its own: its owner moves it, using the
 * height that Create stored.
 */
#include "ui/controls/split_line.h"

namespace LVCTRL {

namespace {

constexpr UINT kNoId = 0xFFFFFFFF;
constexpr DWORD kStyle = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;

// The upper (or left) part in one theme colour, the rest in the other.
void FillHalves(platform::paint::D2DRenderTarget* dc, platform::paint::D2DSolidColorBrush& brush,
                const ThemeColorTable* colors, const D2D1_RECT_F& first, const D2D1_RECT_F& second, int first_color,
                int second_color) {
    brush.SetColor(colors->data[first_color]);
    dc->FillRectangle(first, brush);
    brush.SetColor(colors->data[second_color]);
    dc->FillRectangle(second, brush);
}

}  // namespace

BOOL CSplitLine::Create(int y, CWnd* parent) { return CreateWndEx(kStyle, 0, {0, y, 1, y + 1}, L"SplitLine", parent, kNoId); }

BOOL CSplitLine::CreateChildren(ThemeFontSet* font_set, const ThemeColorTable* colors) {
    if (!CD2DBaseWnd::CreateChildren(font_set, colors)) return FALSE;
    LayoutAt();
    return TRUE;
}

int CSplitLine::LayoutAt(std::optional<int> y) {
    CWnd* parent = GetParent();
    if (!m_hWnd || !parent) return 0;
    RECT client{}, current{};
    parent->GetClientRect(&client);
    GetWindowRect(&current);
    // GetWindowRect answers in screen coordinates, while SetWindowPos places a child in its
    // parent's client coordinates; without the conversion neither the comparison nor the default
    // top would be right.
    parent->ScreenToClient(&current);
    const int top = y ? *y : current.top;
    const int thickness = ContextInUse()->font_set->metrics[14];
    const int x = left_margin + client.left;
    // With a client area from 0 to 300 and margins of 10 and 20, x is 10 and the width 270.
    const int width = client.right - right_margin - x;
    const bool same_place = x == current.left && top == current.top;
    const bool same_size = width == current.right - current.left && thickness == current.bottom - current.top;
    if (!same_place || !same_size)
        SetWindowPos(nullptr, x, top, width, thickness,
                     SWP_NOZORDER | SWP_NOACTIVATE | (same_place ? SWP_NOMOVE : 0) | (same_size ? SWP_NOSIZE : 0));
    return top + thickness;
}

void CSplitLine::OnRender(platform::paint::D2DRenderTarget* dc, int cx, int cy, const RECT* update,
                          ThemeFontSet* font_set, const ThemeColorTable* colors) {
    CD2DBaseWnd::OnRender(dc, cx, cy, update, font_set, colors);
    const int upper = style == 1 ? 32 : (style == 2 ? 33 : 31), lower = style == 2 ? 30 : 29;
    // Integer division keeps the boundary on a whole unit: a height of 3 gives an upper band of 1
    // and a lower one of 2, and a height of 1 goes entirely to the lower colour.
    const float w = static_cast<float>(cx), half = static_cast<float>(cy / 2), h = static_cast<float>(cy);
    FillHalves(dc, *brush, colors, {0, 0, w, half}, {0, half, w, h}, upper, lower);
}

BOOL CSplitVLine::Create(CWnd* parent, int line_height, int x, int y) {
    // Kept in the member because CSubPanel::LayoutCommandButtons hands it back to MoveWindow when
    // it sets the thickness.
    height = line_height ? line_height : GetWndDpiContext(parent)->font_set->metrics[3];
    return CreateWndEx(kStyle, 0, {x, y, x + 1, y + height}, L"SplitVLine", parent, kNoId);
}

void CSplitVLine::OnRender(platform::paint::D2DRenderTarget* dc, int cx, int cy, const RECT* update,
                           ThemeFontSet* font_set, const ThemeColorTable* colors) {
    CD2DBaseWnd::OnRender(dc, cx, cy, update, font_set, colors);
    const float half = static_cast<float>(cx / 2), w = static_cast<float>(cx), h = static_cast<float>(cy);
    FillHalves(dc, *brush, colors, {0, 0, half, h}, {half, 0, w, h}, 32, 29);
}

}  // namespace LVCTRL
