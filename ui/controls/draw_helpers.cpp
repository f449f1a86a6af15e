/*
 * Paints small shapes, frames and fills on a Direct2D target that the caller passes in, one text
 * helper using GDI instead. The drawing code builds up layers: a later fill covers part of an
 * earlier one, so the order of calls decides what is seen. A single brush is usually recoloured
 * between steps rather than created again. Where a brush or bitmap is created here, failure is
 * thrown as an HRESULT, so callers must be ready to catch that type. Frame thickness comes from
 * the window's DPI context, or from a unit or DPI argument.
 */
#include "ui/controls/draw_helpers.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "ui/controls/control_support.h"
#include "ui/framework/dpi_context.h"

using platform::paint::D2DRenderTarget;
using platform::paint::D2DSolidColorBrush;

namespace {

// Never returns null: a failed creation leaves by throwing the HRESULT, so callers use the brush
// unchecked.
std::shared_ptr<D2DSolidColorBrush> SolidBrush(D2DRenderTarget* target, const D2D1_COLOR_F& color) {
    std::shared_ptr<D2DSolidColorBrush> brush;
    const HRESULT hr = target->CreateSolidColorBrush(color, &brush);
    if (FAILED(hr)) throw hr;
    return brush;
}

D2D1_RECT_F RectF(float l, float t, float r, float b) { return {l, t, r, b}; }

}  // namespace

// The product applies the saved transform first and the matrix second. With a saved shift of 10
// and a matrix scaling by 2, x = 5 lands at 30, not 20.
D2DTransformGuard::D2DTransformGuard(D2DRenderTarget* target, const D2D1_MATRIX_3X2_F& matrix)
    : target_(target), saved_(target->GetTransform()) {
    target_->SetTransform(D2D1::Matrix3x2F(saved_) * matrix);
}

// Puts back the whole saved matrix instead of undoing the multiplication, so transforms set inside
// the scope are dropped too. The target is held by plain pointer and must outlive the guard;
// nested guards must end in reverse order.
D2DTransformGuard::~D2DTransformGuard() { target_->SetTransform(saved_); }

void FillArrowTriangle(D2DRenderTarget* target, const platform::paint::D2DBrush* brush, const D2D1_RECT_F& r,
                       int direction) {
    if (!target || !brush || r.right - r.left <= 0 || r.bottom - r.top <= 0) return;
    const float mx = (r.left + r.right) / 2, my = (r.top + r.bottom) / 2;
    // An unknown direction leaves all three points at the origin, which gives a figure without
    // area.
    D2D1_POINT_2F p[3] = {{0, 0}, {0, 0}, {0, 0}};
    switch (direction) {
    case 0: p[0] = {r.left, my}, p[1] = {r.right, r.top}, p[2] = {r.right, r.bottom}; break;
    case 1: p[0] = {r.right, my}, p[1] = {r.left, r.bottom}, p[2] = {r.left, r.top}; break;
    // For a rectangle 0, 0, 10, 6 the tip is at 5, 0 and the base runs from 10, 6 to 0, 6.
    case 2: p[0] = {mx, r.top}, p[1] = {r.right, r.bottom}, p[2] = {r.left, r.bottom}; break;
    case 3: p[0] = {mx, r.bottom}, p[1] = {r.left, r.top}, p[2] = {r.right, r.top}; break;
    default: break;
    }
    // The antialias mode belongs to the target and would affect later drawing, so it is saved here
    // and put back even when the geometry cannot be built.
    const D2D1_ANTIALIAS_MODE saved = target->GetAntialiasMode();
    target->SetAntialiasMode(D2D1_ANTIALIAS_MODE_PER_PRIMITIVE);
    platform::paint::D2DPathGeometry triangle;
    std::unique_ptr<platform::paint::D2DGeometrySink> sink;
    if (SUCCEEDED(triangle.Open(&sink))) {
        // The figure starts at the first point, so just the other two are added as lines; closing
        // it supplies the third side.
        sink->BeginFigure(p[0], D2D1_FIGURE_BEGIN_FILLED);
        sink->AddLines(p + 1, 2);
        sink->EndFigure(D2D1_FIGURE_END_CLOSED);
        // A path geometry can be filled only after its sink has closed successfully.
        if (SUCCEEDED(sink->Close())) target->FillGeometry(triangle, *brush);
    }
    target->SetAntialiasMode(saved);
}

void FillArrowTriangleColor(D2DRenderTarget* target, const D2D1_COLOR_F& color, const D2D1_RECT_F& rect,
                            int direction) {
    const auto brush = SolidBrush(target, color);
    FillArrowTriangle(target, brush.get(), rect, direction);
}

// The outline leaves the last unit on the right and bottom to the shadow. With one-pixel units, a
// rectangle 0, 0, 100, 50 has its outline within 0, 0, 99, 49 and returns 1, 1, 98, 48.
RECT DrawSunkenFrame(CWnd* window, D2DRenderTarget* target, const RECT& rect) {
    const LVCTRL::WND_DPI_CONTEXT* context = GetWndDpiContext(window);
    const ThemeColorTable& colors = context->monitor_info->colors;
    const int d = LVCTRL::DeviceUnit(context->dpi_x), dy = LVCTRL::DeviceUnit(context->dpi_y);
    // Direct2D centres a stroke on its path, so the path is moved in by half the thickness to
    // cover whole pixels: at d = 1 and left = 10 it runs at 10.5 and covers 10 to 11.
    const float h = d / 2.0f;
    const auto brush = SolidBrush(target, colors.data[28]);
    target->DrawRectangle(RectF(rect.left + h, rect.top + h, rect.right - 2 * d + h, rect.bottom - 2 * d + h), *brush,
                          static_cast<float>(d));
    brush->SetColor(colors.data[29]);
    // The right strip starts one unit below the top, which sets the shadow off from the corner;
    // the bottom strip stops one unit short of the right edge, where this one already covers the
    // corner.
    target->FillRectangle(RectF(float(rect.right - d), float(rect.top + d), float(rect.right), float(rect.bottom)),
                          *brush);
    target->FillRectangle(
        RectF(float(rect.left), float(rect.bottom - d), float(rect.left + (rect.right - rect.left) - d), float(rect.bottom)),
        *brush);
    return {rect.left + d, rect.top + dy, rect.right - 2 * d, rect.bottom - 2 * dy};
}

// The inner box and the lines start two units down because the outline's top side lies between d
// and 2d. The first unit row therefore keeps the fill colour across the whole width.
void DrawPanelBackground(CWnd* window, D2DRenderTarget* target, int cx, int cy, const D2D1_COLOR_F& fill,
                         const D2D1_COLOR_F& inner) {
    const LVCTRL::WND_DPI_CONTEXT* context = GetWndDpiContext(window);
    const ThemeColorTable& colors = context->monitor_info->colors;
    const float d = static_cast<float>(LVCTRL::DeviceUnit(context->dpi_x)), w = static_cast<float>(cx), h = static_cast<float>(cy);
    const auto brush = SolidBrush(target, fill);
    target->FillRectangle(RectF(0, 0, w, h), *brush);
    brush->SetColor(inner);
    target->FillRectangle(RectF(d, 2 * d, w - d, h - d), *brush);
    brush->SetColor(colors.data[29]);
    target->FillRectangle(RectF(d, 2 * d, w - d, 3 * d), *brush);
    brush->SetColor(colors.data[31]);
    target->FillRectangle(RectF(d, h - 2 * d, w - d, h - d), *brush);
    brush->SetColor(colors.data[28]);
    // Drawn last, with its path half a unit inside the sides and bottom. At d = 2 the top path is
    // at y = 3, so the stroke covers 2 to 4.
    target->DrawRectangle(RectF(d / 2, 1.5f * d, w - d / 2, h - d / 2), *brush, d);
}

int DrawShadowedTextGdi(CDC* dc, const std::wstring& text, const RECT& rect, COLORREF text_color,
                        const ThemeColorTable* colors, int dpi) {
    const int previous = dc->SetBkMode(TRANSPARENT);
    // Rounds to whole pixels: 96 DPI gives 1, 144 DPI gives 1.5 and so 2.
    const int d = static_cast<int>(std::lround(dpi / 96.0));
    RECT shadow{rect.left + d, rect.top + d, rect.right + d, rect.bottom + d};
    dc->SetTextColor(ColorFToColorRef(&colors->data[44]));
    // The shadow goes first so that the text proper lies over it; the returned height comes from
    // the second call alone.
    dc->DrawText(text, &shadow, DT_SINGLELINE | DT_VCENTER);
    RECT own = rect;
    dc->SetTextColor(text_color);
    const int height = dc->DrawText(text, &own, DT_SINGLELINE | DT_VCENTER);
    dc->SetBkMode(previous);
    return height ? height + 1 : 0;
}

// The hover fill is laid over the pressed or checked state, so both can apply in one call. With
// neither on nor hovered nothing is drawn, and the brush keeps its colour; otherwise it is left
// with the last colour used.
void DrawButtonFills(D2DRenderTarget* target, D2DSolidColorBrush* brush, const ThemeColorTable* colors, int cx, int cy,
                     int unit, bool on, bool disabled, bool hovered) {
    const float w = static_cast<float>(cx), h = static_cast<float>(cy), d = static_cast<float>(unit);
    if (on) {
        brush->SetColor(colors->data[disabled ? 43 : 41]);
        if (disabled) target->DrawRectangle(RectF(d / 2, d / 2, w - d / 2, h - d / 2), *brush, d);
        else target->FillRectangle(RectF(0, 0, w, h), *brush);
    }
    if (hovered) {
        brush->SetColor(colors->data[35]);
        target->FillRectangle(RectF(0, 0, w, h), *brush);
    }
}

std::shared_ptr<platform::paint::D2DBitmapBrush> CreateCheckerBrush(D2DRenderTarget* target, int cell,
                                                                    const D2D1_COLOR_F& first, const D2D1_COLOR_F& second) {
    // A cell below 1 counts as 1, so the tile is never empty and its side is always even.
    const int side = 2 * std::max(cell, 1);
    // Premultiplied B, G, R, A bytes, little-endian in one word.
    const auto packed = [](const D2D1_COLOR_F& c) {
        // Colour channels are multiplied by alpha before rounding. Red 1, green 0.5, blue 0 at
        // alpha 0.5 gives the bytes 128, 64 and 0 with alpha 128, packed as 0x80804000.
        const auto byte = [](float v) { return static_cast<uint32_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
        return byte(c.a) << 24 | byte(c.r * c.a) << 16 | byte(c.g * c.a) << 8 | byte(c.b * c.a);
    };
    std::vector<uint32_t> tile(static_cast<size_t>(side * side));
    // Equal halves in x and y take the first colour. With a cell of 2 the side is 4: row 0 is
    // first, first, second, second, and row 2 is the reverse.
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            tile[static_cast<size_t>(y * side + x)] = packed((x < side / 2) == (y < side / 2) ? first : second);
    std::shared_ptr<platform::paint::D2DBitmap> bitmap;
    std::shared_ptr<platform::paint::D2DBitmapBrush> brush;
    // The pitch is 4 * side because each pixel takes four bytes and rows have no padding. The
    // brush is tried only if the bitmap succeeded, so one check below covers both.
    HRESULT hr = target->CreateBitmap({uint32_t(side), uint32_t(side)}, tile.data(), uint32_t(4 * side), false, &bitmap);
    if (SUCCEEDED(hr))
        hr = target->CreateBitmapBrush(bitmap, D2D1_EXTEND_MODE_WRAP, D2D1_EXTEND_MODE_WRAP,
                                       D2D1_BITMAP_INTERPOLATION_MODE_LINEAR, &brush);
    if (FAILED(hr)) throw hr;
    return brush;
}

namespace LVCTRL {

// Scales from one stored bitmap whatever other sizes the image has, so the result grows evenly
// with the DPI: a width of 25 at 144 DPI is 37.5, giving 38.
SIZE GetSizeForDpi(const CDpiAwareImage* image, int dpi) {
    const __DPIAWAREBITMAP* step = image ? image->Smallest() : nullptr;
    if (!step) return {0, 0};
    const CWICBitmap& smallest = step->bitmap;
    const LONG w = static_cast<LONG>(smallest.width), h = static_cast<LONG>(smallest.height);
    if (dpi == 96) return {w, h};
    return {static_cast<LONG>(std::lround(w * dpi / 96.0)), static_cast<LONG>(std::lround(h * dpi / 96.0))};
}

void ClearDpiImageMap(DpiImageMap& map) { map.clear(); }

}  // namespace LVCTRL
