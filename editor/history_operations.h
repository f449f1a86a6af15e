// The editor's history operations: each number indexes its dictionary key, and once the
// dictionary is loaded, its label (the text the history rows show).
#pragma once

#include <string>

enum HISTORY_OPERATION : int {
    HISTORY_OPEN = 0,
    HISTORY_RESIZE = 1,  // 1-12: image operations the worker carries out
    HISTORY_ROTATE_CW = 2,
    HISTORY_ROTATE_CCW = 3,
    HISTORY_LIQUIFY = 12,
    HISTORY_RESET_GLOBAL_SLIDERS = 13,
    HISTORY_RESET_MASK_SLIDERS = 14,
    HISTORY_APPLY_SLIDERS = 15,
    HISTORY_SLIDERS_ENABLE = 16,
    HISTORY_SLIDERS_DISABLE = 17,
    HISTORY_AMOUNT = 18,
    HISTORY_WHITEBALANCE_AUTO = 20,
    HISTORY_WHITEBALANCE_CUSTOM = 21,
    HISTORY_EXPOSURE = 24,
    HISTORY_ADJUST_COLOR = 37,
    HISTORY_MASK_ONLY_LAST = 73,  // 20-73: slider values
    HISTORY_MASK_NEW = 74,
    HISTORY_MASK_REMOVE_ALL = 75,
    HISTORY_MASK_DELETE = 76,
    HISTORY_MASK_RENAME = 77,
    HISTORY_MASK_FEATHER = 78,
    HISTORY_MASK_MODIFY = 79,
    HISTORY_MASK_HIDE = 80,
    HISTORY_MASK_SHOW = 81,
    HISTORY_APPLY_PRESET = 82,
    HISTORY_APPLY_REGIONAL_PRESET = 83,
    HISTORY_OPERATION_COUNT = 84,
};

// The dictionary key of an operation; null outside 0..83.
const wchar_t* GetHistoryOperationKey(int operation);
// Replaces every label by its key's text (the white-balance entries get ": " and the
// text of "automatic" or "custom" appended). Called on the UI thread once the
// dictionary is loaded, before the history shows a row.
void LoadHistoryOperationLabels();
// The operation's label: its key until the labels are loaded; empty outside 0..83.
const std::wstring& GetHistoryOperationLabel(int operation);
