/*
 * Shows a histogram above a two-row grid of image size and pixel values, with an optional metadata
 * button below. Pixel reports enter through the outer panel, are turned into ten strings by the
 * sub-panel, and are painted from those strings at the next render. Height calculation and layout
 * work from the same metrics and must be changed together. The metadata command has to be set
 * before the children are created, because it decides whether the button exists.
 */
#include "editor/panels/histogram_info_panel.h"

#include <cmath>

#include "editor/panels/editor_host.h"
#include "utils/dictionary.h"
#include "utils/text_format.h"

namespace LVCTRL {

namespace {

constexpr const wchar_t* kCaptions[CHistogramInfoSubPanel::kCells] = {L"W:", L"H:", L"R:", L"G:", L"B:",
                                                                        L"X:", L"Y:", L"H:", L"S:", L"L:"};
// These are indexes into the captions, values and cells, so the order must match kCaptions. HUE
// breaks the one-letter pattern because H is already the height; its index 7 has the caption "H:".
enum Cell { W, H, R, G, B, X, Y, HUE, S, L };

// "%.1f" of the value with a unit, a trailing ".0" left out (50% rather than 50.0%).
std::wstring Percentish(double value, const wchar_t* unit) {
    std::wstring text = localization::FormatText(L"%.1f", {value});
    // 50.0 becomes "50" and 33.33 stays "33.3" before the unit is added. The length test ensures
    // that something is left in front of the removed part.
    if (text.size() > 2 && text.compare(text.size() - 2, 2, L".0") == 0) text.resize(text.size() - 2);
    return text + unit;
}

}  // namespace

CHistogramInfoSubPanel::CHistogramInfoSubPanel() {
    for (std::wstring& v : values) v = L"-";
}

// Every text starts as a dash and is replaced only when its data is usable. An 800 x 600 image
// with no pixel, or with x at 800, shows its size and dashes elsewhere.
void CHistogramInfoSubPanel::FormatPixelInfo(const PIXEL_INFO* info, int width, int height,
                                             std::wstring texts[kCells]) {
    for (int i = 0; i < kCells; ++i) texts[i] = L"-";
    if (width <= 0 || height <= 0) return;
    texts[W] = std::to_wstring(width);
    texts[H] = std::to_wstring(height);
    if (!info || info->x < 0 || info->x >= width || info->y < 0 || info->y >= height) return;
    texts[X] = std::to_wstring(info->x);
    texts[Y] = std::to_wstring(info->y);
    texts[R] = Percentish(info->red * 100.0, L"%");
    texts[G] = Percentish(info->green * 100.0, L"%");
    texts[B] = Percentish(info->blue * 100.0, L"%");
    // A negative hue means there is none to show, so the dash stays.
    if (info->hue >= 0) texts[HUE] = Percentish(info->hue, L"\u00B0");
    texts[S] = Percentish(info->saturation * 100.0, L"%");
    texts[L] = Percentish(info->lightness * 100.0, L"%");
}

// The texts are stored even while the panel is hidden, so they are current when it next paints;
// only the grid is invalidated, not the histogram.
void CHistogramInfoSubPanel::UpdatePixelInfo(const PIXEL_INFO* info, int width, int height) {
    FormatPixelInfo(info, width, height, values);
    if (m_hWnd && IsWindowVisible()) InvalidateRect(&grid_rect, FALSE);
}

// Adds up what LayoutChildren places. With a scaled histogram height of 100, R 20, gap 4 and
// margin 8 this is 160, and the button adds its height of 24 plus a gap of 4, giving 188.
int CHistogramInfoSubPanel::CalcHeight(ThemeFontSet* fs) {
    const int R = fs->metrics[3], gap = fs->metrics[4], margin = fs->metrics[5];
    int h = fs->ScaleY(100) + gap + 2 * R + 2 * margin;
    if (metadata_command) h += R + 2 * gap;
    return h;
}

BOOL CHistogramInfoSubPanel::CreateChildren(ThemeFontSet* fs, const ThemeColorTable* colors) {
    if (!CSubPanel::CreateChildren(fs, colors)) return FALSE;
    if (!histogram.Create({0, 0, 10, 10}, this, 1000)) return FALSE;
    if (metadata_command &&
        !metadata_button.Create(localization::dictionary::LookupText(L"IDS_METADATA"), {-10, 0, 0, 10}, this, 1001))
        return FALSE;
    return TRUE;
}

void CHistogramInfoSubPanel::LayoutChildren(int cx, int cy, ThemeFontSet* fs) {
    CSubPanel::LayoutChildren(cx, cy, fs);
    const int R = fs->metrics[3], gap = fs->metrics[4], margin = fs->metrics[5];
    const int hist_h = fs->ScaleY(100);
    histogram.MoveWindow(margin, margin, cx - 2 * margin, hist_h, TRUE);
    const int top = margin + hist_h + gap;
    grid_rect = {margin, top, cx - margin, top + 2 * R};
    // The distance from one column to the next, margin included. For cx 308 and margin 8 it is 60:
    // the first cell spans 8 to 60 and the fifth 248 to 300, which is cx less the margin.
    const double w = margin + (cx - 6.0 * margin) / 5.0;
    for (int i = 0; i < kCells; ++i) {
        const int col = i % 5, row = i / 5;
        const int left = margin + static_cast<int>(std::nearbyint(col * w));
        // Rounds the next column's start and then takes off the margin, so neighbouring cells stay
        // exactly one margin apart and rounding errors do not add up across the row.
        const int right = margin + static_cast<int>(std::nearbyint((col + 1) * w)) - margin;
        cells[i] = {left, top + row * R, right, top + (row + 1) * R};
    }
    if (metadata_button.m_hWnd)
        metadata_button.MoveWindow(margin, grid_rect.bottom + gap, grid_rect.right - grid_rect.left, R + gap, TRUE);
    InvalidateRect(&grid_rect, FALSE);
}

void CHistogramInfoSubPanel::OnRender(platform::paint::D2DRenderTarget* dc, int cx, int cy, const RECT* update,
                                      ThemeFontSet* fs, const ThemeColorTable* colors) {
    CSubPanel::OnRender(dc, cx, cy, update, fs, colors);
    const UINT flags = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX;
    const float one_x = static_cast<float>(fs->ScaleX(1)), one_y = static_cast<float>(fs->ScaleY(1));
    const D2D1_COLOR_F caption = colors->data[24], value = colors->data[46];
    for (int i = 0; i < kCells; ++i) {
        const RECT& c = cells[i];
        const D2D1_RECT_F box{static_cast<float>(c.left), static_cast<float>(c.top), static_cast<float>(c.right),
                              static_cast<float>(c.bottom)};
        DrawTextLayoutColor(&caption_layouts_[i], dc, kCaptions[i], 3, flags | DT_LEFT, &box, &caption, fs, FALSE);
        // Caption and value share a cell, one aligned left and the other right; the value is also
        // shifted by one scaled unit right and down.
        const D2D1_RECT_F moved{box.left + one_x, box.top + one_y, box.right + one_x, box.bottom + one_y};
        DrawTextLayoutColor(&layouts[i], dc, values[i].c_str(), 3, flags | DT_RIGHT, &moved, &value, fs, FALSE);
    }
}

BOOL CHistogramInfoSubPanel::OnCommand(WPARAM wParam, LPARAM lParam) {
    // The button's id is consumed even when there is no command or host to send it to; other ids
    // go to the base class.
    if (LOWORD(wParam) == 1001) {
        if (metadata_command && host) host->SendCommand(metadata_command);
        return TRUE;
    }
    return CSubPanel::OnCommand(wParam, lParam);
}

CHistogramInfoPanel::CHistogramInfoPanel(IEditorHost* host) : CAccordionTitlePanel(1, 0) {
    sub_panel.host = host;
    color_index = 21;
}

int CHistogramInfoPanel::GetFixedHeight(ThemeFontSet* fs) { return fs->metrics[10]; }

BOOL CHistogramInfoPanel::CreateChildren(ThemeFontSet* fs, const ThemeColorTable* colors) {
    if (!CAccordionTitlePanel::CreateChildren(fs, colors)) return FALSE;
    SetWindowText(localization::dictionary::LookupText(L"IDS_HISTOGRAMINFOPANEL_TITLE"));
    font_index = 4;
    // The sub-panel is a member, so the part is given its address; a negative result means it was
    // not added.
    if (part.AddChild(&sub_panel) < 0) return FALSE;
    part.Expand();
    return TRUE;
}

void CHistogramInfoPanel::OnPixelInfo(const PIXEL_INFO* info, int width, int height, bool /*click*/) {
    sub_panel.UpdatePixelInfo(info, width, height);
}

// May be called before the window exists: the settings are then only stored. On a live window the
// layout is run again at the current size, followed by a repaint if visible and new tooltips.
void CHistogramInfoPanel::SetClippingShortcut(const std::wstring& text) {
    CHistogramWnd& h = sub_panel.histogram;
    h.ShowClippingToggles = true;
    h.ClippingShortcut = text;
    if (h.m_hWnd) {
        RECT r{};
        h.GetClientRect(&r);
        h.LayoutChildren(r.right, r.bottom, h.ContextInUse()->font_set);
        if (h.IsWindowVisible()) h.InvalidateRect(nullptr, FALSE);
        h.UpdateToolTips();
    }
}

void CHistogramInfoPanel::SetClippingStates(int flags) { sub_panel.histogram.SetClippingIndicators(flags); }

}  // namespace LVCTRL
