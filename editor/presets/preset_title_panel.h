// The title bar of the presets section in the global step's left panel: the section's
// title and expand switch, and four small buttons at its right end that create a preset,
// create a folder, reload the presets and open the page with more presets.
#pragma once

#include "ui/controls/accordion.h"
#include "ui/controls/image_button.h"

class IEditorHost;

class CPresetTitlePanel : public LVCTRL::CAccordionTitlePanel {
public:
    static constexpr UINT ID_LV_PRESET_CREATE = 235, ID_LV_PRESET_NEWFOLDER = 236, ID_LV_PRESET_RELOAD = 237;
    static constexpr UINT kAddId = 1001, kNewFolderId = 1002, kReloadId = 1003, kDownloadId = 1004;

    // Right to left: add, new folder, reload, download.
    LVCTRL::CImagePushButton buttons[4];
    IEditorHost* host;

    CPresetTitlePanel(int left_side, IEditorHost* editor_host);

    BOOL CreateChildren(ThemeFontSet* font_set, const ThemeColorTable* colors) override;
    void LayoutChildren(int cx, int cy, ThemeFontSet* font_set) override;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
};
