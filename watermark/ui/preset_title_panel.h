// The title bar of the watermark preset list: the section's title, a filter of preset
// kinds (all, frames, watermarks, both) and a button that saves the current design as
// a new preset.
#pragma once

#include <string>

#include "ui/controls/accordion.h"
#include "ui/controls/image_button.h"
#include "ui/controls/label.h"
#include "ui/controls/menu_combo.h"

namespace WatermarkFrame {

class CPresetsPanel;

class CPresetsTitlePanel : public LVCTRL::CAccordionTitlePanel {
public:
    static constexpr UINT kCreateId = 1001, kFilterId = 1002;

    LVCTRL::CLabel label;
    LVCTRL::CImagePushButton create_button;
    LVCTRL::CMenuComboBox filter_combo;
    CPresetsPanel* list = nullptr;

    CPresetsTitlePanel();

    // The combo shows the list's filter, and the list is read again.
    void ApplyFilter();

    BOOL CreateChildren(ThemeFontSet* font_set, const ThemeColorTable* colors) override;
    void LayoutChildren(int cx, int cy, ThemeFontSet* font_set) override;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    std::wstring caption_;
};

}  // namespace WatermarkFrame
