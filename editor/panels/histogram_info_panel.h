// The histogram block at the top of the left panels: the edited photo's histogram with
// its clipping toggles, a grid with the image size and the position and colour of the
// pixel under the pointer, and a button that opens the metadata dialog. The application
// draws the histogram and passes the pointer's pixel from its image windows' tools.
#pragma once

#include <cstdint>
#include <string>

#include "ui/controls/accordion.h"
#include "ui/controls/buttons.h"
#include "ui/controls/histogram_wnd.h"

class IEditorHost;

// The pixel under the pointer as the pixel-info tools report it.
struct PIXEL_INFO {
    int x = 0, y = 0;                      // image pixel, rounded down from the view position
    double red = 0, green = 0, blue = 0;  // 0..1
    double hue = 0;                        // degrees 0..360, 0 for grey
    double saturation = 0;                 // (max - min) / max
    double lightness = 0;                  // (max + min) / 2
};

namespace LVCTRL {

class CHistogramInfoSubPanel : public CSubPanel {
public:
    static constexpr int kCells = 10;  // five columns of two rows: W H R G B / X Y H S L
    static constexpr UINT ID_LV_EDIT_METADATA = 314;

    CHistogramWnd histogram;  // id 1000
    CPushButton metadata_button;  // id 1001, only with a metadata command
    RECT grid_rect{};
    RECT cells[kCells]{};
    std::wstring values[kCells];
    CTextLayoutCache layouts[kCells];
    uint16_t metadata_command = ID_LV_EDIT_METADATA;
    IEditorHost* host = nullptr;  // receives the metadata command

    CHistogramInfoSubPanel();

    int CalcHeight(ThemeFontSet* font_set) override;
    void LayoutChildren(int cx, int cy, ThemeFontSet* font_set) override;
    BOOL CreateChildren(ThemeFontSet* font_set, const ThemeColorTable* colors) override;
    void OnRender(platform::paint::D2DRenderTarget* dc, int cx, int cy, const RECT* update, ThemeFontSet* font_set,
                  const ThemeColorTable* colors) override;
    // The readout of a pixel (or none) of an image of width x height; repaints the grid.
    void UpdatePixelInfo(const PIXEL_INFO* info, int width, int height);
    // The ten cell texts for a readout: "-" where there is no value.
    static void FormatPixelInfo(const PIXEL_INFO* info, int width, int height, std::wstring texts[kCells]);

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    CTextLayoutCache caption_layouts_[kCells];
};

class CHistogramInfoPanel : public CAccordionTitlePanel {
public:
    CHistogramInfoSubPanel sub_panel;

    explicit CHistogramInfoPanel(IEditorHost* host);

    BOOL CreateChildren(ThemeFontSet* font_set, const ThemeColorTable* colors) override;
    // The title bar's height (the part below follows its sub-panel).
    int GetFixedHeight(ThemeFontSet* font_set) override;
    // What the application's pixel-info tools report; the click flag is not used.
    void OnPixelInfo(const PIXEL_INFO* info, int width, int height, bool click);
    // Switches the histogram's clipping toggles on with their shortcut text.
    void SetClippingShortcut(const std::wstring& text);
    // Bit 0 shadow clipping shown, bit 1 highlight clipping shown.
    void SetClippingStates(int flags);
};

}  // namespace LVCTRL
