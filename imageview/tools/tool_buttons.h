// The buttons of the on-image tools, in strip order: the global step's strip and the
// regional step's strip of mask tools. Every strip of these tools, in the editor and in
// the tools' own test program, is built from these tables.
#pragma once

#include <span>
#include <string>

#include "imageview/tools/tools_panel.h"
#include "platform/base/win_types.h"
#include "ui/framework/dpi_images.h"

// One tool button: its row in the strip, command, icon ("btn_" + image and the "_hot"
// form), shortcut and tooltip key.
struct TOOL_BUTTON {
    int row;
    UINT command;
    const wchar_t* image;
    const wchar_t* shortcut;
    const wchar_t* tip_key;
};

inline constexpr TOOL_BUTTON kGlobalToolButtons[12] = {
    {0, 210, L"tool_resize", L"Ctrl+R", L"IDS_RESIZE"},
    {0, 211, L"tool_rotateccw", L"L", L"IDS_TOOLTIP_ROTATE_CCW"},
    {0, 212, L"tool_rotatecw", L"R", L"IDS_TOOLTIP_ROTATE_CW"},
    {0, 213, L"tool_fliph", L"H", L"IDS_FLIPH"},
    {0, 214, L"tool_flipv", L"V", L"IDS_FLIPV"},
    {0, 221, L"tool_liquify", L"Q", L"IDS_TOOLTIP_LIQUIFY"},
    {1, 215, L"tool_crop", L"C", L"IDS_TOOLTIP_CROP"},
    {1, 216, L"tool_straighten", L"S", L"IDS_TOOLTIP_STRAIGHTEN"},
    {1, 217, L"tool_lenscorrect", L"N", L"IDS_TOOLTIP_LENS_CORRECT"},
    {1, 218, L"tool_redeye", L"E", L"IDS_TOOLTIP_REDEYE"},
    {1, 219, L"tool_blemish", L"B", L"IDS_TOOLTIP_BLEMISH"},
    {1, 220, L"tool_clone", L"O", L"IDS_TOOLTIP_CLONE"},
};

inline constexpr TOOL_BUTTON kMaskToolButtons[4] = {
    {0, 222, L"tool_gradient", L"G", L"IDS_TOOLTIP_GRADIENT"},
    {0, 223, L"tool_brush", L"B", L"IDS_BRUSH"},
    {0, 224, L"tool_lasso", L"L", L"IDS_TOOLTIP_LASSO"},
    {0, 225, L"tool_quickselect", L"Q", L"IDS_TOOLTIP_QUICKSELECT"},
};

namespace LVCTRL {

// Appends the table's buttons to the strip, each on its row moved down by first_row, with
// the option panel panel_of(command) gives (null: none) and the tooltip tip_of(button)
// gives.
template <class PanelOf, class TipOf>
void AddToolButtons(CToolsPanel& strip, std::span<const TOOL_BUTTON> table, int first_row, PanelOf&& panel_of,
                    TipOf&& tip_of) {
    for (const TOOL_BUTTON& b : table) {
        CDpiAwareImage *normal = nullptr, *hot = nullptr;
        LoadButtonImages(b.image, &normal, &hot);
        strip.AddToolButton(normal, hot, static_cast<uint16_t>(b.command), panel_of(b.command), tip_of(b),
                            first_row + b.row);
    }
}

}  // namespace LVCTRL
