// LVCTRL::CToolsPanel, the strip of tool buttons at the top of the editing panels. Each
// button sends its command id to the command target (the application's main window);
// a button may own an option panel, shown below the rows while the button is pressed,
// and the strip grows to hold it. The strip knows nothing of tools: the application
// keeps the pressed state in step through SetToolPressed and ShowToolPanel.
#pragma once

#include <string>
#include <vector>

#include "ui/controls/button_image.h"
#include "ui/controls/fixed_height_panel.h"
#include "ui/controls/split_line.h"
#include "ui/controls/subpanel.h"

namespace LVCTRL {

class CToolsPanel : public CFixedHeightPanel {
public:
    struct tagTOOL {
        CDpiAwareImage* normal_image = nullptr;  // not owned
        CDpiAwareImage* hot_image = nullptr;
        std::wstring tooltip;
        uint16_t command = 0;
        CSubPanel* panel = nullptr;  // may be null
        int pressed = 0;
        RECT rect{};  // client pixels
        int row = 0;
    };

    int row_count = 1;
    std::vector<RECT> row_rects{RECT{}};
    std::vector<tagTOOL> tools;
    int64_t pressed_index = -1, hot_index = -1;
    int active = 0;
    CSplitLine separator;
    CSubPanel* shown_panel = nullptr;
    CButtonImage image_renderer;
    // Where the commands go; the main window when null.
    CWnd* command_target = nullptr;

    // The new entry's index, or -1 when an image is missing.
    int64_t AddToolButton(CDpiAwareImage* normal, CDpiAwareImage* hot, uint16_t command, CSubPanel* panel,
                          const std::wstring& tip, int row);
    void SetToolPressed(int64_t index, int pressed, int send);
    void ShowToolPanel(CSubPanel* panel, int show);
    UINT GetActiveToolCommand() const;
    int GetFixedHeight(ThemeFontSet* font_set) override;

    BOOL CreateChildren(ThemeFontSet* font_set, const ThemeColorTable* colors) override;
    void LayoutChildren(int cx, int cy, ThemeFontSet* font_set) override;
    void OnRender(platform::paint::D2DRenderTarget* dc, int cx, int cy, const RECT* update, ThemeFontSet* font_set,
                  const ThemeColorTable* colors) override;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnMouseLeave() override;
    void DestroyChildren() override;
    HRESULT CreateDeviceResources() override;
    void DiscardDeviceResources() override;
    void OnMonitorProfileChanged(CWICColorContext* monitor_context) override;

private:
    // Sizes at the window's DPI; before the window exists, at `dpi` (the parent's).
    int Scaled(int n, UINT dpi = 0);
    int Unit(UINT dpi = 0);
    int RowsBottom();
    void LayoutRows(int width);
    void PlaceButtons();
    void SendCommand(uint16_t command);
    int64_t EntryAt(POINT p) const;
    void ResizeTo(int height);
};

}  // namespace LVCTRL
