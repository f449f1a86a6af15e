/*
 * Serves text drawing from one stored layout per cache object. The drawing helpers call
 * UpdateLayout, which compares its inputs with the stored ones and, on a difference, clears the
 * cache, lets CreateDWriteTextLayout fill the layout, adds underlines and alignment, and records
 * the inputs last. The shadow helpers draw that same layout twice, at two origins.
 */
#include "ui/framework/text_layout_cache.h"

#include <cmath>
#include <cwchar>
#include <vector>

namespace LVCTRL {

void CTextLayoutCache::Reset() {
    layout.reset();
    text.clear();
    box[0] = box[1] = 0;
    format_index = -1;
    flags = 0;
    dpi = 0;
    underline_all = 0;
}

HRESULT CTextLayoutCache::UpdateLayout(const wchar_t* new_text, int length, int index, UINT new_flags,
                                       const float new_box[2], ThemeFontSet* font_set, BOOL new_underline_all) {
    // The index range matters beyond the array bounds: a reset cache holds -1, which no accepted
    // index can equal.
    if (!new_text || !font_set || index < 0 || index > 8) return E_INVALIDARG;
    const size_t n = length < 0 ? std::wcslen(new_text) : static_cast<size_t>(length);
    // The cheap inputs first; the characters only when the lengths agree.
    if (!rebuild && layout && box[0] == new_box[0] && box[1] == new_box[1] && text.size() == n &&
        font_set->dpi_x == dpi && format_index == index && flags == new_flags &&
        (underline_all != 0) == (new_underline_all != 0) && text.compare(0, n, new_text, n) == 0)
        return S_OK;
    // Clearing before the new layout is made means a failed creation leaves no layout behind, so
    // the next call with the same inputs tries again instead of returning early.
    Reset();
    std::wstring shown(new_text, n);
    std::vector<std::pair<uint32_t, uint32_t>> ranges;
    if (prefix) {
        for (size_t at; (at = shown.find(L"&&")) != std::wstring::npos;) shown.replace(at, 2, L"&");
        uint32_t found = 0;
        // Underline positions refer to the text after the markers are stripped, hence the
        // subtraction of those already found. In "&a&b" the markers sit at 0 and 2, giving ranges
        // at 0 and 2 - 1 = 1, the places of a and b in "ab".
        for (size_t p = 0; p < shown.size();) {
            if (shown[p] != L'&') {
                ++p;
                continue;
            }
            ranges.push_back({static_cast<uint32_t>(p - found), 1});
            ++found;
            p += 2;
        }
        std::wstring stripped;
        for (wchar_t c : shown)
            if (c != L'&') stripped += c;
        shown = stripped;
    }
    const HRESULT hr = CreateDWriteTextLayout(this, shown.c_str(), static_cast<UINT>(shown.size()),
                                              font_set->text_formats[index].get(), new_box);
    if (FAILED(hr)) return hr;
    layout->SetUnderline(false, {0, static_cast<uint32_t>(shown.size())});
    for (const auto& [start, len] : ranges) layout->SetUnderline(true, {start, len});
    // Mnemonic underlines take precedence: with a range found, the request to underline the whole
    // text has no effect.
    if (ranges.empty() && new_underline_all) layout->SetUnderline(true, {0, static_cast<uint32_t>(shown.size())});
    ApplyDrawTextFlags(new_flags);
    // The key is the caller's string, not the stripped one. For "&Open" five characters are stored
    // although the layout shows four; storing the four would make the length test fail on the next
    // paint.
    text.assign(new_text, n);
    format_index = index;
    flags = new_flags;
    box[0] = new_box[0];
    box[1] = new_box[1];
    dpi = font_set->dpi_x;
    underline_all = new_underline_all ? 1 : 0;
    return S_OK;
}

// Where flags conflict, the first one tested wins: centre over right, vertical centre over bottom.
// With none set, text starts at the leading edge and the top.
void CTextLayoutCache::ApplyDrawTextFlags(UINT f) {
    if (!layout) return;
    layout->SetTextAlignment((f & DT_CENTER)  ? DWRITE_TEXT_ALIGNMENT_CENTER
                             : (f & DT_RIGHT) ? DWRITE_TEXT_ALIGNMENT_TRAILING
                                              : DWRITE_TEXT_ALIGNMENT_LEADING);
    layout->SetParagraphAlignment((f & DT_VCENTER)  ? DWRITE_PARAGRAPH_ALIGNMENT_CENTER
                                  : (f & DT_BOTTOM) ? DWRITE_PARAGRAPH_ALIGNMENT_FAR
                                                    : DWRITE_PARAGRAPH_ALIGNMENT_NEAR);
    // DT_NOCLIP also stops wrapping and, like DT_SINGLELINE, overrides DT_WORDBREAK.
    layout->SetWordWrapping((f & (DT_SINGLELINE | DT_NOCLIP)) ? DWRITE_WORD_WRAPPING_NO_WRAP
                            : (f & DT_WORDBREAK)              ? DWRITE_WORD_WRAPPING_WHOLE_WORD
                                                              : DWRITE_WORD_WRAPPING_WRAP);
    if (f & DT_NOCLIP) {
        layout->SetTrimming({DWRITE_TRIMMING_GRANULARITY_NONE, 0, 0}, false);
    } else if (f & (DT_PATH_ELLIPSIS | DT_END_ELLIPSIS | DT_WORD_ELLIPSIS)) {
        // Paths here are '/'-separated: the last component stays whole.
        const bool path = (f & DT_PATH_ELLIPSIS) != 0;
        layout->SetTrimming({(f & DT_WORD_ELLIPSIS) ? DWRITE_TRIMMING_GRANULARITY_WORD
                                                    : DWRITE_TRIMMING_GRANULARITY_CHARACTER,
                             path ? uint32_t{'/'} : 0u, path ? 1u : 0u},
                            true);
    } else {
        layout->SetTrimming({DWRITE_TRIMMING_GRANULARITY_CHARACTER, 0, 0}, false);
    }
}

}  // namespace LVCTRL

HRESULT CreateDWriteTextLayout(LVCTRL::CTextLayoutCache* cache, const wchar_t* text, UINT length,
                               const platform::paint::DWriteTextFormat* format, const float box[2]) {
    if (!cache || !text || !format || !box) return E_INVALIDARG;
    const HRESULT hr =
        platform::paint::DWriteTextLayout::Create(std::wstring_view(text, length), *format, box[0], box[1], &cache->layout);
    // Counts successes alone; recording the inputs is left to UpdateLayout.
    if (SUCCEEDED(hr)) ++cache->created;
    return hr;
}

namespace {

D2D1_POINT_2F Origin(const D2D1_RECT_F* rect) { return {rect->left, rect->top}; }

}  // namespace

// A brush failure leaves as a thrown HRESULT, while a layout failure draws nothing and still
// returns S_OK. Callers that go on to use the layout must therefore test it themselves.
HRESULT DrawTextLayoutColor(LVCTRL::CTextLayoutCache* cache, platform::paint::D2DRenderTarget* target,
                            const wchar_t* text, int format_index, UINT flags, const D2D1_RECT_F* rect,
                            const D2D1_COLOR_F* color, ThemeFontSet* font_set, BOOL underline_all) {
    std::shared_ptr<platform::paint::D2DSolidColorBrush> brush;
    const HRESULT made = target->CreateSolidColorBrush(*color, &brush);
    if (FAILED(made)) throw made;
    if (!text) return E_INVALIDARG;
    // An empty text leaves the cache untouched, so it may still hold the layout of an earlier
    // text.
    if (!*text) return S_OK;
    const float box[2] = {rect->right - rect->left, rect->bottom - rect->top};
    if (SUCCEEDED(cache->UpdateLayout(text, -1, format_index, flags, box, font_set, underline_all)))
        target->DrawTextLayout(Origin(rect), *cache->layout, *brush);
    return S_OK;
}

HRESULT DrawShadowedText(LVCTRL::CTextLayoutCache* cache, platform::paint::D2DRenderTarget* target,
                         const wchar_t* text, int format_index, UINT flags, const D2D1_RECT_F* rect,
                         const platform::paint::D2DBrush* brush, ThemeFontSet* font_set, const ThemeColorTable* colors) {
    // Whole units keep the shadow offset sharp: 120 DPI gives floor(1.25 + 0.5) = 1, 144 DPI gives
    // floor(1.5 + 0.5) = 2.
    const float d = font_set->dpi_x == 96 ? 1.0f : std::floor(font_set->dpi_x / 96.0f + 0.5f);
    const D2D1_RECT_F shadow{rect->left + d, rect->top + d, rect->right + d, rect->bottom + d};
    const HRESULT hr =
        DrawTextLayoutColor(cache, target, text, format_index, flags, &shadow, &colors->data[44], font_set, FALSE);
    if (FAILED(hr)) return hr;
    // The shadow is already down, so the text lands on top of it. The text is tested again because
    // success above does not promise a layout made for it.
    if (text && *text && cache->layout && brush) target->DrawTextLayout(Origin(rect), *cache->layout, *brush);
    return S_OK;
}

HRESULT DrawShadowedTextColor(LVCTRL::CTextLayoutCache* cache, platform::paint::D2DRenderTarget* target,
                              const wchar_t* text, int format_index, UINT flags, const D2D1_RECT_F* rect,
                              const D2D1_COLOR_F* color, ThemeFontSet* font_set, const ThemeColorTable* colors) {
    platform::paint::D2DSolidColorBrush brush(*color);
    return DrawShadowedText(cache, target, text, format_index, flags, rect, &brush, font_set, colors);
}
