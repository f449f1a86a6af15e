// The commands that switch the on-image tools on and off: the editor's menus, keys and
// buttons and the tools' own switch share them.
#pragma once

#include "platform/base/win_types.h"

namespace LVCTRL {

enum : UINT {
    ID_LV_TOOL_CROP = 215,
    ID_LV_TOOL_STRAIGHTEN = 216,
    ID_LV_TOOL_LENS = 217,
    ID_LV_TOOL_REDEYE = 218,
    ID_LV_TOOL_BLEMISH = 219,
    ID_LV_TOOL_CLONE = 220,
    ID_LV_TOOL_LIQUIFY = 221,
};

}  // namespace LVCTRL
