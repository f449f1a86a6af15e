// The top bar's buttons: id, image or caption key, tooltip and command, in bar order.
#pragma once

#include "platform/window/wnd_types.h"

struct TOP_PANEL_BUTTON {
    UINT id;
    const wchar_t* name;      // image name of an image button, caption key of a text button
    const wchar_t* shortcut;  // null: none
    const wchar_t* tip_key;   // null: no tooltip
    bool ellipsis;            // the tooltip opens a dialog
    UINT command;             // the application's command, or the step (step buttons)
};

inline constexpr TOP_PANEL_BUTTON kTopPanelImageButtons[7] = {
    {1000, L"open", L"Ctrl+O", L"IDS_TOOLTIP_OPENFILE", false, 100},
    {1001, L"save", L"Ctrl+S", L"IDS_SAVE", false, 102},
    {1002, L"save_as", L"Ctrl+Shift+S", L"IDS_SAVEAS", true, 103},
    {1003, L"undo", L"Ctrl+Z", L"IDS_UNDO", false, 200},
    {1004, L"redo", L"Ctrl+Y", L"IDS_REDO", false, 201},
    {1005, L"help", L"F1", L"IDS_HELP", true, 400},
    {1006, L"about", nullptr, L"IDS_ABOUT", true, 403},
};
inline constexpr TOP_PANEL_BUTTON kTopPanelBatchButton = {1007, L"IDS_BATCH", nullptr, nullptr, true, 105};
inline constexpr TOP_PANEL_BUTTON kTopPanelStepButtons[3] = {
    {1010, L"IDS_STEP_GLOBAL", L"F2", L"IDS_TOOLTIP_STEP_GLOBAL", false, 0},
    {1011, L"IDS_STEP_REGIONAL", L"F3", L"IDS_TOOLTIP_STEP_REGIONAL", false, 1},
    {1012, L"IDS_STEP_WATERMARK", L"F4", L"IDS_TOOLTIP_STEP_WATERMARK", false, 2},
};
