// The bar at the top of the main window: the application's icon, the file, history and
// help buttons, the batch button, the three buttons that switch the editing step, and
// once the new-version check has found one, a link to the download page. Its buttons
// follow the application's state through UpdateButtons.
#pragma once

#include "editor/panels/editor_host.h"
#include "ui/controls/button_image.h"
#include "ui/controls/buttons.h"
#include "ui/controls/check_buttons.h"
#include "ui/controls/dockable_panel.h"
#include "ui/controls/image_button.h"
#include "ui/controls/split_line.h"

class CTopPanel : public LVCTRL::CDockablePanel {
public:
    static constexpr int kImageButtons = 7;
    static constexpr UINT kBatchId = 1007, kLinkId = 1009, kFirstStepId = 1010;
    static constexpr UINT kVersionTimer = 100;
    static constexpr UINT kVersionPeriod = 5000;  // ms
    static constexpr UINT kLiquifyCommand = 221;

    IEditorHost* host;
    LVCTRL::CDpiAwareImage* icon_image = nullptr;
    RECT icon_rect{0, 0, 32, 32};
    LVCTRL::CButtonImage icon_renderer;
    LVCTRL::CImagePushButton image_buttons[kImageButtons];  // open, save, save as, undo, redo, help, about
    LVCTRL::CPushButton batch_button;
    LVCTRL::CTextPushButton version_link;
    LVCTRL::CTextRadioButton step_buttons[3];  // global, regional, watermark
    LVCTRL::CSplitVLine separators[2];

    explicit CTopPanel(IEditorHost* host);

    // Row height + 30 + 10 at the vertical DPI.
    int GetDefaultSize(ThemeFontSet* font_set) override;
    BOOL CreateChildren(ThemeFontSet* font_set, const ThemeColorTable* colors) override;
    void LayoutChildren(int cx, int cy, ThemeFontSet* font_set) override;
    HRESULT CreateDeviceResources() override;
    void DiscardDeviceResources() override;
    void OnMonitorProfileChanged(CWICColorContext* monitor_context) override;
    void OnRender(platform::paint::D2DRenderTarget* dc, int cx, int cy, const RECT* update, ThemeFontSet* font_set,
                  const ThemeColorTable* colors) override;
    // Enables the buttons from the application's step, document, tools and histories.
    void UpdateButtons();

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnTimer(UINT_PTR id) override;

private:
    // Shows the link once the application knows a newer version; whether it did.
    bool ShowVersionLink();
};
