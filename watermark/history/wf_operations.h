// The watermark history's operations: each number indexes a dictionary key, which the
// history panel replaces by its text once the dictionary is loaded; the history rows
// shape that text by the operation's group.
#pragma once

#include <string>

namespace WatermarkFrame {

enum WF_OPERATION : int {
    WF_OP_START = 0,
    WF_OP_LAST_SETTINGS = 1,
    WF_OP_APPLY_PRESET = 2,
    WF_OP_CLEAR_ALL = 3,
    // 4-33: the frame and the photo's effects
    WF_OP_FRAME_TYPE = 4,
    WF_OP_FRAME_COLOR = 5,
    WF_OP_FRAME_WIDTH = 6,
    WF_OP_PHOTO_SHAPE = 7,
    WF_OP_FRAME_OUTLINE = 8,
    WF_OP_FRAME_OUTLINE_COLOR = 9,
    WF_OP_FRAME_OUTLINE_SHAPE = 10,
    WF_OP_FRAME_IMAGE = 11,
    WF_OP_FRAME_ASPECT = 12,
    WF_OP_PHOTO_ON_TOP = 13,
    WF_OP_FRAME_BKG_COLOR = 14,
    WF_OP_PHOTO_OUTLINE = 15,
    WF_OP_PHOTO_OUTLINE_COLOR = 16,
    WF_OP_PHOTO_SHADOW = 17,
    WF_OP_PHOTO_SHADOW_COLOR = 18,
    WF_OP_FRAME_TOP = 19,
    WF_OP_FRAME_BOTTOM = 20,
    WF_OP_FRAME_LEFT = 21,
    WF_OP_FRAME_RIGHT = 22,
    WF_OP_PHOTO_ROUNDNESS = 23,
    WF_OP_FRAME_OUTLINE_WIDTH = 24,
    WF_OP_FRAME_OUTLINE_OFFSET = 25,
    WF_OP_FRAME_SCALE = 26,
    WF_OP_PHOTO_OFFSET_H = 27,
    WF_OP_PHOTO_OFFSET_V = 28,
    WF_OP_PHOTO_OUTLINE_WIDTH = 29,
    WF_OP_PHOTO_SHADOW_OPACITY = 30,
    WF_OP_PHOTO_SHADOW_OFFSET = 31,
    WF_OP_PHOTO_SHADOW_RADIUS = 32,
    WF_OP_PHOTO_SHADOW_ANGLE = 33,
    // 34-71: the watermark layers
    WF_OP_WM_ADD = 34,
    WF_OP_WM_DUPLICATE = 35,
    WF_OP_WM_DELETE = 36,
    WF_OP_WM_DELETE_ALL = 37,
    WF_OP_WM_ORDER = 38,
    WF_OP_WM_IMAGE = 39,
    WF_OP_WM_FILL = 40,
    WF_OP_WM_FILL_COLOR = 41,
    WF_OP_WM_COLOR = 42,
    WF_OP_WM_OUTLINE = 43,
    WF_OP_WM_OUTLINE_COLOR = 44,
    WF_OP_WM_OUTLINE_WIDTH = 45,
    WF_OP_WM_TEXT = 46,
    WF_OP_WM_FONT = 47,
    WF_OP_WM_STYLE = 48,
    WF_OP_WM_SPACING = 49,
    WF_OP_WM_DIRECTION = 50,
    WF_OP_WM_ALIGNMENT = 51,
    WF_OP_WM_STRETCH = 52,
    WF_OP_WM_ROUNDNESS = 53,
    WF_OP_WM_SIDES = 54,
    WF_OP_WM_SIZE = 55,
    WF_OP_WM_SCALE = 56,
    WF_OP_WM_MOVE = 57,
    WF_OP_WM_POSITION = 58,
    WF_OP_WM_ROTATE = 59,
    WF_OP_WM_FLIP = 60,
    WF_OP_WM_SET_ANCHOR = 61,
    WF_OP_WM_TILE = 62,
    WF_OP_WM_TILE_SPACE = 63,
    WF_OP_WM_OPACITY = 64,
    WF_OP_WM_BLEND_MODE = 65,
    WF_OP_WM_SHADOW = 66,
    WF_OP_WM_SHADOW_COLOR = 67,
    WF_OP_WM_SHADOW_OPACITY = 68,
    WF_OP_WM_SHADOW_OFFSET = 69,
    WF_OP_WM_SHADOW_RADIUS = 70,
    WF_OP_WM_SHADOW_ANGLE = 71,
    WF_OPERATION_COUNT = 72,
};

// The operation's dictionary key; null outside 0..71.
const wchar_t* WFOperationKey(int operation);
// Replaces every label by its key's text. UI thread, once the dictionary is loaded;
// calling it again changes nothing (a text looks up as itself).
void WFLoadOperationLabels();
// The operation's label: its key until the labels are loaded; empty outside 0..71.
const std::wstring& WFOperationLabel(int operation);

}  // namespace WatermarkFrame
