/*
 * Keeps a list of texts tied to rectangles in image pixels and draws them in client pixels.
 * AddTextItem builds each text layout once, Place fits its box to the current view, and Draw only
 * uses what Place left. The box changes with the zoom, but the font size does not.
 */
#include "imageview/show_text_tool.h"

#include <algorithm>

#include "imageview/hot_area_tool.h"
#include "imageview/image_wnd.h"

namespace LVCTRL::IMGWND_TOOL {

CShowTextTool::CShowTextTool() {
    name = "showtext_tool";
    eventMask = IWT_DRAW | IWT_VIEW_CHANGED;
}

bool CShowTextTool::AddTextItem(const RECT& r, float font_size, const wchar_t* text) {
    const int w = r.right - r.left, h = r.bottom - r.top;
    // Written as a negated comparison so that a NaN size is refused as well.
    if (w <= 0 || h <= 0 || !(font_size > 0) || !text || !*text) return false;
    // The DPI is read once, here: size 12 at 144 DPI gives a format of 18, and a later DPI change
    // does not alter it. Before the tool has a window, 96 applies.
    const UINT dpi = imageWnd && imageWnd->m_hWnd ? imageWnd->GetDpiForWindow() : 96;
    std::shared_ptr<platform::paint::DWriteTextFormat> format;
    if (FAILED(platform::paint::DWriteTextFormat::Create(L"Segoe UI", 400, DWRITE_FONT_STYLE_NORMAL, 5,
                                                         font_size * dpi / 96.0f, &format)))
        return false;
    auto item = std::make_unique<ITEM>();
    item->image_rect = r;
    item->text = text;
    if (FAILED(platform::paint::DWriteTextLayout::Create(item->text, *format, float(w), float(h), &item->layout)))
        return false;
    item->layout->SetTextAlignment(DWRITE_TEXT_ALIGNMENT_CENTER);
    item->layout->SetParagraphAlignment(DWRITE_PARAGRAPH_ALIGNMENT_CENTER);
    item->layout->SetWordWrapping(DWRITE_WORD_WRAPPING_NO_WRAP);
    items.push_back(std::move(item));
    // Without a picture there is no view to place it in; OnViewChanged does so later.
    if (imageWnd && imageWnd->GetDisplayImage()) Place(*items.back());
    return true;
}

void CShowTextTool::Place(ITEM& item) {
    item.client_rect = ImageRectToClient(*imageWnd, item.image_rect);
    // The box follows the zoom so that the text stays centred in its rectangle.
    item.layout->SetMaxWidth(float(std::max(0L, long(item.client_rect.right - item.client_rect.left))));
    // DirectWrite refuses a negative box size, hence the floor at 0.
    item.layout->SetMaxHeight(float(std::max(0L, long(item.client_rect.bottom - item.client_rect.top))));
}

void CShowTextTool::DeleteAll() { items.clear(); }

void CShowTextTool::OnViewChanged() {
    for (auto& item : items) Place(*item);
}

void CShowTextTool::Draw(platform::paint::D2DRenderTarget* dc, int, int, const RECT*, ThemeFontSet*,
                         const ThemeColorTable* colors) {
    for (const auto& item : items) {
        if (!item->layout) continue;
        imageWnd->brush->SetColor(colors->data[item->color_index]);
        // The origin is the box's top left corner; the layout does the centring inside it.
        dc->DrawTextLayout({float(item->client_rect.left), float(item->client_rect.top)}, *item->layout,
                           *imageWnd->brush);
    }
}

}  // namespace LVCTRL::IMGWND_TOOL
