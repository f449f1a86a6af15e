// LVCTRL::IMGWND_TOOL::CShowTextTool: short texts drawn over the picture, each centred
// in a rectangle of image pixels that follows the view.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "imageview/image_wnd_tool.h"
#include "platform/paint/text_layout.h"

namespace LVCTRL::IMGWND_TOOL {

class CShowTextTool : public IImageWndTool {
public:
    struct ITEM {
        RECT image_rect{};   // image pixels
        RECT client_rect{};  // derived
        int color_index = 41;
        std::wstring text;
        std::unique_ptr<platform::paint::DWriteTextLayout> layout;
    };
    std::vector<std::unique_ptr<ITEM>> items;

    CShowTextTool();

    // Adds the text centred on one line in the rectangle at the font size (pixels at
    // 96 DPI). An empty rectangle, a size not above 0 or an empty text adds nothing;
    // false then.
    bool AddTextItem(const RECT& image_rect, float font_size, const wchar_t* text);
    void DeleteAll();

    void OnViewChanged() override;
    void Draw(platform::paint::D2DRenderTarget* dc, int cx, int cy, const RECT* update, ThemeFontSet* font_set,
              const ThemeColorTable* colors) override;

private:
    void Place(ITEM& item);
};

}  // namespace LVCTRL::IMGWND_TOOL
