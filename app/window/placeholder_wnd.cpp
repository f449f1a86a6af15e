/*
 * Draws a centred picture with a text over one part of it, and turns a click on that part into a
 * message to the parent. PictureRect is the base of the geometry: HotRect is derived from it, and
 * painting, cursor and click all ask HotRect, so they agree after a resize or DPI change. Without
 * a picture the hot area is empty, which switches off text, hand cursor and click together.
 */
#include "app/window/placeholder_wnd.h"

#include <algorithm>
#include <cmath>

#include "platform/paint/text_layout.h"
#include "platform/window/cursors.h"
#include "ui/controls/draw_helpers.h"
#include "utils/dictionary.h"

namespace LVCTRL {

namespace {

int ScaleHalfAway(int v, UINT dpi) {
    if (dpi == 96) return v;
    // Rounding works on the magnitude and restores the sign afterwards: at 144 DPI, 9 becomes 13.5
    // and then 14, and -9 becomes -14.
    const double scaled = std::fabs(static_cast<double>(v)) * dpi / 96.0;
    const int magnitude = static_cast<int>(std::floor(scaled + 0.5));
    return v < 0 ? -magnitude : magnitude;
}

}  // namespace

RECT ScaleRectToDpi(const RECT& r, UINT dpi_x, UINT dpi_y) {
    // Edges are rounded separately, so a width is the difference of two rounded edges: at 144 DPI,
    // 9 to 214 becomes 14 to 321, which is 307 wide.
    return {ScaleHalfAway(r.left, dpi_x), ScaleHalfAway(r.top, dpi_y), ScaleHalfAway(r.right, dpi_x),
            ScaleHalfAway(r.bottom, dpi_y)};
}

BOOL CPlaceholderWnd::Create(CWnd* parent, UINT id) {
    color_index = 18;
    return CreateWnd(WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, {0, 0, 10, 10}, L"Placeholder", parent, id);
}

// Read on first use: a start with a photo never shows the placeholder.
CDpiAwareImage* CPlaceholderWnd::Picture() {
    // A null result is not remembered, so the next call asks again.
    if (!normal_image) normal_image = GetSkinImage(L"placeholder");
    return normal_image;
}

RECT CPlaceholderWnd::PictureRect() {
    const int dpi = static_cast<int>(ContextInUse()->dpi_x);
    // Picture() has to run first, as it fills normal_image.
    const SIZE size = Picture() ? GetSizeForDpi(normal_image, dpi) : SIZE{0, 0};
    RECT client{};
    GetClientRect(&client);
    // In a window smaller than the picture the offset stops at 0, so the top-left corner stays
    // visible.
    const LONG x = std::max<LONG>(0, (client.right - size.cx) / 2);
    const LONG y = std::max<LONG>(0, (client.bottom - size.cy) / 2);
    return {x, y, x + size.cx, y + size.cy};
}

RECT CPlaceholderWnd::HotRect() {
    const RECT picture = PictureRect();
    if (picture.right <= picture.left) return {};
    const WND_DPI_CONTEXT* context = ContextInUse();
    CRect hot = ScaleRectToDpi(kHotRect96, context->dpi_x, context->dpi_y);
    // At 96 DPI with the picture at (300, 100), the area runs from (309, 322) to (514, 370).
    hot.OffsetRect(picture.left, picture.top);
    return hot;
}

void CPlaceholderWnd::OnRender(platform::paint::D2DRenderTarget* dc, int cx, int cy, const RECT* update,
                               ThemeFontSet* fs, const ThemeColorTable* colors) {
    CD2DBaseWnd::OnRender(dc, cx, cy, update, fs, colors);
    // Centred in the window, at PictureRect.
    image_renderer.Draw(dc, Picture(), static_cast<int>(ContextInUse()->dpi_x), cx, cy, 0);

    const RECT hot = HotRect();
    if (hot.right <= hot.left) return;
    std::shared_ptr<platform::paint::DWriteTextFormat> format;
    const float size = static_cast<float>(ScaleHalfAway(kTextSize96, ContextInUse()->dpi_y));
    // If the format or the layout can't be created, the picture still stands, just without its
    // text.
    if (FAILED(platform::paint::DWriteTextFormat::Create(L"Segoe UI", 400, DWRITE_FONT_STYLE_NORMAL, 5, size, &format)))
        return;
    format->SetTextAlignment(DWRITE_TEXT_ALIGNMENT_CENTER);
    format->SetParagraphAlignment(DWRITE_PARAGRAPH_ALIGNMENT_CENTER);
    std::unique_ptr<platform::paint::DWriteTextLayout> layout;
    const std::wstring text = localization::dictionary::LookupText(L"IDS_OPENIMAGE");
    if (FAILED(platform::paint::DWriteTextLayout::Create(text, *format, float(hot.right - hot.left),
                                                          float(hot.bottom - hot.top), &layout)))
        return;
    brush->SetColor(D2D1::ColorF(0.86f, 0.86f, 0.86f));
    dc->DrawTextLayout({float(hot.left), float(hot.top)}, *layout, *brush);
}

BOOL CPlaceholderWnd::OnSetCursor(CWnd* wnd, UINT hit_test, UINT message) {
    // The set-cursor message carries no position, so the last known mouse point is used. PtInRect
    // finds no point in an empty rectangle.
    if (CRect(HotRect()).PtInRect(last_mouse)) {
        SetCursor(LoadCursor(nullptr, IDC_HAND));
        return TRUE;
    }
    return CD2DBaseWnd::OnSetCursor(wnd, hit_test, message);
}

void CPlaceholderWnd::OnLButtonUp(UINT flags, CPoint point) {
    CD2DBaseWnd::OnLButtonUp(flags, point);
    // The message is posted, not sent, so this handler doesn't wait for the parent to act on it.
    if (CRect(HotRect()).PtInRect(point) && GetParent()) GetParent()->PostMessage(WM_LV_TOOL_NOTICE, kNoticeHotAreaClicked, 0);
}

}  // namespace LVCTRL
